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
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${FRAMIX_QEMU}-static -L /usr/${FRAMIX_TRIPLE})
# Debian 12's qemu-i386 and qemu-arm (7.2) hang or crash when a program starts a thread or a
# child process (qemu-i386 every time, qemu-arm now and then, under load); the tests that need
# one skip themselves there.
if(FRAMIX_QEMU MATCHES "^(i386|arm)$")
  set(FRAMIX_EMULATOR_LACKS_THREADS ON)
endif()
if(EXISTS /usr/src/googletest)
  set(FRAMIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "Build GoogleTest from this source tree")
endif()
