# The staged tree of a package made the same at every build, whoever builds it where: modes
# fixed (programs 0755, everything else 0644, folders 0755) rather than following the builder's
# umask, and every time stamp the release's own, SOURCE_DATE_EPOCH.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" OR entry MATCHES "/bin/[^/]*$" OR entry MATCHES "\\.exe$")
    set(mode 755)
  else()
    set(mode 644)
  endif()
  execute_process(COMMAND chmod ${mode} "${entry}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND touch -h -d "@${CPACK_FRAMIX_SOURCE_DATE_EPOCH}" ${entries} "${CPACK_TEMPORARY_DIRECTORY}"
                COMMAND_ERROR_IS_FATAL ANY)
