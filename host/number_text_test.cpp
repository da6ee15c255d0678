#include "host/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/date_serial.h"

namespace lumbrel::host {
namespace {

TEST(NumberText, WritesTheGeneralDecimalForm) {
  struct Case {
    double number;
    std::string_view text;
  };
  const Case kCases[] = {
      {200, "200"},
      {187.5, "187.5"},
      {0.1 + 200, "200.1"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary tail
      {-5, "-5"},
      {-0.0, "0"},
      {0, "0"},
      {1234567.125, "1234567.125"},
      {123456789012345, "123456789012345"},
      {999999999999999, "999999999999999"},
      {1e15, "1E+15"},
      {-2.5e20, "-2.5E+20"},
      {0.000000001, "0.000000001"},
      {1.5e-10, "1.5E-10"},
      {1e-300, "1E-300"},
      {4.2669419142881944e-310, "4.26694191428819E-310"},  // subnormal: fewer digits than it shows
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {12.3456, "12.3456"},
      {1e100, "1E+100"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.number), c.text);
  }
  EXPECT_EQ(NumberText(std::numeric_limits<double>::infinity()), "#NUM!");
  EXPECT_EQ(NumberText(std::nan("")), "#NUM!");
}

// Where the general form is decided on the 15th significant digit or on the edge of a form:
// halves, values one step beside 15 digits, the edges of the plain form, the ends of the
// double range. Both forms write every number of the drawing's lines, so each of these shows a
// digit or an exponent written wrong.
TEST(NumberText, DecidesTheHardValuesOnTheFifteenDigitValue) {
  struct Case {
    double number;
    std::string_view general;
    std::string_view automation;
  };
  const Case kCases[] = {
      {0.5, "0.5", "0.5"},
      {-0.5, "-0.5", "-0.5"},
      {100000000000000.5, "100000000000000", "100000000000000"},  // a 16th digit 5, exactly
      {999999999999999.5, "1E+15", "1E+15"},                      // carries into the exponent form
      {999999999999999.4, "999999999999999", "999999999999999"},
      {123456789012345.6, "123456789012346", "123456789012346"},
      {12345678901234.5, "12345678901234.5", "12345678901234.5"},
      {0.1234567890123456, "0.123456789012346", "0.123456789012346"},
      {1.0000000000000002, "1", "1"},
      {9.9999999999999986e-10, "0.000000001", "1E-09"},  // rounds up onto the plain form's edge
      {9.99999999999999e-10, "9.99999999999999E-10", "9.99999999999999E-10"},
      {999999999999999e-9, "999999.999999999", "999999.999999999"},
      {5e-5, "0.00005", "5E-05"},
      {9.9999999999999991e-05, "0.0001", "0.0001"},
      {-1.234e-6, "-0.000001234", "-1.234E-06"},
      {1234560000000, "1234560000000", "1234560000000"},
      {1e21, "1E+21", "1E+21"},
      {1.5e-300, "1.5E-300", "1.5E-300"},
      {-1.7976931348623157e308, "-1.79769313486232E+308", "-1.79769313486232E+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072E-308", "2.2250738585072E-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324", "4.94065645841247E-324"},
      // Whole numbers and a few decimals, the sheet's own numbers, on either side of six
      // decimals and of fifteen digits.
      {-11.037, "-11.037", "-11.037"},
      {0.1 + 0.7, "0.8", "0.8"},
      {0.000001, "0.000001", "1E-06"},
      {0.0000001, "0.0000001", "1E-07"},
      {123456.789012, "123456.789012", "123456.789012"},
      {1234567890.12345, "1234567890.12345", "1234567890.12345"},
      {12345678901.23456, "12345678901.2346", "12345678901.2346"},
      {99999999999999.95, "100000000000000", "100000000000000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(NumberText(c.number), c.general);
    EXPECT_EQ(AutomationNumberText(c.number), c.automation);
    std::string appended = "x=";
    AppendNumberText(appended, c.number);
    EXPECT_EQ(appended, "x=" + std::string(c.general));
  }
}

TEST(AutomationNumberText, TakesTheExponentFormBelowOneTenThousandth) {
  struct Case {
    double number;
    std::string_view text;
  };
  const Case kCases[] = {
      {0.0001, "0.0001"}, {0.00012, "0.00012"}, {0.00001, "1E-05"}, {-1.5e-7, "-1.5E-07"},
      {12.5, "12.5"},     {1e15, "1E+15"},      {0, "0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AutomationNumberText(c.number), c.text);
  }
}

TEST(ShortestPlainDigits, KeepsEveryDigitThatTellsTheDoubleApartAndNeverAnExponent) {
  struct Case {
    double number;
    std::string_view text;
  };
  const Case kCases[] = {
      {2e6, "2000000"}, {0.1 + 0.2, "0.30000000000000004"}, {-1.5, "-1.5"}, {1e20, "100000000000000000000"},
      {0.0001, "0.0001"}, {0, "0"}, {-0.0, "-0"}, {1e15 + 0.5, "1000000000000000.5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortestPlainDigits(c.number), c.text);
  }
  std::string line = "x=";
  AppendShortestPlainDigits(line, 12.25);
  EXPECT_EQ(line, "x=12.25");
}

TEST(RoundDecimal, RoundsHalvesAwayFromZeroOnTheDecimalValue) {
  struct Case {
    double number;
    int digits;
    double rounded;
  };
  const Case kCases[] = {
      {123.49, 0, 123},   {123.5, 0, 124},     {-1.5, 0, -2},       {-2.5, 0, -3},       {2.5, 0, 3},
      {0.285, 2, 0.29},   {1.005, 2, 1.01},    {-0.285, 2, -0.29},  {1234.9 / 10, 0, 123}, {1235.0 / 10, 0, 124},
      {124.49, 0, 124},   {-1.45, 1, -1.5},    {1250, -2, 1300},    {1249, -2, 1200},    {0.4, 0, 0},
      {9.995, 2, 10},     {99999.5, 0, 100000}, {1e20, 0, 1e20},    {0.000123456, 5, 0.00012},
      {5, -1, 10},        {4.9, -1, 0},        {2.675, 2, 2.68},
      // Keeping the fifteenth significant digit or more gives the 15-digit value.
      {0.1 + 0.2, 15, 0.3},       {0.1 + 0.2, 16, 0.3},          {999999999999999.4, 0, 999999999999999},
      {-999999999999999.4, 0, -999999999999999},                 {1.0 / 3, 20, 0.333333333333333},
      {123456789012345678.0, 2, 123456789012346000.0},           {0.5, 15, 0.5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.number) + " to " + std::to_string(c.digits));
    EXPECT_EQ(RoundDecimal(c.number, c.digits), c.rounded);
  }
}

TEST(FixedText, ShowsExactlyTheDecimalsAskedWithOptionalGrouping) {
  EXPECT_EQ(FixedText(12.3456, 3, DigitGrouping::None), "12.346");
  EXPECT_EQ(FixedText(0.285, 2, DigitGrouping::None), "0.29");
  EXPECT_EQ(FixedText(1234567.5, 2, DigitGrouping::Thousands), "1,234,567.50");
  EXPECT_EQ(FixedText(-1234.5, 0, DigitGrouping::Thousands), "-1,235");
  EXPECT_EQ(FixedText(-0.001, 2, DigitGrouping::None), "0.00");
  EXPECT_EQ(FixedText(999.5, 0, DigitGrouping::Thousands), "1,000");
  EXPECT_EQ(FixedText(100, 3, DigitGrouping::None), "100.000");
}

}  // namespace
}  // namespace lumbrel::host
