// A stand-in for the panel's device side, driven line by line from stdin by the stand-in test.
//
// It finds and opens the board the way the panel does (registry value, CreateFileA, 0x222028,
// CloseHandle) and answers each request with one line:
//   path                   -> ok PATH type T size S     (the published registry value)
//   open                   -> ok | error E              (holds the handle for send/ioctl)
//   close                  -> ok
//   send B0 .. B7          -> ok N R0 .. R7 | error E   (reply buffer starts as EE bytes)
//   ioctl CODE IN OUT      -> ok N | error E            (CODE hex; IN bytes of a DAC packet)
//   update V               -> ok | error E              (open, 3 DAC packets, close)
//   poll                   -> ok SERIAL | error E       (open, command 11, close)
//   burst THREADS COUNT    -> ok | error E              (each thread: own handle, COUNT
//                                                        packets 08 12 0A 0A COUNT_LO T 00 00)
//   quit
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorbel_standin.h"

namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.h_;
      other.h_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

class RegKey {
 public:
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  explicit RegKey(HKEY k) : k_(k) {}
  ~RegKey() { RegCloseKey(k_); }
  HKEY get() const { return k_; }

 private:
  HKEY k_;
};

const char kParametersKey[] = "System\\CurrentControlSet\\Services\\Quorbel\\UsbIo\\Parameters\\";

struct RegistryPath {
  LONG error = 0;
  std::string path;
  DWORD type = 0;
  DWORD size = 0;
};

RegistryPath ReadDevicePath() {
  RegistryPath r;
  HKEY raw = nullptr;
  r.error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kParametersKey, 0, KEY_QUERY_VALUE, &raw);
  if (r.error != ERROR_SUCCESS) return r;
  RegKey key(raw);
  char buffer[260] = {};
  r.size = sizeof buffer - 1;
  r.error = RegQueryValueExA(key.get(), QSB_REG_VALUE_NAME, nullptr, &r.type,
                             reinterpret_cast<BYTE*>(buffer), &r.size);
  if (r.error == ERROR_SUCCESS) r.path = buffer;
  return r;
}

// Opens the board as the panel does; sets `error` on failure.
Handle OpenBoard(DWORD& error) {
  RegistryPath reg = ReadDevicePath();
  if (reg.error != ERROR_SUCCESS) {
    error = static_cast<DWORD>(reg.error);
    return Handle();
  }
  Handle h(CreateFileA(reg.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  error = h.valid() ? 0 : GetLastError();
  return h;
}

struct Transfer {
  bool ok = false;
  DWORD error = 0;
  DWORD returned = 0;
  std::uint8_t reply[8];
};

Transfer Send(HANDLE h, const std::uint8_t packet[8]) {
  Transfer t;
  std::memset(t.reply, 0xEE, sizeof t.reply);
  std::uint8_t in[8];
  std::memcpy(in, packet, sizeof in);
  t.ok = DeviceIoControl(h, QSB_IOCTL_SEND_PACKET, in, sizeof in, t.reply, sizeof t.reply,
                         &t.returned, nullptr) != FALSE;
  if (!t.ok) t.error = GetLastError();
  return t;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
    out += b;
  }
  return out;
}

std::string Error(DWORD e) { return "error " + std::to_string(e); }

// One DAC update as the panel sends it: pulse bit high, low, high.
std::string Update(unsigned value) {
  DWORD error = 0;
  Handle h = OpenBoard(error);
  if (!h.valid()) return Error(error);
  const auto low = static_cast<std::uint8_t>(value % 256);
  const auto high = static_cast<std::uint8_t>(value / 256);
  for (std::uint8_t data_high :
       {static_cast<std::uint8_t>(high + 8), high, static_cast<std::uint8_t>(high + 8)}) {
    const std::uint8_t packet[8] = {8, 18, 10, 10, low, data_high, 0, 0};
    Transfer t = Send(h.get(), packet);
    if (!t.ok) return Error(t.error);
  }
  return "ok";
}

std::string Poll() {
  DWORD error = 0;
  Handle h = OpenBoard(error);
  if (!h.valid()) return Error(error);
  const std::uint8_t packet[8] = {8, 18, 11, 10, 0, 0, 0, 0};
  Transfer t = Send(h.get(), packet);
  if (!t.ok) return Error(t.error);
  const std::uint32_t serial = t.reply[0] | t.reply[1] << 8 | t.reply[2] << 16 |
                               static_cast<std::uint32_t>(t.reply[3]) << 24;
  return "ok " + std::to_string(serial);
}

std::string Burst(unsigned threads, unsigned count) {
  std::atomic<DWORD> first_error{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([t, count, &first_error] {
      DWORD error = 0;
      Handle h = OpenBoard(error);
      if (!h.valid()) {
        first_error = error;
        return;
      }
      for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t packet[8] = {
            8, 18, 10, 10, static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(t), 0, 0};
        Transfer r = Send(h.get(), packet);
        if (!r.ok) {
          first_error = r.error;
          return;
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  return first_error ? Error(first_error) : "ok";
}

std::string HandleLine(const std::string& line, Handle& board) {
  std::istringstream in(line);
  std::string command;
  in >> command;
  if (command == "path") {
    RegistryPath r = ReadDevicePath();
    if (r.error != ERROR_SUCCESS) return Error(static_cast<DWORD>(r.error));
    return "ok " + r.path + " type " + std::to_string(r.type) + " size " + std::to_string(r.size);
  }
  if (command == "open") {
    DWORD error = 0;
    board = OpenBoard(error);
    return board.valid() ? "ok" : Error(error);
  }
  if (command == "close") {
    board.reset();
    return "ok";
  }
  if (command == "send") {
    std::uint8_t packet[8];
    for (std::uint8_t& b : packet) {
      std::string byte;
      if (!(in >> byte)) return "bad request";
      b = static_cast<std::uint8_t>(std::strtoul(byte.c_str(), nullptr, 16));
    }
    Transfer t = Send(board.get(), packet);
    if (!t.ok) return Error(t.error);
    return "ok " + std::to_string(t.returned) + " " + Hex(t.reply, sizeof t.reply);
  }
  if (command == "ioctl") {
    std::string code_text;
    DWORD in_len = 0, out_len = 0;
    if (!(in >> code_text >> in_len >> out_len) || in_len > 64 || out_len > 64)
      return "bad request";
    const DWORD code = static_cast<DWORD>(std::strtoul(code_text.c_str(), nullptr, 16));
    std::uint8_t in_buf[64] = {8, 18, 10, 10, 0, 0, 0, 0};
    std::uint8_t out_buf[64];
    std::memset(out_buf, 0xEE, sizeof out_buf);
    DWORD returned = 0;
    if (!DeviceIoControl(board.get(), code, in_len ? in_buf : nullptr, in_len,
                         out_len ? out_buf : nullptr, out_len, &returned, nullptr))
      return Error(GetLastError());
    return "ok " + std::to_string(returned);
  }
  if (command == "update") {
    unsigned value = 0;
    if (!(in >> value)) return "bad request";
    return Update(value);
  }
  if (command == "poll") return Poll();
  if (command == "burst") {
    unsigned threads = 0, count = 0;
    if (!(in >> threads >> count) || threads == 0 || threads > 16) return "bad request";
    return Burst(threads, count);
  }
  return "bad request";
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  Handle board;
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text == "quit") break;
    std::string answer = HandleLine(text, board);
    std::fputs((answer + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  return 0;
}
