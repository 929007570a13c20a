# The npm packages of the page's tests (axe-core), as the package-lock.json in `source` pins
# them, installed into a folder of the build at configure time: a registry out of reach then
# stops configure within seconds, in one line, before anything is compiled. A later configure
# installs again only when the lock changed. The page itself needs no package.
function(framix_install_npm_packages tree source)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source}/package.json ${source}/package-lock.json)
  file(SHA256 ${source}/package-lock.json wanted)
  if(EXISTS ${tree}/installed.sha256)
    file(READ ${tree}/installed.sha256 installed)
    if(installed STREQUAL wanted)
      return()
    endif()
  endif()
  find_program(NPM npm REQUIRED)
  file(MAKE_DIRECTORY ${tree})
  file(COPY ${source}/package.json ${source}/package-lock.json DESTINATION ${tree})
  message(STATUS "Installing the npm packages of ${source} (npm ci)")
  execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/npm-ci ${NPM} WORKING_DIRECTORY ${tree} RESULT_VARIABLE failed
                  ERROR_VARIABLE why ERROR_STRIP_TRAILING_WHITESPACE)
  if(failed)
    # Indented, CMake prints the line as it is instead of wrapping it.
    message(FATAL_ERROR " ${why}")
  endif()
  file(WRITE ${tree}/installed.sha256 "${wanted}")
endfunction()
