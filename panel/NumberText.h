// Reading and writing the numbers of the value box, independent of the user's locale: the
// decimal point is always ".".
#pragma once

#include <string>
#include <string_view>

namespace quorbel {

// The number at the start of text. Blanks, tabs and line feeds are skipped wherever they stand;
// then an optional sign, digits with an optional "." and fraction digits, and an optional
// exponent (E or e, an optional sign, digits). Reading stops at the first character that does not
// fit; a text without a number reads as 0. Magnitudes beyond the double range saturate.
double LeadingNumber(std::string_view text);

// The shortest decimal text of value rounded to 15 significant digits ("7", "1.5", "-1"). Very
// large or small magnitudes take an exponent ("1E+20"), which LeadingNumber reads back.
std::string CanonicalNumberText(double value);

// value / 2047 x 100 as milliamperes, one decimal, then "mA" ("4.9mA").
std::string MilliampereReadout(double dacValue);

// Drops leading and trailing blanks (spaces only).
std::string_view TrimBlanks(std::string_view text);

}  // namespace quorbel
