# What every Linux cross build shares: Debian's cross compilers for FRAMIX_TRIPLE (package
# g++-<triple>), the target's libraries under /usr/<triple>, the tests run under qemu-user
# (qemu-user-static) and GoogleTest built for the target from Debian's googletest source. Each
# target's toolchain file sets FRAMIX_TRIPLE, FRAMIX_QEMU and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${FRAMIX_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${FRAMIX_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${FRAMIX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The target's loader under /usr/<triple> must find that same C library: without the library
# path it would look in /lib/<triple> too, where multiarch packages of the target (installed for
# dpkg-shlibdeps) hold another build of it, and threads hang with the two mixed.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${FRAMIX_QEMU}-static -L /usr/${FRAMIX_TRIPLE}
    -E LD_LIBRARY_PATH=/usr/${FRAMIX_TRIPLE}/lib)
if(EXISTS /usr/src/googletest)
  set(FRAMIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "Build GoogleTest from this source tree")
endif()
