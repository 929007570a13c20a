# Cross-building for s390x-linux-gnu with Debian's g++-s390x-linux-gnu, the tests run under qemu-s390x-static:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
set(FRAMIX_TRIPLE s390x-linux-gnu)
set(FRAMIX_QEMU s390x)
set(CMAKE_SYSTEM_PROCESSOR s390x)
# Debian's name for the architecture, for the .deb.
set(FRAMIX_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
