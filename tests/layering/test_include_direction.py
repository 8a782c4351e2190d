"""The include-direction check: the project's own tree passes it, and each kind of wrong include
is caught in a small tree made for the case."""
import pathlib
import tempfile
import unittest

import include_direction

ROOT = pathlib.Path(__file__).resolve().parents[2]


class IncludeDirection(unittest.TestCase):
    def test_the_project_includes_only_in_the_direction_it_links(self):
        self.assertEqual(include_direction.problems(ROOT), [])

    def test_each_wrong_include_is_caught_and_each_right_one_passes(self):
        cases = [
            # file, include line, caught
            ("device/UsbDevice.cpp", '#include "device/DevicePacket.h"', False),
            ("device/UsbDevice.cpp", "#include <cstdint>", False),
            ("device/UsbDevice.cpp", '#include "panel/MainForm.h"', True),
            ("device/UsbDevice.cpp", '#include "device/win32/Win32DeviceSystem.h"', True),
            ("device/UsbDevice.cpp", "#include <windows.h>", True),
            ("device/UsbDevice.cpp", "#include <stdint.h>", True),
            ("device/UsbDevice.cpp", '#include "UsbDevice.h"', True),
            ("device/win32/Win32DeviceSystem.cpp", "#include <windows.h>", False),
            ("device/win32/Win32DeviceSystem.cpp", '#include "device/UsbDevice.h"', False),
            ("device/win32/Win32DeviceSystem.cpp", '#include "panel/FormView.h"', True),
            ("panel/MainForm.cpp", '#include "device/UsbDevice.h"', False),
            ("panel/MainForm.h", "  #  include <commctrl.h>", True),
            ("panel/MainForm.cpp", '#include "panel/win32/MainWindow.h"', True),
            ("panel/MainForm.cpp", '#include "device/win32/Win32DeviceSystem.h"', True),
            ("panel/MainForm.cpp", '#include "app/version.h"', True),
            ("panel/win32/MainWindow.cpp", "#include <commctrl.h>", False),
            ("panel/win32/MainWindow.cpp", '#include "panel/MainForm.h"', False),
            ("panel/win32/MainWindow.cpp", '#include "device/win32/Win32DeviceSystem.h"', True),
            ("common/UniqueHandle.h", "#include <utility>", False),
            ("common/UniqueHandle.h", "#include <windows.h>", True),
            ("common/UniqueHandle.h", '#include "device/DeviceSystem.h"', True),
            ("device/UsbDevice.h", '#include "common/UniqueHandle.h"', False),
            ("panel/win32/Owners.h", '#include "common/UniqueHandle.h"', False),
            ("app/start/StartGuard.h", '#include "common/UniqueHandle.h"', False),
            ("app/start/StartGuard.cpp", '#include "device/UsbDevice.h"', True),
            ("app/start/StartGuard.cpp", "#include <windows.h>", True),
            ("app/start/StartGuard.cpp", '#include "panel/MainForm.h"', True),
            ("app/start/StartGuard.cpp", '#include "app/start/win32/Win32StartGuardSystem.h"',
             True),
            ("app/start/win32/Win32StartGuardSystem.cpp", "#include <windows.h>", False),
            ("app/start/win32/Win32StartGuardSystem.cpp", '#include "app/start/StartGuard.h"', False),
            ("app/start/win32/Win32StartGuardSystem.cpp", '#include "panel/win32/MainWindow.h"',
             True),
        ]
        for file, line, caught in cases:
            with self.subTest(file=file, line=line), tempfile.TemporaryDirectory() as root:
                source = pathlib.Path(root, file)
                source.parent.mkdir(parents=True)
                source.write_text(f"// a file\n{line}\n")
                found = include_direction.problems(root)
                self.assertEqual(len(found), 1 if caught else 0, found)
                if caught:
                    self.assertTrue(found[0].startswith(f"{file}:2: "), found)


if __name__ == "__main__":
    unittest.main()
