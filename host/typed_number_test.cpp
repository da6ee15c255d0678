#include "host/typed_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "host/date_serial.h"

namespace lumbrel::host {
namespace {

TEST(ParseTypedNumber, ReadsWhatTypedInputTakesAsAPlainNumber) {
  struct Case {
    std::string_view typed;
    bool reads;
    double number;
  };
  constexpr Case kCases[] = {
      {"0", true, 0},       {"12.346", true, 12.346}, {"-5", true, -5},     {"+5", true, 5},
      {"1e3", true, 1000},  {"1E-2", true, 0.01},     {".5", true, 0.5},    {"5.", true, 5},
      {" 42 ", true, 42},   {"", false, 0},           {" ", false, 0},      {"12abc", false, 0},
      {".", false, 0},      {"1e", false, 0},         {"1e+", false, 0},    {"--5", false, 0},
      {"1.2.3", false, 0},  {"inf", false, 0},        {"nan", false, 0},    {"0x10", false, 0},
      {"1e400", false, 0},  {"1 000", false, 0},      {"1,5", false, 0},    {"- 5", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    const std::optional<double> number = ParseTypedNumber(c.typed);
    EXPECT_EQ(number.has_value(), c.reads);
    if (c.reads && number) {
      EXPECT_DOUBLE_EQ(*number, c.number);
    }
  }
}

TEST(ReadTypedNumber, ReadsTheFormsTheSpreadsheetsInputParserTakesWithTheFormatTheyGive) {
  struct Case {
    std::string_view typed;
    std::optional<TypedNumber> read;
  };
  constexpr std::string_view kCurrency0 = "\"$\"#,##0_);(\"$\"#,##0)";
  constexpr std::string_view kCurrency2 = "\"$\"#,##0.00_);(\"$\"#,##0.00)";
  const Case kCases[] = {
      // Plain numbers keep General, exponents included.
      {"12.5", TypedNumber{12.5, "General"}},
      {" -5 ", TypedNumber{-5, "General"}},
      {"1e3", TypedNumber{1000, "General"}},
      // Thousands separators between groups of three.
      {"1,234", TypedNumber{1234, "#,##0"}},
      {"1,234.5", TypedNumber{1234.5, "#,##0.00"}},
      {"-1,234,567", TypedNumber{-1234567, "#,##0"}},
      {"999,999.", TypedNumber{999999, "#,##0"}},
      {"1,2", std::nullopt},
      {"12,34", std::nullopt},
      {"1234,567", std::nullopt},
      {"0,500", std::nullopt},
      {",500", std::nullopt},
      {"1,,000", std::nullopt},
      {"1,000,", std::nullopt},
      {"1,000e3", std::nullopt},
      {"-5,100.5", TypedNumber{-5100.5, "#,##0.00"}},
      // A currency sign before, after the sign, or after the number.
      {"$5", TypedNumber{5, kCurrency0}},
      {"-$5", TypedNumber{-5, kCurrency0}},
      {"$-5", TypedNumber{-5, kCurrency0}},
      {"5$", TypedNumber{5, kCurrency0}},
      {"$1,234.50", TypedNumber{1234.5, kCurrency2}},
      {"$$5", std::nullopt},
      {"$", std::nullopt},
      {"-$-5", std::nullopt},
      // A percent is a hundredth, the double nearest to it.
      {"12%", TypedNumber{0.12, "0%"}},
      {"12.5%", TypedNumber{0.125, "0.00%"}},
      {"-0.1%", TypedNumber{-0.001, "0.00%"}},
      {"1,000%", TypedNumber{10, "0%"}},
      {"%", std::nullopt},
      {"12%%", std::nullopt},
      {"$5%", std::nullopt},
      // A negative in parentheses.
      {"(5)", TypedNumber{-5, "General"}},
      {"($1,000)", TypedNumber{-1000, kCurrency0}},
      {"(-5)", std::nullopt},
      {"()", std::nullopt},
      {"(5", std::nullopt},
      // ISO dates as day numbers of the 1900 system, times as fractions of a day.
      {"2024-01-15", TypedNumber{45306, "m/d/yyyy"}},
      {"2024/1/5", TypedNumber{45296, "m/d/yyyy"}},
      {"1900-01-01", TypedNumber{1, "m/d/yyyy"}},
      {"1900-02-29", TypedNumber{60, "m/d/yyyy"}},
      {"1900-03-01", TypedNumber{61, "m/d/yyyy"}},
      {"9999-12-31", TypedNumber{2958465, "m/d/yyyy"}},
      {"2023-02-29", std::nullopt},
      {"1899-12-31", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01/15", std::nullopt},
      {"24-01-15", std::nullopt},
      {"12:30", TypedNumber{12.5 / 24, "h:mm"}},
      {"0:00", TypedNumber{0, "h:mm"}},
      {"23:59:30", TypedNumber{(23 * 3600 + 59 * 60 + 30) / 86400.0, "h:mm:ss"}},
      {"12:30:15.5", TypedNumber{(12 * 3600 + 30 * 60 + 15.5) / 86400.0, "h:mm:ss"}},
      {"1:05 PM", TypedNumber{(13 * 60 + 5) / 1440.0, "h:mm AM/PM"}},
      {"12:00 am", TypedNumber{0, "h:mm AM/PM"}},
      {"12:00:01 P", TypedNumber{(12 * 3600 + 1) / 86400.0, "h:mm:ss AM/PM"}},
      {"2024-01-15 12:30", TypedNumber{45306 + 12.5 / 24, "m/d/yyyy h:mm"}},
      // The date as its format shows it reads back as the same day.
      {"1/15/2024", TypedNumber{45306, "m/d/yyyy"}},
      {"01/05/2024 13:00", TypedNumber{45296 + 13.0 / 24, "m/d/yyyy h:mm"}},
      {"2/30/2024", std::nullopt},
      {"13:00 PM", std::nullopt},
      {"12:60", std::nullopt},
      {"12:5", std::nullopt},
      {"12:30 XM", std::nullopt},
      {"2024-01-15 noon", std::nullopt},
      // What other readings take for a number or a date stays a text.
      {"15.01.2024", std::nullopt},
      {"K1+240", std::nullopt},
      {"", std::nullopt},
      {"12abc", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    const std::optional<TypedNumber> read = ReadTypedNumber(c.typed, 2025);
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (!read) continue;
    EXPECT_DOUBLE_EQ(read->value, c.read->value);
    EXPECT_EQ(read->number_format, c.read->number_format);
  }
  // A percent gives exactly what the hundredth typed as a decimal gives.
  EXPECT_EQ(ReadTypedNumber("0.7%")->value, 0.007);
}

// Dates, times and fractions the way the spreadsheet program's en-US input reads them, typed
// in the year 2025; each with the reason the program gives that number and format.
TEST(ReadTypedNumber, ReadsDatesTimesAndFractionsAsTheProgramDoes) {
  struct Case {
    std::string_view typed;
    std::optional<double> value;
    std::string_view format;
    std::string_view reason;
  };
  const auto day = [](int32_t y, int32_t m, int32_t d) { return static_cast<double>(*DateSerial(y, m, d)); };
  const Case kCases[] = {
      // Two-digit years fall in the window 1930-2029 of the system's default.
      {"1/15/24", day(2024, 1, 15), "m/d/yyyy", "m/d/yy, a two-digit year up to 29 is 20yy"},
      {"7/4/76", day(1976, 7, 4), "m/d/yyyy", "from 30 on a two-digit year is 19yy"},
      {"12/31/29", day(2029, 12, 31), "m/d/yyyy", "29 is the window's last year"},
      {"1/1/30", day(1930, 1, 1), "m/d/yyyy", "30 its first"},
      {"1-15-2024", day(2024, 1, 15), "m/d/yyyy", "a dash separates as a slash does"},
      {"1/15-2024", std::nullopt, "", "two kinds of separator"},
      {"1/15/224", std::nullopt, "", "a three-digit year is none"},
      {"2/29/23", std::nullopt, "", "no such day"},
      // Month names, whole or in three letters, any case.
      {"15-Jan-2024", day(2024, 1, 15), "d-mmm-yy", "day, abbreviated month, year"},
      {"15-jan-24", day(2024, 1, 15), "d-mmm-yy", "the same with a two-digit year"},
      {"15 January 2024", day(2024, 1, 15), "d-mmm-yy", "spaces and the whole name"},
      {"Jan 15, 2024", day(2024, 1, 15), "d-mmm-yy", "month, day, comma, year"},
      {"September 9,2024", day(2024, 9, 9), "d-mmm-yy", "no space after the comma"},
      {"Jan 15 2024", day(2024, 1, 15), "d-mmm-yy", "no comma"},
      {"15-Jan 2024", std::nullopt, "", "two kinds of separator"},
      {"Janu 15, 2024", std::nullopt, "", "a month is its whole name or three letters"},
      {"Jan 32, 2024", std::nullopt, "", "no such day"},
      // A month and a day without the year: a day of the current year.
      {"1/15", day(2025, 1, 15), "d-mmm", "m/d"},
      {"1/2", day(2025, 1, 2), "d-mmm", "a simple fraction typed alone is January 2"},
      {"1-2", day(2025, 1, 2), "d-mmm", "with a dash too"},
      {"15-Jan", day(2025, 1, 15), "d-mmm", "d-mmm"},
      {"15 jan", day(2025, 1, 15), "d-mmm", "d mmm"},
      {"Jan-15", day(2025, 1, 15), "d-mmm", "mmm-d: a number that is a day of the month is the day"},
      {"Jan 15", day(2025, 1, 15), "d-mmm", "mmm d"},
      {"2/29", day(2029, 2, 1), "mmm-yy", "2025 has no February 29: 29 is the year 2029"},
      {"32-Jan", std::nullopt, "", "a day before the month must be one"},
      {"13/5", std::nullopt, "", "no 13th month: the month comes first"},
      {"0/5", std::nullopt, "", "no month 0"},
      // A month and a number that is no day of it: the month of that year, its first day.
      {"1/32", day(1932, 1, 1), "mmm-yy", "32 is no day: January 1932"},
      {"2/30", day(1930, 2, 1), "mmm-yy", "February has no 30th"},
      {"1/2024", day(2024, 1, 1), "mmm-yy", "m/yyyy"},
      {"Jan-2024", day(2024, 1, 1), "mmm-yy", "mmm-yyyy"},
      {"Feb 30", day(1930, 2, 1), "mmm-yy", "mmm yy"},
      {"1/100", std::nullopt, "", "a three-digit year is none"},
      // Mixed fractions; a simple one is typed with a whole 0.
      {"1 1/2", 1.5, "# ?/?", "a whole number, a space, a fraction"},
      {"0 1/2", 0.5, "# ?/?", "how a simple fraction is typed"},
      {"-1 1/4", -1.25, "# ?/?", "the sign takes the whole value"},
      {"2 3/16", 2.1875, "# ?\?/?\?", "a two-digit denominator shows two digits"},
      {"1 3/2", 2.5, "# ?/?", "a fraction beyond 1 adds on"},
      {"1 1/0", std::nullopt, "", "no division by zero"},
      {"1  1/2", std::nullopt, "", "one space between"},
      {"1 1/2/3", std::nullopt, "", "one slash"},
      // Times at and past 24 hours, and an hour with AM/PM alone.
      {"24:00", 1.0, "[h]:mm:ss", "24 hours are a day, shown in elapsed hours"},
      {"25:30", 1.0625, "[h]:mm:ss", "a day and an hour and a half"},
      {"100:00:30", (100 * 3600 + 30) / 86400.0, "[h]:mm:ss", "hours up to 9999"},
      {"10000:00", std::nullopt, "", "beyond 9999 hours"},
      {"23:59", (23 * 60 + 59) / 1440.0, "h:mm", "within a day the time keeps h:mm"},
      {"12 PM", 0.5, "h AM/PM", "noon"},
      {"12 am", 0.0, "h AM/PM", "midnight"},
      {"3pm", 15 / 24.0, "h AM/PM", "no space before PM"},
      {"13 PM", std::nullopt, "", "no 13 o'clock in the afternoon"},
      {"25:00 PM", std::nullopt, "", "AM/PM takes no more than 12 hours"},
      {"12", 12.0, "General", "a number alone is no hour"},
      // A date and a time of day.
      {"1/15/24 12:30", day(2024, 1, 15) + 12.5 / 24, "m/d/yyyy h:mm", "m/d/yy h:mm"},
      {"Jan 15, 2024 3 PM", day(2024, 1, 15) + 15 / 24.0, "m/d/yyyy h:mm", "a named month and an hour with PM"},
      {"15-Jan 8:00", day(2025, 1, 15) + 8 / 24.0, "m/d/yyyy h:mm", "a day of this year at eight"},
      {"1/15/2024 25:00", std::nullopt, "", "a date's time stays within its day"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.typed) + ": " + std::string(c.reason));
    const std::optional<TypedNumber> read = ReadTypedNumber(c.typed, 2025);
    ASSERT_EQ(read.has_value(), c.value.has_value());
    if (!read) continue;
    EXPECT_DOUBLE_EQ(read->value, *c.value);
    EXPECT_EQ(read->number_format, c.format);
    // Only the forms without a year depend on when they are read.
    EXPECT_EQ(read->current_year, c.format == "d-mmm" || c.typed == "15-Jan 8:00");
  }
}

}  // namespace
}  // namespace lumbrel::host
