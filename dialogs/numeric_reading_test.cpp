#include <gtest/gtest.h>

#include <string>

#include "dialogs/form_set.h"

namespace lumbrel::dialogs {
namespace {

struct IntCase {
  std::string_view typed;
  int32_t value;
};
constexpr IntCase kIntCases[] = {
    // Halves go to the even neighbour, on both sides of zero.
    {"12.5", 12}, {"13.5", 14}, {"-2.5", -2}, {"-3.5", -4}, {"0.5", 0}, {"1.5", 2}, {"12.51", 13},
    // Exponents with E or D, either case, with or without a sign; a bare E adds nothing.
    {"1e3", 1000}, {"1D2", 100}, {"1E+2", 100}, {"25e-1", 2}, {"1d", 1}, {"1e+", 1},
    // Blanks anywhere are dropped (spaces, tabs, line feeds); a carriage return is not a blank.
    {"2 0 0", 200}, {" \t\n-7", -7}, {"1 e 3", 1000}, {"1\r2", 1},
    // Reading stops at the first character that does not fit.
    {"200mm", 200}, {"1,5", 1}, {"1.2.3", 1}, {"5.", 5}, {".5", 0}, {"+3", 3}, {"--3", 0},
    {"", 0}, {"abc", 0}, {"-", 0}, {".", 0}, {"-0", 0},
    // Hexadecimal and octal; a set top bit of a 16- or 32-bit value reads negative.
    {"&H10", 16}, {"&h1f", 31}, {"&O17", 15}, {"&o777", 511}, {"&HFFFF", -1}, {"&H8000", -32768},
    {"&HFFFFFFFF", -1}, {"&H10000", 65536}, {"&H7FFFFFFF", 2147483647}, {"&O177777", -1},
    {"&H1G", 1}, {"&O8", 0}, {"&H", 0}, {"&", 0}, {"&X1", 0}, {"-&H10", 0}, {"& H 1 0", 16},
    // The ends of the 32-bit range.
    {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483646.5", 2147483646},
    {"-2147483648.5", INT32_MIN},
};

TEST(NumericReading, RoundsToEvenAndStopsAtTheFirstUnfitCharacter) {
  for (const auto& c : kIntCases) {
    SCOPED_TRACE(std::string(c.typed));
    EXPECT_EQ(ReadInt32(c.typed), c.value);
  }
}

TEST(NumericReading, TellsWhatItLeavesUnread) {
  struct Case {
    std::string_view typed;
    std::string_view unread;
  };
  constexpr Case kCases[] = {{"200", ""},     {"2 0 0", ""},    {"200 mm", "mm"}, {"abc", "abc"}, {"", ""},
                             {"12.5", ""},    {"5.", ""},       {"1.2.3", ".3"},  {"1,5", ",5"},  {"1e3", ""},
                             {"1e", "e"},     {"1e+", "e+"},    {"-0", ""},       {"--3", "--3"}, {"&H1G", "G"},
                             {"&H10", ""},    {"&X1", "&X1"},   {"1\r2", "\r2"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    EXPECT_EQ(UnreadPart(c.typed), c.unread);
  }
}

TEST(NumericReading, KeepsTheFractionForTheDoubleField) {
  struct Case {
    std::string_view typed;
    double value;
  };
  constexpr Case kCases[] = {{"12.5", 12.5}, {"1D-2", 0.01}, {"-0.125", -0.125}, {"1e308", 1e308},
                             {"1e-400", 0}, {"0.1mm", 0.1}, {"&HFFFF", -1}, {"&H123456789", 4886718345.0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.typed));
    EXPECT_EQ(ReadDouble(c.typed), c.value);
  }
}

TEST(NumericReading, FailsBeyondTheRangeOfItsField) {
  const std::string huge = "1" + std::string(400, '0');
  for (std::string_view typed : {std::string_view("1e309"), std::string_view("-1e309"), std::string_view("1D400"),
                                 std::string_view(huge), std::string_view("1e99999999999")}) {
    SCOPED_TRACE(std::string(typed));
    EXPECT_THROW(ReadDouble(typed), NumericOverflow);
    EXPECT_THROW(ReadInt32(typed), NumericOverflow);
  }
  for (std::string_view typed : {"3000000000", "2147483647.5", "-2147483649", "1e10", "&H100000000"}) {
    SCOPED_TRACE(std::string(typed));
    EXPECT_NO_THROW(ReadDouble(typed));
    EXPECT_THROW(ReadInt32(typed), NumericOverflow);
  }
}

}  // namespace
}  // namespace lumbrel::dialogs
