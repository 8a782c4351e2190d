"""A shift on the bench, compressed: the panel polls for a long time (an hour by default) while
the board is unplugged and plugged back and keys are typed at random. Resource use is sampled
at the start, every minute and at the end; it must stay flat.

    python3 tests/e2e/soak.py [SECONDS] [SEED]      (scripts/soak.sh builds first)

Not part of the test suite: it takes as long as it is told to."""

import os
import random
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from rig import BUILD_DIR, SERIAL_LABEL, Rig  # noqa: E402

BENCHTOOL_EXE = Path(os.environ.get("QUORBEL_BENCHTOOL_EXE",
                                    BUILD_DIR / "bench" / "benchtool.exe"))
KEYS = ["1", "2", "7", "0", "minus", "period", "x", "BackSpace", "Up", "Down", "Prior", "Next",
        "Delete", "End", "Home"]
FIELDS = ["private_bytes", "gdi_objects", "user_objects", "handles", "rss_anon_kb", "fds",
          "board_open"]


def linux_side(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    rss_anon = next((int(line.split()[1]) for line in status.splitlines()
                     if line.startswith("RssAnon:")), -1)
    return rss_anon, len(os.listdir(f"/proc/{pid}/fd"))


def sample(rig):
    values = dict(line.split("=", 1) for line in
                  rig.wine_cmd([BENCHTOOL_EXE, "resources", "QuorbelPanelWindow"]).stdout.split())
    row = {key: int(values.get(key, -1)) for key in FIELDS[:4]}
    row["rss_anon_kb"], row["fds"] = linux_side(rig.panel.pid)
    row["board_open"] = rig.handles()[0]
    return row


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 3600
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    chance = random.Random(seed)
    with Rig("soak") as rig:
        rig.start_panel()
        rig.wait_text(SERIAL_LABEL, "Serial Number: " + rig.serial(), timeout=5)
        started = time.monotonic()
        rows = [("start", sample(rig))]
        next_sample = started + 60
        unplugs = keys = 0
        while time.monotonic() - started < seconds:
            action = chance.random()
            if action < 0.15:
                rig.boardctl("unplug")
                time.sleep(chance.uniform(0.5, 3))
                rig.boardctl("plug")
                unplugs += 1
            elif action < 0.6:
                typed = chance.choices(KEYS, k=chance.randrange(1, 6))
                rig.key(*typed)
                keys += len(typed)
            rig.clear_log()
            time.sleep(chance.uniform(0.2, 2))
            if time.monotonic() >= next_sample:
                rows.append((f"{int(time.monotonic() - started)} s", sample(rig)))
                next_sample += 60
                print(f"{rows[-1][0]}: {rows[-1][1]}", flush=True)
        rig.boardctl("plug")
        rig.wait_text(SERIAL_LABEL, "Serial Number: " + rig.serial(), timeout=5)
        rig.wait_handles(0)
        rows.append(("end", sample(rig)))
        alive = rig.panel_alive()
        print(f"\nsoak: {seconds:.0f} s, seed {seed}, {unplugs} unplugs, {keys} keys, "
              f"panel {'alive' if alive else 'DEAD'}")
        print("when      " + " ".join(f"{f:>14}" for f in FIELDS))
        for when, row in (rows[0], rows[-1]):
            print(f"{when:<9} " + " ".join(f"{row[f]:>14}" for f in FIELDS))
        peak = {f: max(r[f] for _, r in rows) for f in FIELDS}
        print("peak      " + " ".join(f"{peak[f]:>14}" for f in FIELDS))
        return 0 if alive else 1


if __name__ == "__main__":
    sys.exit(main())
