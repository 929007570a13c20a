# Cross-building for arm-linux-gnueabihf with Debian's g++-arm-linux-gnueabihf, the tests run under qemu-arm-static:
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
set(FRAMIX_TRIPLE arm-linux-gnueabihf)
set(FRAMIX_QEMU arm)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
# Debian's name for the architecture, for the .deb.
set(FRAMIX_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
