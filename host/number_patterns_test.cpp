#include "host/number_patterns.h"

#include <gtest/gtest.h>

#include <string_view>

namespace lumbrel::host {
namespace {

struct Case {
  double value;
  std::string_view three_decimals;     // "0.000"
  std::string_view up_to_three;        // "0.###"
};

constexpr Case kCases[] = {
    {0, "0.000", "0."},
    {1, "1.000", "1."},
    {10, "10.000", "10."},
    {2.5, "2.500", "2.5"},
    {0.5, "0.500", "0.5"},
    {0.1234, "0.123", "0.123"},
    {12.3456, "12.346", "12.346"},
    // Held as 2.000499999..., rounded as the decimal 2.0005 it stands for.
    {2.0005, "2.001", "2.001"},
    {0.0005, "0.001", "0.001"},
    {1.0004999, "1.000", "1."},
    {-12.3456, "-12.346", "-12.346"},
    {-2.0005, "-2.001", "-2.001"},
    {-0.5, "-0.500", "-0.5"},
    // Rounds to zero: no sign is left.
    {-0.0004, "0.000", "0."},
    {-0.0, "0.000", "0."},
    // The carry runs into the integer digits.
    {9.9995, "10.000", "10."},
    {999.9999, "1000.000", "1000."},
    {101, "101.000", "101."},
    {103.75, "103.750", "103.75"},
    {1234567.8915, "1234567.892", "1234567.892"},
    {1e20, "100000000000000000000.000", "100000000000000000000."},
    {1e-9, "0.000", "0."},
};

TEST(NumberPatterns, RoundHalfAwayFromZeroOnTheDecimalValue) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatThreeDecimals(c.value), c.three_decimals);
    EXPECT_EQ(FormatUpToThreeDecimals(c.value), c.up_to_three);
  }
}

}  // namespace
}  // namespace lumbrel::host
