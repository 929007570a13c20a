# Run by CPack on the staged tree before each package is made: for the .deb, the manual pages and
# the changelog compressed and the licence in a copyright file, where Debian keeps them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
# Without dpkg-shlibdeps CPack would make the package with no dependencies at all.
find_program(shlibdeps dpkg-shlibdeps)
if(NOT shlibdeps)
  message(FATAL_ERROR "making the .deb needs dpkg-shlibdeps: install dpkg-dev")
endif()
# CPack finds the binaries whose libraries dpkg-shlibdeps is to read with file(1).
find_program(file_utility file)
if(NOT file_utility)
  message(FATAL_ERROR "making the .deb needs the file utility: install file")
endif()
set(doc "${CPACK_TEMPORARY_DIRECTORY}/usr/share/doc/framix")
set(man "${CPACK_TEMPORARY_DIRECTORY}/usr/share/man/man1")

file(READ "${CPACK_FRAMIX_SOURCE_DIR}/LICENSE" licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" "" terms "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n$" "" terms "${terms}")
string(REPLACE "\n" "\n " terms " ${terms}")
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: framix\n\n"
  "Files: *\nCopyright: ${holder}\nLicense: Expat\n${terms}\n")

file(COPY_FILE "${CPACK_FRAMIX_SOURCE_DIR}/cmake/changelog" "${doc}/changelog")
foreach(file "${doc}/changelog" "${man}/framix.1" "${man}/framix-export.1")
  # -n keeps the name and time out of the header, so the package is the same at every build.
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
