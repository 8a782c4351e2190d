#!/usr/bin/env python3
"""The stand-in board under Wine, end to end.

Makes (or reuses) a private prefix, runs a persistent wine server of its own for the length of
the test, installs and starts the driver with standin.sh, and checks it through the real
CreateFileA/DeviceIoControl path with standin_client.exe (which opens the board as the panel
does) and boardctl.exe. Ends with wineserver -k on that server only.
"""
import argparse
import fcntl
import os
import re
import select
import subprocess
import sys
import time
import traceback


# Every Wine program the test starts, with the fixed address layout.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import fixed_layout  # noqa: E402,F401
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import panel_texts  # noqa: E402

BOARD_PATH = "\\\\.\\QuorbelUsbIo0"
DEFAULT_SERIAL = 305419896
LOG_CAPACITY = 4096
PARAMETERS_KEY = "HKLM\\System\\CurrentControlSet\\Services\\Quorbel"
REQUEST_TIMEOUT_S = 30

# Win32 errors the board's completions map to.
ERROR_FILE_NOT_FOUND = 2
ERROR_INVALID_FUNCTION = 1
ERROR_INVALID_PARAMETER = 87
ERROR_INSUFFICIENT_BUFFER = 122
ERROR_IO_DEVICE = 1117
ERROR_DEVICE_NOT_CONNECTED = 1167


class Wine:
    def __init__(self, prefix):
        self.prefix = prefix
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")

    def run(self, *args, timeout=120):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def start_server(self):
        # The server stays behind as a daemon: it must not hold our pipes open.
        return subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=60).returncode


class Client:
    """standin_client.exe: one request line in, one answer line out."""

    def __init__(self, wine, exe):
        self.proc = subprocess.Popen(["wine", exe], env=wine.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pending = b""

    def __call__(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()
        deadline = time.monotonic() + REQUEST_TIMEOUT_S
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise AssertionError(f"client gave no answer to {line!r}")
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError(f"client ended before answering {line!r}")
            self.pending += chunk
        answer, self.pending = self.pending.split(b"\n", 1)
        return answer.decode().rstrip("\r")

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.close()
                self.proc.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


class Board:
    """boardctl.exe and standin.sh, and a panel-like client, against one prefix."""

    def __init__(self, args, wine):
        self.args = args
        self.wine = wine
        self.client = None
        self.timings = {}
        self.services_log = os.path.join(os.path.dirname(args.prefix), "standin-services.log")

    def diagnose(self):
        """What runs in the prefix, and what its services reported."""
        for pid in sorted(int(p) for p in os.listdir("/proc") if p.isdigit()):
            try:
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if f"WINEPREFIX={self.args.prefix}".encode() not in f.read().split(b"\0"):
                        continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
                print(f"  process {pid}: {command}")
            except OSError:
                pass
        try:
            with open(self.services_log, errors="replace") as f:
                lines = [l.rstrip() for l in f if "rundll32" not in l and l.strip()]
            print("  services log, last lines:")
            for line in lines[-25:]:
                print("    " + line)
        except OSError:
            pass

    def ctl(self, *args):
        r = self.wine.run("wine", self.args.boardctl, *[str(a) for a in args])
        return r.returncode, r.stdout, r.stderr

    def ok(self, *args):
        rc, out, err = self.ctl(*args)
        assert rc == 0, f"boardctl {' '.join(map(str, args))}: rc {rc}, {err.strip()}"
        return out

    def status(self):
        pairs = (line.split("=", 1) for line in self.ok("status").splitlines())
        return {k: int(v) for k, v in pairs}

    def log(self, *flags):
        """The raw log: bytes and outcome only."""
        return self.ok("log", "-r", *flags).splitlines()

    def standin(self, *args):
        return self.wine.run(self.args.standin, *args)

    def reset(self):
        for command in (["plug"], ["fail", "off"], ["short", "8"], ["delay", "0"],
                        ["serial", DEFAULT_SERIAL], ["clear"]):
            self.ok(*command)


def expect(actual, wanted, what):
    assert actual == wanted, f"{what}: got {actual!r}, wanted {wanted!r}"


def timed(board, name, fn):
    start = time.monotonic()
    result = fn()
    board.timings.setdefault(name, []).append(time.monotonic() - start)
    return result


# ---- checks, run in this order --------------------------------------------------------------


def check_registry_value_published(b):
    # setup() removed the key and restarted the driver: the value is the driver's own.
    expect(b.client("path"), f"ok {BOARD_PATH} type 1 size {len(BOARD_PATH) + 1}",
           "DeviceName in the registry")
    expect(b.client("open"), "ok", "open through the published path")
    b.client("close")


def check_fresh_driver_state(b):
    s = b.status()
    expected = {"plugged": 1, "fail": 0, "short": 8, "serial": DEFAULT_SERIAL, "packets": 0,
                "refused": 0, "delay": 0, "unplug_after": 0}
    expect({k: s[k] for k in expected}, expected, "status after start")


def check_panel_traffic_logged_in_order(b):
    b.reset()
    expect(b.client("update 0"), "ok", "DAC update to 0")
    expect(b.client("update 1234"), "ok", "DAC update to 1234")
    expect(b.client("poll"), f"ok {DEFAULT_SERIAL}", "serial poll")
    expect(b.ctl("wait", "packets", 7, 5000)[0], 0, "wait packets 7")
    expect(b.log(), [
        "08 12 0A 0A 00 08 00 00",
        "08 12 0A 0A 00 00 00 00",
        "08 12 0A 0A 00 08 00 00",
        "08 12 0A 0A D2 0C 00 00",
        "08 12 0A 0A D2 04 00 00",
        "08 12 0A 0A D2 0C 00 00",
        "08 12 0B 0A 00 00 00 00",
    ], "log")
    timed_lines = b.log("-t")
    stamps = [int(line.split(" ", 1)[0]) for line in timed_lines]
    expect([line.split(" ", 1)[1] for line in timed_lines], b.log(), "log -t without its stamps")
    assert stamps == sorted(stamps) and stamps[0] > 0, f"timestamps not in order: {stamps}"


def check_log_says_what_each_packet_means(b):
    """Beside the bytes: the request, or the value and its pulse bit with the place in its
    sequence of three; the third says whether all three reached the board."""
    b.reset()
    for request in ["update 1234", "poll", "open", "send 08 12 0A 0A 05 00 00 00",
                    "send 08 12 0A 0A 05 08 00 00", "send 08 12 0A 0A 06 00 00 00",
                    "send 08 12 0C 0A 00 00 00 00", "send 08 12 0A 0A FF 0F 00 00",
                    "send 08 12 0A 0A 03 08 00 00"]:
        assert b.client(request).startswith("ok"), request
    b.ok("fail", "on")
    assert not b.client("send 08 12 0A 0A 03 00 00 00").startswith("ok")
    b.ok("fail", "off")
    assert b.client("send 08 12 0A 0A 03 08 00 00").startswith("ok")
    b.ok("short", 2)
    assert b.client("poll").startswith("ok")
    b.ok("short", 8)
    b.client("close")
    expect(b.ctl("wait", "handles", 0, 5000)[0], 0, "the client's handle closed")
    expect(b.ok("wait", "packets", 13, 5000), "", "wait packets 13")
    expect([re.sub(r" {2,}", " | ", line) for line in b.ok("log").splitlines()], [
        "08 12 0A 0A D2 0C 00 00 | value 1234, pulse bit high (1 of 3)",
        "08 12 0A 0A D2 04 00 00 | value 1234, pulse bit low (2 of 3)",
        "08 12 0A 0A D2 0C 00 00 | value 1234, pulse bit high (3 of 3): the board has 1234 "
        f"({b.texts['readout 1234']})",
        "08 12 0B 0A 00 00 00 00 | serial number request",
        "08 12 0A 0A 05 00 00 00 | value 5, pulse bit low",
        "08 12 0A 0A 05 08 00 00 | value 5, pulse bit high (1 of 3)",
        "08 12 0A 0A 06 00 00 00 | value 6, pulse bit low",
        "08 12 0C 0A 00 00 00 00 | not a packet the panel sends",
        "08 12 0A 0A FF 0F 00 00 | value 2047, pulse bit high (1 of 3)",
        "08 12 0A 0A 03 08 00 00 | value 3, pulse bit high (1 of 3)",
        "08 12 0A 0A 03 00 00 00 failed | value 3, pulse bit low (2 of 3)",
        "08 12 0A 0A 03 08 00 00 | value 3, pulse bit high (3 of 3): not all reached the board",
        "08 12 0B 0A 00 00 00 00 short 2 | serial number request",
    ], "decoded log")
    timed = b.ok("log", "-t").splitlines()
    expect([line.split(" ", 1)[1] for line in timed], b.ok("log").splitlines(),
           "log -t: the time, then the same line")


def check_serial_answered_lsb_first(b):
    b.reset()
    expect(b.client("open"), "ok", "open")
    for serial, low_bytes in [(513, "01 02 00 00"), (0, "00 00 00 00"),
                              (4294967295, "FF FF FF FF"), (DEFAULT_SERIAL, "78 56 34 12")]:
        b.ok("serial", serial)
        expect(b.status()["serial"], serial, "status serial")
        expect(b.client("send 08 12 0B 0A 00 00 00 00"), f"ok 8 {low_bytes} 00 00 00 00",
               f"answer to command 11 with serial {serial}")
    expect(b.client("send 08 12 0A 0A 34 0A 00 00"), "ok 8 00 00 00 00 00 00 00 00",
           "answer to a DAC write")
    b.client("close")


def check_short_answers(b):
    b.reset()
    b.ok("serial", 513)
    expect(b.client("open"), "ok", "open")
    full = "01 02 00 00 00 00 00 00".split()
    for n in (0, 1, 4, 7, 8):
        b.ok("short", n)
        expect(b.status()["short"], n, "status short")
        wanted = " ".join(full[:n] + ["EE"] * (8 - n))
        expect(b.client("send 08 12 0B 0A 00 00 00 00"), f"ok {n} {wanted}", f"short {n}")
        suffix = "" if n == 8 else f" short {n}"
        expect(b.log()[-1], "08 12 0B 0A 00 00 00 00" + suffix, f"log line for short {n}")
    b.client("close")


def check_fail_mode(b):
    b.reset()
    expect(b.client("open"), "ok", "open")
    b.ok("fail", "on")
    expect(b.status()["fail"], 1, "status fail")
    expect(b.client("send 08 12 0B 0A 00 00 00 00"), f"error {ERROR_IO_DEVICE}", "fail on")
    expect(b.client("update 3"), f"error {ERROR_IO_DEVICE}", "DAC update with fail on")
    b.ok("fail", "off")
    expect(b.client("send 08 12 0B 0A 00 00 00 00"), f"ok 8 78 56 34 12 00 00 00 00", "fail off")
    expect(b.log(), ["08 12 0B 0A 00 00 00 00 failed", "08 12 0A 0A 03 08 00 00 failed",
                     "08 12 0B 0A 00 00 00 00"], "log across fail on/off")
    b.client("close")


def check_malformed_requests_refused(b):
    b.reset()
    expect(b.client("open"), "ok", "open")
    refused_before = b.status()["refused"]
    cases = [
        ("222028", 4, 8, ERROR_INVALID_PARAMETER),
        ("222028", 16, 8, ERROR_INVALID_PARAMETER),
        ("222028", 0, 8, ERROR_INVALID_PARAMETER),
        ("222028", 8, 4, ERROR_INSUFFICIENT_BUFFER),
        ("222028", 8, 0, ERROR_INSUFFICIENT_BUFFER),
        ("22202C", 8, 8, ERROR_INVALID_FUNCTION),
        ("220000", 8, 8, ERROR_INVALID_FUNCTION),
        ("222024", 0, 0, ERROR_INVALID_FUNCTION),
    ]
    for code, in_len, out_len, error in cases:
        expect(b.client(f"ioctl {code} {in_len} {out_len}"), f"error {error}",
               f"ioctl {code} in {in_len} out {out_len}")
    s = b.status()
    expect(s["refused"] - refused_before, len(cases), "refused count")
    expect(s["packets"], 0, "refused requests are not logged")
    # A larger output buffer is fine: the answer is still 8 bytes.
    expect(b.client("ioctl 222028 8 16"), "ok 8", "8 in, 16 out")
    expect(b.client("send 08 12 0B 0A 00 00 00 00"), "ok 8 78 56 34 12 00 00 00 00",
           "board still answers")
    b.client("close")


def check_unplug_and_plug(b):
    b.reset()
    expect(b.client("open"), "ok", "open before unplug")
    b.ok("unplug")
    expect(b.status()["plugged"], 0, "status plugged after unplug")
    expect(b.client("update 5"), f"error {ERROR_FILE_NOT_FOUND}", "open while unplugged")
    expect(b.client("poll"), f"error {ERROR_FILE_NOT_FOUND}", "serial poll while unplugged")
    expect(b.client("send 08 12 0B 0A 00 00 00 00"), f"error {ERROR_DEVICE_NOT_CONNECTED}",
           "transfer on a handle opened before the unplug")
    b.ok("unplug")  # again: no change
    b.ok("plug")
    expect(b.status()["plugged"], 1, "status plugged after plug")
    expect(b.client("send 08 12 0B 0A 00 00 00 00"), f"error {ERROR_DEVICE_NOT_CONNECTED}",
           "the old handle stays dead after the plug")
    expect(b.client("update 5"), "ok", "DAC update after plug")
    b.ok("plug")  # again: no change
    expect(b.client("open"), "ok", "open after plug")
    expect(b.client("send 08 12 0B 0A 00 00 00 00"), "ok 8 78 56 34 12 00 00 00 00",
           "new handle after plug")
    expect(b.log(), ["08 12 0B 0A 00 00 00 00 failed", "08 12 0B 0A 00 00 00 00 failed",
                     "08 12 0A 0A 05 08 00 00", "08 12 0A 0A 05 00 00 00",
                     "08 12 0A 0A 05 08 00 00", "08 12 0B 0A 00 00 00 00"], "log")
    b.client("close")


def check_slow_board(b):
    """With a delay set, each transfer on the board completes only after it; without, at once."""
    b.reset()
    expect(b.client("open"), "ok", "open")
    for delay in (200, 0):
        said = b.ok("delay", delay)
        expect(b.status()["delay"], delay, f"status delay {delay}")
        expect(f"each transfer takes {delay} ms" in said, delay != 0, f"delay {delay}: {said!r}")
        started = time.monotonic()
        expect(b.client("send 08 12 0B 0A 00 00 00 00"), "ok 8 78 56 34 12 00 00 00 00",
               f"answer with delay {delay}")
        took = time.monotonic() - started
        if delay:
            assert took >= delay / 1000, f"a transfer with delay {delay} ms took {took:.3f} s"
    expect(b.log(), ["08 12 0B 0A 00 00 00 00"] * 2, "the slow transfer logged as any other")
    b.client("close")


def check_unplug_after_some_transfers(b):
    """The board answers the given number of transfers more, then is unplugged: the next
    transfer on the same handle fails, as when the board is pulled in the middle of a value."""
    b.reset()
    expect(b.client("open"), "ok", "open")
    said = b.ok("unplug", "after", 2)
    assert "board: plugged in" in said and "unplugged after 2 more transfers" in said, said
    expect(b.status()["unplug_after"], 2, "status unplug_after")
    expect(b.client("send 08 12 0A 0A 05 08 00 00"), "ok 8 00 00 00 00 00 00 00 00", "first")
    expect(b.client("send 08 12 0A 0A 05 00 00 00"), "ok 8 00 00 00 00 00 00 00 00",
           "second, the last one answered")
    s = b.status()
    expect((s["plugged"], s["unplug_after"]), (0, 0), "unplugged after the second")
    expect(b.client("send 08 12 0A 0A 05 08 00 00"), f"error {ERROR_DEVICE_NOT_CONNECTED}",
           "third, on the same handle")
    expect(b.client("update 5"), f"error {ERROR_FILE_NOT_FOUND}", "open after the pull")
    expect(b.log(), ["08 12 0A 0A 05 08 00 00", "08 12 0A 0A 05 00 00 00",
                     "08 12 0A 0A 05 08 00 00 failed"], "log")
    b.client("close")
    # A plug or unplug given meanwhile replaces the pull still to come.
    b.ok("plug")
    for change in (["plug"], ["unplug"]):
        b.ok("unplug", "after", 5)
        b.ok(*change)
        expect(b.status()["unplug_after"], 0, f"unplug after 5, then {change}")
    b.ok("plug")
    expect(b.client("update 6"), "ok", "the board answers again once plugged")


def check_handle_counts(b):
    b.reset()
    expect(b.ctl("wait", "handles", 0, 5000)[0], 0, "no board handle left open")
    opens_before = b.status()["opens"]
    expect(b.client("open"), "ok", "open")
    expect(b.ctl("wait", "handles", 1, 5000)[0], 0, "wait handles 1 while one is open")
    expect(b.ok("handles"), f"open 1 opens {opens_before + 1}\n", "handles")
    expect(b.ctl("wait", "handles", 2, 30)[0], 1, "wait handles 2 times out")
    b.client("close")
    for request in ("update 1", "update 2", "poll"):
        b.client(request)
    expect(b.ctl("wait", "handles", 0, 5000)[0], 0, "handles back to 0 after close")
    expect(b.ok("handles"), f"open 0 opens {opens_before + 4}\n", "handles after close")
    expect(b.ctl("wait", "packets", 7, 5000)[0], 0, "wait packets 7 with 7 logged")
    expect(b.ctl("wait", "packets", 8, 30)[0], 1, "wait packets 8 times out")


def check_packets_from_many_threads(b):
    b.reset()
    threads, count = 4, 1100
    expect(b.client(f"burst {threads} {count}"), "ok", "burst")
    s = b.status()
    expect(s["packets"], threads * count, "packets counted")
    lines = b.log()
    expect(len(lines), LOG_CAPACITY, "log keeps the newest packets")
    # Each thread's packets keep their order; none is torn or mixed with another's.
    last = {}
    for line in lines:
        m = re.fullmatch(r"08 12 0A 0A ([0-9A-F]{2}) 0([0-3]) 00 00", line)
        assert m, f"unexpected log line {line!r}"
        low, thread = int(m.group(1), 16), int(m.group(2))
        if thread in last:
            expect(low, (last[thread] + 1) % 256, f"order of thread {thread}'s packets")
        last[thread] = low
    expect(sorted(last), list(range(threads)), "threads seen in the log")
    for thread in range(threads):
        expect(last[thread], (count - 1) % 256, f"thread {thread}'s last packet")


def check_install_is_idempotent(b):
    r = timed(b, "install (already installed)",
              lambda: b.standin("install", b.args.prefix, b.args.sys))
    expect(r.returncode, 0, f"install again: {r.stderr.strip()}")
    assert "already installed" in r.stdout, r.stdout
    expect(b.client("poll"), f"ok {DEFAULT_SERIAL}", "board after a second install")


def check_stop_start_restart(b):
    expect(b.client("open"), "ok", "open before stop")
    r = timed(b, "stop", lambda: b.standin("stop", b.args.prefix))
    expect(r.returncode, 0, f"stop: {r.stderr.strip()}")
    rc, _, err = b.ctl("status")
    expect(rc, 3, "boardctl status with the driver stopped")
    assert "QuorbelStandinControl" in err, err
    expect(b.client("update 1"), f"error {ERROR_FILE_NOT_FOUND}", "open with the driver stopped")
    assert b.client("send 08 12 0B 0A 00 00 00 00").startswith("error "), \
        "transfer on a handle that outlived the driver"
    b.client("close")
    r = b.standin("status", b.args.prefix)
    expect((r.returncode, "driver=stopped" in r.stdout), (3, True), "standin.sh status")
    expect(b.standin("stop", b.args.prefix).returncode, 0, "stop when stopped")

    r = timed(b, "start", lambda: b.standin("start", b.args.prefix))
    expect(r.returncode, 0, f"start: {r.stderr.strip()}")
    expect(b.standin("start", b.args.prefix).returncode, 0, "start when running")
    r = b.standin("status", b.args.prefix)
    expect((r.returncode, "driver=running" in r.stdout), (0, True), "standin.sh status")
    check_fresh_driver_state(b)
    for round_ in range(3):
        b.ok("serial", 77)
        r = timed(b, "restart", lambda: b.standin("restart", b.args.prefix))
        expect(r.returncode, 0, f"restart {round_}: {r.stderr.strip()}")
        check_fresh_driver_state(b)
        check_registry_value_published(b)
        expect(b.client("update 9"), "ok", f"DAC update after restart {round_}")
        expect(b.log(), ["08 12 0A 0A 09 08 00 00", "08 12 0A 0A 09 00 00 00",
                         "08 12 0A 0A 09 08 00 00"], f"log after restart {round_}")


def check_changes_print_the_new_state(b):
    """Each command that changes the board prints its state read back after the change, and
    what a serial poll reads from the board now."""
    b.reset()
    state = ("board: {plugged}, transfers {fail}, answers {short} of 8 bytes, serial {serial}; "
             "0 handles open, {packets} logged\na serial poll reads: {reads}\n")
    serial = b.texts["serial_prefix"]
    no_controller = f'"{b.texts["no_controller"]}"'
    normal = dict(plugged="plugged in", fail="succeed", short=8, serial=DEFAULT_SERIAL,
                  packets="0 packets", reads=f'"{serial}{DEFAULT_SERIAL}"')
    cases = [
        (["serial", 513], dict(serial=513, reads=f'"{serial}513"')),
        (["short", 4], dict(serial=513, short=4, reads=f'"{serial}513" (the serial number '
                                                       'is in bytes 0-3, which a short answer '
                                                       'still holds)')),
        (["short", 1], dict(serial=513, short=1, reads=f'"{serial}1" (the bytes a short '
                                                       'answer leaves out read as 0)')),
        (["short", 0], dict(serial=513, short=0, reads=f'"{serial}0" (the bytes a short '
                                                       'answer leaves out read as 0)')),
        (["short", 8], dict(serial=513, reads=f'"{serial}513"')),
        (["fail", "on"], dict(serial=513, fail="fail",
                              reads=f'"{serial}0" (the transfer fails)')),
        (["unplug"], dict(serial=513, fail="fail", plugged="unplugged", reads=no_controller)),
        (["fail", "off"], dict(serial=513, plugged="unplugged", reads=no_controller)),
        (["plug"], dict(serial=513, reads=f'"{serial}513"')),
        (["serial", DEFAULT_SERIAL], {}),
    ]
    for args, change in cases:
        expect(b.ok(*args), state.format(**{**normal, **change}), f"boardctl {args}")
    assert b.client("poll").startswith("ok")
    b.ok("wait", "packets", 1, 5000)
    expect(b.ok("clear"), state.format(**normal), "boardctl clear after a packet")


def check_boardctl_rejects_bad_arguments(b):
    cases = [
        [], ["bogus"], ["status", "extra"], ["log", "-x"], ["log", "-t", "-t"],
        ["log", "-r", "-t", "-r"], ["serial"], ["serial", "-1"],
        ["serial", "4294967296"], ["serial", "12x"], ["serial", ""], ["short", "9"],
        ["short", "two"], ["fail", "maybe"], ["fail"], ["plug", "now"], ["wait"],
        ["wait", "packets"], ["wait", "bytes", "1"], ["wait", "handles", "1", "soon"],
        ["wait", "packets", "1", "2", "3"], ["delay"], ["delay", "10001"], ["delay", "-1"],
        ["delay", "fast"], ["unplug", "after"], ["unplug", "after", "0"], ["unplug", "soon", "1"],
        ["unplug", "after", "1", "2"], ["serial", "9" * 30], ["help", "extra"],
    ]
    for args in cases:
        rc, out, err = b.ctl(*args)
        expect(rc, 2, f"boardctl {args}")
        assert err.strip() and not out, f"boardctl {args}: stdout {out!r} stderr {err!r}"
    # A number with too many digits is too large, not malformed.
    expect(b.ctl("delay", "9" * 30)[2].splitlines()[0],
           f"boardctl: delay must be at most 10000, got '{'9' * 30}'", "a number too long")
    # Run through scripts/boardctl.sh, the usage and the messages name that command.
    as_run = dict(b.wine.env, QUORBEL_BOARDCTL_AS="scripts/boardctl.sh")
    said = [subprocess.run(["wine", b.args.boardctl, *args], env=as_run, capture_output=True,
                           text=True, timeout=60).stderr.splitlines()
            for args in ([], ["fail", "maybe"], ["help", "me"])]
    expect([lines[0] for lines in said] + [said[1][1]],
           ["usage: scripts/boardctl.sh COMMAND [ARGS]",
            "boardctl.sh: 'fail' takes on or off, got 'maybe'",
            "boardctl.sh: 'help' takes no arguments, got 'me'",
            "(run 'scripts/boardctl.sh help' for usage)"], "messages as run by the script")
    # The board settings are untouched by the rejected commands.
    s = b.status()
    expect((s["serial"], s["short"], s["fail"]), (DEFAULT_SERIAL, 8, 0), "settings")


def check_boardctl_serve(b):
    """One boardctl for many commands: each answered in order, its messages in the reply, then
    'end N' with the exit code the command would have had on its own."""
    commands = ["serial 77", "status", "bogus", "", "clear", "wait packets 1 50", "serial",
                "serve", "handles"]
    r = subprocess.run(["wine", b.args.boardctl, "serve"], env=b.wine.env,
                       input="".join(c + "\n" for c in commands), capture_output=True,
                       text=True, timeout=60)
    expect(r.returncode, 0, f"boardctl serve at the end of its input: {r.stderr.strip()}")
    replies = re.findall(r"(.*?)^end (\d+)\n", r.stdout, re.S | re.M)
    expect(len(replies), len(commands), f"one reply per command: {r.stdout!r}")
    expect([int(code) for _, code in replies], [0, 0, 2, 2, 0, 1, 2, 2, 0], "exit codes")
    status = dict(line.split("=", 1) for line in replies[1][0].split())
    expect((status["serial"], status["packets"]), ("77", status["packets"]), "status served")
    for index in (2, 3, 5, 6, 7):
        assert replies[index][0].startswith("boardctl: "), f"reply {index}: {replies[index]!r}"
    assert re.fullmatch(r"open \d+ opens \d+\n", replies[8][0]), replies[8]
    b.ok("serial", DEFAULT_SERIAL)


CHECKS = [
    check_registry_value_published,
    check_fresh_driver_state,
    check_panel_traffic_logged_in_order,
    check_log_says_what_each_packet_means,
    check_changes_print_the_new_state,
    check_serial_answered_lsb_first,
    check_short_answers,
    check_fail_mode,
    check_malformed_requests_refused,
    check_unplug_and_plug,
    check_slow_board,
    check_unplug_after_some_transfers,
    check_handle_counts,
    check_packets_from_many_threads,
    check_install_is_idempotent,
    check_boardctl_rejects_bad_arguments,
    check_boardctl_serve,
    check_stop_start_restart,
]


def server_running(board):
    r = board.standin("status", board.args.prefix)
    return "server=running" in r.stdout


def setup(board):
    args, wine = board.args, board.wine
    r = timed(board, "prefix", lambda: board.standin("prefix", args.prefix))
    assert r.returncode == 0, f"standin.sh prefix: {r.stdout}{r.stderr}"
    if server_running(board):
        # Only this test uses this prefix: a server here is left over from a run that was cut off.
        print("ending a wine server left over in the test prefix", flush=True)
        wine.run("wineserver", "-k")
        wine.run("wineserver", "-w")
    rc = wine.start_server()
    assert rc == 0, f"wineserver -p: rc {rc}"
    # The first program starts services.exe and the drivers' hosts: their errors go to a file.
    with open(board.services_log, "w") as log:
        subprocess.run(["wine", "reg", "query", PARAMETERS_KEY], env=dict(wine.env, WINEDEBUG="err+all"),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log, timeout=60)
    # Once the services run (they would hold a pipe of the first program open): the prefix
    # reports the oldest Windows the panel is made for.
    ver = wine.run("wine", "cmd", "/c", "ver").stdout
    assert "Windows 10.0." in ver, f"standin.sh prefix left a prefix reporting {ver.strip()!r}"
    r = timed(board, "install", lambda: board.standin("install", args.prefix, args.sys))
    assert r.returncode == 0, f"standin.sh install: {r.stdout}{r.stderr}"
    # The driver publishes its path when it starts; take away any earlier value first.
    wine.run("wine", "reg", "delete", PARAMETERS_KEY, "/f")
    r = timed(board, "restart", lambda: board.standin("restart", args.prefix))
    assert r.returncode == 0, f"standin.sh restart: {r.stdout}{r.stderr}"
    board.client = Client(wine, args.client)
    # The panel's texts as its own code makes them, which boardctl's account of a poll and of a
    # value the board has uses.
    r = wine.run("wine", args.probe, "texts")
    assert r.returncode == 0, f"probe texts: {r.stdout}{r.stderr}"
    board.texts = panel_texts.parse(r.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name in ("prefix", "standin", "sys", "boardctl", "client", "probe"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    args.prefix = os.path.abspath(args.prefix)
    os.makedirs(os.path.dirname(args.prefix), exist_ok=True)
    # Another ctest run in the same build tree would share the prefix: take turns.
    lock = open(args.prefix + ".lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print("waiting for another run of this test to end", flush=True)
        fcntl.flock(lock, fcntl.LOCK_EX)
    wine = Wine(args.prefix)
    board = Board(args, wine)

    passed, failed = 0, 0
    try:
        try:
            setup(board)
        except Exception:
            traceback.print_exc()
            print("setup failed")
            print("0 passed, 1 failed")
            return 1
        for check in CHECKS:
            name = check.__name__[len("check_"):]
            try:
                check(board)
                passed += 1
                print(f"PASS {name}", flush=True)
            except Exception as e:  # noqa: BLE001 - report and go on with the next check
                failed += 1
                print(f"FAIL {name}: {e}", flush=True)
                if not isinstance(e, AssertionError):
                    traceback.print_exc()
                if failed == 1:
                    board.diagnose()
        for _ in range(5):
            timed(board, "boardctl status", board.status)
    finally:
        if board.client:
            board.client.close()
        wine.run("wineserver", "-k")
        wine.run("wineserver", "-w")

    for name, values in board.timings.items():
        print(f"timing {name}: median {sorted(values)[len(values) // 2] * 1000:.0f} ms "
              f"over {len(values)}")
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
