// What the program does when a check of its own memory fails: it ends at once, as Windows' own
// stack check (/GS) ends a program, with a fail-fast (int 0x29 with the failure's code in ecx,
// the instruction Windows documents as __fastfail). The system ends the process with
// STATUS_STACK_BUFFER_OVERRUN without running any of its exception handlers: none of the
// program's code runs on a stack or heap that is known to be damaged. The stack protector's and
// the checked C library calls' own handlers (libssp) write a message to a console that a window
// program has none of and then raise an exception, which the program's handlers would see.
//
// The link sends every call of those handlers here (--wrap, app/CMakeLists.txt).
#include <windows.h>

namespace {

[[noreturn]] void FailFast(unsigned int code) {
  __asm__ __volatile__("int $0x29" : : "c"(code) : "memory");
  __builtin_unreachable();
}

}  // namespace

extern "C" {

// A function's stack guard was overwritten: the stack protector's failure.
[[noreturn]] void __wrap___stack_chk_fail() { FailFast(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE); }

// A checked C library call (_FORTIFY_SOURCE) would have written past its buffer.
[[noreturn]] void __wrap___chk_fail() { FailFast(FAST_FAIL_RANGE_CHECK_FAILURE); }
}
