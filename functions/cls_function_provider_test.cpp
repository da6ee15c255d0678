#include "functions/cls_function_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "workbook/memory_workbook.h"
#include "host/value.h"

namespace lumbrel::functions {
namespace {

using host::CellError;
using host::CellRef;
using host::Value;

// A workbook whose formulas reach ClsFunction, as the command line sets every workbook up.
class WorkbookFormulas : public testing::Test {
 protected:
  WorkbookFormulas() { book_.SetFunctionProvider(&provider_); }

  Value Computed(std::string_view address) { return sheet_.GetCellValue(*host::ParseA1(address)); }
  void Type(std::string_view address, std::string_view typed) { sheet_.TypeInto(*host::ParseA1(address), typed); }

  ClsFunctionProvider provider_;
  workbook::MemoryWorkbook book_;
  workbook::MemorySheet& sheet_ = book_.AddSheet("Sheet1");
};

TEST(ClsFunctionProvider, HasTheSevenMembersInAnyCase) {
  ClsFunctionProvider provider;
  for (std::string_view name : {"GetPoint", "getpoint", "PL", "Rand0", "RangeAddress", "fwj", "Jl", "VIEWF"}) {
    EXPECT_TRUE(provider.Has(name)) << name;
  }
  for (std::string_view name : {"SUM", "GetPoint2", "", "ClsFunction"}) EXPECT_FALSE(provider.Has(name)) << name;
}

TEST_F(WorkbookFormulas, ComputeThroughTheClass) {
  Type("A1", "X=3521456.123 Y=512345.678 Z=45.6");
  Type("A3", "100");
  Type("B3", "200");
  Type("A4", "103");
  Type("B4", "204");
  Type("D1", "12.5");
  Type("D2", "=SUM(B3:B4)");

  const struct {
    std::string_view cell;
    std::string_view formula;
    Value expected;
  } cases[] = {
      {"B1", "=GetPoint(A1,\"x\")", "3521456.123"},
      {"C1", "=getpoint(A1,\"Y,X\",5)", "512345.678,3521456.123"},
      {"E1", "=GetPoint(A1,\"z\",)", "45.6"},
      {"F1", "=GetPoint(\"X=1 Y=2\",\"y\")", "#ERROR!"},  // GetPoint's own text, not an error value
      {"G1", "=GetPoint(A1,\"x\",40000)", CellError::Value},
      {"H1", "=Pl(12.5,8)", "12.5,8"},
      {"I1", "=Pl(A3,B3)", "100,200"},
      {"C3", "=FWJ(A3,B3,A4,B4)", 2.21375426475171},
      {"C4", "=JL(A3,B3,A4,B4)", 5},
      {"D3", "=FWJ(A3,B3,A4)", CellError::Value},
      {"E3", "=RangeAddress()", "E3"},
      {"F3", "=ViewF(D2)", "=SUM(B3:B4)"},
      {"G3", "=ViewF(D1)", "12.5"},
      {"H3", "=ViewF(Z99)", ""},
      {"I3", "=ViewF(A3:B3)", CellError::Value},
      {"J3", "=ViewF(12.5)", CellError::Value},
      {"E4", "=Rand0(7,7)", 7},
      {"F4", "=Rand0(0,2147483647)", CellError::Value},
      {"G4", "=JL(A3,B3,A4,B4)*2", 10},  // results take part in the rest of the formula
  };
  for (const auto& c : cases) sheet_.SetCellFormula(*host::ParseA1(c.cell), c.formula);
  sheet_.RecalculateAll();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell << " " << c.formula);
    const Value got = Computed(c.cell);
    if (c.expected.IsNumber()) {
      ASSERT_TRUE(got.IsNumber()) << host::Describe(got);
      EXPECT_NEAR(got.Number(), c.expected.Number(), 1e-11);
    } else {
      EXPECT_EQ(got, c.expected) << host::Describe(got);
    }
  }
}

TEST_F(WorkbookFormulas, RangeAddressNamesTheCellBeingComputed) {
  for (std::string_view cell : {"A1", "B3", "AA100", "XFD1048576"}) {
    sheet_.SetCellFormula(*host::ParseA1(cell), "=RangeAddress()");
  }
  sheet_.RecalculateAll();
  for (std::string_view cell : {"A1", "B3", "AA100", "XFD1048576"}) {
    EXPECT_EQ(Computed(cell), Value(cell)) << cell;
  }
}

}  // namespace
}  // namespace lumbrel::functions
