#include "host/number_format.h"

#include <gtest/gtest.h>

namespace lumbrel::host {
namespace {

TEST(FormatValue, ShowsNumbersWithTheCellsNumberFormat) {
  struct Case {
    double number;
    std::string_view format;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {1240, "General", "1240"},     {187.5, "general", "187.5"},   {0.1, "@", "0.1"},
      {2.5, "0", "3"},               {-2.5, "0", "-3"},             {0.285, "0.00", "0.29"},
      {12.3456, "0.000", "12.346"},  {1234567.891, "#,##0", "1,234,568"},
      {1234.5, "#,##0.00", "1,234.50"}, {-1234.5, "#,##0.00", "-1,234.50"},
      {0.125, "0%", "13%"},          {0.5, "0.0%", "50.0%"},        {-0.001, "0.00", "0.00"},
      {1.5, "0.###", "1.5"},         {2, "0.###", "2."},            {0.5, "#.00", ".50"},
      {7, "000", "007"},             {1.5, "yyyy-mm-dd", "1.5"},    {0, "0.00", "0.00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.number));
    EXPECT_EQ(FormatValue(c.number, c.format), c.text);
  }
}

TEST(FormatValue, ShowsOtherValuesAsTheyAre) {
  EXPECT_EQ(FormatValue(Value("12"), "0.00"), "12");
  EXPECT_EQ(FormatValue(Value(true), "General"), "TRUE");
  EXPECT_EQ(FormatValue(Value(CellError::Div0), "0"), "#DIV/0!");
  EXPECT_EQ(FormatValue(Value(), "0.00"), "");
}

}  // namespace
}  // namespace lumbrel::host
