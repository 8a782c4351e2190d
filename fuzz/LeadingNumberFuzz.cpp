// fuzz_leading_number: the value box's number reader against a second, plain reader of the same
// grammar, and the canonical number text against its form and read back through the reader. The
// numbers come from the C++ library's own conversions (std::from_chars, std::to_chars), not from
// the C library's strtod and printf that the panel's code is built on.
//
// Input: the text, byte for byte, except that a byte 0x01 followed by three more, C, H and L,
// stands for the character C repeated H x 256 + L + 1 times (up to 65,536): long digit runs, long
// fractions and long exponents from a short input, past the lengths where a C library's reader
// gives up on an exponent. The text grows to at most kLongestText characters. When the input
// holds 8 bytes or more, its first 8 bytes are also taken as the bits of a double (any double:
// subnormal, infinite, NaN) for the canonical text.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceReader.h"
#include "panel/NumberText.h"
#include "tests/support/StandardNumberText.h"

namespace {

using quorbel::fuzz::Fail;
using quorbel::fuzz::IsDigit;
using quorbel::fuzz::Printable;
using quorbel::fuzz::ReferenceNumber;

constexpr char kRunMark = '\x01';
constexpr std::size_t kLongestText = 300000;

std::string TextOf(std::string_view input) {
  std::string text;
  for (std::size_t i = 0; i < input.size() && text.size() < kLongestText; ++i) {
    if (input[i] != kRunMark || input.size() - i < 4) {
      text += input[i];
      continue;
    }
    const std::size_t count = static_cast<unsigned char>(input[i + 2]) * 256u +
                              static_cast<unsigned char>(input[i + 3]) + 1;
    text.append(std::min(count, kLongestText - text.size()), input[i + 1]);
    i += 3;
  }
  return text;
}

bool Same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

double CheckReader(std::string_view text) {
  const double read = quorbel::LeadingNumber(text);
  const double expected = ReferenceNumber(text);
  if (!Same(read, expected)) {
    Fail("LeadingNumber disagrees with the plain reader",
         Printable(text.substr(0, 200)) + " read " + Shown(read) + ", expected " + Shown(expected));
  }
  return read;
}

// The significant digits (no leading or trailing zeros) and the decimal exponent of the first of
// them, as a canonical text shows them; fails on any text that is not in canonical form.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

Decimal ParseCanonical(const std::string& text) {
  auto bad = [&](const char* why) -> Decimal { Fail(why, Printable(text)); };
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  const std::size_t integerStart = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  const std::string integer = text.substr(integerStart, i - integerStart);
  std::string fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    fraction = text.substr(fractionStart, i - fractionStart);
    if (fraction.empty()) return bad("a point without digits behind it");
    if (fraction.back() == '0') return bad("a trailing zero in the fraction");
  }
  if (integer.empty()) return bad("no digit before the point");
  if (integer.size() > 1 && integer[0] == '0') return bad("a leading zero");

  if (i < text.size() && text[i] == 'E') {
    ++i;
    if (i >= text.size() || (text[i] != '+' && text[i] != '-'))
      return bad("an exponent without its sign");
    const bool exponentNegative = text[i++] == '-';
    const std::string exponent = text.substr(i);
    if (exponent.size() < 2 || exponent.size() > 3)
      return bad("not a two- or three-digit exponent");
    for (char c : exponent) {
      if (!IsDigit(c)) return bad("junk in the exponent");
    }
    if (exponent.size() == 3 && exponent[0] == '0')
      return bad("a leading zero in a three-digit exponent");
    if (integer.size() != 1 || integer == "0") return bad("not one nonzero digit before the point");
    d.exponent = std::atoi(exponent.c_str()) * (exponentNegative ? -1 : 1);
    if (d.exponent >= -4 && d.exponent < 15) return bad("an exponent where the plain form fits");
    d.digits = integer + fraction;
    return d;
  }
  if (i != text.size()) return bad("junk after the number");

  std::string all = integer + fraction;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) {
    if (text != "0") return bad("zero not written as \"0\"");
    d.digits = "0";
    return d;
  }
  d.exponent = static_cast<int>(integer.size()) - 1 - static_cast<int>(first);
  all.erase(0, first);
  all.erase(all.find_last_not_of('0') + 1);
  d.digits = all;
  if (d.exponent < -4 || d.exponent >= 15) return bad("the plain form where an exponent belongs");
  return d;
}

void CheckCanonicalText(double value) {
  const std::string text = quorbel::CanonicalNumberText(value);
  const Decimal shown = ParseCanonical(text);
  if (shown.digits.size() > 15) Fail("more than 15 significant digits", text);
  const std::string expected = quorbel::testing::StandardCanonicalText(value);
  if (text != expected) {
    Fail("the canonical text is not the number to 15 digits",
         Shown(value) + " -> " + text + ", expected " + expected);
  }
  const double readBack = CheckReader(text);
  const std::string again = quorbel::CanonicalNumberText(readBack);
  if (again != text) Fail("the canonical text is not a fixed point", text + " -> " + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = TextOf(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckCanonicalText(CheckReader(text));
  if (size >= sizeof(double)) {
    double bits;
    std::memcpy(&bits, data, sizeof bits);
    CheckCanonicalText(bits);
  }
  return 0;
}
