// A scripted stand-in for the operating system under the device module: a registry with at most
// one value, a board that opens or not, and transfers that answer, fail or come back short.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/DevicePacket.h"
#include "device/DeviceSystem.h"

namespace quorbel::testing {

inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorInvalidHandle = 6;
inline constexpr long kErrorMoreData = 234;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegDword = 4;

class FakeDeviceSystem final : public DeviceSystem {
 public:
  // The registry value under the board's key: its stored bytes (a text value includes its NUL).
  struct RegistryValue {
    std::string Bytes;
    std::uint32_t Type = kRegSz;
  };
  static RegistryValue TextValue(const std::string& text) {
    return {text + std::string(1, '\0'), kRegSz};
  }

  enum class Transfer { Answer, Fail };

  // What the fake holds.
  bool KeyExists = true;
  std::optional<RegistryValue> Value;
  std::string BoardPath = "\\\\.\\QuorbelUsbIo0";
  bool BoardPresent = true;
  Transfer TransferResult = Transfer::Answer;
  // Transfers that fail whatever TransferResult says, by their place in Sent (from 0).
  std::set<std::size_t> FailingTransfers;
  std::uint32_t ReplyBytes = 8;  // how many bytes the board answers with
  std::array<std::uint8_t, 8> Reply{};
  std::optional<SystemFailure> OpenFailure;  // raised by CreateFileA when set

  // What the fake saw.
  std::vector<std::string> OpenedPaths;
  std::vector<std::array<std::uint8_t, 8>> Sent;
  std::vector<std::uint32_t> SentSizes;
  int OpenHandles = 0;
  int OpenKeys = 0;
  int Opens = 0;
  int Closes = 0;
  int FailedCloses = 0;

  void SetBoardValue() { Value = TextValue(BoardPath); }

  long RegOpenKeyExA(RegistryRoot root, const char* subKey, std::uint32_t access,
                     RegistryKey* key) override {
    LastRoot = root;
    LastSubKey = subKey;
    LastAccess = access;
    if (!KeyExists) {
      *key = nullptr;
      return kErrorFileNotFound;
    }
    ++OpenKeys;
    *key = &keyToken_;
    return 0;
  }

  long RegQueryValueExA(RegistryKey key, const char* valueName, std::uint32_t* type,
                        std::uint8_t* data, std::uint32_t* size) override {
    LastValueName = valueName;
    if (key != &keyToken_) return kErrorInvalidHandle;
    if (!Value) return kErrorFileNotFound;
    *type = Value->Type;
    const auto needed = static_cast<std::uint32_t>(Value->Bytes.size());
    if (needed > *size) {
      *size = needed;
      return kErrorMoreData;
    }
    std::memcpy(data, Value->Bytes.data(), needed);
    *size = needed;
    return 0;
  }

  long RegCloseKey(RegistryKey key) override {
    if (key != &keyToken_) return kErrorInvalidHandle;
    --OpenKeys;
    return 0;
  }

  SystemHandle CreateFileA(const char* path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) override {
    LastAccess = access;
    LastShare = share;
    LastDisposition = disposition;
    LastFlags = flags;
    OpenedPaths.emplace_back(path);
    if (OpenFailure) throw *OpenFailure;
    if (!BoardPresent || BoardPath != path) return reinterpret_cast<SystemHandle>(-1);
    ++Opens;
    ++OpenHandles;
    return &handleToken_;
  }

  bool DeviceIoControl(SystemHandle device, std::uint32_t controlCode, const void* in,
                       std::uint32_t inBytes, void* out, std::uint32_t outBytes,
                       std::uint32_t* bytesReturned) override {
    if (device != &handleToken_ || OpenHandles == 0) return false;
    LastControlCode = controlCode;
    LastOutBytes = outBytes;
    std::array<std::uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), in, std::min<std::uint32_t>(inBytes, 8));
    const bool fails = TransferResult == Transfer::Fail || FailingTransfers.count(Sent.size()) != 0;
    Sent.push_back(bytes);
    SentSizes.push_back(inBytes);
    if (fails) return false;
    const std::uint32_t answered = std::min(ReplyBytes, outBytes);
    std::memcpy(out, Reply.data(), answered);
    *bytesReturned = answered;
    return true;
  }

  bool CloseHandle(SystemHandle handle) override {
    if (handle != &handleToken_ || OpenHandles == 0) {
      ++FailedCloses;
      return false;
    }
    --OpenHandles;
    ++Closes;
    return true;
  }

  // Parameters of the last calls.
  std::optional<RegistryRoot> LastRoot;
  std::string LastSubKey;
  std::string LastValueName;
  std::uint32_t LastAccess = 0;
  std::uint32_t LastShare = 0;
  std::uint32_t LastDisposition = 0;
  std::uint32_t LastFlags = 0;
  std::uint32_t LastControlCode = 0;
  std::uint32_t LastOutBytes = 0;

 private:
  int keyToken_ = 0;
  int handleToken_ = 0;
};

// The bytes of each packet the fake saw, as "08 12 0A 0A 00 08 00 00".
inline std::string HexBytes(const std::array<std::uint8_t, 8>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

inline std::vector<std::string> SentHex(const FakeDeviceSystem& system) {
  std::vector<std::string> lines;
  for (const auto& packet : system.Sent) lines.push_back(HexBytes(packet));
  return lines;
}

}  // namespace quorbel::testing

namespace quorbel::testing {

// The DAC values of the writes the fake saw, each checked to be the three-packet pattern:
// command 10, sub-command 10, same low byte, pulse bit high, low, high over the same value bits.
inline std::vector<int> WrittenValues(const FakeDeviceSystem& system,
                                      std::string* fault = nullptr) {
  std::vector<int> values;
  const auto& sent = system.Sent;
  for (std::size_t i = 0; i < sent.size();) {
    if (sent[i][2] != kCommandWriteDac) {
      ++i;
      continue;
    }
    if (i + 3 > sent.size()) {
      if (fault) *fault = "a write cut short at packet " + std::to_string(i);
      break;
    }
    const auto& a = sent[i];
    const auto& b = sent[i + 1];
    const auto& c = sent[i + 2];
    const bool wellFormed =
        a[0] == 8 && a[1] == 18 &&
        b == (std::array<std::uint8_t, 8>{8, 18, 10, 10, a[4], static_cast<std::uint8_t>(a[5] & 7),
                                          0, 0}) &&
        c == a && a[3] == 10 && (a[5] & ~15) == 0 && (a[5] & 8) != 0 && a[6] == 0 && a[7] == 0;
    if (!wellFormed && fault) *fault = "malformed write at packet " + std::to_string(i);
    values.push_back(a[4] + 256 * (a[5] & 7));
    i += 3;
  }
  return values;
}

}  // namespace quorbel::testing
