#include "panel/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorbel {

namespace {

bool IsSkippedBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Past this many significant digits only whether one of the rest is not a zero counts: the exact
// halfway point between two doubles has at most 767 significant digits, so a longer number reads
// as its first 800 digits followed by a 1 when anything but zeros was left out.
constexpr std::size_t kSignificantDigits = 800;
// Numbers whose first digit stands more than this many places from the point either way are
// beyond the largest double or below half the smallest: they read as the largest double or 0
// without a call to strtod, which is handed only exponents within this bound and the digits.
constexpr long long kDecimalPlaces = 400;
// Written exponents are held within this bound while reading, plus the text's length: far beyond
// any double either way, even after the text's own digits have moved the point by a place each.
constexpr long long kExponentSaturation = 100000;

// printf writes the locale's decimal point; the panel's texts always have ".".
std::string WithDecimalPoint(std::string_view printed) {
  const std::string_view localePoint = std::localeconv()->decimal_point;
  const std::size_t at = localePoint.empty() ? std::string_view::npos : printed.find(localePoint);
  if (at == std::string_view::npos) return std::string(printed);
  std::string text(printed.substr(0, at));
  text += '.';
  text += printed.substr(at + localePoint.size());
  return text;
}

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

  // The number is 0.digits x 10^place: its significant digits from the first that is not a zero
  // (at most kSignificantDigits of them), and the place of the point in front of them.
  std::string digits;
  bool droppedNonZero = false;  // a digit that is not a zero was left out behind the kept ones
  long long place = 0;
  auto takeDigits = [&](bool fraction) {
    while (IsDigit(next())) {
      const char digit = next();
      ++at;
      skipBlanks();
      if (digits.empty() && digit == '0') {
        if (fraction) --place;  // a zero between the point and the first significant digit
        continue;
      }
      if (!fraction) ++place;
      if (digits.size() < kSignificantDigits) {
        digits += digit;
      } else if (digit != '0') {
        droppedNonZero = true;
      }
    }
  };
  takeDigits(false);
  if (next() == '.') {
    ++at;
    skipBlanks();
    takeDigits(true);
  }
  // Only zeros, or no digit at all ("-", ".", "e5"): 0, never -0.
  if (digits.empty()) return 0.0;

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
    place += exponentNegative ? -written : written;
  }

  double magnitude = 0.0;
  if (place > kDecimalPlaces) {
    magnitude = DBL_MAX;
  } else if (place >= -kDecimalPlaces) {
    // strtod gets the digits as an integer and a power of ten, without a decimal point (a form
    // that reads the same in every locale), and never an exponent beyond the bounds above:
    // mingw-w64's strtod holds exponents within about 20,000, whatever the digits before them.
    if (droppedNonZero) {
      digits += '1';
    } else {
      digits.erase(digits.find_last_not_of('0') + 1);
    }
    const long long exponent = place - static_cast<long long>(digits.size());
    digits += 'e';
    digits += std::to_string(exponent);
    // Past the largest double strtod gives infinity, which saturates; far below the smallest, 0.
    magnitude = std::min(std::strtod(digits.c_str(), nullptr), DBL_MAX);
  }
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

std::string CanonicalNumberText(double value) {
  if (std::isnan(value) || value == 0.0) return "0";
  if (std::isinf(value)) value = std::copysign(DBL_MAX, value);
  // "%.15g": 15 significant digits, trailing zeros and a bare point dropped, an exponent of at
  // least two digits below 0.0001 and from 10^15 on. At most a sign, 15 digits, "0." and four
  // zeros, or a point and "e+308".
  char printed[40];
  std::snprintf(printed, sizeof printed, "%.15g", value);
  std::string text = WithDecimalPoint(printed);
  std::replace(text.begin(), text.end(), 'e', 'E');
  return text;
}

std::string MilliampereReadout(double dacValue) {
  const double milliamperes = dacValue / 2047.0 * 100.0;
  // Up to 309 integer digits for the largest doubles, a sign, the point and the tenth.
  char printed[320];
  std::snprintf(printed, sizeof printed, "%.1f", milliamperes);
  std::string text = WithDecimalPoint(printed);
  // A share that rounds to nothing reads 0.0 whatever its sign.
  if (text == "-0.0") text.erase(0, 1);
  return text + "mA";
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace quorbel
