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

TEST(FormatValue, ShowsCustomFormatsWithLiteralsSectionsAndExponents) {
  struct Case {
    double number;
    std::string_view format;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      // Station formats as road surveyors set them on column F.
      {1240, "\"K\"0+000", "K1+240"},   {240, "\"K\"0+000", "K0+240"},
      {12345, "\"K\"0+000", "K12+345"}, {1240.5, "\"K\"0+000.0", "K1+240.5"},
      {1240, "\\K0\\+000", "K1+240"},   {-1240, "\"K\"0+000", "-K1+240"},
      {1240, "0-000", "1-240"},            {12.5, "0.0\"m\"", "12.5m"},
      {12.5, "0.0 ", "12.5 "},             {1234567, "#,##0,", "1,235"},
      {5, "0;-0;\"zero\"", "5"},         {-5, "0;(0)", "(5)"},
      {0, "0;-0;\"zero\"", "zero"},      {-5, "0_);(0)", "(5)"},
      {5, "0_);(0)", "5 "},                {12345.678, "0.00E+00", "1.23E+04"},
      {0.00012, "0.0E+00", "1.2E-04"},     {9.99, "0.0E+0", "1.0E+1"},
      {1234.5, "[$$-409]#,##0.00", "$1,234.50"}, {1240, "[Red]0", "1240"},
      {0.5, ".00", ".50"},                 {12.5, ".00", "12.50"},
      {3, "0.0?", "3.0 "},                 {1240, "General\" m\"", "1240 m"},
      {-0.0004, "0.000", "0.000"},         {45000, "yyyy-mm-dd", "45000"},
      {1.5, "# ?/?", "1.5"},               {150, "[>100]0;0", "150"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.number));
    EXPECT_EQ(FormatValue(c.number, c.format), c.text);
  }
  EXPECT_EQ(FormatValue(Value("abc"), "0;-0;0;\"<\"@\">\""), "<abc>");
}

TEST(FormatValue, ShowsOtherValuesAsTheyAre) {
  EXPECT_EQ(FormatValue(Value("12"), "0.00"), "12");
  EXPECT_EQ(FormatValue(Value(true), "General"), "TRUE");
  EXPECT_EQ(FormatValue(Value(CellError::Div0), "0"), "#DIV/0!");
  EXPECT_EQ(FormatValue(Value(), "0.00"), "");
}

}  // namespace
}  // namespace lumbrel::host
