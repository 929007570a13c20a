# Cross-building framix.exe on Debian with the posix-threads mingw-w64 compilers
# (g++-mingw-w64-x86-64-posix): linked statically, so that it needs no DLL beyond the system's,
# and run under wine, when it is there, by the tests. GoogleTest is built for the target from
# the source in Debian's googletest package.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# wine64 itself where it is found: the wine wrapper of Debian asks on standard error for the
# 32-bit half.
find_program(FRAMIX_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(FRAMIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FRAMIX_WINE})
  # Every program under wine maps Windows' shared user data at the fixed address 0x7ffe0000 as it
  # starts. Wine's preloader (Debian's wine64-preloader, which wine64 only suggests) reserves that
  # and wine's other fixed areas before anything else is mapped. Without it the loader's heap,
  # which the kernel puts anywhere in the gigabyte after the loader (at 0x7d000000), now and then
  # covers that address: the program then ends with status 1 before it runs, saying nothing
  # under WINEDEBUG=-all (some one start in several thousand). There wine runs with the
  # address space laid out the same each time (setarch -R), its heap right after the loader.
  get_filename_component(wine_folder ${FRAMIX_WINE} DIRECTORY)
  find_program(FRAMIX_SETARCH setarch)
  if(NOT EXISTS ${wine_folder}/wine64-preloader AND NOT EXISTS ${wine_folder}/wine-preloader AND FRAMIX_SETARCH)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FRAMIX_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R ${FRAMIX_WINE})
  endif()
endif()
if(EXISTS /usr/src/googletest)
  set(FRAMIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "Build GoogleTest from this source tree")
endif()
