// Conversions between doubles and decimal texts, correctly rounded (halves to even), with "."
// as the decimal point whatever the process's locale: what std::to_chars and std::from_chars
// give. The standard library's own floating-point conversions bring over 200 KB of tables and
// code into a static Windows build. Both ways are worked out here in exact integer arithmetic,
// the reading with comparisons (strtod would not do: some C libraries' are off by a unit in the
// last place now and then); for the longer and the fixed-point texts, writing takes the C
// library's printf, which the program carries anyway.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorbel {

struct DecimalRead {
  double Value = 0.0;
  // The magnitude lies beyond the largest double, or is not zero but below the smallest one;
  // Value is then infinite or zero.
  bool OutOfRange = false;
};

// Reads a whole text of the form [-]digits[.digits][(e|E)[+|-]digits], as std::from_chars
// does with chars_format::general. The text must have that form.
DecimalRead ReadDecimal(std::string_view text);

// The double nearest digits x 10^exponent, as ReadDecimal reads the text "<digits>e<exponent>":
// digits are '0' to '9' only (none or only zeros read as 0); |exponent| < 2^62. Digits past the
// first kReadDigits only count as to whether any of them is not a zero, so a caller may keep
// the first kReadDigits and, when a digit left out was not a zero, a 1 after them.
constexpr std::size_t kReadDigits = 800;
DecimalRead ReadDigits(std::string_view digits, long long exponent);

// value with precision digits after the point and an exponent of at least two digits, as
// std::to_chars(..., chars_format::scientific, precision) writes it: "1.50e+00". value is finite.
std::string ScientificText(double value, int precision);

// The digits of value as printf("%.*e", precision, value) writes them, without the point, with
// the sign and the decimal exponent of the first digit apart: value is close to
// 0.Digits x 10^(Exponent + 1). value is finite; 0 <= precision < kMaxScientificDigits. Up to 17
// digits are worked out exactly in integers, without printf.
constexpr int kMaxScientificDigits = 40;
struct ScientificDigits {
  bool Negative = false;
  int Exponent = 0;
  int Count = 0;  // precision + 1
  char Digits[kMaxScientificDigits] = {};
};
ScientificDigits ScientificDigitsOf(double value, int precision);

// The shortest digits that read back as value (the nearest of them to it), as
// std::to_chars(..., chars_format::scientific) writes them; laid out as ScientificDigitsOf's.
// value is finite. Subnormals are worked out exactly in integers, without printf.
ScientificDigits ShortestScientificDigits(double value);

// The shortest scientific text that reads back as value, as std::to_chars(...,
// chars_format::scientific) writes it: "1.5e+00". value is finite.
std::string ShortestScientificText(double value);

// value with precision digits after the point, as std::to_chars(..., chars_format::fixed,
// precision) writes it: "4.9". value is finite.
std::string FixedText(double value, int precision);

}  // namespace quorbel
