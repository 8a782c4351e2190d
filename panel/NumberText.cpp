#include "panel/NumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "panel/DecimalText.h"

namespace quorbel {

namespace {

bool IsSkippedBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents are kept within this bound, plus the text's length, while reading: far beyond any
// double either way, even after the text's own digits have moved the point by a place each.
constexpr long long kExponentSaturation = 100000;

}  // namespace

double LeadingNumber(std::string_view text) {
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && IsSkippedBlank(text[at])) ++at;
  };
  auto next = [&]() -> char { return at < text.size() ? text[at] : '\0'; };
  skipBlanks();

  bool negative = false;
  if (next() == '+' || next() == '-') {
    negative = next() == '-';
    ++at;
    skipBlanks();
  }

  // The significant digits go straight to the reader, blanks and the point left out: the first
  // kReadDigits of them, then a 1 when a digit past those is not a zero. exponent is that of
  // the last digit kept.
  char digits[kReadDigits + 1];
  std::size_t kept = 0;
  bool droppedNonZero = false;
  long long exponent = 0;
  // Digit runs are taken in a tight loop; blanks between them are passed over.
  auto takeDigits = [&](bool fraction) {
    while (IsDigit(next())) {
      for (; at < text.size() && IsDigit(text[at]); ++at) {
        const char digit = text[at];
        if (kept == 0 && digit == '0') {
          if (fraction) --exponent;
        } else if (kept < kReadDigits) {
          digits[kept++] = digit;
          if (fraction) --exponent;
        } else {
          droppedNonZero |= digit != '0';
          if (!fraction) ++exponent;
        }
      }
      skipBlanks();
    }
  };
  takeDigits(false);
  if (next() == '.') {
    ++at;
    skipBlanks();
    takeDigits(true);
  }
  if (kept == 0) return 0.0;  // no digits, or only zeros
  if (droppedNonZero) {
    digits[kept++] = '1';
    --exponent;
  }

  if (next() == 'E' || next() == 'e') {
    ++at;
    skipBlanks();
    bool exponentNegative = false;
    if (next() == '+' || next() == '-') {
      exponentNegative = next() == '-';
      ++at;
      skipBlanks();
    }
    // "E" without digits is not part of the number.
    const long long bound = kExponentSaturation + static_cast<long long>(text.size());
    long long written = 0;
    while (IsDigit(next())) {
      written = std::min(bound, written * 10 + (next() - '0'));
      ++at;
      skipBlanks();
    }
    exponent += exponentNegative ? -written : written;
  }

  // Past the largest double the reader gives infinity, which saturates; below the smallest, 0.
  const double magnitude = std::min(ReadDigits(std::string_view(digits, kept), exponent).Value,
                                    std::numeric_limits<double>::max());
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

std::string CanonicalNumberText(double value) {
  if (std::isnan(value) || value == 0.0) return "0";
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);

  // The value rounded to 15 significant digits, trailing zeros then dropped. For a normal double
  // these are already the shortest digits that read back as the rounded value: two decimals of
  // at most 15 significant digits lie further apart than neighbouring doubles, so no shorter one
  // reads back as it. That holds as well when the rounding goes past the largest double: the
  // digits read back as the largest double, since the reader saturates. Only the rounded values
  // below the normal range, spaced wider, need their shortest digits worked out.
  const bool negative = std::signbit(value);
  const double magnitude = std::abs(value);
  ScientificDigits rounded = ScientificDigitsOf(magnitude, 14);
  if (magnitude < 1e-307) {  // above, normal even once rounded to 15 digits
    const double value15 =
        ReadDigits(std::string_view(rounded.Digits, 15), rounded.Exponent - 14).Value;
    if (value15 < std::numeric_limits<double>::min()) rounded = ShortestScientificDigits(value15);
  }
  const char* const digits = rounded.Digits;
  int digitCount = rounded.Count;
  const int exponent = rounded.Exponent;
  while (digitCount > 1 && digits[digitCount - 1] == '0') --digitCount;

  // At most a sign, 15 digits, "0." and 4 zeros, or a point and "E+308".
  char text[32];
  char* out = text;
  if (negative) *out++ = '-';
  auto put = [&out](const char* from, int count) { out = std::copy(from, from + count, out); };
  if (exponent < -4 || exponent >= 15) {
    *out++ = digits[0];
    if (digitCount > 1) {
      *out++ = '.';
      put(digits + 1, digitCount - 1);
    }
    *out++ = 'E';
    *out++ = exponent < 0 ? '-' : '+';
    const int power = exponent < 0 ? -exponent : exponent;
    if (power >= 100) *out++ = static_cast<char>('0' + power / 100);
    *out++ = static_cast<char>('0' + power / 10 % 10);
    *out++ = static_cast<char>('0' + power % 10);
  } else if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -exponent - 1, '0');
    put(digits, digitCount);
  } else if (digitCount <= exponent + 1) {
    put(digits, digitCount);
    out = std::fill_n(out, exponent + 1 - digitCount, '0');
  } else {
    put(digits, exponent + 1);
    *out++ = '.';
    put(digits + exponent + 1, digitCount - exponent - 1);
  }
  return std::string(text, out);
}

namespace {

using Wide = unsigned __int128;

// A positive normal double as its integer significand and power of two.
struct Binary {
  std::uint64_t Significand;
  int Twos;
};

Binary BinaryOf(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  return {(bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52),
          static_cast<int>(bits >> 52) - 1075};
}

// significand x 2^twos (twos >= 1) with a tenth of zero, and "mA": the integer's words divided
// by 10^9 over and over give its digits nine at a time, lowest first.
std::string WholeReadout(bool negative, Binary binary) {
  constexpr int kWords = 1024 / 32 + 2;
  std::uint32_t words[kWords] = {};
  const int low = binary.Twos / 32;
  Wide shifted = Wide{binary.Significand} << (binary.Twos % 32);
  int count = low;
  for (; shifted != 0; shifted >>= 32) words[count++] = static_cast<std::uint32_t>(shifted);

  // 309 digits at most, then ".0mA"; filled from the end.
  char text[320];
  char* const end = text + sizeof text;
  char* out = end;
  for (const char c : {'A', 'm', '0', '.'}) *--out = c;
  while (count > 0) {
    std::uint64_t rest = 0;
    for (int i = count - 1; i >= 0; --i) {
      const std::uint64_t current = (rest << 32) | words[i];
      words[i] = static_cast<std::uint32_t>(current / 1'000'000'000);
      rest = current % 1'000'000'000;
    }
    while (count > 0 && words[count - 1] == 0) --count;
    for (int k = 0; k < 9 && (count > 0 || rest != 0); ++k) {
      *--out = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
  }
  if (negative) *--out = '-';
  return std::string(out, end);
}

}  // namespace

std::string MilliampereReadout(double dacValue) {
  const double milliamperes = dacValue / 2047.0 * 100.0;
  const double magnitude = std::abs(milliamperes);
  // Below 2^-10 the readout is 0.0 whatever the sign; from there up to 2^53 the tenths are
  // settled exactly here; from 2^53 on, the magnitude is a whole number, written exactly here
  // too; infinities and NaN go through printf.
  constexpr double kExactFrom = 0x1p-10;
  constexpr double kWholeFrom = 0x1p53;
  if (!std::isfinite(magnitude)) {
    std::string text = FixedText(milliamperes, 1);
    text += "mA";
    return text;
  }
  if (magnitude >= kWholeFrom) return WholeReadout(milliamperes < 0.0, BinaryOf(magnitude));
  std::uint64_t tenths = 0;
  if (magnitude >= kExactFrom) {
    // magnitude = significand x 2^twos, -62 <= twos <= 0. A first guess at the nearest tenth n,
    // then exact comparisons with the halfway points (2n +- 1) / 20 either side, in integers:
    // significand x 20 against (2n +- 1) x 2^-twos. On a halfway point itself, the even tenth.
    const Binary binary = BinaryOf(magnitude);
    const int shift = -binary.Twos;
    const Wide scaled = Wide{binary.Significand} * 20;
    tenths = static_cast<std::uint64_t>(std::nearbyint(magnitude * 10.0));
    for (;;) {
      const Wide upper = Wide{2 * tenths + 1} << shift;
      if (scaled > upper || (scaled == upper && (tenths & 1) != 0)) {
        ++tenths;
        continue;
      }
      if (tenths > 0) {
        const Wide lower = Wide{2 * tenths - 1} << shift;
        if (scaled < lower || (scaled == lower && (tenths & 1) != 0)) {
          --tenths;
          continue;
        }
      }
      break;
    }
  }
  // A sign (never on 0.0), up to 15 integer digits, the tenth and "mA".
  char text[32];
  char* end = text + sizeof text;
  char* out = end;
  *--out = 'A';
  *--out = 'm';
  *--out = static_cast<char>('0' + tenths % 10);
  *--out = '.';
  std::uint64_t whole = tenths / 10;
  do {
    *--out = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (milliamperes < 0.0 && tenths != 0) *--out = '-';
  return std::string(out, end);
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace quorbel
