# Cross-building for arm-linux-gnueabihf with Debian's g++-arm-linux-gnueabihf, the tests run under qemu-arm-static:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(FRAMIX_TRIPLE arm-linux-gnueabihf)
set(FRAMIX_QEMU arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
# qemu-arm 7.2 (Debian 12) crashes now and then when a program starts a thread or a child
# process; the tests that need one skip themselves there.
set(FRAMIX_EMULATOR_LACKS_THREADS ON)
# Debian's name for the architecture, for the .deb.
set(FRAMIX_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
