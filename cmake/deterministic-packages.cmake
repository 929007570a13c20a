# Run by CPack once the packages are made, each taken apart in a folder beside it and made again:
# - the .deb's outer ar archive gets its members again in ar's deterministic mode (owner 0, mode
#   0644, time 0), since CPack gives them the modes that the builder's umask left on its working
#   files;
# - CPack's .tar.gz has no entry for its top folder, so an unpacking tar would make that folder
#   with the unpacker's umask and the time of unpacking. It is made again with GNU tar, the top
#   folder first and the rest in order of name, owned by root, dated by the release.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.(deb|tar\\.gz)$")
    continue()
  endif()
  set(work "${package}.parts")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_FRAMIX_AR}" x "${package}" WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    execute_process(COMMAND "${CPACK_FRAMIX_AR}" rcD "${package}" debian-binary control.tar.gz data.tar.gz
                    WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(COMMAND tar -xpzf "${package}" WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB top RELATIVE "${work}" "${work}/*")
    execute_process(COMMAND chmod 0755 "${top}" WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner
                            --mtime=@${CPACK_FRAMIX_SOURCE_DATE_EPOCH} --format=gnu -cf - "${top}"
                    COMMAND gzip -9n
                    OUTPUT_FILE "${package}" WORKING_DIRECTORY "${work}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
