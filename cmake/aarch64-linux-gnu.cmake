# Cross-building for aarch64-linux-gnu with Debian's g++-aarch64-linux-gnu, the tests run under qemu-aarch64-static:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(FRAMIX_TRIPLE aarch64-linux-gnu)
set(FRAMIX_QEMU aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Debian's name for the architecture, for the .deb.
set(FRAMIX_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
