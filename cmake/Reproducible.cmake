# Included by both Windows toolchain files: what makes two builds of one commit, in any two
# folders, give the same bytes. The exe's header carries no link time (GNU ld and lld alike
# otherwise write the time of the link), and the paths of the source and build folders are
# written as "." and "build" wherever the compiler would record them (__FILE__, any debug
# information). The release zip's entry times are the commit's time: cmake/Package.cmake.
get_filename_component(quorbel_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(QUORBEL_REPRODUCIBLE_COMPILE_OPTIONS
  "-ffile-prefix-map=${quorbel_source_dir}=."
  "-ffile-prefix-map=${CMAKE_BINARY_DIR}=build")
set(QUORBEL_REPRODUCIBLE_LINK_OPTIONS -Wl,--no-insert-timestamp)
