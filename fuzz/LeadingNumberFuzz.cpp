// fuzz_leading_number: the value box's number reader against a second, plain reader of the same
// grammar, and the canonical number text read back through the reader. The rounding of both
// directions is also checked by exact arithmetic (ExactDecimal.h), apart from any C library.
//
// Input: the text, byte for byte. When it holds 8 bytes or more, its first 8 bytes are also taken
// as the bits of a double (any double: subnormal, infinite, NaN) for the canonical text.
#include <locale.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/ExactDecimal.h"
#include "fuzz/FuzzSupport.h"
#include "panel/NumberText.h"

namespace {

using quorbel::fuzz::ExactDecimal;
using quorbel::fuzz::Fail;
using quorbel::fuzz::Printable;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponentMark(char c) { return c == 'e' || c == 'E'; }

// The characters of the text's leading number with the blanks taken out, in a form strtod reads
// whole; empty when the text starts with no number. One pass, one character at a time.
std::string NumberCharacters(std::string_view text) {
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

// The C library in the "C" locale, whatever the process's locale: made once, kept for the run.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  if (c == nullptr) Fail("no \"C\" locale");
  return c;
}

// Held within the double range as the reader holds it; zero without a sign.
double Saturated(double value) {
  if (std::isinf(value)) return std::copysign(DBL_MAX, value);
  if (value == 0.0) return 0.0;
  return value;
}

double StrtodWhole(const std::string& text) {
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, CLocale());
  if (end != text.c_str() + text.size()) Fail("strtod did not read the whole text", text);
  return value;
}

double ReferenceNumber(std::string_view text) {
  const std::string number = NumberCharacters(text);
  return number.empty() ? 0.0 : Saturated(StrtodWhole(number));
}

bool Same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::string Shown(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (%a)", value, value);
  return text;
}

// The number a text of NumberCharacters' form stands for, exactly (the exponent held far past
// any double's).
struct SignedDecimal {
  bool Negative = false;
  ExactDecimal Magnitude;
};
SignedDecimal DecimalOf(const std::string& number) {
  SignedDecimal decimal;
  std::size_t i = 0;
  if (i < number.size() && (number[i] == '+' || number[i] == '-'))
    decimal.Negative = number[i++] == '-';
  std::string digits;
  long fractionDigits = 0;
  bool inFraction = false;
  for (; i < number.size() && number[i] != 'e'; ++i) {
    if (number[i] == '.') {
      inFraction = true;
    } else {
      digits += number[i];
      if (inFraction) ++fractionDigits;
    }
  }
  long exponent = 0;
  if (i < number.size()) {
    ++i;
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i)
      exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000000000L);
    if (negative) exponent = -exponent;
  }
  decimal.Magnitude = ExactDecimal::Of(digits, exponent - fractionDigits);
  return decimal;
}

// read is the text's number rounded to the nearest double, halves to even, held within the
// double range, without a negative zero.
void CheckReadExactly(std::string_view text, double read) {
  const std::string number = NumberCharacters(text);
  const SignedDecimal decimal = number.empty() ? SignedDecimal{} : DecimalOf(number);
  const double magnitude = std::fabs(read);
  bool holds;
  if (std::signbit(read) && (read == 0.0 || !decimal.Negative)) {
    holds = false;
  } else if (decimal.Magnitude.IsZero()) {
    holds = read == 0.0;
  } else if (read != 0.0 && decimal.Negative != (read < 0.0)) {
    holds = false;
  } else if (decimal.Magnitude.Place() > 400) {
    holds = magnitude == DBL_MAX;
  } else if (decimal.Magnitude.Place() < -400) {
    holds = read == 0.0;
  } else {
    holds = quorbel::fuzz::RoundsTo(quorbel::fuzz::Bounded(decimal.Magnitude), magnitude);
  }
  if (!holds) {
    Fail("LeadingNumber is not the nearest double to the text's number",
         Printable(text.substr(0, 200)) + " read " + Shown(read));
  }
}

double CheckReader(std::string_view text) {
  const double read = quorbel::LeadingNumber(text);
  const double expected = ReferenceNumber(text);
  if (!Same(read, expected)) {
    Fail("LeadingNumber disagrees with the plain reader",
         Printable(text.substr(0, 200)) + " read " + Shown(read) + ", expected " + Shown(expected));
  }
  CheckReadExactly(text, read);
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
  const double readBack = CheckReader(text);
  if (shown.digits.size() > 15) Fail("more than 15 significant digits", text);

  if (std::isnan(value)) {
    // No reader gives a NaN; it is written as 0 rather than as a text of another number.
    if (text != "0") Fail("NaN not written as 0", text);
  } else {
    const double magnitude = std::fabs(Saturated(value));
    const ExactDecimal rounded =
        quorbel::fuzz::RoundedTo(quorbel::fuzz::ExactDecimalOf(magnitude), 15);
    const double readMagnitude = std::fabs(readBack);
    if (!quorbel::fuzz::RoundsTo(rounded, readMagnitude) ||
        (readBack < 0.0) != (value < 0.0 && magnitude != 0.0)) {
      Fail("the canonical text does not read back as the number rounded to 15 digits",
           Shown(value) + " -> " + text + " -> " + Shown(readBack));
    }
    const ExactDecimal written =
        ExactDecimal::Of(shown.digits, shown.exponent - static_cast<long>(shown.digits.size()) + 1);
    if (readMagnitude == DBL_MAX) {
      // Rounded past the largest double, the 15 digits themselves are written; they read back
      // as the largest double, since the reader saturates.
      if (written != rounded) Fail("the largest double's text is not its 15 digits", text);
    } else if (written.Digits.size() > 1) {
      // Shortest: neither decimal one digit shorter around the number reads back as it.
      const auto neighbours = quorbel::fuzz::NeighboursAt(
          quorbel::fuzz::ExactDecimalOf(readMagnitude), written.Digits.size() - 1);
      if (quorbel::fuzz::RoundsTo(neighbours.Below, readMagnitude) ||
          quorbel::fuzz::RoundsTo(neighbours.Above, readMagnitude)) {
        Fail("the canonical text is not the shortest", text);
      }
    }
  }
  const std::string again = quorbel::CanonicalNumberText(readBack);
  if (again != text) Fail("the canonical text is not a fixed point", text + " -> " + again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckCanonicalText(CheckReader(text));
  if (size >= sizeof(double)) {
    double bits;
    std::memcpy(&bits, data, sizeof bits);
    CheckCanonicalText(bits);
  }
  return 0;
}
