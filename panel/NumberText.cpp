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

// A halfway point between two doubles has at most 767 significant digits: past 800, only whether
// a dropped digit was not a zero can still matter.
constexpr std::size_t kSignificantDigits = 800;
// A first digit further than this from the point is past the largest double or below half the
// smallest.
constexpr long long kDecimalPlaces = 400;
// Far beyond any double, so a long exponent cannot overflow while it is read.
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

  // The number is 0.digits x 10^place.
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
    // An integer and a power of ten: no decimal point for the locale to read, and no exponent
    // past mingw-w64's strtod, which holds exponents within about 20,000.
    if (droppedNonZero) {
      digits += '1';
    } else {
      digits.erase(digits.find_last_not_of('0') + 1);
    }
    const long long exponent = place - static_cast<long long>(digits.size());
    digits += 'e';
    digits += std::to_string(exponent);
    // Infinity saturates.
    magnitude = std::min(std::strtod(digits.c_str(), nullptr), DBL_MAX);
  }
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

std::string CanonicalNumberText(double value) {
  if (std::isnan(value) || value == 0.0) return "0";
  if (std::isinf(value)) value = std::copysign(DBL_MAX, value);
  // At most a sign, 15 digits and "0.0000" or ".e+308".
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
