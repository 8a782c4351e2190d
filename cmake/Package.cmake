# The release: `cmake --workflow --preset package` writes
# build/package/quorbel-panel-<version>-win64.zip with the stripped exe and a README for Windows
# users, in one folder, and beside it the Windows check kit,
# quorbel-windows-check-<version>-win64.zip (kit/CMakeLists.txt says what it holds).
# `cmake --build --preset windows --target package` makes the same zips from the Windows tree,
# into build/windows/package/.
configure_file(${PROJECT_SOURCE_DIR}/app/README-Windows.txt ${CMAKE_BINARY_DIR}/package-readme.txt
  @ONLY NEWLINE_STYLE CRLF)
install(TARGETS quorbel RUNTIME DESTINATION . COMPONENT panel)
install(FILES ${CMAKE_BINARY_DIR}/package-readme.txt DESTINATION . RENAME README.txt
  COMPONENT panel)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quorbel-panel)
set(CPACK_PACKAGE_VENDOR Quorbel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
# One zip each: the release (the panel alone) and the kit; whatever else of the build may install
# is in neither.
set(CPACK_COMPONENTS_ALL panel kit)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_PANEL_FILE_NAME quorbel-panel-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_KIT_FILE_NAME quorbel-windows-check-${PROJECT_VERSION}-win64)
# The same zip from every build of one commit, in any folder: its date is SOURCE_DATE_EPOCH when
# that is set, else the commit's time (else 1980-01-01, the earliest a zip can hold): the zip,
# as cpack writes it, is written again with that date on every entry and no other time, owner
# or order from this build. The strip that cpack runs leaves the exe's header without a time
# (cmake/PackageEnvironment.cmake).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(quorbel_source_date $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE quorbel_source_date
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT quorbel_source_date MATCHES "^[0-9]+$" OR quorbel_source_date LESS 315532800)
  set(quorbel_source_date 315532800)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_QUORBEL_SOURCE_DATE ${quorbel_source_date})
set(CPACK_QUORBEL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_QUORBEL_ZIP_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/reproducible_zip.py)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackageEnvironment.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageZip.cmake)
include(CPack)
