// Program start: the panel's window over the device module, then the event loop.
#include <windows.h>

#include "device/UsbDevice.h"
#include "device/win32/Win32DeviceSystem.h"
#include "panel/MainForm.h"
#include "panel/win32/MainWindow.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  quorbel::Win32DeviceSystem system;
  quorbel::MainWindow window(instance);
  quorbel::UsbDevice device(system, window);
  quorbel::MainForm form(window, device);
  if (!window.Open(form, showCommand)) return 1;
  return window.RunEventLoop();
}
