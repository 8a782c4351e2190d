# Windows build: the panel, the stand-in board, the tools, and the tests that run under Wine.
enable_language(RC)

# The exe and the test programs carry their runtime with them: only system DLLs are imported.
if(MSVC)
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  set(quorbel_static_runtime "")
else()
  set(quorbel_static_runtime -static -static-libgcc -static-libstdc++)
endif()

# Release code of the panel's exe is optimised for size, each function and datum in a section of
# its own so that the link can drop what nothing uses.
function(quorbel_small_code target)
  if(NOT MSVC)
    target_compile_options(${target} PRIVATE
      "$<$<CONFIG:Release>:-Os;-ffunction-sections;-fdata-sections>")
  endif()
endfunction()
quorbel_small_code(quorbel_core)

# A small exe: its code as above, unused sections dropped at the link, and no demangler (see
# app/Demangler.cpp).
function(quorbel_small_exe target)
  quorbel_small_code(${target})
  if(NOT MSVC)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/Demangler.cpp)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-Wl,--gc-sections>
                        -Wl,--wrap=__cxa_demangle)
  endif()
endfunction()

add_library(quorbel_win32 STATIC
  device/win32/Win32DeviceSystem.cpp
  panel/win32/Dpi.cpp
  panel/win32/MainWindow.cpp)
target_link_libraries(quorbel_win32 PUBLIC quorbel_core PRIVATE quorbel_warnings)
target_compile_definitions(quorbel_win32 PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0A00 WINVER=0x0A00)
target_link_libraries(quorbel_win32 PUBLIC comctl32 gdi32 user32 advapi32 kernel32)
quorbel_small_code(quorbel_win32)

add_subdirectory(app)
add_subdirectory(tools)
include(cmake/Package.cmake)

# Windows tests run under Wine, each in a private prefix inside this build tree.
set(QUORBEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the Windows tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/wine/run-in-wine.sh ${QUORBEL_WINE_PREFIX})

if(EXISTS ${PROJECT_SOURCE_DIR}/standin/CMakeLists.txt)
  add_subdirectory(standin)
endif()
foreach(test_dir tests/wine tests/standin tests/e2e)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${test_dir}/CMakeLists.txt)
    add_subdirectory(${test_dir})
  endif()
endforeach()

# Benchmark programs, run by bench/run.sh (only a smoke run under ctest).
if(EXISTS ${PROJECT_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
