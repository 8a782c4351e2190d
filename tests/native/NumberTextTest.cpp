#include "panel/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quorbel {
namespace {

constexpr double kMax = std::numeric_limits<double>::max();

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfTheText) {
  const struct {
    std::string text;
    double number;
  } cases[] = {
      // plain numbers, signs, fractions
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"2047", 2047},
      {"-1", -1},
      {"+5", 5},
      {"1.5", 1.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"0.125", 0.125},
      // exponents, and an exponent mark that is not followed by digits
      {"1e3", 1000},
      {"1E3", 1000},
      {"1e+3", 1000},
      {"2.5e-1", 0.25},
      {"1e", 1},
      {"1e+", 1},
      {"1E-", 1},
      {"1ex", 1},
      {"1e3.5", 1000},
      // blanks, tabs and line feeds wherever they stand
      {"1 2", 12},
      {" \t\n12", 12},
      {"1 . 5", 1.5},
      {"- 5", -5},
      {"1 e 3", 1000},
      {"1e - 3", 0.001},
      {" 5 ", 5},
      // junk after the number
      {"12abc", 12},
      {"1,5", 1},
      {"1.5.6", 1.5},
      {"3-4", 3},
      {"1+1", 1},
      {"0x10", 0},
      // no number at all
      {"", 0},
      {"abc", 0},
      {".", 0},
      {"-", 0},
      {"+", 0},
      {"--1", 0},
      {"+-1", 0},
      {"-.", 0},
      {"e5", 0},
      {"inf", 0},
      {"-inf", 0},
      {"nan", 0},
      {"infinity", 0},
      {"\r5", 0},
      {"\v5", 0},
      // very long digit strings and magnitudes beyond the double range
      {"00000000000000000000001", 1},
      {"0.000e5", 0},
      {"0e99999", 0},
      {"1" + std::string(400, '0'), kMax},
      {"0." + std::string(400, '0') + "1", 0},
      {"1e999", kMax},
      {"-1e999", -kMax},
      {"1e-999", 0},
      {"-1e-999", 0},
      {"1e99999999999999999999", kMax},
      {"0.001e-400", 0},
      // exponents past any bound, behind more digits than that bound moves the point
      {"0." + std::string(100000, '0') + "1e100005", 10000},
      {"0." + std::string(100000, '0') + "1e200000", kMax},
      {"1" + std::string(100000, '0') + "e-100003", 0.001},
      {"1" + std::string(100000, '0') + "e-200000", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.number) << '"' << c.text << '"';
  }
}

TEST(LeadingNumber, NoNegativeZero) {
  for (const char* text : {"-0", "-0.0", "- 0", "-1e-999"}) {
    EXPECT_FALSE(std::signbit(LeadingNumber(text))) << text;
  }
}

TEST(LeadingNumber, DoesNotReadPastTheTextsEnd) {
  const std::string text = "12345";
  EXPECT_EQ(LeadingNumber(std::string_view(text).substr(0, 2)), 12);
}

TEST(CanonicalNumberText, IsTheShortestTextWithAtMost15SignificantDigits) {
  const struct {
    double number;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {7, "7"},
      {1.5, "1.5"},
      {-1, "-1"},
      {2047, "2047"},
      {2048.5, "2048.5"},
      {100, "100"},
      {1000000, "1000000"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {999999999999999, "999999999999999"},
      {0.0001, "0.0001"},
      {-0.00012, "-0.00012"},
      // exponent form beyond 15 integer digits and below 0.0001
      {1e15, "1E+15"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {0.00001, "1E-05"},
      {-1.5e-7, "-1.5E-07"},
      {1e300, "1E+300"},
      {kMax, "1.79769313486232E+308"},
      {std::numeric_limits<double>::denorm_min(), "5E-324"},
      // not numbers a reader produces, but never a text that reads back as something else
      {std::numeric_limits<double>::infinity(), "1.79769313486232E+308"},
      {-std::numeric_limits<double>::infinity(), "-1.79769313486232E+308"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalNumberText(c.number), c.text) << c.number;
  }
}

TEST(CanonicalNumberText, ReadsBackAsTheSameNumberAndIsStable) {
  const double numbers[] = {1,
                            -1,
                            0.5,
                            1.0 / 3,
                            2047.4999,
                            1e-5,
                            12345.678,
                            1e15,
                            1e-300,
                            5e-324,
                            1e308,
                            -2.5e-10,
                            0.1 + 0.2,
                            4096.25,
                            1e14 + 0.5,
                            3.14159265358979,
                            9.99999999999999e14};
  for (double number : numbers) {
    const std::string text = CanonicalNumberText(number);
    EXPECT_EQ(CanonicalNumberText(LeadingNumber(text)), text) << text;
    EXPECT_EQ(LeadingNumber(CanonicalNumberText(LeadingNumber(text))), LeadingNumber(text)) << text;
  }
}

TEST(MilliampereReadout, OneDecimalOfTheShareOf100mA) {
  const struct {
    double value;
    const char* readout;
  } cases[] = {
      {0, "0.0mA"},       {1, "0.0mA"},      {100, "4.9mA"}, {512, "25.0mA"},
      {1023.5, "50.0mA"}, {2047, "100.0mA"}, {1.5, "0.1mA"}, {-0.0, "0.0mA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MilliampereReadout(c.value), c.readout) << c.value;
  }
}

TEST(TrimBlanks, DropsOnlySpacesAtBothEnds) {
  EXPECT_EQ(TrimBlanks("  5 "), "5");
  EXPECT_EQ(TrimBlanks("\t5"), "\t5");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks("1 2"), "1 2");
}

}  // namespace
}  // namespace quorbel
