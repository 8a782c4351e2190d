# Cross-compiles the Windows program with the posix-thread mingw-w64 GCC.
#
# Every flag of this compiler's Windows build is set here; the top-level CMakeLists.txt applies
# them to every target of the tree (the stand-in board's kernel driver takes them back off:
# standin/driver). The clang build's are in clang-mingw-w64-x86_64.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(toolchain_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${toolchain_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${toolchain_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${toolchain_prefix}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/Reproducible.cmake)

set(CMAKE_FIND_ROOT_PATH /usr/${toolchain_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Compiling: a stack protector in every function with an array or an address-taken local (the
# check Windows' guidance asks for as /GS), mingw-w64's checked string and stdio functions where
# the compiler knows a buffer's size (_FORTIFY_SOURCE, in optimised builds), and, in the build
# for size, each function and datum in a section of its own so that the link can drop unused ones.
set(QUORBEL_COMPILE_OPTIONS
  -fstack-protector-strong -D_FORTIFY_SOURCE=2
  "$<$<CONFIG:MinSizeRel>:-ffunction-sections;-fdata-sections>"
  ${QUORBEL_REPRODUCIBLE_COMPILE_OPTIONS})
# Linking a program: its runtime (C++, GCC's, threads and the stack protector's, libssp) linked
# in, so that it imports only system DLLs; loaded at a random address anywhere in the 64-bit
# space, with relocations to allow it, and with its data not executable; aware of Remote Desktop
# sessions (without the mark Windows applies its compatibility changes for older programs there)
# and made for Windows 6.0 and later, as lld marks a program by default (GNU ld says 5.2 and 4.0).
set(QUORBEL_EXE_LINK_OPTIONS
  -static -fstack-protector-strong
  -Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--tsaware
  -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
  -Wl,--major-os-version,6 -Wl,--minor-os-version,0
  "$<$<CONFIG:MinSizeRel>:-Wl,--gc-sections>"
  ${QUORBEL_REPRODUCIBLE_LINK_OPTIONS})
