"""The panel under trouble it cannot prevent: the board's driver stopped and restarted under it,
short answers, and the registry value pointing elsewhere, emptied or deleted. The panel keeps
answering, shows the status, and recovers on its own."""

import unittest

from rig import NO_CONTROLLER, SERIAL_LABEL, Rig, events

SERIAL = "Serial Number: 67305985"  # 0x04030201


class BoardFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = Rig("faults").__enter__()
        cls.rig.boardctl("serial", "67305985")
        cls.rig.start_panel()
        cls.path = cls.rig.device_name()
        cls.rig.wait_text(SERIAL_LABEL, SERIAL, timeout=5)

    @classmethod
    def tearDownClass(cls):
        cls.rig.__exit__(None, None, None)

    def assert_recovers(self):
        rig = self.rig
        rig.wait_text(SERIAL_LABEL, SERIAL, timeout=5)
        rig.clear_log()
        lines = rig.wait_packets(4)
        self.assertEqual(events(lines[:4]), [("poll", ""), ("write", 0, "")])
        rig.wait_handles(0)
        self.assertEqual(rig.probe("alive", check=False).strip(), "")

    def test_driver_stopped_and_started_again(self):
        rig = self.rig
        rig.standin("stop")
        rig.wait_text(SERIAL_LABEL, NO_CONTROLLER, timeout=5)
        rig.standin("start")
        rig.boardctl("serial", "67305985")  # a new start is a new board state
        self.assert_recovers()

    def test_driver_restarted(self):
        rig = self.rig
        rig.standin("restart")
        rig.boardctl("serial", "67305985")
        self.assert_recovers()

    def test_short_answers_count_the_missing_bytes_as_zero(self):
        rig = self.rig
        cases = [("0", "Serial Number: 0"), ("1", "Serial Number: 1"),
                 ("2", "Serial Number: 513"), ("3", "Serial Number: 197121"), ("8", SERIAL)]
        for length, caption in cases:
            with self.subTest(reply_bytes=length):
                rig.boardctl("short", length)
                rig.wait_text(SERIAL_LABEL, caption, timeout=5)
        rig.boardctl("short", "8")

    def test_registry_value_changed_emptied_deleted_and_restored(self):
        rig = self.rig
        changes = [("another path", lambda: rig.set_device_name(r"\\.\SomeOtherBoard")),
                   ("emptied", lambda: rig.set_device_name("")),
                   ("deleted", rig.delete_device_name)]
        for name, change in changes:
            with self.subTest(value=name):
                change()
                rig.wait_text(SERIAL_LABEL, NO_CONTROLLER, timeout=5)
                rig.clear_log()
                rig.wait_text(SERIAL_LABEL, NO_CONTROLLER, timeout=1.5)
                self.assertEqual(rig.packets(), [])
        rig.set_device_name(self.path)
        self.assert_recovers()


if __name__ == "__main__":
    unittest.main()
