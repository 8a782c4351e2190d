// One serial-poll tick, timed in-process with the performance counter: the panel's handler
// (device module + MainForm over a window that keeps its texts in memory) against the same
// system calls made directly. Ticks alternate between the two, so that both see the same board,
// server and machine load.
//
//   tick_bench TICKS [GAP_MS]
//
// Prints one line per tick: "ours MICROSECONDS" or "baseline MICROSECONDS". Whether the board is
// plugged in is the caller's business (boardctl unplug / plug).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/RawBoard.h"
#include "device/UsbDevice.h"
#include "device/win32/Win32DeviceSystem.h"
#include "panel/FormView.h"
#include "panel/MainForm.h"

namespace {

// A window with nothing on screen: the texts are kept, nothing is drawn.
class NullFormView final : public quorbel::FormView {
 public:
  std::string ValueBoxText() const override { return currentText_; }
  void SetValueBoxText(const std::string& text) override { currentText_ = text; }
  void SetValueBoxColour(quorbel::TextColour) override {}
  bool FocusValueBox() override { return true; }
  void SetStatusLineCaption(const std::string& caption) override { serialCaption_ = caption; }
  std::string StatusLineTag() const override { return serialTag_; }
  void SetStatusLineTag(const std::string& text) override { serialTag_ = text; }
  void SetReadoutCaption(const std::string&) override {}
  void EndProgram() override {}

 private:
  std::string currentText_ = "0";
  std::string serialCaption_;
  std::string serialTag_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tick_bench TICKS [GAP_MS]\n");
    return 2;
  }
  const long ticks = std::strtol(argv[1], nullptr, 10);
  const DWORD gapMs = argc > 2 ? static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)) : 2;

  quorbel::Win32DeviceSystem system;
  NullFormView view;
  quorbel::UsbDevice device(system, view);
  quorbel::MainForm form(view, device);
  // The first transfer of a process costs more than the rest; neither side pays it in the table.
  form.Form_Load();
  quorbel::bench::WriteDac(0);

  for (long i = 0; i < ticks; ++i) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    form.tmrSN_Timer();
    QueryPerformanceCounter(&end);
    std::printf("ours %.1f\n", quorbel::bench::MicrosecondsBetween(start, end));
    Sleep(gapMs);

    QueryPerformanceCounter(&start);
    quorbel::bench::PollTick(0);
    QueryPerformanceCounter(&end);
    std::printf("baseline %.1f\n", quorbel::bench::MicrosecondsBetween(start, end));
    Sleep(gapMs);
  }
  return 0;
}
