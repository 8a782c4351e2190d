// Exact decimal arithmetic for checking number conversions without the C library's: decimals and
// doubles compared through unsigned big integers.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorbel::fuzz {

// An unsigned integer of any size, with just what the comparisons below need.
class BigUnsigned {
 public:
  explicit BigUnsigned(std::uint64_t value = 0) {
    if (value != 0) words_.push_back(static_cast<std::uint32_t>(value));
    if ((value >> 32) != 0) words_.push_back(static_cast<std::uint32_t>(value >> 32));
  }

  static BigUnsigned FromDigits(std::string_view digits) {
    BigUnsigned number;
    for (std::size_t i = 0; i < digits.size(); i += 9) {
      const std::string_view chunk = digits.substr(i, 9);
      std::uint32_t value = 0;
      std::uint32_t scale = 1;
      for (char c : chunk) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        scale *= 10;
      }
      number.MultiplyAdd(scale, value);
    }
    return number;
  }

  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& word : words_) {
      const std::uint64_t product = static_cast<std::uint64_t>(word) * factor + carry;
      word = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }

  void MultiplyByPowerOf10(long count) { MultiplyByPowerOf(10, 9, count); }
  void MultiplyByPowerOf5(long count) { MultiplyByPowerOf(5, 13, count); }

  void ShiftLeft(long bits) {
    if (words_.empty() || bits == 0) return;
    words_.insert(words_.begin(), static_cast<std::size_t>(bits / 32), 0u);
    const int rest = static_cast<int>(bits % 32);
    if (rest == 0) return;
    std::uint32_t carry = 0;
    for (std::uint32_t& word : words_) {
      const std::uint32_t next = word >> (32 - rest);
      word = word << rest | carry;
      carry = next;
    }
    if (carry != 0) words_.push_back(carry);
  }

  // Divides in place; the remainder.
  std::uint32_t DivideBy(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = words_.size(); i-- > 0;) {
      const std::uint64_t current = remainder << 32 | words_[i];
      words_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(remainder);
  }

  bool IsZero() const { return words_.empty(); }

  std::string Digits() const {
    if (IsZero()) return "0";
    BigUnsigned rest = *this;
    std::vector<std::uint32_t> chunks;
    while (!rest.IsZero()) chunks.push_back(rest.DivideBy(1000000000u));
    std::string digits = std::to_string(chunks.back());
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
      const std::string chunk = std::to_string(chunks[i]);
      digits.append(9 - chunk.size(), '0');
      digits += chunk;
    }
    return digits;
  }

  friend int Compare(const BigUnsigned& a, const BigUnsigned& b) {
    if (a.words_.size() != b.words_.size()) return a.words_.size() < b.words_.size() ? -1 : 1;
    for (std::size_t i = a.words_.size(); i-- > 0;) {
      if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void MultiplyByPowerOf(std::uint32_t base, int perWord, long count) {
    std::uint32_t chunk = 1;
    for (int i = 0; i < perWord; ++i) chunk *= base;
    for (; count >= perWord; count -= perWord) MultiplyAdd(chunk, 0);
    std::uint32_t last = 1;
    for (; count > 0; --count) last *= base;
    MultiplyAdd(last, 0);
  }

  void Trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }

  std::vector<std::uint32_t> words_;  // least significant first
};

// A decimal at least 0: Digits (no leading or trailing zeros; empty for 0) times ten to the
// Exponent.
struct ExactDecimal {
  std::string Digits;
  long Exponent = 0;

  bool IsZero() const { return Digits.empty(); }
  // The decimal place of the first digit: 0 for 1-9, 2 for 100-999, -1 for 0.1-0.9.
  long Place() const { return static_cast<long>(Digits.size()) - 1 + Exponent; }
  bool operator==(const ExactDecimal&) const = default;

  // Normalised from any digit string (leading and trailing zeros allowed).
  static ExactDecimal Of(std::string digits, long exponent) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return {};
    digits.erase(0, first);
    const std::size_t last = digits.find_last_not_of('0');
    exponent += static_cast<long>(digits.size() - last - 1);
    digits.erase(last + 1);
    return {digits, exponent};
  }
};

// Sign of decimal - mantissa x 2^power.
inline int CompareWithBinary(const ExactDecimal& decimal, std::uint64_t mantissa, long power) {
  if (decimal.IsZero()) return mantissa == 0 ? 0 : -1;
  BigUnsigned left = BigUnsigned::FromDigits(decimal.Digits);
  BigUnsigned right(mantissa);
  if (decimal.Exponent >= 0) {
    left.MultiplyByPowerOf10(decimal.Exponent);
  } else {
    right.MultiplyByPowerOf10(-decimal.Exponent);
  }
  if (power >= 0) {
    right.ShiftLeft(power);
  } else {
    left.ShiftLeft(-power);
  }
  return Compare(left, right);
}

// A finite double at least 0 as Mantissa x 2^Power, exactly.
struct BinaryParts {
  std::uint64_t Mantissa;
  long Power;
};
inline BinaryParts PartsOf(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<long>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074};
  return {fraction | std::uint64_t{1} << 52, biased - 1075};
}

inline ExactDecimal ExactDecimalOf(double value) {
  const BinaryParts parts = PartsOf(value);
  BigUnsigned number(parts.Mantissa);
  long exponent = 0;
  if (parts.Power >= 0) {
    number.ShiftLeft(parts.Power);
  } else {
    number.MultiplyByPowerOf5(-parts.Power);  // m x 2^-n = m x 5^n x 10^-n
    exponent = parts.Power;
  }
  return ExactDecimal::Of(number.Digits(), exponent);
}

// Whether value (finite, at least 0) is decimal rounded to the nearest double, halves to even,
// where magnitudes past the largest double round to it and those at most half the smallest
// subnormal to 0.
inline bool RoundsTo(const ExactDecimal& decimal, double value) {
  if (value == 0.0) return CompareWithBinary(decimal, 1, -1075) <= 0;
  const BinaryParts parts = PartsOf(value);
  const bool even = parts.Mantissa % 2 == 0;
  // Below a power of two the next double down is half as far away, except among the subnormals.
  const bool narrowBelow = parts.Mantissa == std::uint64_t{1} << 52 && parts.Power > -1074;
  const int below = narrowBelow
                        ? CompareWithBinary(decimal, 4 * parts.Mantissa - 1, parts.Power - 2)
                        : CompareWithBinary(decimal, 2 * parts.Mantissa - 1, parts.Power - 1);
  if (below < 0 || (below == 0 && !even)) return false;
  if (value == DBL_MAX) return true;
  const int above = CompareWithBinary(decimal, 2 * parts.Mantissa + 1, parts.Power - 1);
  return above < 0 || (above == 0 && even);
}

// One unit more in the last place of a digit string; "999" becomes "1000".
inline std::string PlusOneUnit(std::string digits) {
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[i - 1];
  }
  return digits;
}

// At most count significant digits, rounded halves to even.
inline ExactDecimal RoundedTo(const ExactDecimal& decimal, std::size_t count) {
  if (decimal.Digits.size() <= count) return decimal;
  const std::string kept = decimal.Digits.substr(0, count);
  const std::string_view rest = std::string_view(decimal.Digits).substr(count);
  const long unit = decimal.Exponent + static_cast<long>(rest.size());
  // rest ends in a nonzero digit, so it is exactly half a unit only as "5".
  const bool up =
      rest[0] > '5' || (rest[0] == '5' && (rest.size() > 1 || (kept.back() - '0') % 2 == 1));
  return ExactDecimal::Of(up ? PlusOneUnit(kept) : kept, unit);
}

// The decimals of count significant digits next below and next above decimal, which has more.
struct Neighbours {
  ExactDecimal Below;
  ExactDecimal Above;
};
inline Neighbours NeighboursAt(const ExactDecimal& decimal, std::size_t count) {
  const std::string kept = decimal.Digits.substr(0, count);
  const long unit = decimal.Exponent + static_cast<long>(decimal.Digits.size() - kept.size());
  return {ExactDecimal::Of(kept, unit), ExactDecimal::Of(PlusOneUnit(kept), unit)};
}

// decimal in fixed notation with places digits after the point, rounded halves to even:
// "4.9" for 4.88519... and one place.
inline std::string FixedText(const ExactDecimal& decimal, int places) {
  // decimal x 10^places = whole + rest, rest in [0, 1).
  const long shift = decimal.Exponent + places;
  std::string whole;
  std::string rest;  // the digits after the point of decimal x 10^places
  if (decimal.IsZero()) {
    whole = "0";
  } else if (shift >= 0) {
    whole = decimal.Digits + std::string(static_cast<std::size_t>(shift), '0');
  } else {
    const long split = static_cast<long>(decimal.Digits.size()) + shift;
    if (split > 0) {
      whole = decimal.Digits.substr(0, static_cast<std::size_t>(split));
      rest = decimal.Digits.substr(static_cast<std::size_t>(split));
    } else {
      whole = "0";
      rest = std::string(static_cast<std::size_t>(-split), '0') + decimal.Digits;
    }
  }
  // rest has no trailing zeros: it is exactly a half only as "5".
  const bool up =
      !rest.empty() &&
      (rest[0] > '5' || (rest[0] == '5' && (rest.size() > 1 || (whole.back() - '0') % 2 == 1)));
  if (up) whole = PlusOneUnit(whole);
  if (whole.size() <= static_cast<std::size_t>(places)) {
    whole.insert(0, static_cast<std::size_t>(places) + 1 - whole.size(), '0');
  }
  if (places == 0) return whole;
  return whole.substr(0, whole.size() - static_cast<std::size_t>(places)) + "." +
         whole.substr(whole.size() - static_cast<std::size_t>(places));
}

// Beyond this many significant digits a decimal can no longer sit on a midpoint between two
// doubles (those need at most 767), so the rest only matters as "something more".
inline constexpr std::size_t kDecisiveDigits = 800;
inline ExactDecimal Bounded(const ExactDecimal& decimal) {
  if (decimal.Digits.size() <= kDecisiveDigits) return decimal;
  // The dropped digits end in a nonzero one: a 1 just behind the kept ones stands in for them.
  return {decimal.Digits.substr(0, kDecisiveDigits) + "1",
          decimal.Exponent + static_cast<long>(decimal.Digits.size() - kDecisiveDigits - 1)};
}

}  // namespace quorbel::fuzz
