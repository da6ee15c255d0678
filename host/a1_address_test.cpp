#include "host/a1_address.h"

#include <gtest/gtest.h>

namespace lumbrel::host {
namespace {

struct BlockCase {
  std::string_view text;
  Block block;
};
constexpr BlockCase kBlocks[] = {
    {"F12", {{12, 6}, {12, 6}}},
    {"$F$12", {{12, 6}, {12, 6}}},
    {"f12", {{12, 6}, {12, 6}}},
    {"A1:H900", {{1, 1}, {900, 8}}},
    {"C5:B3", {{3, 2}, {5, 3}}},  // corners in either order
    {"H1:P65536", {{1, 8}, {65536, 16}}},
    {"17:17", {{17, 1}, {17, kMaxColumns}}},
    {"$3:$1", {{1, 1}, {3, kMaxColumns}}},
    {"F:F", {{1, 6}, {kMaxRows, 6}}},
    {"I:P", {{1, 9}, {kMaxRows, 16}}},
    {"XFD1048576", {{kMaxRows, kMaxColumns}, {kMaxRows, kMaxColumns}}},
    {"A$1:$B2", {{1, 1}, {2, 2}}},
};

TEST(ParseBlock, ReadsCellsBlocksWholeRowsAndWholeColumns) {
  for (const auto& c : kBlocks) {
    SCOPED_TRACE(c.text);
    auto block = ParseBlock(c.text);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(*block, c.block);
  }
}

TEST(ParseBlock, RefusesMalformedAddressesAndAddressesBeyondTheSheet) {
  for (std::string_view text : {"", "A", "1", "A0", "XFE1", "A1048577", "AAAA1", "A1:", ":A1", "A1:B", "F:3",
                                "A1B", "1A", "A1 ", " A1", "A-1", "$", "A1:B2:C3", "0:0", "17:", "A1,B2",
                                "A99999999999999999999", "Sheet1!A1", "\xE5\x88\x97" "1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseBlock(text).has_value());
  }
}

TEST(ParseA1, TakesOnlySingleCells) {
  EXPECT_EQ(ParseA1("E12"), (CellRef{12, 5}));
  EXPECT_FALSE(ParseA1("E:E").has_value());
  EXPECT_FALSE(ParseA1("12:12").has_value());
  EXPECT_FALSE(ParseA1("A1:B2").has_value());
}

TEST(ColumnLetters, RoundTripsAtTheEdgesOfEachLetterCount) {
  struct Case {
    int32_t column;
    std::string_view letters;
  };
  constexpr Case kCases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"},
                             {kMaxColumns, "XFD"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.letters);
    EXPECT_EQ(ColumnLetters(c.column), c.letters);
    EXPECT_EQ(ParseColumnLetters(c.letters), c.column);
  }
  EXPECT_FALSE(ParseColumnLetters("XFE").has_value());
  EXPECT_FALSE(ParseColumnLetters("A1").has_value());
  EXPECT_FALSE(ParseColumnLetters("").has_value());
}

TEST(AbsoluteAddress, UsesTheHostsOwnForms) {
  EXPECT_EQ(AbsoluteAddress(*ParseBlock("B3")), "$B$3");
  EXPECT_EQ(AbsoluteAddress(*ParseBlock("B3:C5")), "$B$3:$C$5");
  EXPECT_EQ(AbsoluteAddress(*ParseBlock("F:F")), "$F:$F");
  EXPECT_EQ(AbsoluteAddress(*ParseBlock("I:P")), "$I:$P");
  EXPECT_EQ(AbsoluteAddress(*ParseBlock("17:17")), "$17:$17");
  EXPECT_EQ(AbsoluteAddress(*ParseBlock("A:XFD")), "$1:$1048576");
  EXPECT_EQ(ToA1({12, 6}), "F12");
}

}  // namespace
}  // namespace lumbrel::host
