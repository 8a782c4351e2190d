# Native build: the portable core and its tests, with the host compiler.
find_package(GTest REQUIRED)
include(GoogleTest)
add_subdirectory(tests/native)
add_subdirectory(tests/layering)
add_subdirectory(tests/commands)
add_subdirectory(tests/workflow)

# The portable libraries also compile with clang++, warnings as errors and no extension allowed,
# when this tree is built with another compiler.
find_program(QUORBEL_CLANGXX clang++)
if(QUORBEL_CLANGXX AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(quorbel_portable_sources)
  foreach(library quorbel_device quorbel_panel quorbel_start)
    get_target_property(sources ${library} SOURCES)
    get_target_property(folder ${library} SOURCE_DIR)
    list(TRANSFORM sources PREPEND ${folder}/)
    list(APPEND quorbel_portable_sources ${sources})
  endforeach()
  add_test(NAME portable_core_clang
    COMMAND ${QUORBEL_CLANGXX} -std=c++20 -fsyntax-only -Wall -Wextra -Werror -pedantic-errors
            -I${PROJECT_SOURCE_DIR} ${quorbel_portable_sources}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(portable_core_clang PROPERTIES LABELS native)
endif()

# The fuzz targets' replays over their stored corpora; the libFuzzer builds come with the fuzz preset.
add_subdirectory(fuzz)

# Micro-benchmarks of the portable core, when Google Benchmark is there; ctest only smoke-runs them.
find_package(benchmark)
if(benchmark_FOUND)
  add_subdirectory(bench/native)
endif()

set(QUORBEL_WINDOWS_BUILD_DIR "" CACHE PATH "Windows build tree whose tests this tree's ctest runs too")
if(QUORBEL_WINDOWS_BUILD_DIR)
  add_subdirectory(cmake/windows-tests)
endif()
