# Run by cpack after it wrote the release zip: writes the zip again with the build's source date
# on every entry (cmake/reproducible_zip.py), so that two builds of one commit give one zip.
foreach(quorbel_zip IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_QUORBEL_PYTHON} ${CPACK_QUORBEL_ZIP_SCRIPT} ${quorbel_zip}
    ${CPACK_QUORBEL_SOURCE_DATE} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
