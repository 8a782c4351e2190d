"""Real X events for the benchmarks, straight through Xlib (as xdotool sends them: XTest), with
each event's moment on the host's monotonic clock taken right where the event is sent or seen."""

import ctypes
import ctypes.util
import select
import time

CLOCK = time.CLOCK_MONOTONIC_RAW

_SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
_UNMAP_NOTIFY = 18
_MAP_NOTIFY = 19
_KEYSYMS = {"Up": 0xFF52, "Down": 0xFF54, "1": 0x31, "BackSpace": 0xFF08, "Escape": 0xFF1B}
_USE_CORE_KEYBOARD = 0x0100


def now_us():
    """The host's monotonic clock (the one Wine's performance counter reads), in microseconds."""
    return time.clock_gettime_ns(CLOCK) / 1000.0


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("override_redirect", ctypes.c_int)]


class _UnmapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong), ("from_configure", ctypes.c_int)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", _MapEvent), ("xunmap", _UnmapEvent),
                ("pad", ctypes.c_long * 24)]


def _load(name):
    path = ctypes.util.find_library(name) or f"lib{name}.so.6"
    return ctypes.CDLL(path)


class Display:
    """One connection to the X server of a rig."""

    def __init__(self, name):
        self._x = _load("X11")
        self._xtst = _load("Xtst")
        self._x.XOpenDisplay.restype = ctypes.c_void_p
        self._x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for function in ("XFlush", "XPending", "XConnectionNumber", "XCloseDisplay", "XSync"):
            getattr(self._x, function).argtypes = [ctypes.c_void_p] + (
                [ctypes.c_int] if function == "XSync" else [])
        self._x.XDefaultRootWindow.restype = ctypes.c_ulong
        self._x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self._x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Event)]
        self._x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._x.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint,
                                                 ctypes.c_uint]
        self._dpy = self._x.XOpenDisplay(name.encode())
        if not self._dpy:
            raise RuntimeError(f"cannot open X display {name}")
        self._fd = self._x.XConnectionNumber(self._dpy)
        self._watching = False

    def close(self):
        if self._dpy:
            self._x.XCloseDisplay(self._dpy)
            self._dpy = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # --- keys -----------------------------------------------------------------------------

    def key(self, name):
        """Presses and releases one key; returns the moment the press was sent, in µs."""
        sent = self.press(name)
        self.release(name)
        return sent

    def press(self, name):
        """Presses a key and holds it (the server repeats it); returns the moment, in µs."""
        return self._send(name, 1)

    def release(self, name):
        """Releases a held key; returns the moment, in µs."""
        return self._send(name, 0)

    def _send(self, name, down):
        code = self._x.XKeysymToKeycode(self._dpy, _KEYSYMS[name])
        sent = now_us()
        self._xtst.XTestFakeKeyEvent(self._dpy, code, down, 0)
        self._x.XFlush(self._dpy)
        return sent

    def set_repeat(self, delay_ms, interval_ms):
        """How the server repeats a held key: the first repeat after delay_ms, then one every
        interval_ms."""
        if not self._x.XkbSetAutoRepeatRate(self._dpy, _USE_CORE_KEYBOARD, delay_ms, interval_ms):
            raise RuntimeError("the X server took no key repeat rate")
        self._x.XSync(self._dpy, 0)

    # --- top-level windows being mapped ---------------------------------------------------

    def watch_maps(self):
        """From now on, top-level windows mapped on this display are reported by next_map."""
        root = self._x.XDefaultRootWindow(self._dpy)
        self._x.XSelectInput(self._dpy, root, _SUBSTRUCTURE_NOTIFY_MASK)
        self._x.XSync(self._dpy, 0)
        self._drain()
        self._watching = True

    def _drain(self):
        event = _Event()
        while self._x.XPending(self._dpy):
            self._x.XNextEvent(self._dpy, ctypes.byref(event))

    def next_map(self, timeout):
        """The moment (µs) the next managed top-level window was mapped, or None on timeout."""
        return self._next_event(
            lambda e: e.type == _MAP_NOTIFY and not e.xmap.override_redirect, timeout)

    def next_unmap(self, window, timeout):
        """The moment (µs) the given top-level window was unmapped, or None on timeout."""
        return self._next_event(
            lambda e: e.type == _UNMAP_NOTIFY and e.xunmap.window == window, timeout)

    def _next_event(self, wanted, timeout):
        """The moment (µs) the next event that wanted() accepts arrived, or None on timeout."""
        deadline = time.monotonic() + timeout
        event = _Event()
        while True:
            while self._x.XPending(self._dpy):
                self._x.XNextEvent(self._dpy, ctypes.byref(event))
                seen = now_us()
                if wanted(event):
                    return seen
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([self._fd], [], [], left)
