# Cross-compiles the Windows program with clang and lld against mingw-w64: its headers, its C
# runtime and the posix-thread GCC's C++ library (libstdc++, libgcc, libssp), the same runtime the
# GCC build links.
#
# Every flag of this compiler's Windows build is set here; the top-level CMakeLists.txt applies
# them to every target of the tree (the stand-in board's kernel driver takes them back off:
# standin/driver). The GCC build's are in mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(toolchain_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${toolchain_prefix})
set(CMAKE_CXX_COMPILER_TARGET ${toolchain_prefix})
set(CMAKE_RC_COMPILER ${toolchain_prefix}-windres)
set(CMAKE_AR llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib CACHE FILEPATH "")
# The tests read the program with the same binutils as in the GCC build.
set(CMAKE_OBJDUMP ${toolchain_prefix}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${toolchain_prefix}-strip CACHE FILEPATH "")

include(${CMAKE_CURRENT_LIST_DIR}/Reproducible.cmake)

set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Where the posix-thread mingw-w64 GCC keeps its C++ headers and runtime libraries (clang does not
# find a GCC whose folder is named 12-posix by itself).
execute_process(COMMAND ${toolchain_prefix}-g++-posix -print-libgcc-file-name
  OUTPUT_VARIABLE quorbel_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(quorbel_gcc_dir ${quorbel_libgcc} DIRECTORY)
set(CMAKE_CXX_FLAGS_INIT
  "-stdlib++-isystem ${quorbel_gcc_dir}/include/c++ -stdlib++-isystem ${quorbel_gcc_dir}/include/c++/${toolchain_prefix} -stdlib++-isystem ${quorbel_gcc_dir}/include/c++/backward")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${quorbel_gcc_dir}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")

# Compiling and linking a program: as in the GCC build (see mingw-w64-x86_64.cmake for what each
# flag gives), with the posix threads of libstdc++ (winpthreads), which clang links only when told.
set(QUORBEL_COMPILE_OPTIONS
  -fstack-protector-strong -D_FORTIFY_SOURCE=2
  "$<$<CONFIG:MinSizeRel>:-ffunction-sections;-fdata-sections>"
  ${QUORBEL_REPRODUCIBLE_COMPILE_OPTIONS})
set(QUORBEL_EXE_LINK_OPTIONS
  -static -pthread -fstack-protector-strong
  -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
  -Wl,--major-os-version,6 -Wl,--minor-os-version,0
  "$<$<CONFIG:MinSizeRel>:-Wl,--gc-sections>"
  ${QUORBEL_REPRODUCIBLE_LINK_OPTIONS})
