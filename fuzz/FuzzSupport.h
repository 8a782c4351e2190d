// What the fuzz targets share: reading a fuzz input piece by piece, and stopping loudly when a
// property does not hold (an abort is what both libFuzzer and the replay runner report).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace quorbel::fuzz {

[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

inline void Check(bool holds, std::string_view what) {
  if (!holds) Fail(what);
}

// A text shown with its unprintable bytes as \xNN, for failure messages.
inline std::string Printable(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
      shown += c;
    } else {
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    }
  }
  return shown + "\"";
}

// The fuzz input read front to back; once it is used up every read gives zeros, so any input
// decodes to some run.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return position_ >= size_; }

  std::uint8_t Byte() { return Empty() ? 0 : data_[position_++]; }
  bool Bit() { return (Byte() & 1) != 0; }
  std::uint16_t Uint16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::uint32_t Uint32() {
    const std::uint32_t low = Uint16();
    return low | static_cast<std::uint32_t>(Uint16()) << 16;
  }

  // Up to count bytes, fewer when the input ends first.
  std::string Bytes(std::size_t count) {
    const std::size_t taken = std::min(count, size_ - std::min(position_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_) + position_, taken);
    position_ += taken;
    return bytes;
  }
  // A length byte (taken modulo maxLength + 1), then that many bytes.
  std::string Text(std::size_t maxLength) { return Bytes(Byte() % (maxLength + 1)); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace quorbel::fuzz
