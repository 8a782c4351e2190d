"""The panel's window: its texts and colour at load without a board, its geometry at two DPIs,
and the ways it ends."""

import unittest

from rig import (EXIT_BUTTON, MILLIAMPERE_LABEL, NO_CONTROLLER, SERIAL_LABEL, VALUE_BOX, Rig)

TWIPS = {  # left, top, width, height
    SERIAL_LABEL: (0, 0, 3495, 585),
    VALUE_BOX: (105, 525, 645, 330),
    MILLIAMPERE_LABEL: (900, 600, 960, 250),
    EXIT_BUTTON: (2835, 525, 675, 375),
}
CLIENT_TWIPS = (5295, 4215, 3585, 930)


def pixels(twips, dpi):
    return tuple(round(t * dpi / 1440) for t in twips)


def black_text(rig, rect):
    """True when the value box's text is drawn black, False when grey."""
    shot = rig.screenshot()
    left, top = rig.dump()["window"]["client"][:2]
    x, y, w, h = rect
    box = rig.crop(shot, (left + x + 2, top + y + 2, w - 4, h - 4), rig.workdir / "box.png")
    return rig.text_ink(box) == "black"


class WindowWithoutBoard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rig = Rig("window", board=False).__enter__()
        cls.rig.start_panel()

    @classmethod
    def tearDownClass(cls):
        cls.rig.__exit__(None, None, None)

    def test_load_without_registry_value_shows_no_controller_in_black(self):
        self.rig.wait_text(SERIAL_LABEL, NO_CONTROLLER)
        controls = self.rig.dump()
        self.assertEqual(controls["window"]["caption"], "Quorbel")
        self.assertEqual(controls[VALUE_BOX]["text"], "0")
        self.assertEqual(controls[MILLIAMPERE_LABEL]["text"], "0mA")
        self.assertEqual(controls[EXIT_BUTTON]["text"], "&Exit")
        self.assertEqual(controls[VALUE_BOX]["focus"], "1")
        self.assertTrue(black_text(self.rig, controls[VALUE_BOX]["rect"]))

    def test_geometry_at_96_dpi_matches_the_twip_table(self):
        assert_geometry(self, self.rig, 96)


def assert_geometry(test, rig, dpi):
    controls = rig.dump()
    test.assertEqual(int(controls["window"]["dpi"]), dpi)
    client = controls["window"]["client"]
    for got, want in zip(client, pixels(CLIENT_TWIPS, dpi)):
        test.assertLessEqual(abs(got - want), 1, f"client {client} at {dpi} dpi")
    for control, twips in TWIPS.items():
        rect = controls[control]["rect"]
        for got, want in zip(rect, pixels(twips, dpi)):
            test.assertLessEqual(abs(got - want), 1, f"control {control}: {rect} at {dpi} dpi")


class WindowAtAnotherDpi(unittest.TestCase):
    def test_geometry_at_144_dpi_matches_the_twip_table(self):
        with Rig("dpi144", board=False, dpi=144) as rig:
            rig.start_panel()
            assert_geometry(self, rig, 144)


class EndingTheProgram(unittest.TestCase):
    def test_escape_ends_the_program_wherever_the_focus_is(self):
        with Rig("escape", board=False) as rig:
            rig.start_panel()
            rig.key("Tab")  # the focus moves to Exit
            rig.key("Escape")
            self.assertEqual(rig.wait_panel_exit(), 0)

    def test_exit_button_ends_the_program(self):
        with Rig("exit", board=False) as rig:
            rig.start_panel()
            x, y, w, h = rig.dump()[EXIT_BUTTON]["rect"]
            rig.click(x + w // 2, y + h // 2)
            self.assertEqual(rig.wait_panel_exit(), 0)


if __name__ == "__main__":
    unittest.main()
