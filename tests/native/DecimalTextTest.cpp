// The decimal conversions against std::to_chars and std::from_chars, which they stand in for:
// the same texts and the same doubles, bit for bit, for hand-picked hard cases and for doubles
// and texts drawn at random (from fixed seeds). Built natively and for Windows, so both C
// libraries' printf and strtod are held to the standard library's results.
#include "panel/DecimalText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace quorbel {
namespace {

std::string StandardText(double value, std::chars_format format) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, result.ptr);
}

std::string StandardText(double value, std::chars_format format, int precision) {
  char buffer[512];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Doubles that sit where conversions go wrong: both ends of the range, subnormals, powers of
// two (whose neighbours below lie closer than those above), ties, and plain panel values.
std::vector<double> HardDoubles() {
  std::vector<double> values = {0.0,
                                -0.0,
                                DBL_MAX,
                                -DBL_MAX,
                                DBL_MIN,
                                DBL_TRUE_MIN,
                                DBL_MIN - DBL_TRUE_MIN,
                                std::nextafter(DBL_MAX, 0.0),
                                0.1,
                                0.3,
                                2.0 / 3.0,
                                1e23,
                                5e-324,
                                9007199254740993.0,
                                1000000000000005.0,
                                0.25,
                                0.35,
                                2047.0,
                                100.0,
                                4.885197850512946,
                                1e15,
                                1e-5,
                                123456789012345678.0};
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    values.push_back(std::ldexp(1.0, exponent));
    values.push_back(-std::ldexp(1.0, exponent));
  }
  return values;
}

// Doubles of every kind, from their bits: any sign, exponent and mantissa; NaN and the
// infinities are left out, the conversions take finite values only.
std::vector<double> RandomDoubles(std::uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  std::vector<double> values;
  while (static_cast<int>(values.size()) < count) {
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  return values;
}

TEST(DecimalText, ScientificTextAtAPrecisionIsTheStandardText) {
  std::vector<double> values = HardDoubles();
  for (double value : RandomDoubles(1, 20000)) values.push_back(value);
  for (int precision : {0, 1, 5, 14, 16, 17, 30}) {
    for (double value : values) {
      ASSERT_EQ(ScientificText(value, precision),
                StandardText(value, std::chars_format::scientific, precision))
          << "precision " << precision << ", bits " << std::hex << Bits(value);
    }
  }
}

// Subnormals of every size, from their bits, and the smallest ones one by one: their texts read
// back over a wide span, across powers of ten.
std::vector<double> Subnormals(std::uint64_t seed, int count) {
  std::mt19937_64 random(seed);
  std::vector<double> values;
  for (std::uint64_t n = 1; n <= 3000; ++n) values.push_back(std::bit_cast<double>(n));
  for (int i = 0; i < count; ++i) {
    const std::uint64_t bits = random() % (std::uint64_t{1} << 52);
    const int width = static_cast<int>(random() % 53);  // as many small ones as large ones
    values.push_back(std::bit_cast<double>(bits >> width | (random() % 2) << 63));
  }
  values.push_back(DBL_MIN - DBL_TRUE_MIN);
  values.push_back(-DBL_TRUE_MIN);
  return values;
}

std::string ScientificForm(const ScientificDigits& digits) {
  std::string text = digits.Negative ? "-" : "";
  text += digits.Digits[0];
  if (digits.Count > 1) {
    text += '.';
    text.append(digits.Digits + 1, static_cast<std::size_t>(digits.Count - 1));
  }
  text += digits.Exponent < 0 ? "e-" : "e+";
  const int power = std::abs(digits.Exponent);
  if (power < 10) text += '0';
  text += std::to_string(power);
  return text;
}

// Below 1 the digits are worked out in integers rather than by printf.
TEST(DecimalText, ScientificDigitsOfAreTheStandardTextsDigits) {
  std::vector<double> values = HardDoubles();
  for (double value : RandomDoubles(9, 20000)) values.push_back(value);
  for (double value : Subnormals(10, 5000)) values.push_back(value);
  for (double value : values) {
    for (int precision = 0; precision <= 17; ++precision) {
      ASSERT_EQ(ScientificForm(ScientificDigitsOf(value, precision)),
                StandardText(value, std::chars_format::scientific, precision))
          << "precision " << precision << ", bits " << std::hex << Bits(value);
    }
  }
}

TEST(DecimalText, ShortestScientificTextIsTheStandardShortestText) {
  std::vector<double> values = HardDoubles();
  for (double value : RandomDoubles(2, 5000)) values.push_back(value);
  for (double value : Subnormals(11, 20000)) values.push_back(value);
  // Numbers rounded to 15 digits first, as the value box's canonical text takes them.
  for (double value : RandomDoubles(3, 5000)) {
    values.push_back(ReadDecimal(ScientificText(value, 14)).Value);
  }
  for (double value : values) {
    ASSERT_EQ(ShortestScientificText(value), StandardText(value, std::chars_format::scientific))
        << "bits " << std::hex << Bits(value);
  }
}

TEST(DecimalText, FixedTextIsTheStandardText) {
  std::vector<double> values = HardDoubles();
  std::mt19937_64 random(4);
  std::uniform_real_distribution<double> readouts(-10.0, 110.0);
  for (int i = 0; i < 20000; ++i) values.push_back(readouts(random));
  for (double value : RandomDoubles(5, 2000)) values.push_back(value);
  for (int precision : {0, 1, 3}) {
    for (double value : values) {
      ASSERT_EQ(FixedText(value, precision),
                StandardText(value, std::chars_format::fixed, precision))
          << "precision " << precision << ", bits " << std::hex << Bits(value);
    }
  }
}

void ExpectReadAsStandard(const std::string& text) {
  double standard = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), standard);
  ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
  const DecimalRead read = ReadDecimal(text);
  const bool outOfRange = result.ec == std::errc::result_out_of_range;
  EXPECT_EQ(read.OutOfRange, outOfRange) << text;
  if (!outOfRange) {
    EXPECT_EQ(Bits(read.Value), Bits(standard)) << text;
  }
}

TEST(DecimalText, ReadDecimalReadsAsTheStandardReader) {
  const std::vector<std::string> hard = {
      "0",
      "-0",
      "0.000",
      "2047",
      "1.5",
      "0.1",
      "1e23",
      "8.98846567431158e307",
      "1.7976931348623157e308",
      "1.7976931348623158e308",  // rounds down to the largest double
      "1.797693134862316e308",   // rounds past it
      "1e309",
      "2.2250738585072011e-308",
      "2.4703282292062327e-324",  // half the smallest subnormal: a tie, to zero
      "2.4703282292062328e-324",  // just above it: the smallest subnormal
      "1e-400",
      "9007199254740993",
      "9007199254740992.9999999999999999999999999999",
      "0.0000000000000000000000000000000000000000001e43",
      "12345678901234567890123456789012345678901234567890e-30",
      "1e1000000000",
      "1e-1000000000",
      "1.00000000000000011102230246251565404236316680908203125",  // a tie to even
      "1.00000000000000011102230246251565404236316680908203126",
  };
  for (const std::string& text : hard) ExpectReadAsStandard(text);

  // Texts next to the powers of two, where the doubles below lie closer than those above and
  // the C libraries' readers slip most.
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    for (int precision : {14, 15, 16, 20}) {
      const std::string near = ScientificText(std::ldexp(1.0, exponent), precision);
      const std::size_t mark = near.find('e');
      for (char last : {'0', '1', '4', '5', '6', '9'}) {
        std::string text = near;
        text[mark - 1] = last;
        ExpectReadAsStandard(text);
      }
    }
  }

  // Texts of the reader's form: digits, perhaps a point and more digits, perhaps an exponent.
  std::mt19937_64 random(6);
  auto digits = [&](int most) {
    std::string text(1 + random() % most, '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (random() % 4 == 0) text += '-';
    text += digits(25);
    if (random() % 2 == 0) {
      text += '.';
      text += digits(25);
    }
    if (random() % 2 == 0) {
      text += random() % 2 == 0 ? "e" : "E";
      if (random() % 3 == 0) text += random() % 2 == 0 ? "-" : "+";
      text += std::to_string(random() % 340);
    }
    ExpectReadAsStandard(text);
  }
}

#if defined(__GLIBC__) && LDBL_MANT_DIG >= 64
// Texts at and a hair either side of the halfway points between neighbouring doubles, where a
// close guess is not enough: the halfway point has 54 significant bits, so the C library prints
// it exactly from a long double; cut short it lies just below, and with its last digit raised
// just above.
TEST(DecimalText, ReadDecimalReadsHalfwayPointsAsTheStandardReader) {
  std::mt19937_64 random(7);
  std::vector<double> lows = RandomDoubles(8, 3000);
  for (double& low : lows) low = std::abs(low);
  for (int i = 0; i < 3000; ++i) {
    lows.push_back(std::bit_cast<double>(random() % (std::uint64_t{1} << 52)));  // subnormals
    lows.push_back(std::ldexp(1.0, static_cast<int>(random() % 2000) - 1000));
    lows.push_back(std::nextafter(std::ldexp(1.0, static_cast<int>(random() % 2000) - 1000), 0.0));
  }
  lows.push_back(std::nextafter(DBL_MAX, 0.0));
  lows.push_back(0.0);
  for (double low : lows) {
    const double high = std::nextafter(low, DBL_MAX);
    const long double halfway = (static_cast<long double>(low) + high) / 2;
    char buffer[1200];
    const int length = std::snprintf(buffer, sizeof buffer, "%.800Le", halfway);
    ASSERT_GT(length, 0);
    const std::string exact(buffer, static_cast<std::size_t>(length));
    const std::size_t mark = exact.find('e');
    std::string mantissa = exact.substr(0, mark);
    while (mantissa.back() == '0') mantissa.pop_back();
    const std::string power = exact.substr(mark);
    ExpectReadAsStandard(mantissa + power);
    for (std::size_t cut : {18, 19, 20, 21, 24, 30}) {
      if (cut >= mantissa.size()) continue;
      std::string below = mantissa.substr(0, cut);
      ExpectReadAsStandard(below + power);
      if (below.back() != '9') {
        below.back() = static_cast<char>(below.back() + 1);
        ExpectReadAsStandard(below + power);
      }
    }
  }
}
#endif

TEST(DecimalText, ThePointStaysAPointInALocaleWithADecimalComma) {
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  bool found = false;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      found = true;
      break;
    }
  }
  if (!found) GTEST_SKIP() << "no locale with a decimal comma on this system";
  const DecimalRead read = ReadDecimal("1.5");
  const std::string scientific = ScientificText(1.5, 2);
  const std::string shortest = ShortestScientificText(0.25);
  const std::string fixed = FixedText(4.88, 1);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(read.Value, 1.5);
  EXPECT_EQ(scientific, "1.50e+00");
  EXPECT_EQ(shortest, "2.5e-01");
  EXPECT_EQ(fixed, "4.9");
}

}  // namespace
}  // namespace quorbel
