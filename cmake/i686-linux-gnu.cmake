# Cross-building for i686-linux-gnu with Debian's g++-i686-linux-gnu, the tests run under qemu-i386-static:
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(FRAMIX_TRIPLE i686-linux-gnu)
set(FRAMIX_QEMU i386)
set(CMAKE_SYSTEM_PROCESSOR i686)
# Debian's name for the architecture, for the .deb.
set(FRAMIX_DEB_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
