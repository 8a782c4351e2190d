# The release: `cmake --build --preset windows --target package` writes
# build/windows/package/quorbel-panel-<version>-win64.zip with the stripped exe and a README for
# Windows users, in one folder.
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
# The panel alone: whatever else of the build may install is no part of the release.
set(CPACK_COMPONENTS_ALL panel)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
