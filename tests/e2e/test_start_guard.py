"""A second start of the panel while one runs, in the same prefix against the same stand-in board:
it hands over to the running panel (brought to the front, restored when minimised) and ends
without a window of its own and without a word to the board."""

import subprocess
import time
import unittest

from rig import PANEL_EXE, VALUE_BOX, Rig, events, key_writes, wait_until

# A second start ends within a few seconds: Wine's start of a process is most of it.
SECOND_START_TIMEOUT = 10


class SecondStart(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = Rig("guard").__enter__()
        cls.rig.start_panel()
        cls.rig.wait_packets(3)

    @classmethod
    def tearDownClass(cls):
        cls.rig.__exit__(None, None, None)

    def panels(self):
        """Every window of the panel's class: [{'process': ..., 'visible': ..., ...}]."""
        found = []
        for line in self.rig.probe("panels").splitlines():
            fields = dict(part.split("=", 1) for part in line.split()[1:])
            found.append({key: int(value) for key, value in fields.items()})
        return found

    def start_second(self):
        """Starts the panel again and waits for it to end: its exit code and its run time."""
        started = time.monotonic()
        log = self.rig.workdir / "second-panel.log"
        with open(log, "w") as out:
            try:
                code = subprocess.run(["wine", str(PANEL_EXE)], env=self.rig.env(),
                                      stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT,
                                      timeout=SECOND_START_TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                self.fail(f"the second start still ran after {SECOND_START_TIMEOUT} s")
        return code, time.monotonic() - started

    def enter(self, text):
        rig = self.rig
        rig.key("End", "shift+Home", "BackSpace")
        rig.wait_text(VALUE_BOX, "")
        rig.type(text)
        rig.wait_text(VALUE_BOX, text)

    def test_a_second_start_leaves_the_board_to_the_first_panel(self):
        rig = self.rig
        self.enter("100")
        rig.clear_log()
        code, took = self.start_second()
        self.assertEqual(code, 0)
        print(f"second start ended after {took:.2f} s")
        self.assertTrue(rig.panel_alive())
        self.assertEqual(len(self.panels()), 1, "one panel window")
        # Three seconds of polls after the second start: only the first panel's value, once a
        # second (two panels would write their own values, twice a second between them).
        time.sleep(3)
        found = events(rig.packets())
        self.assertEqual([e for e in found if e[0] == "write" and e[1] != 100], [], found)
        self.assertIn(sum(1 for e in found if e[0] == "poll"), range(2, 6), found)
        self.assertEqual(rig.text(VALUE_BOX), "100")
        # The first panel still writes its keys.
        rig.clear_log()
        rig.key("Up")
        rig.wait_text(VALUE_BOX, "101")
        lines = rig.wait_packets(3)
        for _ in range(10):
            if key_writes(lines):
                break
            lines = rig.wait_packets(len(lines) + 1)
        self.assertEqual(key_writes(lines), [101])

    def test_a_second_start_restores_the_minimised_panel(self):
        rig = self.rig
        rig.probe("minimize")
        self.assertEqual([p["minimized"] for p in self.panels()], [1])
        code, _ = self.start_second()
        self.assertEqual(code, 0)
        wait_until(lambda: [p["minimized"] for p in self.panels()] == [0], 5,
                   what="the first panel restored")
        panel, = self.panels()
        self.assertEqual(panel["visible"], 1)
        self.assertTrue(rig.panel_alive())


if __name__ == "__main__":
    unittest.main()
