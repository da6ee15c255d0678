#include "workbook/number_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/number_text.h"

namespace lumbrel::workbook {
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
      {7, "000", "007"},             {1.5, "yyyy-mm-dd", "1900-01-01"}, {0, "0.00", "0.00"},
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
      {-0.0004, "0.000", "0.000"},         {45000, "yyyy-mm-dd", "2023-03-15"},
      {1.5, "# ?/?", "1 1/2"},             {150, "[>100]0;0", "150"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.number));
    EXPECT_EQ(FormatValue(c.number, c.format), c.text);
  }
  EXPECT_EQ(FormatValue(host::Value("abc"), "0;-0;0;\"<\"@\">\""), "<abc>");
}

struct FormatCase {
  double number;
  std::string_view format;
  std::string_view text;
};

void ExpectFormats(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + host::NumberText(c.number));
    EXPECT_EQ(FormatValue(c.number, c.format), c.text);
  }
}

TEST(FormatValue, ShowsDatesAndTimesOfThe1900DateSystem) {
  const double k1230 = 12.5 / 24;
  ExpectFormats({
      // The date formats users set, 2024-01-15 being day 45306, a Monday.
      {45306, "yyyy-mm-dd", "2024-01-15"},
      {45306, "d/m/yyyy", "15/1/2024"},
      {45306, "m/d/yyyy", "1/15/2024"},
      {45306, "dd/mm/yy", "15/01/24"},
      {45306, "yyyy\"年\"m\"月\"d\"日\"", "2024年1月15日"},
      {45306, "[$-409]mmmm d, yyyy", "January 15, 2024"},
      {45306, "dddd", "Monday"},
      {45306, "ddd d mmm", "Mon 15 Jan"},
      {45306, "mmmmm", "J"},
      {45306.75, "yyyy-mm-dd", "2024-01-15"},  // a date alone shows the day, whatever the hour
      // The built-in dates and times.
      {45306, "d-mmm-yy", "15-Jan-24"},
      {45306, "d-mmm", "15-Jan"},
      {45306, "mmm-yy", "Jan-24"},
      {45306 + k1230, "m/d/yyyy h:mm", "1/15/2024 12:30"},
      {k1230, "h:mm AM/PM", "12:30 PM"},
      {1.0 / 24, "h:mm:ss AM/PM", "1:00:00 AM"},
      {0, "h:mm AM/PM", "12:00 AM"},
      {0.75, "h:mm:ss a/p", "6:00:00 p"},
      {k1230, "h:mm", "12:30"},
      {k1230, "hh:mm", "12:30"},
      {1.0 / 24, "hh:mm:ss", "01:00:00"},
      {(12 * 3600 + 30 * 60 + 59) / 86400.0, "h:mm", "12:30"},           // minutes are not rounded up
      {(12 * 3600 + 30 * 60 + 59.6) / 86400.0, "h:mm:ss", "12:31:00"},   // seconds are
      {(61.25) / 86400.0, "mm:ss", "01:01"},
      {(61.25) / 86400.0, "mm:ss.0", "01:01.3"},
      {(1.234) / 86400.0, "mm:ss.00", "00:01.23"},
      {1.5, "[h]:mm", "36:00"},
      {1.5, "[h]:mm:ss", "36:00:00"},
      {0.0625, "[mm]:ss", "90:00"},
      {0.5, "[ss]", "43200"},
      // m is the month, or the minutes right after hours or right before seconds.
      {45306 + k1230, "yyyy-mm-dd hh:mm", "2024-01-15 12:30"},
      {45306 + k1230, "m", "1"},
      {k1230 + 45.0 / 86400, "m:ss", "30:45"},
      // The spreadsheet's 1900: day 0, its 29 February, the first March.
      {0, "m/d/yyyy", "1/0/1900"},
      {1, "m/d/yyyy dddd", "1/1/1900 Sunday"},
      {60, "yyyy-mm-dd", "1900-02-29"},
      {61, "yyyy-mm-dd dddd", "1900-03-01 Thursday"},
      {2958465, "yyyy-mm-dd", "9999-12-31"},
      // What no date can show.
      {2958466, "yyyy-mm-dd", "########"},
      {-1, "yyyy-mm-dd", "########"},
      {-0.5, "h:mm", "########"},
      // Colours are no codes.
      {45306, "[Yellow]yyyy", "2024"},
      {5, "[Magenta]0", "5"},
  });
}

TEST(FormatValue, ShowsFractionsWithTheNearestDenominatorThePlaceholdersAllow) {
  ExpectFormats({
      {1.5, "# ?/?", "1 1/2"},
      {0.5, "# ?/?", " 1/2"},
      {-1.25, "# ?/?", "-1 1/4"},
      {2, "# ?/?", "2    "},
      {0, "# ?/?", "0    "},
      {0.001, "# ?/?", "0    "},
      {2.9999, "# ?/?", "3    "},
      {3.14159, "# ?/?", "3 1/7"},
      {3.14159, "# ?\?/??", "3 14/99"},
      {1.5, "# ?\?/??", "1  1/2 "},
      {1.5, "?/?", "3/2"},
      {0.75, "# ?/8", " 6/8"},
      {0.3, "# ?/100", " 30/100"},
      {1234.5, "#,##0 ?/?", "1,234 1/2"},
      {1.5, "# ?/?\" m\"", "1 1/2 m"},
  });
}

TEST(FormatValue, ConditionsChooseTheSectionWhoseDigitsShowTheMinusSign) {
  ExpectFormats({
      {1234.5, "[>=1000]#,##0;0.0", "1,235"},
      {999.94, "[>=1000]#,##0;0.0", "999.9"},
      {-5, "[>=1000]#,##0;0.0", "-5.0"},
      {0, "[>=1000]#,##0;0.0", "0.0"},
      {50, "[>100]0;0.0", "50.0"},
      {5, "[<10]\"small\";\"big\"", "small"},
      {50, "[<10]\"small\";\"big\"", "big"},
      {5, "[Red][<=100]0;[Blue][>100]0.0", "5"},
      {500, "[Red][<=100]0;[Blue][>100]0.0", "500.0"},
      {150, "[<=100]0;[<=200]0.0;0.00", "150.0"},
      {250, "[<=100]0;[<=200]0.0;0.00", "250.00"},
      {7, "[<>7]0;\"seven\"", "seven"},
      {-5, "[<0]0;0", "-5"},
      // A section of literals alone is the text for the numbers its condition names: no sign.
      {-5, "[<0]\"neg\";\"pos\"", "neg"},
      {5, "[<0]\"neg\";\"pos\"", "pos"},
      {-2, "[=-2]\"minus two\";0", "minus two"},
      {-5, "[>0]\"pos\";\"not pos\"", "not pos"},
      // Without a condition a single section of literals still takes the sign.
      {-5, "\"pos\"", "-pos"},
      {-5, "\"pos\";\"neg\"", "neg"},
      // No section fits: the general form.
      {500, "[<=100]0;[<=200]0.0", "500"},
  });
}

TEST(FormatValue, EngineeringExponentsComeInMultiplesOfTheIntegerPlaceholders) {
  ExpectFormats({
      {12345, "##0.0E+0", "12.3E+3"},
      {0.00012, "##0.0E+0", "120.0E-6"},
      {999999, "##0.0E+0", "1.0E+6"},
      {1, "##0.0E+0", "1.0E+0"},
      {12345, "000.0E+0", "123.5E+2"},
      {0, "##0.0E+0", "0.0E+0"},
  });
}

TEST(FormatValue, ShowsOtherValuesAsTheyAre) {
  EXPECT_EQ(FormatValue(host::Value("12"), "0.00"), "12");
  EXPECT_EQ(FormatValue(host::Value(true), "General"), "TRUE");
  EXPECT_EQ(FormatValue(host::Value(host::CellError::Div0), "0"), "#DIV/0!");
  EXPECT_EQ(FormatValue(host::Value(), "0.00"), "");
}

}  // namespace
}  // namespace lumbrel::workbook
