# Packages made by CPack from the install tree: a .deb for Debian and Ubuntu, a .tar.gz of the
# tree itself, and on Windows a .zip of framix.exe with the README and the sample database.
set(CPACK_PACKAGE_NAME framix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Framix developers")
set(CPACK_PACKAGE_CONTACT "Framix developers <framix@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rescue VeskPaint drawings from a Palm OS database as BMP files")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_FRAMIX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_FRAMIX_SOURCE_DATE_EPOCH ${FRAMIX_SOURCE_DATE_EPOCH})
# CPack's archives take their own times from SOURCE_DATE_EPOCH; this file is read by cpack itself.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-environment.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "set(ENV{SOURCE_DATE_EPOCH} ${FRAMIX_SOURCE_DATE_EPOCH})\n")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_PACKAGE_FILE_NAME framix-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # A cross build names its target's architecture (else CPack asks dpkg for the builder's); the
  # dependencies then come from the target's own libraries, installed through multiarch.
  if(FRAMIX_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FRAMIX_DEB_ARCH})
  endif()
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Framix reads the picture database of VeskPaint, a paint program for the USR\n"
      "PalmPilot, from a Palm OS database file (a .PDB from a handheld backup). It\n"
      "lists the pictures inside (index, data size, width and height, name) and\n"
      "writes any one of them to a two-colour Windows BMP file. It is an interactive\n"
      "console program whose replies may also be piped in as a script, and it only\n"
      "ever reads the database. Its companion, framix-export, writes every picture\n"
      "of each database named on its command line, each into a file of its own.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deterministic-packages.cmake)
  set(CPACK_FRAMIX_AR ${CMAKE_AR})
endif()

# Run in turn on each staged tree: the .deb's laid out as Debian keeps it, then every package's
# fixed for a reproducible build.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake ${PROJECT_SOURCE_DIR}/cmake/release-tree.cmake)

include(CPack)
