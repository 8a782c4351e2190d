#!/usr/bin/env python3
"""Writes the named seed inputs of each fuzz target into fuzz/corpus/<target>/.

The seeds are the cases worth starting from: the edges of each piece's input, written in the
input encoding each target's source describes. Inputs the fuzzer found and kept (merged with
fuzz/run.sh merge) sit beside them under their content hashes; this script leaves those alone.
"""
import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def leading_number():
    texts = {
        "plain": "2047", "leading-zeros": "007", "signs": "-1", "plus": "+5",
        "fraction": "1.5", "leading-point": ".5", "negative-point": "-.5", "trailing-point": "5.",
        "exponent": "1e3", "exponent-upper": "1E3", "exponent-signed": "2.5e-1",
        "mark-without-digits": "1e", "mark-sign-without-digits": "1E-", "mark-then-junk": "1ex",
        "exponent-then-point": "1e3.5", "inner-blank": "1 2", "blanks-before": " \t\n12",
        "blanks-everywhere": "  -  0 . 0 0 1 e  - 5 \n", "blank-in-exponent": "1e - 3",
        "junk-after": "12abc", "comma": "1,5", "two-points": "1.5.6", "hex": "0x10", "empty": "",
        "letters": "abc", "point-only": ".", "sign-only": "-", "two-signs": "--1",
        "mixed-signs": "+-1", "exponent-first": "e5", "inf": "inf", "nan": "nan",
        "carriage-return": "\r5", "vertical-tab": "\v5", "negative-zero": "-0.0",
        "long-integer": "1" + "0" * 400, "long-fraction": "0." + "0" * 400 + "1",
        "overflow": "1e999", "negative-overflow": "-1e999", "underflow": "1e-999",
        "negative-underflow": "-1e-999", "huge-exponent": "1e99999999999999999999",
        "zero-huge-exponent": "0e99999", "tiny-times-small": "0.001e-400",
        "largest": "1.7976931348623157e308", "rounds-to-largest": "1.7976931348623158e308",
        "just-past-largest": "1.797693134862315807937e308", "smallest-subnormal": "5E-324",
        "half-smallest-subnormal": "2.4703282292062327208828e-324",
        "past-half-smallest-subnormal": "2.4703282292062327208829e-324",
        "smallest-normal": "2.2250738585072014e-308", "tie-above-2-53": "9007199254740993",
        "tie-long-tail": "9007199254740993" + "0" * 700 + "1", "fifteen-nines": "999999999999999",
        "sixteen-digits": "1234567890123456", "point-one-plus-point-two": "0.30000000000000004",
        "canonical-large": "1.23456789012346E+17", "canonical-small": "1E-05",
        "typing-limit": "2047.4999",
    }
    seeds = {name: text.encode() for name, text in texts.items()}

    # 0x01, C, H, L: the character C repeated H * 256 + L + 1 times.
    def run(c, count):
        return b"\x01" + c.encode() + bytes([(count - 1) >> 8, (count - 1) & 255])
    seeds.update({
        "run-long-fraction-zeros": b"5." + run("0", 20000) + b"1",
        "run-long-fraction-ones": b"0.0" + run("1", 20309),
        "run-long-fraction-nines": b"2047." + run("9", 30000),
        "run-long-integer-back-down": b"1" + run("0", 30000) + b"e-30000",
        "run-long-zeros-then-exponent": b"0." + run("0", 25000) + b"5e25001",
        "run-long-integer": run("9", 30000),
        "run-long-exponent": b"1e" + run("0", 30000) + b"5",
        "run-long-negative-exponent": b"7e-" + run("0", 30000) + b"1",
        "run-blanks-between": run(" ", 30000) + b"7" + run(" ", 30000) + b".5",
        "run-tie-behind-long-zeros": b"9007199254740993." + run("0", 40000) + b"1",
        "run-several": run("1", 20000) + b"." + run("2", 20000) + b"e-" + run("0", 20000) + b"19999",
    })
    # 8-byte inputs are also read as the bits of a double.
    doubles = {
        "bits-largest": 1.7976931348623157e308, "bits-infinity": float("inf"),
        "bits-negative-infinity": float("-inf"), "bits-nan": float("nan"),
        "bits-smallest-subnormal": 5e-324, "bits-negative-zero": -0.0,
        "bits-point-three": 0.1 + 0.2, "bits-1e15": 1e15, "bits-below-1e15": 999999999999999.9,
        "bits-2047-5": 2047.5, "bits-1e-5": 1e-5, "bits-third": 1 / 3,
    }
    seeds.update({name: struct.pack("<d", value) for name, value in doubles.items()})
    return seeds


def value_entry():
    def type_(text, caret=None):
        out = b""
        length = 0
        for c in text.encode("latin-1"):
            out += bytes([0, c, length if caret is None else caret])
            length += 1
        return out

    def paste(text):
        b = text.encode("latin-1")
        return bytes([1, len(b)]) + b

    def put(text):
        b = text.encode("latin-1")
        return bytes([2, len(b)]) + b

    up, down, page_up, page_down = b"\x03", b"\x04", b"\x05", b"\x06"

    def backspace(caret):
        return bytes([7, caret])

    def key(code):
        return b"\x08" + struct.pack("<H", code & 0xFFFF)

    empty, tick, plug = b"\x09", b"\x0a", b"\x0b"
    f5 = key(116)
    return {
        "digits-then-letter": empty + type_("12a"),
        "lone-minus": empty + type_("-"),
        "above-the-top": empty + type_("3000"),
        "typed-at-the-front": type_("5", caret=0) + type_("1", caret=0),
        "up": paste("5") + up,
        "page-up-near-the-top": paste("2040") + page_up,
        "up-at-the-top": paste("2047") + up,
        "down-at-zero": down,
        "page-down-at-5": paste("5") + page_down,
        "up-in-an-empty-box": empty + up,
        "canonical-after-a-blank": paste(" 5") + f5,
        "canonical-between-blanks": put("  1E-05  ") + f5 + up,
        "fraction-written-rounded": paste("1.5") + f5 + up + paste("2.5") + f5,
        "halves-to-even": put("2046.5") + f5 + put("255.5") + f5 + put("0.5") + f5,
        "step-over-the-top-with-a-fraction": put("2046.5") + up,
        "emptied-box-keeps-its-readout": paste("100") + empty + f5,
        "exponent": paste("1e3"),
        "huge": paste("9e99") + put("1" + "0" * 30),
        "tiny-negative": put("-1e-300") + f5,
        "tiny-positive": put("0.00001") + f5,
        "tab-before": paste("\t77"),
        "backspace-writes-first": paste("123") + backspace(3) + backspace(1),
        "step-keys-as-other-keys": key(33) + key(34) + key(38) + key(40) + key(-1) + key(16),
        "unplugged": plug + f5 + tick + up + plug + tick,
        # black after the key's write, grey after a poll without the board, black again after
        # the first clean poll
        "poll-without-the-board": f5 + plug + tick + plug + tick,
        "poll-writes": paste("767") + tick,
        "long-put": put("   12345678901234567890.5e-17  "),
    }


def device_module():
    def registry(flags, data=b"", repeat=0, fill=b"\0", type_=None):
        out = bytes([0, flags])
        if flags & 8:
            out += struct.pack("<I", type_)
        return out + bytes([len(data)]) + data + struct.pack("<H", repeat) + fill

    key, value, board_path, other_type = 1, 2, 4, 8

    def board(present):
        return bytes([1, 1 if present else 0])

    def open_failure(number=None, text=b""):
        if number is None:
            return b"\x02\x00"
        return b"\x02\x01" + struct.pack("<i", number) + bytes([len(text)]) + text

    def transfer(fails, length, reply=bytes(range(1, 9))):
        return bytes([3, 1 if fails else 0, length]) + reply

    def session(*records):
        return bytes([4, len(records)]) + b"".join(records)

    def record(command=11, low=0, high=0, extra=0):
        return struct.pack("<BBBBBBh", 0, 0, command, 10, low, high, extra)

    def nothing_open(rec):
        return b"\x05" + rec

    def read(default=b"default"):
        return bytes([6, len(default)]) + default

    def update(text=b""):
        return bytes([7, len(text)]) + text

    def raising(call, kind, number=0, text=b""):
        out = bytes([10, call + 6 * kind])
        if kind == 0:
            out += struct.pack("<i", number) + bytes([len(text)]) + text
        elif kind == 1:
            out += bytes([len(text)]) + text
        return out

    poll, load = b"\x08", b"\x09"
    path = b"\\\\.\\QuorbelUsbIo0"
    seeds = {
        "poll": poll,
        "load-update-poll": load + update(b"767") + poll,
        "no-key": registry(0, path + b"\0") + load + poll + read() + session(record()),
        "no-value": registry(key) + update(b"1") + poll,
        "empty-text-value": registry(key | value | board_path, b"\0") + session(record()) + poll,
        "no-bytes-at-all": registry(key | value | board_path) + session(record()) + poll + read(),
        "254-characters-and-nul": registry(key | value | board_path, b"a" * 254, 1) + poll + read(),
        "255-characters-no-nul": registry(key | value | board_path, b"b" * 255) + poll + read(),
        "256-bytes": registry(key | value | board_path, b"c" * 255, 1) + poll + read() + load,
        "300-bytes": registry(key | value | board_path, b"x" * 200, 100, b"y") + poll + read(),
        "embedded-nul": registry(key | value | board_path, path + b"\0junk\0more") + session(record())
        + poll + read(),
        "path-that-does-not-open": registry(key | value, b"\\\\.\\Nowhere\0") + session(record())
        + poll + update(b"5"),
        "number-value": registry(key | value | board_path | other_type, b"\x05\0\0\0", type_=4)
        + poll + read(),
        "binary-value": registry(key | value | board_path | other_type, bytes(range(256))[1:80],
                                 type_=3) + poll,
        "unplugged": board(False) + poll + update(b"100") + board(True) + poll,
        "open-failure": registry(key | value | board_path, path + b"\0")
        + open_failure(53, b"File not found") + session(record()) + poll + load + open_failure()
        + poll,
        "open-failure-negative": open_failure(-5, b"x") + poll + update(),
        "open-failure-zero-empty": open_failure(0) + poll,
        "transfer-fails": transfer(True, 8) + poll + session(record(), record(10, 255, 10)),
        "serial-largest": transfer(False, 8, b"\xff" * 8) + poll,
        "records-with-extra-bytes": session(record(extra=100), record(extra=-1), record(10, 1, 9)),
        "send-with-nothing-open": nothing_open(record()) + nothing_open(record(10, 255, 15, 7)),
    }
    calls = ["reg-open-key", "reg-query-value", "create-file", "device-io-control", "close-handle"]
    kinds = [("system-failure", 53, b"Not ready"), ("runtime-error", 0, b"bad"), ("out-of-memory", 0, b"")]
    for c, call in enumerate(calls, start=1):
        for k, (kind, number, text) in enumerate(kinds):
            seeds[f"raises-{call}-{kind}"] = (raising(c, k, number, text) + session(record()) + poll
                                              + load + read() + raising(0, 0) + poll)
    for length in range(9):
        seeds[f"reply-{length}-bytes"] = transfer(False, length) + poll + session(record())
    return seeds


def main():
    for target, seeds in (("fuzz_leading_number", leading_number()),
                          ("fuzz_value_entry", value_entry()),
                          ("fuzz_device_module", device_module())):
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
        print(f"{target}: {len(seeds)} seeds")


if __name__ == "__main__":
    main()
