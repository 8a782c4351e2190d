// boardctl: operator and test tool for the stand-in board driver.
//
// Talks to the driver's control device only, so it keeps working while the board is unplugged.
// Exit codes: 0 done, 1 a wait timed out, 2 bad arguments, 3 the driver could not be reached.
// `boardctl serve` stays running and takes one command a line on stdin: a test rig then starts
// one process for its whole run instead of one per command, and each command costs a call to
// the driver rather than a program start.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "panel/WindowTexts.h"
#include "quorbel_standin.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitTimeout = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreachable = 3;

constexpr unsigned kDefaultWaitMs = 5000;
constexpr DWORD kPollMs = 2;

// After "usage: " and the name the tool was run by.
const char kUsage[] =
    " COMMAND [ARGS]\n"
    "\n"
    "Controls the stand-in board driver through " QSB_CONTROL_PATH_A
    ".\n"
    "\n"
    "  status                    key=value lines: plugged fail short serial open opens packets "
    "refused\n"
    "                            delay unplug_after\n"
    "  log [-t] [-r]             recorded packets, oldest first: 8 hex bytes, then ' failed'\n"
    "                            or ' short N' when the transfer was not a plain success,\n"
    "                            then what the packet says: a serial number request, or a\n"
    "                            value with its pulse bit (byte 5's bit 3, high-low-high over\n"
    "                            a value's three packets); -t puts the driver time in\n"
    "                            microseconds in front, -r leaves the meaning out\n"
    "  clear                     empty the packet log\n"
    "  serial N                  serial number answered to command 11 (0..4294967295)\n"
    "  unplug | plug             remove or bring back the board (\\\\.\\QuorbelUsbIo0)\n"
    "  unplug after N            the board answers N more transfers, then is unplugged\n"
    "                            (as when it is pulled in the middle of a value's packets)\n"
    "  fail on|off               complete board transfers with an error\n"
    "  short N                   answer with N bytes (0..8, 8 = normal)\n"
    "  delay MS                  each transfer takes MS milliseconds (0..10000, 0 = normal)\n"
    "  handles                   'open N opens M': board handles open now, opens so far\n"
    "  wait packets N [MS]       wait until at least N packets are recorded\n"
    "  wait handles N [MS]       wait until exactly N board handles are open\n"
    "                            (MS defaults to 5000; exit 1 on timeout)\n"
    "  serve                     one command a line on stdin, as above; after each, its\n"
    "                            output, its messages, then the line 'end N' with its exit\n"
    "                            code; ends at the end of stdin\n"
    "\n"
    "\n"
    "clear, serial, unplug, plug, fail, short and delay print the board's state after the\n"
    "change,\n"
    "and what a serial poll of the panel reads from it now.\n"
    "\n"
    "exit: 0 done, 1 wait timed out, 2 bad arguments, 3 driver not reachable\n";

// The tool as the user ran it: scripts/boardctl.sh says so in QUORBEL_BOARDCTL_AS, so that the
// usage and the messages name the command that was typed.
std::string InvokedAs() {
  const char* as = std::getenv("QUORBEL_BOARDCTL_AS");
  return as != nullptr && *as != '\0' ? as : "boardctl";
}

// What a message starts with: the tool's own name, without its folder.
std::string MessagePrefix() {
  const std::string as = InvokedAs();
  return as.substr(as.find_last_of("/\\") + 1) + ": ";
}

void PrintUsage(std::FILE* to) { std::fprintf(to, "usage: %s%s", InvokedAs().c_str(), kUsage); }

struct UsageError {
  std::string message;
};

struct DriverError {
  std::string message;
};

// Owns one Win32 handle.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

class Control {
 public:
  Control()
      : handle_(CreateFileA(QSB_CONTROL_PATH_A, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)) {
    if (!handle_.valid()) {
      throw DriverError{"cannot open " QSB_CONTROL_PATH_A " (error " +
                        std::to_string(GetLastError()) +
                        "); is the stand-in driver installed and started in this prefix?"};
    }
  }

  // Returns the bytes the driver reported.
  DWORD Call(DWORD code, const void* in, DWORD in_len, void* out, DWORD out_len, const char* what) {
    DWORD returned = 0;
    if (!DeviceIoControl(handle_.get(), code, const_cast<void*>(in), in_len, out, out_len,
                         &returned, nullptr)) {
      throw DriverError{std::string(what) + " failed (error " + std::to_string(GetLastError()) +
                        ")"};
    }
    return returned;
  }

  qsb_status Status() {
    qsb_status s{};
    DWORD n = Call(QSB_IOCTL_GET_STATUS, nullptr, 0, &s, sizeof s, "reading the status");
    if (n != sizeof s || s.version != QSB_STATUS_VERSION)
      throw DriverError{"the driver's status record does not match this boardctl"};
    return s;
  }

  void SetU32(DWORD code, std::uint32_t value, const char* what) {
    Call(code, &value, sizeof value, nullptr, 0, what);
  }

  std::vector<qsb_log_entry> Log() {
    constexpr DWORD kChunk = 1024;
    std::vector<unsigned char> buffer(sizeof(qsb_log_header) + kChunk * sizeof(qsb_log_entry));
    std::vector<qsb_log_entry> entries;
    qsb_log_query query{0};
    std::uint64_t end = UINT64_MAX;  // packets recorded when the first chunk was read
    for (;;) {
      DWORD n = Call(QSB_IOCTL_READ_LOG, &query, sizeof query, buffer.data(),
                     static_cast<DWORD>(buffer.size()), "reading the log");
      if (n < sizeof(qsb_log_header)) throw DriverError{"short answer to a log read"};
      qsb_log_header header;
      std::memcpy(&header, buffer.data(), sizeof header);
      if (end == UINT64_MAX) end = header.packets;
      if (n < sizeof header + header.count * sizeof(qsb_log_entry))
        throw DriverError{"short answer to a log read"};
      // A clear between two reads starts the numbering again; stop at what is there.
      if (header.packets < end) end = header.packets;
      for (std::uint32_t i = 0; i < header.count; ++i) {
        qsb_log_entry e;
        std::memcpy(&e, buffer.data() + sizeof header + i * sizeof e, sizeof e);
        if (e.seq >= end) break;
        entries.push_back(e);
      }
      query.first_seq = header.first_seq + header.count;
      if (header.count == 0 || query.first_seq >= end) break;
    }
    return entries;
  }

 private:
  Handle handle_;
};

// Parses a decimal number: digits only, no sign, at most `max`. Digits beyond what 64 bits hold
// are a number too large, not a malformed one.
std::uint64_t ParseNumber(const char* text, std::uint64_t max, const char* what) {
  std::string_view s(text);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
    throw UsageError{std::string(what) + " must be a decimal number, got '" + text + "'"};
  errno = 0;
  unsigned long long v = std::strtoull(text, nullptr, 10);
  if (errno == ERANGE || v > max)
    throw UsageError{std::string(what) + " must be at most " + std::to_string(max) + ", got '" +
                     text + "'"};
  return v;
}

void ExpectArgs(int argc, int min, int max, const char* command) {
  int extra = argc - 2;
  if (extra < min || extra > max)
    throw UsageError{std::string("wrong number of arguments for '") + command + "'"};
}

std::string FormatEntry(const qsb_log_entry& e, bool with_time) {
  char line[64];
  int n = 0;
  if (with_time)
    n = std::snprintf(line, sizeof line, "%llu ", static_cast<unsigned long long>(e.time_us));
  n += std::snprintf(line + n, sizeof line - n, "%02X %02X %02X %02X %02X %02X %02X %02X",
                     e.bytes[0], e.bytes[1], e.bytes[2], e.bytes[3], e.bytes[4], e.bytes[5],
                     e.bytes[6], e.bytes[7]);
  if (e.outcome == QSB_OUTCOME_FAILED)
    std::snprintf(line + n, sizeof line - n, " failed");
  else if (e.outcome == QSB_OUTCOME_SHORT)
    std::snprintf(line + n, sizeof line - n, " short %u", static_cast<unsigned>(e.returned));
  return line;
}

// What a packet says, read as the panel writes them: a serial number request, or one of the
// three packets of a value, whose pulse bit (bit 3 of byte 5) goes high, low, high. `place` is
// how many packets of the same value's sequence came just before (0, 1 or 2), so that the
// third can say whether the board got the value.
class PacketMeaning {
 public:
  std::string Next(const qsb_log_entry& e) {
    const unsigned char* b = e.bytes;
    if (b[0] != 8 || b[1] != 0x12 || b[3] != 10 || b[6] != 0 || b[7] != 0 ||
        (b[2] != QSB_COMMAND_WRITE_DAC && b[2] != QSB_COMMAND_READ_SERIAL)) {
      place_ = 0;
      return "not a packet the panel sends";
    }
    if (b[2] == QSB_COMMAND_READ_SERIAL) {
      place_ = 0;
      return "serial number request";
    }
    const unsigned value = b[4] + 256u * (b[5] & 7u);
    const bool high = (b[5] & 8u) != 0;
    const bool failed = e.outcome == QSB_OUTCOME_FAILED;
    // high (1 of 3), low (2 of 3), high (3 of 3), all of one value.
    if (high && place_ == 2 && value == value_) {
      place_ = 0;
      const std::string said = "value " + std::to_string(value) + ", pulse bit high (3 of 3): ";
      if (failed || failed_) return said + "not all reached the board";
      // The current as the panel's readout shows it.
      return said + "the board has " + std::to_string(value) + " (" +
             quorbel::MilliampereReadout(value) + ")";
    }
    int place = 0;
    if (high) {
      place_ = 1;
      failed_ = failed;
      place = 1;
    } else if (place_ == 1 && value == value_) {
      place_ = 2;
      failed_ = failed_ || failed;
      place = 2;
    } else {
      place_ = 0;
    }
    value_ = value;
    char text[64];
    if (place == 0)
      std::snprintf(text, sizeof text, "value %u, pulse bit %s", value, high ? "high" : "low");
    else
      std::snprintf(text, sizeof text, "value %u, pulse bit %s (%d of 3)", value,
                    high ? "high" : "low", place);
    return text;
  }

 private:
  int place_ = 0;
  unsigned value_ = 0;
  bool failed_ = false;
};

// The raw bytes and outcome in a column of their own, then the meaning.
std::string FormatDecoded(const qsb_log_entry& e, bool with_time, PacketMeaning& meaning) {
  std::string line = FormatEntry(e, with_time);
  const std::size_t column = (with_time ? line.find(' ') + 1 : 0) + 33;
  line.resize(std::max(column, line.size() + 2), ' ');
  return line + meaning.Next(e);
}

// The board's state in one line, and what a serial poll reads from the board in that state:
// the serial from bytes 0-3 of the answer, least significant first, with any bytes a short
// answer leaves out read as 0 (the panel does not look at the count).
std::string StateText(const qsb_status& s) {
  char state[192];
  std::snprintf(state, sizeof state,
                "board: %s, transfers %s, answers %u of 8 bytes, serial %lu; %ld handle%s open, "
                "%llu packet%s logged\n",
                s.plugged ? "plugged in" : "unplugged", s.fail ? "fail" : "succeed", s.short_len,
                static_cast<unsigned long>(s.serial), static_cast<long>(s.open_handles),
                s.open_handles == 1 ? "" : "s", static_cast<unsigned long long>(s.packets),
                s.packets == 1 ? "" : "s");
  std::string text = state;
  // A slow board and a pull still to come are said only while set, before the handle count.
  std::string extra;
  if (s.delay_ms != 0) extra += ", each transfer takes " + std::to_string(s.delay_ms) + " ms";
  if (s.unplug_after != 0) {
    extra += ", unplugged after " + std::to_string(s.unplug_after) + " more transfer" +
             (s.unplug_after == 1 ? "" : "s");
  }
  text.insert(text.find(';'), extra);
  // The status line as the panel makes it from what the board answers.
  const auto reads = [&text](const std::string& status, const char* why) {
    return text + "a serial poll reads: \"" + status + "\"" + why + "\n";
  };
  if (!s.plugged) return reads(quorbel::kNoControllerText, "");
  if (s.fail) return reads(quorbel::SerialNumberCaption(0), " (the transfer fails)");
  quorbel::DeviceReply answer;  // the bytes a short answer leaves out stay 0
  for (unsigned i = 0; i < 4 && i < s.short_len; ++i) {
    answer.Bytes[i] = static_cast<std::uint8_t>(s.serial >> (8 * i));
  }
  const char* why = s.short_len == 8 ? ""
                    : s.short_len >= 4
                        ? " (the serial number is in bytes 0-3, which a short answer still holds)"
                        : " (the bytes a short answer leaves out read as 0)";
  return reads(quorbel::SerialNumberCaption(quorbel::DecodeSerialNumber(answer)), why);
}

// One change at the board, then the board's state as it is afterwards.
int ChangeBoard(DWORD code, std::uint32_t value, const char* what, std::FILE* out) {
  Control control;
  control.SetU32(code, value, what);
  std::fputs(StateText(control.Status()).c_str(), out);
  return kExitOk;
}

template <typename Done>
int WaitFor(Control& control, unsigned timeout_ms, Done done, const char* what, std::FILE* err) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    qsb_status s = control.Status();
    if (done(s)) return kExitOk;
    if (GetTickCount64() - start >= timeout_ms) {
      std::fprintf(err, "%stimed out after %u ms waiting for %s (packets=%llu open=%ld)\n",
                   MessagePrefix().c_str(), timeout_ms, what,
                   static_cast<unsigned long long>(s.packets), static_cast<long>(s.open_handles));
      return kExitTimeout;
    }
    Sleep(kPollMs);
  }
}

// One command: argv[0] is the program, argv[1] the command. Output goes to `out`, a timed-out
// wait's message to `err`.
int Run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const std::string_view command = argv[1];

  if (command == "status") {
    ExpectArgs(argc, 0, 0, argv[1]);
    Control control;
    qsb_status s = control.Status();
    std::fprintf(out,
                 "plugged=%u\nfail=%u\nshort=%u\nserial=%lu\nopen=%ld\nopens=%llu\npackets=%llu\n"
                 "refused=%llu\ndelay=%u\nunplug_after=%u\n",
                 s.plugged, s.fail, s.short_len, static_cast<unsigned long>(s.serial),
                 static_cast<long>(s.open_handles), static_cast<unsigned long long>(s.opens),
                 static_cast<unsigned long long>(s.packets),
                 static_cast<unsigned long long>(s.refused), s.delay_ms, s.unplug_after);
    return kExitOk;
  }
  if (command == "log") {
    ExpectArgs(argc, 0, 2, argv[1]);
    bool with_time = false, raw = false;
    for (int i = 2; i < argc; ++i) {
      const std::string_view option = argv[i];
      bool& flag = option == "-t" ? with_time : raw;
      if ((option != "-t" && option != "-r") || flag)
        throw UsageError{std::string("unknown option for 'log': '") + argv[i] + "'"};
      flag = true;
    }
    Control control;
    std::string text;
    PacketMeaning meaning;
    for (const qsb_log_entry& e : control.Log()) {
      text += raw ? FormatEntry(e, with_time) : FormatDecoded(e, with_time, meaning);
      text += '\n';
    }
    std::fputs(text.c_str(), out);
    return kExitOk;
  }
  if (command == "clear") {
    ExpectArgs(argc, 0, 0, argv[1]);
    Control control;
    control.Call(QSB_IOCTL_CLEAR_LOG, nullptr, 0, nullptr, 0, "clearing the log");
    std::fputs(StateText(control.Status()).c_str(), out);
    return kExitOk;
  }
  if (command == "serial") {
    ExpectArgs(argc, 1, 1, argv[1]);
    auto serial = static_cast<std::uint32_t>(ParseNumber(argv[2], UINT32_MAX, "serial"));
    return ChangeBoard(QSB_IOCTL_SET_SERIAL, serial, "setting the serial", out);
  }
  if (command == "unplug" && argc > 2) {
    ExpectArgs(argc, 2, 2, argv[1]);
    if (std::string_view(argv[2]) != "after")
      throw UsageError{std::string("'unplug' takes nothing or 'after N', got '") + argv[2] + "'"};
    auto n = static_cast<std::uint32_t>(ParseNumber(argv[3], UINT32_MAX, "transfer count"));
    if (n == 0) throw UsageError{"'unplug after' takes a count of at least 1"};
    return ChangeBoard(QSB_IOCTL_SET_UNPLUG_AFTER, n, "setting the unplug", out);
  }
  if (command == "unplug" || command == "plug") {
    ExpectArgs(argc, 0, 0, argv[1]);
    return ChangeBoard(QSB_IOCTL_SET_PLUGGED, command == "plug" ? 1 : 0,
                       command == "plug" ? "plugging the board in" : "unplugging the board", out);
  }
  if (command == "fail") {
    ExpectArgs(argc, 1, 1, argv[1]);
    std::string_view mode = argv[2];
    if (mode != "on" && mode != "off")
      throw UsageError{std::string("'fail' takes on or off, got '") + argv[2] + "'"};
    return ChangeBoard(QSB_IOCTL_SET_FAIL, mode == "on" ? 1 : 0, "setting fail mode", out);
  }
  if (command == "short") {
    ExpectArgs(argc, 1, 1, argv[1]);
    auto n = static_cast<std::uint32_t>(ParseNumber(argv[2], QSB_REPLY_BYTES, "short length"));
    return ChangeBoard(QSB_IOCTL_SET_SHORT, n, "setting the answer length", out);
  }
  if (command == "delay") {
    ExpectArgs(argc, 1, 1, argv[1]);
    auto ms = static_cast<std::uint32_t>(ParseNumber(argv[2], QSB_MAX_DELAY_MS, "delay"));
    return ChangeBoard(QSB_IOCTL_SET_DELAY, ms, "setting the delay", out);
  }
  if (command == "handles") {
    ExpectArgs(argc, 0, 0, argv[1]);
    Control control;
    qsb_status s = control.Status();
    std::fprintf(out, "open %ld opens %llu\n", static_cast<long>(s.open_handles),
                 static_cast<unsigned long long>(s.opens));
    return kExitOk;
  }
  if (command == "wait") {
    ExpectArgs(argc, 2, 3, argv[1]);
    std::string_view what = argv[2];
    if (what != "packets" && what != "handles")
      throw UsageError{std::string("'wait' takes packets or handles, got '") + argv[2] + "'"};
    std::uint64_t target = ParseNumber(argv[3], what == "packets" ? UINT64_MAX : INT32_MAX,
                                       what == "packets" ? "packet count" : "handle count");
    auto timeout = static_cast<unsigned>(
        argc == 5 ? ParseNumber(argv[4], 24u * 3600u * 1000u, "timeout") : kDefaultWaitMs);
    Control control;
    if (what == "packets") {
      return WaitFor(
          control, timeout, [&](const qsb_status& s) { return s.packets >= target; },
          "the packet count", err);
    }
    return WaitFor(
        control, timeout,
        [&](const qsb_status& s) { return static_cast<std::uint64_t>(s.open_handles) == target; },
        "the open handle count", err);
  }
  throw UsageError{std::string("unknown command '") + argv[1] + "'"};
}

// Runs one command and turns its failures into their exit codes and messages on `err`.
int RunReporting(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  try {
    return Run(argc, argv, out, err);
  } catch (const UsageError& e) {
    std::fprintf(err, "%s%s\n(run '%s help' for usage)\n", MessagePrefix().c_str(),
                 e.message.c_str(), InvokedAs().c_str());
    return kExitUsage;
  } catch (const DriverError& e) {
    std::fprintf(err, "%s%s\n", MessagePrefix().c_str(), e.message.c_str());
    return kExitUnreachable;
  }
}

// One command a line until the end of stdin. Each reply is the command's output and messages on
// stdout, then "end N": a reader needs one stream and knows where a reply ends. The control
// device is opened for each command, as a separate boardctl would, so a driver stopped and
// started again between two commands is found again.
int Serve() {
  _setmode(_fileno(stdin), _O_BINARY);
  std::string line;
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    for (std::size_t at = line.find_first_not_of(" \t"); at != std::string::npos;
         at = line.find_first_not_of(" \t", at)) {
      std::size_t end = line.find_first_of(" \t", at);
      words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
      at = end;
    }
    line.clear();
    int code = kExitUsage;
    if (words.empty()) {
      std::fprintf(stdout, "%san empty command line\n", MessagePrefix().c_str());
    } else if (words[0] == "serve") {
      std::fprintf(stdout, "%s'serve' is already running\n", MessagePrefix().c_str());
    } else {
      std::vector<const char*> args{"boardctl"};
      for (const std::string& word : words) args.push_back(word.c_str());
      code = RunReporting(static_cast<int>(args.size()), args.data(), stdout, stdout);
    }
    std::fprintf(stdout, "end %d\n", code);
    std::fflush(stdout);
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Plain \n line ends, so that scripts on either side of Wine read the output as it is.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (argc < 2) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::string_view command = argv[1];
  if (command == "-h" || command == "--help" || command == "help") {
    if (argc > 2) {
      std::fprintf(stderr, "%s'%s' takes no arguments, got '%s'\n", MessagePrefix().c_str(),
                   argv[1], argv[2]);
      return kExitUsage;
    }
    PrintUsage(stdout);
    return kExitOk;
  }
  if (command == "serve") {
    if (argc != 2) {
      std::fprintf(stderr, "%s'serve' takes no arguments\n", MessagePrefix().c_str());
      return kExitUsage;
    }
    return Serve();
  }
  return RunReporting(argc, argv, stdout, stderr);
}
