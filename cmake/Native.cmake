# Native build: the portable core and its tests, with the host compiler.
find_package(GTest REQUIRED)
include(GoogleTest)
add_subdirectory(tests/native)

# The fuzz targets' replays over their stored corpora; the libFuzzer builds come with the fuzz preset.
add_subdirectory(fuzz)

# Micro-benchmarks of the portable core, when Google Benchmark is there; ctest only smoke-runs them.
if(EXISTS ${PROJECT_SOURCE_DIR}/bench/native/CMakeLists.txt)
  find_package(benchmark)
  if(benchmark_FOUND)
    add_subdirectory(bench/native)
  endif()
endif()

set(QUORBEL_WINDOWS_BUILD_DIR "" CACHE PATH "Windows build tree whose tests this tree's ctest runs too")
if(QUORBEL_WINDOWS_BUILD_DIR)
  add_subdirectory(cmake/windows-tests)
endif()
