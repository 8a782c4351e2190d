// The panel for measurements: the program's own wiring (as app/main.cpp), with one switch that
// the product does not have: "--poll-ms N" sets the serial poll's interval, 0 leaves it stopped.
#include <windows.h>

#include <cwchar>
#include <string_view>

#include "device/UsbDevice.h"
#include "device/win32/Win32DeviceSystem.h"
#include "panel/MainForm.h"
#include "panel/win32/MainWindow.h"

namespace {

unsigned PollIntervalFrom(const wchar_t* commandLine) {
  constexpr std::wstring_view kSwitch = L"--poll-ms";
  const std::wstring_view line = commandLine != nullptr ? commandLine : L"";
  const std::size_t at = line.find(kSwitch);
  if (at == std::wstring_view::npos) return quorbel::kSerialPollIntervalMs;
  return static_cast<unsigned>(std::wcstoul(commandLine + at + kSwitch.size(), nullptr, 10));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
  const unsigned pollIntervalMs = PollIntervalFrom(commandLine);
  quorbel::Win32DeviceSystem system;
  quorbel::MainWindow window(instance);
  quorbel::UsbDevice device(system, window);
  quorbel::MainForm form(window, device);
  if (!window.Open(form, showCommand, pollIntervalMs)) return 1;
  return window.RunEventLoop();
}
