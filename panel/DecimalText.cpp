#include "panel/DecimalText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>

namespace quorbel {

namespace {

// Exponents are kept within this bound while reading; far beyond any double either way.
constexpr long long kExponentSaturation = 1'000'000'000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as printf wrote it, taken apart: its sign, its digits without the decimal point
// (which is the locale's), and the exponent after the "e" when there is one.
struct PrintedNumber {
  bool Negative = false;
  std::string Digits;
  int Exponent = 0;
};

PrintedNumber Print(const char* format, int precision, double value) {
  // One print into the stack buffer does for every number the panel prints (the largest double
  // with one decimal takes 311 characters); a longer text is printed again, into its own buffer.
  char buffer[512];
  const int written = std::snprintf(buffer, sizeof buffer, format, precision, value);
  const auto length = static_cast<std::size_t>(written > 0 ? written : 0);
  std::string longText;
  std::string_view text(buffer, std::min(length, sizeof buffer - 1));
  if (length >= sizeof buffer) {
    longText.assign(length + 1, '\0');
    std::snprintf(longText.data(), longText.size(), format, precision, value);
    longText.resize(length);
    text = longText;
  }

  PrintedNumber printed;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    printed.Negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (IsDigit(text[i])) printed.Digits += text[i];
  }
  if (i < text.size()) {
    ++i;
    const bool negativeExponent = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      printed.Exponent = printed.Exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent) printed.Exponent = -printed.Exponent;
  }
  return printed;
}

// The texts std::to_chars writes for infinities and NaN.
std::string NonFiniteText(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  return value < 0.0 ? "-inf" : "inf";
}

// "[-]d[.ddd]e(+|-)xx" from a sign, the significant digits and the decimal exponent.
std::string ScientificForm(const PrintedNumber& number) {
  std::string text = number.Negative ? "-" : "";
  text += number.Digits.empty() ? '0' : number.Digits[0];
  if (number.Digits.size() > 1) {
    text += '.';
    text.append(number.Digits, 1);
  }
  text += number.Exponent < 0 ? "e-" : "e+";
  const int magnitude = number.Exponent < 0 ? -number.Exponent : number.Exponent;
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

// The number one unit of its last digit further from zero (step +1) or nearer to it (step -1),
// with as many digits.
PrintedNumber NextDigits(PrintedNumber number, int step) {
  std::string& digits = number.Digits;
  const char wrapFrom = step > 0 ? '9' : '0';
  const char wrapTo = step > 0 ? '0' : '9';
  std::size_t i = digits.size();
  while (i > 0 && digits[i - 1] == wrapFrom) digits[--i] = wrapTo;
  if (i > 0) digits[i - 1] = static_cast<char>(digits[i - 1] + step);
  if (step > 0 && i == 0) {  // 9.99 -> 10.0: one digit more in front, one fewer behind
    digits.insert(0, 1, '1');
    digits.pop_back();
    ++number.Exponent;
  } else if (step < 0 && digits[0] == '0') {  // 1.00 -> 0.999: the digits all become nines
    digits.assign(digits.size(), '9');
    --number.Exponent;
  }
  return number;
}

// --- reading ---------------------------------------------------------------------------------

// A number as significant digits times a power of ten.
struct Decimal {
  bool Negative = false;
  std::string Digits;  // no leading zeros; empty for zero
  long long Exponent = 0;
};

Decimal TakeApart(std::string_view text) {
  Decimal decimal;
  std::size_t i = 0;
  decimal.Negative = i < text.size() && text[i] == '-';
  if (decimal.Negative) ++i;
  // The digits are taken a run at a time, leading zeros left out.
  auto takeRun = [&decimal, &i, text]() -> std::size_t {
    std::size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    const std::size_t length = end - i;
    std::size_t first = i;
    if (decimal.Digits.empty()) {
      while (first < end && text[first] == '0') ++first;
    }
    decimal.Digits.append(text.substr(first, end - first));
    i = end;
    return length;
  };
  takeRun();
  if (i < text.size() && text[i] == '.') {
    ++i;
    decimal.Exponent -= static_cast<long long>(takeRun());
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negativeExponent = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long written = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      written = std::min(kExponentSaturation, written * 10 + (text[i] - '0'));
    }
    decimal.Exponent += negativeExponent ? -written : written;
  }
  // Trailing zeros go into the exponent.
  while (!decimal.Digits.empty() && decimal.Digits.back() == '0') {
    decimal.Digits.pop_back();
    ++decimal.Exponent;
  }
  return decimal;
}

using Wide = unsigned __int128;

// kReadDigits, the digits kept for the exact comparisons: the midpoints between doubles have at
// most 768 significant digits, so the digits beyond can only tell whether the number lies above
// one. BigNumber's capacity is worked out for 800.
static_assert(kReadDigits == 800);

// 5^320 in 64-bit words, least significant first, worked out by the compiler: the subnormals'
// digits and the reader's smallest numbers start from it rather than from 1.
constexpr long long kAnchorFives = 320;
constexpr auto kFiveToThe320 = [] {
  std::array<std::uint64_t, 12> words{};
  words[0] = 1;
  for (long long i = 0; i < kAnchorFives; ++i) {
    std::uint64_t carry = 0;
    for (std::uint64_t& word : words) {
      const Wide product = Wide{word} * 5 + carry;
      word = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
  }
  return words;
}();
static_assert(kFiveToThe320.back() >> 39 == 1);  // 744 bits

// An unsigned integer of fixed capacity, for the exact comparisons and the exact digits. The
// largest numbers are the reader's: a midpoint times 5^1125 (the kept digits, a sticky digit
// and the 324 places below 1 of the smallest texts that are not read as 0), under 2^2670, or
// the kept digits themselves, under 2^2661.
class BigNumber {
 public:
  BigNumber() = default;
  // Copies take the words in use only: the capacity is many times what most numbers need.
  BigNumber(const BigNumber& other) : size_(other.size_) {
    std::copy_n(other.words_.begin(), size_, words_.begin());
  }
  BigNumber& operator=(const BigNumber& other) {
    size_ = other.size_;
    std::copy_n(other.words_.begin(), size_, words_.begin());
    return *this;
  }

  static BigNumber FromDigits(std::string_view digits) {
    BigNumber number;
    constexpr std::size_t kChunk = 19;  // 10^19 < 2^64
    for (std::size_t i = 0; i < digits.size(); i += kChunk) {
      const std::size_t count = std::min(kChunk, digits.size() - i);
      std::uint64_t chunk = 0;
      std::uint64_t scale = 1;
      for (std::size_t k = 0; k < count; ++k) {
        chunk = chunk * 10 + static_cast<std::uint64_t>(digits[i + k] - '0');
        scale *= 10;
      }
      number.MultiplyAdd(scale, chunk);
    }
    return number;
  }

  static BigNumber PowerOfFive(long long exponent) {
    BigNumber number;
    if (exponent >= kAnchorFives) {
      number.size_ = kFiveToThe320.size();
      std::copy(kFiveToThe320.begin(), kFiveToThe320.end(), number.words_.begin());
      exponent -= kAnchorFives;
    } else {
      number.words_[number.size_++] = 1;
    }
    number.MultiplyByPowerOfFive(exponent);
    return number;
  }

  static BigNumber FromInteger(std::uint64_t value) {
    BigNumber number;
    if (value != 0) number.words_[number.size_++] = value;
    return number;
  }

  // this x factor + addend
  void MultiplyAdd(std::uint64_t factor, std::uint64_t addend) {
    std::uint64_t carry = addend;
    const std::size_t size = size_;  // held apart: the words' stores could alias it
    for (std::size_t i = 0; i < size; ++i) {
      const Wide product = Wide{words_[i]} * factor + carry;
      words_[i] = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
    if (carry != 0) Push(carry);
  }

  void MultiplyByPowerOfFive(long long exponent) {
    constexpr std::uint64_t kFiveToThe27 = 7450580596923828125u;
    for (; exponent >= 27; exponent -= 27) MultiplyAdd(kFiveToThe27, 0);
    std::uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    if (rest != 1) MultiplyAdd(rest, 0);
  }

  void ShiftLeft(long long bits) {
    if (size_ == 0 || bits <= 0) return;
    const auto whole = static_cast<std::size_t>(bits / 64);
    const int part = static_cast<int>(bits % 64);
    std::size_t size = size_ + whole;
    CheckRoom(size - 1);
    if (part != 0) {
      const std::uint64_t top = words_[size_ - 1] >> (64 - part);
      for (std::size_t i = size_ - 1; i > 0; --i) {
        words_[i + whole] = (words_[i] << part) | (words_[i - 1] >> (64 - part));
      }
      words_[whole] = words_[0] << part;
      if (top != 0) {
        CheckRoom(size);
        words_[size++] = top;
      }
    } else {
      for (std::size_t i = size_; i > 0; --i) words_[i - 1 + whole] = words_[i - 1];
    }
    std::fill_n(words_.begin(), whole, 0);
    size_ = size;
  }

  // The 64 bits from bit `from` up: floor(this / 2^from) when that is below 2^64.
  std::uint64_t BitsFrom(long long from) const {
    const auto index = static_cast<std::size_t>(from / 64);
    const int part = static_cast<int>(from % 64);
    std::uint64_t bits = Word(index) >> part;
    if (part != 0) bits |= Word(index + 1) << (64 - part);
    return bits;
  }

  // Whether any bit below bit `below` is set: whether this / 2^below is not a whole number.
  bool AnyBitBelow(long long below) const {
    const auto index = static_cast<std::size_t>(below / 64);
    const int part = static_cast<int>(below % 64);
    for (std::size_t i = 0; i < index && i < size_; ++i) {
      if (words_[i] != 0) return true;
    }
    return part != 0 && (Word(index) & ((std::uint64_t{1} << part) - 1)) != 0;
  }

  friend int Compare(const BigNumber& a, const BigNumber& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (std::size_t i = a.size_; i > 0; --i) {
      if (a.words_[i - 1] != b.words_[i - 1]) return a.words_[i - 1] < b.words_[i - 1] ? -1 : 1;
    }
    return 0;
  }

 private:
  static constexpr std::size_t kCapacity = 44;  // 2816 bits

  static void CheckRoom(std::size_t index) {
    // Unreachable by the bounds above; a number past them would be a fault in this file.
    if (index >= kCapacity) std::abort();
  }
  void Push(std::uint64_t word) {
    CheckRoom(size_);
    words_[size_++] = word;
  }
  std::uint64_t Word(std::size_t index) const { return index < size_ ? words_[index] : 0; }

  // Least significant first; the words in use, size_, with no zero word at the top; the words
  // past them are unset.
  std::array<std::uint64_t, kCapacity> words_;
  std::size_t size_ = 0;
};

// -1, 0 or 1 as digits x 10^exponent lies below, on or above mantissa x 2^twos.
int CompareWithBinary(const BigNumber& digits, long long exponent, std::uint64_t mantissa,
                      long long twos) {
  // 10^exponent = 5^exponent x 2^exponent: the fives go to one side, the twos are evened out.
  BigNumber decimal = digits;
  BigNumber binary;
  if (exponent >= 0) {
    decimal.MultiplyByPowerOfFive(exponent);
    binary = BigNumber::FromInteger(mantissa);
  } else {
    binary = BigNumber::PowerOfFive(-exponent);
    binary.MultiplyAdd(mantissa, 0);
  }
  if (exponent >= twos) {
    decimal.ShiftLeft(exponent - twos);
  } else {
    binary.ShiftLeft(twos - exponent);
  }
  return Compare(decimal, binary);
}

// A positive finite double as its integer significand and power of two.
struct BinaryParts {
  std::uint64_t Significand;
  long long Twos;
  bool NarrowBelow;  // a power of two whose lower neighbour lies half as far as its upper one
};

BinaryParts PartsOf(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<long long>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0) return {fraction, -1074, false};
  return {fraction | (std::uint64_t{1} << 52), biased - 1075, fraction == 0 && biased > 1};
}

// x x 10^exponent, in long double: by 10^(2^i), the largest steps first, so that the number
// moves toward its value and stays within the range of a double on the way. Each step rounds.
long double ScaleByPowerOfTen(long double x, long long exponent) {
  constexpr long double kBinaryPowers[] = {1e1L,  1e2L,  1e4L,   1e8L,  1e16L,
                                           1e32L, 1e64L, 1e128L, 1e256L};
  auto remaining = static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent);
  for (std::size_t i = std::size(kBinaryPowers); i > 0; --i) {
    const unsigned long long step = 1ULL << (i - 1);
    for (; remaining >= step; remaining -= step) {
      x = exponent < 0 ? x / kBinaryPowers[i - 1] : x * kBinaryPowers[i - 1];
    }
  }
  return x;
}

// A double within a unit or so in the last place of digits x 10^exponent (digits without leading
// zeros), for the exact comparisons to start from: the leading 19 digits as a number between 1
// and 10, times the power of ten, in long double. Where the compiler's long double has a 64-bit
// significand the guess is off by at most one unit; where it is only a double, by a few.
long double CloseLongDouble(std::string_view digits, long long exponent) {
  constexpr std::size_t kLeadingDigits = 19;  // below 2^64
  const std::size_t taken = std::min(digits.size(), kLeadingDigits);
  std::uint64_t leading = 0;
  for (std::size_t i = 0; i < taken; ++i) {
    leading = leading * 10 + static_cast<std::uint64_t>(digits[i] - '0');
  }
  // 10^0 ... 10^18
  constexpr long double kSmallPowers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                          1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                          1e14L, 1e15L, 1e16L, 1e17L, 1e18L};
  const long double guess = static_cast<long double>(leading) / kSmallPowers[taken - 1];
  return ScaleByPowerOfTen(guess, exponent + static_cast<long long>(digits.size()) - 1);
}

// Whether long double arithmetic keeps 64 significant bits in this process (x87 code can be
// set to round to 53).
bool LongDoubleKeepsItsDigits() {
  static const bool keeps = [] {
    volatile long double one = 1.0L;
    volatile long double step = 0x1p-63L;
    return one + step != one;
  }();
  return keeps;
}

// The guess rounded to a double when that is sure to be the nearest double, 0 when it is not.
// With a 64-bit significand the guess lies within 2^-58 of the number, relatively: the leading
// 19 digits leave out less than 10^-18 of it, and each of at most 19 roundings (the division,
// the powers of ten and the products) 2^-64. Counted in units of the last place of the double,
// the guess is then off by less than 1/32, so a guess further than 1/16 from a halfway point
// between doubles rounds to the double the number rounds to.
double SureDouble(long double guess) {
  if constexpr (std::numeric_limits<long double>::digits >= 64) {
    if (!(guess >= 0x1p-1076L && guess < 0x1p1024L) || !LongDoubleKeepsItsDigits()) return 0.0;
    int twos = 0;
    std::frexp(guess, &twos);  // 2^(twos - 1) <= guess < 2^twos
    const long double units = std::ldexp(guess, -std::max(twos - 53, -1074));
    const long double fraction = units - std::floor(units);
    const long double fromHalf = fraction < 0.5L ? 0.5L - fraction : fraction - 0.5L;
    if (fromHalf > 1.0L / 16) return static_cast<double>(guess);
  }
  return 0.0;
}

// The double nearest digits x 10^exponent, halves to even; infinity beyond the largest double.
double NearestDouble(std::string_view digits, long long exponent) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == '0') {
    digits.remove_suffix(1);
    ++exponent;
  }
  if (digits.empty()) return 0.0;
  const auto count = static_cast<long long>(digits.size());
  if (count - 1 + exponent >= 309) return std::numeric_limits<double>::infinity();
  if (count + exponent <= -324) return 0.0;  // below half the smallest subnormal

  // Few digits and a small power of ten are both exact doubles: one division or
  // multiplication rounds once, correctly.
  constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (count <= 15 && exponent >= -22 && exponent <= 22) {
    std::int64_t integer = 0;
    for (char digit : digits) integer = integer * 10 + (digit - '0');
    const auto significand = static_cast<double>(integer);
    return exponent < 0 ? significand / kExactPowersOfTen[-exponent]
                        : significand * kExactPowersOfTen[exponent];
  }

  // Past the kept digits, the last digit is not a zero (trailing zeros are gone): the digits
  // left out stand in as one sticky digit 1 after the kept ones.
  const bool cutShort = digits.size() > kReadDigits;
  if (cutShort) {
    exponent += count - static_cast<long long>(kReadDigits);
    digits = digits.substr(0, kReadDigits);
  }

  // A close guess; unless it is sure, exact comparisons with the midpoints to the neighbours
  // settle it.
  const long double guess = CloseLongDouble(digits, exponent);
  if (const double sure = SureDouble(guess); sure != 0.0) return sure;
  double candidate = static_cast<double>(guess);
  if (std::isinf(candidate)) candidate = std::numeric_limits<double>::max();
  BigNumber number = BigNumber::FromDigits(digits);
  if (cutShort) {
    number.MultiplyAdd(10, 1);
    --exponent;
  }
  for (;;) {
    const BinaryParts parts = PartsOf(candidate);
    const bool odd = (parts.Significand & 1) != 0;
    const int aboveUpper =
        CompareWithBinary(number, exponent, 2 * parts.Significand + 1, parts.Twos - 1);
    if (aboveUpper > 0 || (aboveUpper == 0 && odd)) {
      if (candidate == std::numeric_limits<double>::max()) {
        return std::numeric_limits<double>::infinity();
      }
      candidate = std::nextafter(candidate, std::numeric_limits<double>::infinity());
      continue;
    }
    if (candidate == 0.0) return candidate;
    const int belowLower =
        parts.NarrowBelow
            ? CompareWithBinary(number, exponent, 4 * parts.Significand - 1, parts.Twos - 2)
            : CompareWithBinary(number, exponent, 2 * parts.Significand - 1, parts.Twos - 1);
    if (belowLower < 0 || (belowLower == 0 && odd)) {
      candidate = std::nextafter(candidate, 0.0);
      continue;
    }
    return candidate;
  }
}

// floor(log10(2^twos)) for |twos| <= 1100: log10(2) to 32 bits is off by less than 2^-32, times
// twos, and twos x log10(2) stays at least 4 x 10^-4 from any whole number in that range.
long long FloorLog10OfPowerOfTwo(long long twos) { return (twos * 1292913986LL) >> 32; }

// Significant digits as an integer, and the decimal exponent of the first.
struct ScaledDigits {
  std::uint64_t Digits;
  long long Exponent;
};

// 5^0 ... 5^28: with a significand below 2^53, a product below 2^118.
constexpr auto kSmallPowersOfFive = [] {
  std::array<Wide, 29> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

// 10^0 ... 10^8.
constexpr std::uint64_t kSmallPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};

// x / 2^shift or x / divisor, rounded to the nearest integer, halves to even.
std::uint64_t ShiftRounded(Wide x, long long shift) {
  if (shift <= 0) return static_cast<std::uint64_t>(x << -shift);
  const Wide quotient = x >> shift;
  const Wide rest = x - (quotient << shift);
  const Wide half = Wide{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (quotient & 1) != 0);
  return static_cast<std::uint64_t>(quotient) + (up ? 1 : 0);
}

std::uint64_t DivideRounded(Wide x, Wide divisor) {
  const Wide quotient = x / divisor;
  const Wide rest = x - quotient * divisor;
  const bool up = 2 * rest > divisor || (2 * rest == divisor && (quotient & 1) != 0);
  return static_cast<std::uint64_t>(quotient) + (up ? 1 : 0);
}

// significand x 2^twos x 10^scale rounded to a whole number, halves to even; the result is
// below 2^62. Where the numbers fit, in 128-bit integers: the magnitudes the value box holds
// and far beyond. Otherwise, with scale >= 0 that is significand x 5^scale over (or times) a
// power of two; with scale < 0 it is a quotient, significand x 2^twos over 5^-scale x 2^-scale:
// a close guess in long double, then exact comparisons with the halfway points either side
// settle it.
std::uint64_t RoundedScaled(const BinaryParts& parts, long long scale) {
  // A result below 2^62 keeps every shift and product below within 128 bits.
  if (scale >= 0 && scale < static_cast<long long>(kSmallPowersOfFive.size())) {
    return ShiftRounded(
        Wide{parts.Significand} * kSmallPowersOfFive[static_cast<std::size_t>(scale)],
        -(parts.Twos + scale));
  }
  if (scale < 0 && -scale < static_cast<long long>(std::size(kSmallPowersOfTen)) &&
      parts.Twos >= -64) {
    const Wide tens = kSmallPowersOfTen[static_cast<std::size_t>(-scale)];
    return parts.Twos >= 0 ? DivideRounded(Wide{parts.Significand} << parts.Twos, tens)
                           : DivideRounded(Wide{parts.Significand}, tens << -parts.Twos);
  }
  if (scale >= 0) {
    BigNumber number = BigNumber::PowerOfFive(scale);
    number.MultiplyAdd(parts.Significand, 0);
    const long long shift = -(parts.Twos + scale);
    if (shift <= 0) {
      number.ShiftLeft(-shift);
      return number.BitsFrom(0);
    }
    const std::uint64_t whole = number.BitsFrom(shift);
    const bool half = number.BitsFrom(shift - 1) & 1;
    const bool up = half && (number.AnyBitBelow(shift - 1) || (whole & 1) != 0);
    return whole + (up ? 1 : 0);
  }
  // digits rounds the quotient when 2 x numerator lies between (2 digits -+ 1) x denominator.
  const long long tens = -scale;
  BigNumber twiceNumerator = BigNumber::FromInteger(parts.Significand);
  twiceNumerator.ShiftLeft(std::max(parts.Twos - tens, 0LL) + 1);
  BigNumber denominator = BigNumber::PowerOfFive(tens);
  denominator.ShiftLeft(std::max(tens - parts.Twos, 0LL));
  auto compareWithHalfway = [&](std::uint64_t twiceHalfway) {
    BigNumber halfway = denominator;
    halfway.MultiplyAdd(twiceHalfway, 0);
    return Compare(twiceNumerator, halfway);
  };
  const long double guess = ScaleByPowerOfTen(
      std::ldexp(static_cast<long double>(parts.Significand), static_cast<int>(parts.Twos)), scale);
  auto digits = static_cast<std::uint64_t>(guess + 0.5L);
  for (;;) {
    const int aboveUpper = compareWithHalfway(2 * digits + 1);
    if (aboveUpper > 0 || (aboveUpper == 0 && (digits & 1) != 0)) {
      ++digits;
      continue;
    }
    if (digits > 0) {
      const int belowLower = compareWithHalfway(2 * digits - 1);
      if (belowLower < 0 || (belowLower == 0 && (digits & 1) != 0)) {
        --digits;
        continue;
      }
    }
    return digits;
  }
}

// magnitude (positive, finite) rounded to `count` significant digits (1 <= count <= 17),
// halves to even.
ScaledDigits RoundedDigits(double magnitude, int count) {
  const BinaryParts parts = PartsOf(magnitude);
  const long long twos = parts.Twos + std::bit_width(parts.Significand) - 1;  // 2^twos <= magnitude
  std::uint64_t limit = 1;
  for (int i = 0; i < count; ++i) limit *= 10;
  // The exponent of the first digit is this or one more. Past `count` digits, the exponent was
  // one too small, or the rounding carried into one more digit; either way one place more gives
  // the rounded digits.
  long long exponent = FloorLog10OfPowerOfTwo(twos);
  std::uint64_t digits = RoundedScaled(parts, count - 1 - exponent);
  if (digits >= limit) {
    ++exponent;
    digits = RoundedScaled(parts, count - 1 - exponent);
  }
  return {digits, exponent};
}

// The shortest digits that read back as a subnormal, magnitude = n x 2^-1074 (0 < n < 2^52).
// Subnormals lie 2^-1074 apart: the texts that read back as the magnitude are those within
// 2^-1075 of it. Of the texts with the same count of digits, the one nearest the magnitude, the
// correctly rounded one, is within whenever any is. In integers: W = magnitude x 10^scale =
// n x 5^scale / 2^shift, 10^16 <= W < 2 x 10^17, and the edges (2n -+ 1) x 5^scale /
// 2^(shift + 1). shift is over 700 and n has fewer than 52 factors 2, so neither W nor 2W is a
// whole number, nor is an edge (an odd number over a power of two): no text of up to 18 digits
// lies on an edge, nor halfway between two roundings of W.
ScaledDigits ShortestSubnormalDigits(double magnitude) {
  const std::uint64_t n = std::bit_cast<std::uint64_t>(magnitude);
  const long long twos = std::bit_width(n) - 1 - 1074;
  const long long scale = 16 - FloorLog10OfPowerOfTwo(twos);
  const long long shift = 1074 - scale;
  const BigNumber fives = BigNumber::PowerOfFive(scale);
  BigNumber scaled = fives;
  scaled.MultiplyAdd(n, 0);
  BigNumber upper = fives;
  upper.MultiplyAdd(2 * n + 1, 0);
  BigNumber lower = fives;
  lower.MultiplyAdd(2 * n - 1, 0);
  // The greatest and the least whole numbers between the edges, and floor(2W).
  const std::uint64_t highest = upper.BitsFrom(shift + 1);
  const std::uint64_t lowest = lower.BitsFrom(shift + 1) + 1;
  const std::uint64_t twice = scaled.BitsFrom(shift - 1);

  int wholeDigits = 17;
  std::uint64_t firstUnit = 10'000'000'000'000'000;  // of the first digit
  if (twice >= 200'000'000'000'000'000) {
    ++wholeDigits;
    firstUnit *= 10;
  }
  // One digit, two, ...: W rounded to a multiple of unit, floor((2W + unit) / (2 unit)) units.
  // The last, unit 1, is always within: the edges lie W / 2n > 1 from W.
  std::uint64_t unit = firstUnit;
  std::uint64_t nearest = 0;
  for (;;) {
    nearest = (twice + unit) / (2 * unit) * unit;
    if (nearest >= lowest && nearest <= highest) break;
    unit /= 10;
  }
  // nearest has wholeDigits digits, or is 10^wholeDigits: a digit more, a 1 and zeros.
  const long long exponent = wholeDigits - 1 - scale + (nearest / firstUnit >= 10 ? 1 : 0);
  while (nearest % 10 == 0) nearest /= 10;
  return {nearest, exponent};
}

}  // namespace

DecimalRead ReadDecimal(std::string_view text) {
  const Decimal decimal = TakeApart(text);
  DecimalRead read = ReadDigits(decimal.Digits, decimal.Exponent);
  if (decimal.Negative) read.Value = -read.Value;
  return read;
}

DecimalRead ReadDigits(std::string_view digits, long long exponent) {
  DecimalRead read;
  read.Value = NearestDouble(digits, exponent);
  read.OutOfRange = std::isinf(read.Value) ||
                    (read.Value == 0.0 && digits.find_first_not_of('0') != std::string_view::npos);
  return read;
}

std::string ScientificText(double value, int precision) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return ScientificForm(Print("%.*e", precision, value));
}

namespace {

// number's decimal digits, count of them (leading zeros if it has fewer), into digits.
void PutDigits(std::uint64_t number, int count, ScientificDigits& digits) {
  digits.Count = count;
  for (int i = count - 1; i >= 0; --i) {
    digits.Digits[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
}

}  // namespace

ScientificDigits ScientificDigitsOf(double value, int precision) {
  ScientificDigits digits;
  // Up to 17 digits are worked out here, exactly; more, printf gives.
  if (const double magnitude = std::abs(value);
      magnitude > 0.0 && magnitude <= std::numeric_limits<double>::max() && precision <= 16) {
    const ScaledDigits rounded = RoundedDigits(magnitude, precision + 1);
    digits.Negative = std::signbit(value);
    digits.Exponent = static_cast<int>(rounded.Exponent);
    PutDigits(rounded.Digits, precision + 1, digits);
    return digits;
  }
  const PrintedNumber printed = Print("%.*e", precision, value);
  digits.Negative = printed.Negative;
  digits.Exponent = printed.Exponent;
  digits.Count =
      static_cast<int>(std::min<std::size_t>(printed.Digits.size(), kMaxScientificDigits));
  std::copy_n(printed.Digits.begin(), digits.Count, digits.Digits);
  return digits;
}

ScientificDigits ShortestScientificDigits(double value) {
  ScientificDigits digits;
  digits.Negative = std::signbit(value);
  const double magnitude = std::abs(value);
  if (magnitude > 0.0 && magnitude < std::numeric_limits<double>::min()) {
    const ScaledDigits shortest = ShortestSubnormalDigits(magnitude);
    int count = 1;
    for (std::uint64_t rest = shortest.Digits / 10; rest != 0; rest /= 10) ++count;
    digits.Exponent = static_cast<int>(shortest.Exponent);
    PutDigits(shortest.Digits, count, digits);
    return digits;
  }

  // Of the texts of n digits, the ones nearest value lie either side of it: the correctly
  // rounded one and its neighbour on the other side. The rounded one is taken when it reads
  // back; the neighbour only when the rounded one does not (near a power of two the doubles
  // below lie closer together than those above, or the rounded text sits on the edge of what
  // reads back).
  auto readsBack = [magnitude](int precision, PrintedNumber& found) {
    const PrintedNumber rounded = Print("%.*e", precision, magnitude);
    for (const PrintedNumber& candidate :
         {rounded, NextDigits(rounded, +1), NextDigits(rounded, -1)}) {
      const long long exponent =
          candidate.Exponent - static_cast<long long>(candidate.Digits.size()) + 1;
      if (NearestDouble(candidate.Digits, exponent) == magnitude) {
        found = candidate;
        return true;
      }
    }
    return false;
  };
  // When some text of n digits reads back, one of n + 1 digits does too (a zero more), so the
  // shortest length can be searched for by halves. Seventeen digits always read back.
  int shortEnough = 16;  // precision, one less than the digits
  PrintedNumber shortest;
  readsBack(shortEnough, shortest);
  int tooShort = -1;
  while (shortEnough - tooShort > 1) {
    const int precision = (tooShort + shortEnough) / 2;
    if (readsBack(precision, shortest)) {
      shortEnough = precision;
    } else {
      tooShort = precision;
    }
  }
  digits.Exponent = shortest.Exponent;
  for (char c : shortest.Digits) {
    if (digits.Count < kMaxScientificDigits) digits.Digits[digits.Count++] = c;
  }
  return digits;
}

std::string ShortestScientificText(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  const ScientificDigits shortest = ShortestScientificDigits(value);
  PrintedNumber number;
  number.Negative = shortest.Negative;
  number.Digits.assign(shortest.Digits, static_cast<std::size_t>(shortest.Count));
  number.Exponent = shortest.Exponent;
  return ScientificForm(number);
}

std::string FixedText(double value, int precision) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  const PrintedNumber printed = Print("%.*f", precision, value);
  const std::size_t fraction = static_cast<std::size_t>(precision > 0 ? precision : 0);
  const std::size_t integer = printed.Digits.size() - fraction;
  std::string text = printed.Negative ? "-" : "";
  text.append(printed.Digits, 0, integer);
  if (fraction > 0) {
    text += '.';
    text.append(printed.Digits, integer, fraction);
  }
  return text;
}

}  // namespace quorbel
