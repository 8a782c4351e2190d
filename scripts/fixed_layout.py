"""Wine programs started from a Python test tool with the address layout fixed, as
scripts/fixed-layout.sh does for the shell scripts (the reason is written there: without it, a
start fails with status 1 and no output about once in a few thousand). Importing this module sets
it for every program the importing process starts from then on."""
import ctypes

ADDR_NO_RANDOMIZE = 0x0040000


def fixed_address_layout():
    libc = ctypes.CDLL(None, use_errno=True)
    current = libc.personality(0xFFFFFFFF)
    if current != -1 and not current & ADDR_NO_RANDOMIZE:
        libc.personality(current | ADDR_NO_RANDOMIZE)


fixed_address_layout()
