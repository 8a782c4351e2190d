#include "panel/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "panel/DecimalText.h"

namespace quorbel {

namespace {

bool IsSkippedBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks a text one significant character at a time, passing over blanks wherever they stand.
class BlankSkippingCursor {
 public:
  explicit BlankSkippingCursor(std::string_view text) : text_(text) { SkipBlanks(); }

  bool AtEnd() const { return position_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
  void Advance() {
    ++position_;
    SkipBlanks();
  }
  std::size_t Position() const { return position_; }
  void Rewind(std::size_t position) { position_ = position; }
  // The digits that stand together from here, up to the next character that is not a digit;
  // the cursor moves past them (and the blanks after them).
  std::string_view TakeDigitRun() {
    const std::size_t start = position_;
    while (position_ < text_.size() && IsDigit(text_[position_])) ++position_;
    const std::string_view run = text_.substr(start, position_ - start);
    SkipBlanks();
    return run;
  }

 private:
  void SkipBlanks() {
    while (position_ < text_.size() && IsSkippedBlank(text_[position_])) ++position_;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// Exponents are kept within this bound, plus the text's length, while reading: far beyond any
// double either way, even after the text's own digits have moved the point by a place each.
constexpr long kExponentSaturation = 100000;

}  // namespace

double LeadingNumber(std::string_view text) {
  BlankSkippingCursor cursor(text);

  bool negative = false;
  if (cursor.Peek() == '+' || cursor.Peek() == '-') {
    negative = cursor.Peek() == '-';
    cursor.Advance();
  }

  // The mantissa's digits, point and exponent in the form ReadDecimal reads, blanks removed.
  std::string number;
  long integerDigits = 0;
  long leadingZeros = 0;  // zeros before the first significant digit, across the point
  bool significantSeen = false;
  // Digits are taken a run at a time: a long text costs one append per run, not per digit.
  auto takeDigits = [&](long& count) {
    while (IsDigit(cursor.Peek())) {
      const std::string_view run = cursor.TakeDigitRun();
      if (!significantSeen) {
        std::size_t zeros = 0;
        while (zeros < run.size() && run[zeros] == '0') ++zeros;
        significantSeen = zeros < run.size();
        leadingZeros += static_cast<long>(zeros);
      }
      number += run;
      count += static_cast<long>(run.size());
    }
  };
  takeDigits(integerDigits);
  long fractionDigits = 0;
  if (cursor.Peek() == '.') {
    cursor.Advance();
    if (IsDigit(cursor.Peek())) number += '.';
    takeDigits(fractionDigits);
  }
  if (integerDigits + fractionDigits == 0) return 0.0;
  if (!significantSeen) return 0.0;
  if (integerDigits == 0) number.insert(0, 1, '0');

  long exponent = 0;
  const long exponentBound = kExponentSaturation + static_cast<long>(text.size());
  if (cursor.Peek() == 'E' || cursor.Peek() == 'e') {
    const std::size_t exponentStart = cursor.Position();
    cursor.Advance();
    bool exponentNegative = false;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
      exponentNegative = cursor.Peek() == '-';
      cursor.Advance();
    }
    if (IsDigit(cursor.Peek())) {
      while (IsDigit(cursor.Peek())) {
        exponent = std::min(exponentBound, exponent * 10 + (cursor.Peek() - '0'));
        cursor.Advance();
      }
      if (exponentNegative) exponent = -exponent;
      number += 'e';
      number += std::to_string(exponent);
    } else {
      cursor.Rewind(exponentStart);  // "E" without digits is not part of the number
    }
  }

  const DecimalRead read = ReadDecimal(number);
  double magnitude = read.Value;
  if (read.OutOfRange) {
    // The first significant digit's decimal place tells overflow from underflow.
    const long decimalPlace = integerDigits - leadingZeros + exponent;
    magnitude = decimalPlace > 0 ? std::numeric_limits<double>::max() : 0.0;
  }
  if (magnitude == 0.0) return 0.0;
  return negative ? -magnitude : magnitude;
}

std::string CanonicalNumberText(double value) {
  if (std::isnan(value) || value == 0.0) return "0";
  if (std::isinf(value)) value = std::copysign(std::numeric_limits<double>::max(), value);

  // Round to 15 significant digits, then take the shortest text that reads back as that number.
  const std::string rounded = ScientificText(value, 14);
  const DecimalRead value15 = ReadDecimal(rounded);
  // When the rounding went past the largest double, the 15 digits themselves read back as the
  // largest double, since the reader saturates. For a normal double they are already the
  // shortest text (once their trailing zeros go, below): two texts of at most 15 significant
  // digits lie further apart than the doubles next to value15, so no other one reads back as it.
  // Only the subnormals, spaced wider, need the search.
  const bool normal = std::abs(value15.Value) >= std::numeric_limits<double>::min();
  const std::string scientificText = value15.OutOfRange || normal
                                         ? rounded
                                         : ShortestScientificText(value15.Value);
  const std::string_view scientific(scientificText);

  // scientific is "[-]d[.ddd]e(+|-)xx"
  const bool negative = scientific.front() == '-';
  const std::size_t exponentMark = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, exponentMark)) {
    if (IsDigit(c)) digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  const std::string_view exponentText = scientific.substr(exponentMark + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);

  std::string text = negative ? "-" : "";
  const int digitCount = static_cast<int>(digits.size());
  if (exponent < -4 || exponent >= 15) {
    text += digits[0];
    if (digitCount > 1) {
      text += '.';
      text.append(digits, 1);
    }
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) text += '0';
    text += std::to_string(magnitude);
  } else if (exponent < 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent - 1), '0');
    text += digits;
  } else if (digitCount <= exponent + 1) {
    text += digits;
    text.append(static_cast<std::size_t>(exponent + 1 - digitCount), '0');
  } else {
    text.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    text += '.';
    text.append(digits, static_cast<std::size_t>(exponent + 1));
  }
  return text;
}

std::string MilliampereReadout(double dacValue) {
  double milliamperes = dacValue / 2047.0 * 100.0;
  std::string text = FixedText(milliamperes, 1);
  if (text == "-0.0") text = "0.0";
  return text + "mA";
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace quorbel
