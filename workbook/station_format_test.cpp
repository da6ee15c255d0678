#include "host/station_format.h"

#include <gtest/gtest.h>

#include "workbook/number_format.h"
#include "host/station_text.h"

namespace lumbrel::workbook {
namespace {

TEST(StationFormat, ACellShowsTheStationAsStationTextWritesIt) {
  struct Case {
    double metres;
    int max_decimals;
    int decimals;
  };
  constexpr Case kCases[] = {
      {1240, 1, 0},      {437.5, 1, 1},    {437.5, 0, 0},     {12.25, 3, 2},   {12.25, 1, 1},
      {1263.4, 1, 1},    {0, 1, 0},        {123456.7, 1, 1},  {-12.5, 1, 1},   {999.96, 1, 0},
      {1000.05, 3, 2},   {2.0005, 3, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.metres);
    EXPECT_EQ(host::StationDecimalsShown(c.metres, c.max_decimals), c.decimals);
    // The number format, as the sheet shows the cell, and the text agree to the character.
    EXPECT_EQ(FormatValue(host::Value(c.metres), host::StationNumberFormat(c.decimals)),
              host::StationText(c.metres, {c.decimals, c.decimals}));
  }
  EXPECT_EQ(host::StationNumberFormat(0), "\"K\"0+000");
  EXPECT_EQ(host::StationNumberFormat(2), "\"K\"0+000.00");
}

}  // namespace
}  // namespace lumbrel::workbook
