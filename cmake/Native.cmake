# Native build: the portable core and its tests, with the host compiler.
find_package(GTest REQUIRED)
include(GoogleTest)
add_subdirectory(tests/native)

# ctest in this tree also runs the Windows build's tests (under Wine), when that tree is configured.
set(QUORBEL_WINDOWS_BUILD_DIR "" CACHE PATH "Windows build tree whose tests this tree's ctest runs too")
if(QUORBEL_WINDOWS_BUILD_DIR)
  file(WRITE ${CMAKE_BINARY_DIR}/WindowsTests.cmake
    "if(EXISTS \"${QUORBEL_WINDOWS_BUILD_DIR}/CTestTestfile.cmake\")\n"
    "  subdirs(\"${QUORBEL_WINDOWS_BUILD_DIR}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/WindowsTests.cmake)
endif()

# The fuzz targets' replays over their stored corpora; the libFuzzer builds come with the fuzz preset.
add_subdirectory(fuzz)

# Micro-benchmarks of the portable core, when Google Benchmark is there; ctest only smoke-runs them.
if(EXISTS ${PROJECT_SOURCE_DIR}/bench/native/CMakeLists.txt)
  find_package(benchmark)
  if(benchmark_FOUND)
    add_subdirectory(bench/native)
  endif()
endif()
