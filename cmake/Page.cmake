# Builds the page (web/) into ${VELUMIX_PAGE_DIR}; the embed module compiles
# every file of it into the program.
if(VELUMIX_DIST_DIR)
  set(VELUMIX_PAGE_DIR ${VELUMIX_DIST_DIR})
  set(VELUMIX_PAGE_STAMP "")
elseif(VELUMIX_BUILD_PAGE)
  set(VELUMIX_PAGE_DIR ${CMAKE_BINARY_DIR}/dist)
  set(VELUMIX_PAGE_STAMP ${CMAKE_BINARY_DIR}/dist.stamp)
  file(GLOB_RECURSE VELUMIX_PAGE_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/src/*
    ${CMAKE_SOURCE_DIR}/web/build-plugins/*
    ${CMAKE_SOURCE_DIR}/web/public/*)
  list(APPEND VELUMIX_PAGE_SOURCES
    ${CMAKE_SOURCE_DIR}/web/index.html
    ${CMAKE_SOURCE_DIR}/web/imaging-test.html
    ${CMAKE_SOURCE_DIR}/web/package.json
    ${CMAKE_SOURCE_DIR}/web/package-lock.json
    ${CMAKE_SOURCE_DIR}/web/vite.config.ts)
  list(FILTER VELUMIX_PAGE_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
  if(VELUMIX_TEST_HOOKS)
    set(VELUMIX_PAGE_ENV VELUMIX_TEST_PAGES=1)
  else()
    set(VELUMIX_PAGE_ENV VELUMIX_TEST_PAGES=0)
  endif()
  add_custom_command(
    OUTPUT ${VELUMIX_PAGE_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env ${VELUMIX_PAGE_ENV} ${CMAKE_SOURCE_DIR}/scripts/build-page.sh ${VELUMIX_PAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${VELUMIX_PAGE_STAMP}
    DEPENDS ${VELUMIX_PAGE_SOURCES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web
    COMMENT "Building the page"
    USES_TERMINAL)
else()
  message(FATAL_ERROR "Set VELUMIX_DIST_DIR when VELUMIX_BUILD_PAGE is off")
endif()
