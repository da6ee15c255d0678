#include "sections/cell_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumbrel::sections {
namespace {

using host::CellError;
using host::Empty;
using host::Value;

TEST(CellValues, NumberOfReadsLikeTheMacroLanguage) {
  struct Case {
    Value value;
    std::optional<double> number;
  };
  const std::vector<Case> cases = {
      {Value(), 0.0},
      {Value(12.5), 12.5},
      {Value(-3), -3.0},
      {Value("4.5"), 4.5},
      {Value("-2"), -2.0},
      {Value("1,234.5"), 1234.5},
      {Value("(5)"), -5.0},
      {Value("1,2"), std::nullopt},
      {Value(true), -1.0},
      {Value(false), 0.0},
      {Value("abc"), std::nullopt},
      {Value(CellError::Value), std::nullopt},
      {Value(CellError::NA), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host::Describe(c.value));
    EXPECT_EQ(NumberOf(c.value), c.number);
  }
}

TEST(CellValues, OnlyEmptyAndTheEmptyTextMakeASeparator) {
  struct Case {
    Value value;
    std::optional<bool> empty;
  };
  const std::vector<Case> cases = {
      {Value(), true},          {Value(""), true},     {Value(0), false},
      {Value("0"), false},      {Value(" "), false},   {Value(false), false},
      {Value("p1"), false},     {Value(CellError::Ref), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host::Describe(c.value));
    EXPECT_EQ(IsEmptyText(c.value), c.empty);
  }
}

TEST(CellValues, ValuesDifferFollowsTheGroupedStationRule) {
  struct Case {
    Value a;
    Value b;
    std::optional<bool> differ;
  };
  const std::vector<Case> cases = {
      {Value(1230), Value(1230), false},
      {Value(1230), Value(1240), true},
      {Value(0.1 + 0.2), Value(0.3), true},  // exact comparison
      {Value(""), Value(""), false},
      {Value(1230), Value(""), true},
      {Value(""), Value(1230), true},
      {Value(0), Value(""), true},
      {Value(""), Value(0), true},
      {Value(), Value(), false},
      {Value(), Value(""), false},
      {Value(), Value(0), false},
      {Value(0), Value(), false},
      {Value(), Value(10), true},
      {Value("x"), Value("x"), false},
      {Value("x"), Value("y"), true},
      {Value("10"), Value(10), true},
      {Value(CellError::Value), Value(1230), std::nullopt},
      {Value(""), Value(CellError::Value), std::nullopt},
      {Value(CellError::NA), Value(CellError::NA), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(host::Describe(c.a) + " vs " + host::Describe(c.b));
    EXPECT_EQ(ValuesDiffer(c.a, c.b), c.differ);
  }
}

TEST(CellValues, NoNumberReasonNamesTheCellAndWhatItHolds) {
  EXPECT_EQ(NoNumberReason("G12", Value("abc")), "G12 holds the text \"abc\", which is no number");
  EXPECT_EQ(NoNumberReason("D3", Value(CellError::NA)), "D3 holds #N/A, which is no number");
  EXPECT_EQ(CellAddress("F", 57), "F57");
}

}  // namespace
}  // namespace lumbrel::sections
