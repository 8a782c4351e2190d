// A second reader of the value box's number grammar, apart from the panel's: one pass over the
// text keeping the number's characters, then the C++ library's std::from_chars (not the C
// library's strtod that the panel's reader is built on), held within the double range the same
// way. The fuzz targets' oracle for what a text reads as.
#pragma once

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/FuzzSupport.h"

namespace quorbel::fuzz {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsExponentMark(char c) { return c == 'e' || c == 'E'; }

// The characters of the text's leading number with the blanks taken out, in a form strtod reads
// whole; empty when the text starts with no number. One pass, one character at a time.
inline std::string NumberCharacters(std::string_view text) {
  enum class Part { Sign, Integer, Fraction, ExponentMark, ExponentSign, Exponent };
  Part part = Part::Sign;
  std::string kept;
  std::string exponentStart;  // the mark and its sign, kept only once a digit follows them
  int mantissaDigits = 0;
  for (char c : text) {
    if (IsBlank(c)) continue;
    bool fits = false;
    switch (part) {
      case Part::Sign:
        if (c == '+' || c == '-') {
          kept += c;
          part = Part::Integer;
          fits = true;
          break;
        }
        [[fallthrough]];
      case Part::Integer:
      case Part::Fraction:
        if (IsDigit(c)) {
          kept += c;
          ++mantissaDigits;
          if (part == Part::Sign) part = Part::Integer;
          fits = true;
        } else if (c == '.' && part != Part::Fraction) {
          kept += c;
          part = Part::Fraction;
          fits = true;
        } else if (IsExponentMark(c) && mantissaDigits > 0) {
          exponentStart = "e";
          part = Part::ExponentMark;
          fits = true;
        }
        break;
      case Part::ExponentMark:
        if (c == '+' || c == '-') {
          exponentStart += c;
          part = Part::ExponentSign;
          fits = true;
          break;
        }
        [[fallthrough]];
      case Part::ExponentSign:
        if (IsDigit(c)) {
          kept += exponentStart;
          kept += c;
          part = Part::Exponent;
          fits = true;
        }
        break;
      case Part::Exponent:
        if (IsDigit(c)) {
          kept += c;
          fits = true;
        }
        break;
    }
    if (!fits) break;
  }
  return mantissaDigits > 0 ? kept : std::string();
}

// Held within the double range as the reader holds it; zero without a sign.
inline double Saturated(double value) {
  if (std::isinf(value)) return std::copysign(DBL_MAX, value);
  if (value == 0.0) return 0.0;
  return value;
}

// The power of ten of the first significant digit of a number in NumberCharacters' form (one
// that has one), held far past any double's either way.
inline long long PlaceOfFirstDigit(const std::string& number) {
  const std::size_t first = number.find_first_of("123456789");
  const std::size_t mark = number.find('e');
  const std::size_t point = std::min({number.find('.'), mark, number.size()});
  long long place = first < point ? static_cast<long long>(point - first) - 1
                                  : -static_cast<long long>(first - point);
  if (mark != std::string::npos) {
    long long written = 0;
    for (std::size_t i = mark + 1; i < number.size(); ++i) {
      if (IsDigit(number[i])) written = std::min(written * 10 + (number[i] - '0'), 1000000000LL);
    }
    place += number[mark + 1] == '-' ? -written : written;
  }
  return place;
}

inline double ReferenceNumber(std::string_view text) {
  const std::string number = NumberCharacters(text);
  if (number.empty()) return 0.0;
  const char* const from = number.data() + (number[0] == '+' ? 1 : 0);  // no plus for from_chars
  const char* const end = number.data() + number.size();
  double value = 0.0;
  const auto read = std::from_chars(from, end, value);
  if (read.ptr != end) Fail("from_chars did not read the whole number", number);
  if (read.ec == std::errc::result_out_of_range) {
    // Beyond the largest double or below the smallest: the largest, or 0.
    const bool large = PlaceOfFirstDigit(number) > 0;
    value = large ? (number[0] == '-' ? -DBL_MAX : DBL_MAX) : 0.0;
  }
  return Saturated(value);
}

}  // namespace quorbel::fuzz
