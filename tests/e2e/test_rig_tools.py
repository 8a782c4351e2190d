"""The rig's own failures name the part that failed, with the evidence, and a suite's exit status
tells them from the panel's: a program that does not start, the board's control device out of
reach, the rig's boardctl gone."""

import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

from rig import Rig, RigError, ToolError

HERE = Path(__file__).resolve().parent


class RigToolFailures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = Rig("rig-tools").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.rig.__exit__(None, None, None)

    def test_each_failure_names_its_part_and_evidence(self):
        rig = self.rig
        cases = [
            ("a program that does not start", lambda: rig.wine_cmd([rig.workdir / "none.exe"]),
             "the start of none.exe", ["status", "printed", "wine server runs"]),
            ("a command the rig got wrong", lambda: rig.boardctl("frobnicate"),
             "boardctl", ["status 2", "unknown command 'frobnicate'"]),
        ]
        for name, action, what, evidence in cases:
            with self.subTest(name), self.assertRaises(ToolError) as caught:
                action()
            self.assertEqual(caught.exception.what, what)
            for part in evidence:
                self.assertIn(part, str(caught.exception))

    def test_the_control_device_out_of_reach(self):
        rig = self.rig
        rig.standin("stop")
        try:
            with self.assertRaises(ToolError) as caught:
                rig.boardctl("clear")
            self.assertEqual(caught.exception.what, "the board's control device")
            self.assertIn("QuorbelStandinControl (error 2)", str(caught.exception))
        finally:
            rig.standin("start")
        rig.boardctl("clear")  # the same boardctl finds the driver again

    def test_the_rigs_boardctl_gone(self):
        rig = self.rig
        rig.boardctl("status")
        os.kill(rig.control.process.pid, signal.SIGKILL)
        rig.control.process.wait(10)
        with self.assertRaises(ToolError) as caught:
            rig.boardctl("clear")
        self.assertEqual(caught.exception.what, "boardctl serve (the rig's control of the board)")
        self.assertIn("ended with status -9", str(caught.exception))
        rig.control.close()
        rig.control = type(rig.control)(rig)  # the next tests get a boardctl again

    def test_a_wait_the_board_does_not_meet_is_not_the_tools(self):
        with self.assertRaises(RigError):
            self.rig.wait_packets(10**6, timeout=0.2)


class SuiteExitStatus(unittest.TestCase):
    def test_the_exit_status_tells_the_panel_from_the_tools(self):
        cases = {
            "passes": ("pass", 0),
            "a tool failed": ("raise ToolError('the board', 'evidence')", 2),
            "the panel failed": ("raise RigError('the label reads 0')", 1),
        }
        for name, (body, status) in cases.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                Path(folder, "test_case.py").write_text(textwrap.dedent(f"""\
                    import unittest
                    from rig import RigError, ToolError
                    class Case(unittest.TestCase):
                        def test_it(self):
                            {body}
                    """))
                env = dict(os.environ, PYTHONPATH=os.pathsep.join([folder, str(HERE)]))
                result = subprocess.run([sys.executable, str(HERE / "run_suite.py"), "test_case"],
                                        env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                if status == 2:
                    self.assertIn("rig tool failure, the board: evidence", result.stdout)


if __name__ == "__main__":
    unittest.main()
