# The web page, made beside a native or cross build (in its page/ folder, by a build of its own
# under emscripten), for the page's tests and for the packages, which carry it. Sets
# framix_page_build (that folder, or empty when no page is made here) and framix_packaged_page
# (the file the packages carry, or empty) and framix_page_folder (where they carry it: beside
# the programs in the Windows zip, the package's data elsewhere), and says in one line when the
# packages go without it.
#
# FRAMIX_PAGE=AUTO makes it wherever emscripten and Node.js are found (the page needs no npm
# package); a page given ready made (FRAMIX_WEB_PAGE) is carried instead, and builds
# that make no packages (sanitizers, fuzzing) need none. The page's tests need it made here.
set(FRAMIX_WEB_PAGE "" CACHE FILEPATH
    "The web page the packages carry, made elsewhere (framix-VERSION.html of an emscripten build); by default the one this build makes")

if(WIN32)
  set(framix_page_folder .)
else()
  include(GNUInstallDirs)
  set(framix_page_folder ${CMAKE_INSTALL_DATADIR}/framix)
endif()
set(framix_page_build "")
set(framix_packaged_page "")
set(page_not_made "")
if(framix_page_tests OR FRAMIX_PAGE STREQUAL "ON")
  set(page_needed ON)
else()
  set(page_needed OFF)
endif()

if(FRAMIX_PAGE STREQUAL "OFF")
  set(page_not_made "FRAMIX_PAGE is OFF")
elseif(NOT page_needed AND FRAMIX_WEB_PAGE)
  set(page_not_made "a page is given")
elseif(NOT page_needed AND (FRAMIX_SANITIZE OR FRAMIX_FUZZ))
  set(page_not_made "a build with sanitizers or fuzzing makes no page")
else()
  find_program(EMCMAKE emcmake)
  find_program(NODE NAMES node nodejs)
  if(NOT EMCMAKE OR NOT NODE)
    set(page_not_made "emscripten or Node.js not found (Debian's emscripten brings both)")
  endif()
  if(page_needed AND page_not_made)
    message(FATAL_ERROR "The web page cannot be made: ${page_not_made}; -DFRAMIX_PAGE=OFF leaves it out")
  endif()
endif()

if(NOT page_not_made)
  set(framix_page_build ${PROJECT_BINARY_DIR}/page)
  add_custom_target(framix_page_beside ALL
    COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${framix_page_build}
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DFRAMIX_WERROR=${FRAMIX_WERROR} > /dev/null
    COMMAND ${CMAKE_COMMAND} --build ${framix_page_build}
    COMMENT "Building the web page with emscripten" VERBATIM)
endif()
if(FRAMIX_WEB_PAGE)
  set(framix_packaged_page ${FRAMIX_WEB_PAGE})
elseif(framix_page_build)
  set(framix_packaged_page ${framix_page_build}/web/framix-${PROJECT_VERSION}.html)
else()
  message(STATUS "Packages without the web page: ${page_not_made}; -DFRAMIX_WEB_PAGE=FILE gives one made elsewhere")
endif()
