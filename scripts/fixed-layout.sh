# Sourced first by the scripts that start Wine programs (the run scripts here, the test scripts
# in tests/wine and tests/e2e), before they change directory: runs the script again with the
# address space of new programs laid out without randomisation (setarch -R), which every
# program it starts inherits.
#
# Debian's wine64 comes without Wine's preloader, which would reserve Windows' fixed addresses
# before the C library places the process heap. The kernel puts the heap of each new process
# anywhere in the gigabyte above the loader (0x7d000000 to 0xbd000000); when it covers the
# shared user data page at 0x7ffe0000, the program ends at its start with status 1 ("failed to
# map the shared user data", c0000018), which WINEDEBUG=-all keeps from being printed: about
# once in a few thousand starts, a red run with no output. Laid out fixed, the heap starts right
# after the loader, 47 MB below that page, every time. (scripts/fixed_layout.py does the same for
# the Python test tools.)
if (( (0x$(cat /proc/self/personality) & 0x0040000) == 0 )); then
  exec setarch "$(uname -m)" -R "$BASH" "$0" "$@"
fi
