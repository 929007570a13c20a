# Cross-building for powerpc-linux-gnu with Debian's g++-powerpc-linux-gnu, the tests run under qemu-ppc-static:
#   cmake -S . -B build-ppc -DCMAKE_TOOLCHAIN_FILE=cmake/powerpc-linux-gnu.cmake
set(FRAMIX_TRIPLE powerpc-linux-gnu)
set(FRAMIX_QEMU ppc)
set(CMAKE_SYSTEM_PROCESSOR powerpc)
# Debian's name for the architecture, for the .deb.
set(FRAMIX_DEB_ARCH powerpc)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
