// The Windows side of the benchmark runner: reads the performance counter, checks it against the
// stand-in driver's packet times, and reads a window's process resources.
//
//   benchtool clock N              N lines "QPC_MICROSECONDS", flushed one by one, 1 ms apart
//   benchtool driver-clock N       N board transfers; per transfer "BEFORE_US DRIVER_US AFTER_US"
//   benchtool resources CLASS      the resources of the process that owns the window of CLASS
//   benchtool dpi-changes CLASS N  sends the window of CLASS N DPI changes, 120 and 96 DPI in
//                                  turn (WM_DPICHANGED without a suggested rectangle: the window
//                                  lays itself out where it stands), each answered before the next
//
// Exit codes: 0 done, 1 not found or not reachable, 2 bad arguments.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/RawBoard.h"
#include "quorbel_standin.h"

namespace {

unsigned long long QpcMicroseconds() {
  static const long long frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const long long c = now.QuadPart;
  // The same conversion as the driver's, so both sides round alike.
  return static_cast<unsigned long long>((c / frequency) * 1000000 +
                                         (c % frequency) * 1000000 / frequency);
}

int Clock(long count) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::printf("frequency %lld\n", frequency.QuadPart);
  std::fflush(stdout);
  for (long i = 0; i < count; ++i) {
    std::printf("%llu\n", QpcMicroseconds());
    std::fflush(stdout);
    Sleep(1);
  }
  return 0;
}

// The newest `count` entries of the board's log, read through the control device.
bool ReadNewestLogTimes(long count, std::vector<unsigned long long>& times) {
  HANDLE control =
      CreateFileA(QSB_CONTROL_PATH_A, GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (control == INVALID_HANDLE_VALUE) return false;
  qsb_status status{};
  DWORD returned = 0;
  bool ok = DeviceIoControl(control, QSB_IOCTL_GET_STATUS, nullptr, 0, &status, sizeof status,
                            &returned, nullptr) != FALSE;
  qsb_log_query query{status.packets >= static_cast<unsigned long long>(count)
                          ? status.packets - static_cast<unsigned long long>(count)
                          : 0};
  std::vector<unsigned char> buffer(sizeof(qsb_log_header) +
                                    static_cast<std::size_t>(count) * sizeof(qsb_log_entry));
  while (ok && times.size() < static_cast<std::size_t>(count)) {
    ok = DeviceIoControl(control, QSB_IOCTL_READ_LOG, &query, sizeof query, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &returned, nullptr) != FALSE;
    if (!ok) break;
    const auto* header = reinterpret_cast<const qsb_log_header*>(buffer.data());
    const auto* entries = reinterpret_cast<const qsb_log_entry*>(header + 1);
    if (header->count == 0) break;
    for (std::uint32_t i = 0; i < header->count; ++i) times.push_back(entries[i].time_us);
    query.first_seq = header->first_seq + header->count;
  }
  CloseHandle(control);
  return ok;
}

int DriverClock(long count) {
  HANDLE board = quorbel::bench::OpenBoard();
  if (board == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "benchtool: the board does not open\n");
    return 1;
  }
  std::vector<unsigned long long> before, after;
  const quorbel::bench::PacketBytes8 packet = {quorbel::kStamp0,
                                               quorbel::kStamp1,
                                               quorbel::kCommandReadSerial,
                                               quorbel::kSubCommandPanel,
                                               0,
                                               0,
                                               0,
                                               0};
  quorbel::bench::PacketBytes8 reply{};
  for (long i = 0; i < count; ++i) {
    before.push_back(QpcMicroseconds());
    quorbel::bench::Transfer(board, packet, reply);
    after.push_back(QpcMicroseconds());
  }
  CloseHandle(board);
  std::vector<unsigned long long> driver;
  if (!ReadNewestLogTimes(count, driver) || driver.size() != before.size()) {
    std::fprintf(stderr, "benchtool: the board's log could not be read\n");
    return 1;
  }
  for (std::size_t i = 0; i < driver.size(); ++i) {
    std::printf("%llu %llu %llu\n", before[i], driver[i], after[i]);
  }
  return 0;
}

int Resources(const char* className) {
  const std::wstring wideClass(className, className + std::strlen(className));
  HWND window = FindWindowW(wideClass.c_str(), nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "benchtool: no window of class %s\n", className);
    return 1;
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (process == nullptr) {
    std::fprintf(stderr, "benchtool: cannot open process %lu (error %lu)\n", processId,
                 GetLastError());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  const BOOL memoryRead = GetProcessMemoryInfo(
      process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  DWORD handles = 0;
  const BOOL handlesRead = GetProcessHandleCount(process, &handles);
  std::printf("pid=%lu\n", processId);
  std::printf("private_bytes=%lld\n",
              memoryRead ? static_cast<long long>(memory.PrivateUsage) : -1);
  std::printf("working_set=%lld\n",
              memoryRead ? static_cast<long long>(memory.WorkingSetSize) : -1);
  std::printf("pagefile_usage=%lld\n",
              memoryRead ? static_cast<long long>(memory.PagefileUsage) : -1);
  std::printf("gdi_objects=%lu\n", GetGuiResources(process, GR_GDIOBJECTS));
  std::printf("user_objects=%lu\n", GetGuiResources(process, GR_USEROBJECTS));
  std::printf("handles=%lld\n", handlesRead ? static_cast<long long>(handles) : -1);
  CloseHandle(process);
  return 0;
}

int DpiChanges(const char* className, long count) {
  const std::wstring wideClass(className, className + std::strlen(className));
  HWND window = FindWindowW(wideClass.c_str(), nullptr);
  if (window == nullptr) {
    std::fprintf(stderr, "benchtool: no window of class %s\n", className);
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    const WORD dpi = i % 2 == 0 ? 120 : 96;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0, SMTO_ABORTIFHUNG, 5000,
                             &result)) {
      std::fprintf(stderr, "benchtool: change %ld not answered (error %lu)\n", i, GetLastError());
      return 1;
    }
  }
  std::printf("sent %ld\n", count);
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: benchtool clock N | driver-clock N | resources CLASS | dpi-changes CLASS N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "dpi-changes") == 0) {
    return DpiChanges(argv[2], std::strtol(argv[3], nullptr, 10));
  }
  if (argc != 3) return Usage();
  const std::string command = argv[1];
  if (command == "clock") return Clock(std::strtol(argv[2], nullptr, 10));
  if (command == "driver-clock") return DriverClock(std::strtol(argv[2], nullptr, 10));
  if (command == "resources") return Resources(argv[2]);
  return Usage();
}
