#include "io/formula_refs.h"

#include <gtest/gtest.h>

namespace lumbrel::io {
namespace {

struct ShiftCase {
  std::string_view formula;
  int32_t rows, columns;
  std::string_view shifted;
};

constexpr ShiftCase kShiftCases[] = {
    {"A1+B2", 1, 0, "A2+B3"},
    {"$A$1+A$1+$A1", 2, 2, "$A$1+C$1+$A3"},
    {"SUM(A1:B3)", 3, 1, "SUM(B4:C6)"},
    {"IF(E12=\"\",\"\",ROUND(E12/10,0)*10)", 1, 0, "IF(E13=\"\",\"\",ROUND(E13/10,0)*10)"},
    {"\"A1 stays\"&A1", 1, 0, "\"A1 stays\"&A2"},
    {"\"say \"\"B2\"\"\"&B2", 1, 0, "\"say \"\"B2\"\"\"&B3"},
    {"'Sheet A1'!A1+Sheet2!B2", 1, 0, "'Sheet A1'!A2+Sheet2!B3"},
    {"LOG10(A1)+ATAN2(B1,C1)", 1, 0, "LOG10(A2)+ATAN2(B2,C2)"},
    {"SUM(A:A)+SUM(2:3)", 1, 1, "SUM(B:B)+SUM(3:4)"},
    {"1.5E3+A1", 1, 0, "1.5E3+A2"},
    {"Table1[Column1]+A1", 1, 0, "Table1[Column1]+A2"},
    {"my_name+A1", 0, 1, "my_name+B1"},
    {"A1", -1, 0, "#REF!"},
    {"XFD1", 0, 1, "#REF!"},
    {"A1048576", 1, 0, "#REF!"},
    {"ZZZ1+A1", 1, 0, "ZZZ1+A2"},  // beyond XFD it is a name, not a cell
};

TEST(ShiftFormula, MovesRelativeReferencesAndNothingElse) {
  for (const auto& c : kShiftCases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(ShiftFormula(c.formula, c.rows, c.columns), c.shifted);
  }
}

TEST(ShiftBlock, MovesBothCornersOrFailsOffTheSheet) {
  host::Block block{{2, 2}, {4, 3}};
  EXPECT_EQ(BlockText(*ShiftBlock(block, 3, 1)), "C5:D7");
  EXPECT_FALSE(ShiftBlock(block, -2, 0));
  EXPECT_EQ(BlockText(host::Block{{1, 1}, {1, 1}}), "A1");
}

}  // namespace
}  // namespace lumbrel::io
