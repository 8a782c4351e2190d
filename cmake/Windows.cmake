# Windows build: the panel, the stand-in board, the tools, and the tests that run under Wine.
enable_language(RC)

# The exe and the test programs carry their runtime with them: only system DLLs are imported
# (the static runtime and every other flag of the build are in the toolchain file).
if(MSVC)
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

# What every Win32 target compiles against: the wide-character API of Windows 10.
add_library(quorbel_win32_api INTERFACE)
target_compile_definitions(quorbel_win32_api INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00 WINVER=0x0A00)

add_subdirectory(device/win32)
add_subdirectory(panel/win32)
add_subdirectory(app/start/win32)
add_subdirectory(app)
add_subdirectory(tools)
include(cmake/Package.cmake)

# Windows tests run under Wine, each in a private prefix inside this build tree.
set(QUORBEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/wine/run-in-wine.sh ${QUORBEL_WINE_PREFIX})
include(cmake/TestVerdict.cmake)

add_subdirectory(standin)
add_subdirectory(tests/wine)
# The Windows check kit: after tests/wine, whose programs it holds.
add_subdirectory(kit)
add_subdirectory(fuzz)
add_subdirectory(tests/standin)
add_subdirectory(tests/e2e)
add_subdirectory(tests/kit)
add_subdirectory(tests/commands)

# Benchmark programs, run by bench/run.sh (only a smoke run under ctest).
add_subdirectory(bench)
