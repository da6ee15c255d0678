// Formulas as the in-memory workbook computes them: typed into a cell, read back as value and
// as text, moved by inserts and sorts.
#include "workbook/formula.h"

#include <gtest/gtest.h>

#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "host/number_text.h"

namespace lumbrel::workbook {
namespace {

// Column A holds one value of each kind; formulas are typed into C1.
class FormulaSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_ = &book_.AddSheet("Sheet1");
    const host::Value column_a[] = {12.0, "12", "abc", host::Value(), true, host::CellError::NA, "", 1234.9, -15.0, "中文"};
    for (int32_t r = 0; r < static_cast<int32_t>(std::size(column_a)); ++r) sheet_->SetCellValue({r + 1, 1}, column_a[r]);
  }
  host::Value Compute(std::string_view formula) {
    sheet_->TypeInto({1, 3}, formula);
    return sheet_->GetCellValue({1, 3});
  }

  MemoryWorkbook book_;
  MemorySheet* sheet_ = nullptr;
};

struct FormulaCase {
  std::string_view formula;
  host::Value expected;
};

TEST_F(FormulaSheet, ComputesWithTheSpreadsheetsSemantics) {
  const FormulaCase kCases[] = {
      // The grouping formula of the initial sort, on each kind of station.
      {"=IF(A1=\"\",\"\",ROUND(A1/10,0)*10)", 10.0},
      {"=IF(A2=\"\",\"\",ROUND(A2/10,0)*10)", 10.0},
      {"=IF(A3=\"\",\"\",ROUND(A3/10,0)*10)", host::CellError::Value},
      {"=IF(A4=\"\",\"\",ROUND(A4/10,0)*10)", ""},
      {"=IF(A6=\"\",\"\",ROUND(A6/10,0)*10)", host::CellError::NA},
      {"=IF(A7=\"\",\"\",ROUND(A7/10,0)*10)", ""},
      {"=IF(A8=\"\",\"\",ROUND(A8/10,0)*10)", 1230.0},
      {"=IF(A9=\"\",\"\",ROUND(A9/10,0)*10)", -20.0},
      {"=ROUND(1235/10,0)*10", 1240.0},
      {"=ROUND(1244.9/10,0)*10", 1240.0},
      {"=ROUND(1245/10,0)*10", 1250.0},
      {"=ROUND(-14.9/10,0)*10", -10.0},
      {"=ROUND(123.5,0)", 124.0},
      {"=ROUND(-1.5,0)", -2.0},
      {"=ROUND(0.285,2)", 0.29},
      {"=ROUND(1250,-2)", 1300.0},
      {"=ROUND(\"2.5\",0)", 3.0},
      // The origin formula of the drawing command.
      {"=\"200,\" & 200+A4", "200,200"},
      {"=\"200,\" & 200+A1", "200,212"},
      {"=\"a\"&0.1+200", "a200.1"},
      {"=\"x\"&A4", "x"},
      {"=A1&A5", "12TRUE"},
      {"=A6&\"x\"", host::CellError::NA},
      // Arithmetic on each kind of value.
      {"=A2+1", 13.0},
      {"=A3+1", host::CellError::Value},
      {"=A4+1", 1.0},
      {"=A5+1", 2.0},
      {"=A6+1", host::CellError::NA},
      {"=1/0", host::CellError::Div0},
      {"=1/A4", host::CellError::Div0},
      {"=1+2*3", 7.0},
      {"=(1+2)*3", 9.0},
      {"=5-3-1", 1.0},
      {"=-2^2", 4.0},
      {"=2^3^2", 64.0},
      {"=10%", 0.1},
      {"=1E3+.5", 1000.5},
      {"=A4", 0.0},  // a formula naming an empty cell shows 0
      {"=#REF!+1", host::CellError::Ref},
      // Comparisons: empty takes the other side's kind; numbers < texts < logicals; case ignored.
      {"=A1=\"\"", false},
      {"=A4=\"\"", true},
      {"=A4=0", true},
      {"=A7=A4", true},
      {"=A7=0", false},
      {"=\"abc\"=\"ABC\"", true},
      {"=A1<\"a\"", true},
      {"=TRUE>\"z\"", true},
      {"=A1<>12", false},
      {"=A1>=12", true},
      {"=A6=\"\"", host::CellError::NA},
      {"=\"文\"<\"中\"", true},  // pinyin: wen before zhong
      // IF and the other functions of the evaluator, names in any case.
      {"=if(a1>10,\"big\",\"small\")", "big"},
      {"=IF(FALSE,1)", false},
      {"=IF(TRUE,,2)", 0.0},
      {"=IF(A3,1,2)", host::CellError::Value},
      {"=IF(\"true\",1,2)", 1.0},
      {"=SUM(A1:A2)", 12.0},  // texts in a block do not count
      {"=SUM(A1,A2)", 12.0},    // nor does a text in a referenced cell
      {"=SUM(A1,\"12\")", 24.0},  // but a typed text that reads as a number does
      {"=SUM(A1:A10)", host::CellError::NA},
      {"=LEN(A10)", 2.0},
      {"=CONCATENATE(A1,\"-\",A5)", "12-TRUE"},
      {"=AND(A1>1,A5)", true},
      {"=NOT(A4)", true},
      {"=ABS(A9)", 15.0},
      {"=INT(-1.5)", -2.0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Compute(c.formula), c.expected);
  }
}

TEST_F(FormulaSheet, UnaryPlusGivesItsOperandUnchangedWhileMinusMakesANumber) {
  const FormulaCase kCases[] = {
      {"=\",\" & +A4", ","},  // the origin formula of an empty section
      {"=\"x\"&+A2", "x12"},
      {"=+A3", "abc"},
      {"=+A2", "12"},
      {"=+A5", true},
      {"=+A6", host::CellError::NA},
      {"=+A4", 0.0},  // as =A4: a formula naming an empty cell shows 0
      {"=++A1", 12.0},
      {"=+\"7\"&\"%\"", "7%"},
      {"=SUM(+A1:A2)", 12.0},  // a block stays a block
      {"=-A2", -12.0},
      {"=-A3", host::CellError::Value},
      {"=-A4", 0.0},
      {"=--A5", 1.0},
      {"=\",\" & -A4", ",0"},
      {"=+A2%", 0.12},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Compute(c.formula), c.expected);
  }
}

TEST_F(FormulaSheet, ArithmeticTakesATextAsTypedInputReadsIt) {
  const FormulaCase kCases[] = {
      {"=ROUND(\"1,234\"/10,0)*10", 1230.0},  // a station typed with a separator groups
      {"=\"1,234.5\"+0", 1234.5},
      {"=\"$5\"*2", 10.0},
      {"=\"12%\"+0", 0.12},
      {"=\"(5)\"+0", -5.0},
      {"=\"2024-01-15\"+1", 45307.0},
      {"=\"12:30\"*24", 12.5},
      {"=-\"1,000\"", -1000.0},
      {"=\"1,000\"%", 10.0},
      {"=SUM(\"1,000\",1)", 1001.0},
      {"=ROUND(\"12.5%\",2)", 0.13},
      {"=IF(\"1,0\"=\"\",\"\",\"1,0\"+0)", host::CellError::Value},
      {"=\"1 1/2\"*2", 3.0},
      {"=\"1/15/24\"+0", 45306.0},
      {"=\"25:30\"*24", 25.5},
      {"=\"13/5\"+0", host::CellError::Value},
      {"=\"K1+230\"+0", host::CellError::Value},
      // Comparisons do not convert: a text is never equal to a number.
      {"=\"1,234\"=1234", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Compute(c.formula), c.expected);
  }
}

TEST_F(FormulaSheet, RoundsWhateverTheDigitsKeptAndALastSumThatCancelsIsZero) {
  const FormulaCase kCases[] = {
      {"=ROUND(0.1+0.2,15)", 0.3},
      {"=ROUND(0.1+0.2,17)", 0.3},
      {"=ROUND(999999999999999.4,0)", 999999999999999.0},
      {"=ROUND(-999999999999999.4,0)", -999999999999999.0},
      {"=ROUND(1234.9/10,0)*10", 1230.0},
      // The formula's last operation, a sum or difference that cancels, gives 0...
      {"=0.5-0.4-0.1", 0.0},
      {"=0.1+0.2-0.3", 0.0},
      {"=1-0.9-0.1", 0.0},
      {"=-0.1+0.5-0.4", 0.0},
      // ...and nowhere else: inside parentheses, under another operator or in a function.
      {"=(0.5-0.4-0.1)", 0.5 - 0.4 - 0.1},
      {"=1*(0.5-0.4-0.1)", 0.5 - 0.4 - 0.1},
      {"=IF(TRUE,0.5-0.4-0.1)", 0.5 - 0.4 - 0.1},
      {"=\"\"&0.5-0.4-0.1", "-2.77555756156289E-17"},
      // A sum that does not cancel keeps its last bits, and so does a tiny operand.
      {"=0.1+0.2", 0.1 + 0.2},
      {"=1E-300+0", 1e-300},
      {"=1E-20-2E-20", 1e-20 - 2e-20},
      {"=1+1E-13-1", 1 + 1e-13 - 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Compute(c.formula), c.expected);
  }
}

TEST_F(FormulaSheet, GivesTheFormulaBackAsWrittenSpacingIncluded) {
  const std::string_view kFormulas[] = {
      "=IF(E12=\"\",\"\",ROUND(E12/10,0)*10)",
      "=\"200,\" & 200+M2",
      "=IF( A1 = \"\" ,\"\" , round(A1/10,0) *10)",
      "=$A$1+A$2+$A3+SUM(A:A)+SUM(2:3)",
      "=\"say \"\"E12\"\"\"&A1",
  };
  for (std::string_view formula : kFormulas) {
    SCOPED_TRACE(formula);
    sheet_->TypeInto({5, 3}, formula);
    auto range = sheet_->GetRange("C5");
    EXPECT_EQ(range->GetFormula(), std::vector<std::string>{std::string(formula)});
  }
}

TEST_F(FormulaSheet, RecalculatesWhenTheCellsItReadsChange) {
  EXPECT_EQ(Compute("=A1*2"), host::Value(24.0));
  sheet_->GetRange("A1")->SetValue(host::Value(5.0));
  EXPECT_EQ(sheet_->GetCellValue({1, 3}), host::Value(10.0));
  sheet_->GetRange("A1")->ClearContents();
  EXPECT_EQ(sheet_->GetCellValue({1, 3}), host::Value(0.0));
}

TEST_F(FormulaSheet, ReferencesFollowTheirCellsWhenRowsAndColumnsAreInserted) {
  sheet_->TypeInto({5, 2}, "=A1+A10+$A$8");
  auto& s = *sheet_;
  s.GetRange("5:5")->Insert(host::InsertShift::Down);
  EXPECT_EQ(s.GetRange("B6")->GetFormula()[0], "=A1+A11+$A$9");
  s.GetRange("A:A")->Insert(host::InsertShift::ToRight);
  EXPECT_EQ(s.GetRange("C6")->GetFormula()[0], "=B1+B11+$B$9");
  // 12 + "中文" fails, so the value shows the references still reach the same cells.
  EXPECT_EQ(s.GetCellValue({6, 3}), host::Value(host::CellError::Value));
  s.TypeInto({6, 3}, "=B1+B9");
  EXPECT_EQ(s.GetCellValue({6, 3}), host::Value(12 + 1234.9));
  // Inserting a row inside a referenced block widens it.
  s.TypeInto({1, 5}, "=SUM(B1:B3)");
  s.GetRange("2:2")->Insert(host::InsertShift::Down);
  EXPECT_EQ(s.GetRange("E1")->GetFormula()[0], "=SUM(B1:B4)");
}

TEST_F(FormulaSheet, AReferencePushedOffTheSheetBecomesARefError) {
  sheet_->TypeInto({1, 4}, "=D1048576+1");
  sheet_->GetRange("2:2")->Insert(host::InsertShift::Down);
  EXPECT_EQ(sheet_->GetRange("D1")->GetFormula()[0], "=#REF!+1");
  EXPECT_EQ(sheet_->GetCellValue({1, 4}), host::Value(host::CellError::Ref));
}

TEST_F(FormulaSheet, KeepsTheStoredValueOfAFormulaItCannotCompute) {
  struct Case {
    std::string_view formula;
    host::Value cached;
  };
  const Case kCases[] = {
      {"=FOO(A1)", 42.0},
      {"=1+", "x"},
      {"=Sheet2!A1*2", 5.0},
      {"={1,2}", 1.0},
      {"=SUM(A1", 3.0},
      {"=ROUND(1)", 7.0},  // a known function with the wrong number of arguments
      {"=MyName+1", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.formula);
    sheet_->SetCellFormula({3, 4}, c.formula, c.cached);
    sheet_->RecalculateAll();
    EXPECT_EQ(sheet_->GetCellValue({3, 4}), c.cached);
    EXPECT_EQ(sheet_->GetCell({3, 4}).formula, std::string(c.formula));
  }
}

TEST_F(FormulaSheet, ATypedFormulaNamingAnUnknownFunctionShowsNameError) {
  EXPECT_EQ(Compute("=FOO(A1)"), host::Value(host::CellError::Name));
  // and a formula reading it sees the error, not an empty cell
  sheet_->TypeInto({2, 3}, "=C1+1");
  EXPECT_EQ(sheet_->GetCellValue({2, 3}), host::Value(host::CellError::Name));
}

TEST_F(FormulaSheet, CircularReferencesGiveAnErrorValue) {
  sheet_->TypeInto({1, 5}, "=F1+1");
  sheet_->TypeInto({1, 6}, "=E1+1");
  sheet_->TypeInto({2, 5}, "=E2");
  EXPECT_TRUE(sheet_->GetCellValue({1, 5}).IsError());
  EXPECT_TRUE(sheet_->GetCellValue({1, 6}).IsError());
  EXPECT_EQ(sheet_->GetCellValue({2, 5}), host::Value(host::CellError::Ref));
}

TEST_F(FormulaSheet, LongChainsAndLongCyclesComputeWithoutExhaustingTheStack) {
  constexpr int32_t kRows = 5000;
  sheet_->SetCellValue({1, 8}, 1.0);
  for (int32_t r = 2; r <= kRows; ++r) sheet_->TypeInto({r, 8}, "=H" + std::to_string(r - 1) + "+1");
  EXPECT_EQ(sheet_->GetCellValue({kRows, 8}), host::Value(static_cast<double>(kRows)));

  // A cycle through 3000 cells.
  for (int32_t r = 1; r <= 3000; ++r) {
    sheet_->TypeInto({r, 9}, "=I" + std::to_string(r == 3000 ? 1 : r + 1) + "+1");
  }
  EXPECT_TRUE(sheet_->GetCellValue({1, 9}).IsError());
}

// `piece` written `times` times.
std::string Times(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST_F(FormulaSheet, FormulasAsLongAndAsNestedAsTheSpreadsheetTakesCompute) {
  // Up to 8,192 characters and 64 nested functions; a formula that did not compute showed as
  // an empty cell, read as 0.
  const std::string kCases[][2] = {
      {"=1" + Times("+1", 4095), "4096"},  // 8,191 characters of terms
      {"=A1" + Times("*1-A1+A1", 1000), "12"},
      {"=" + Times("-", 8000) + "A1", "12"},
      {"=" + Times("-", 7999) + "A1", "-12"},
      {"=" + Times("+", 5) + "A1", "12"},
      {"=5" + Times("%", 3), "0.000005"},
      {"=5" + Times("%", 8000), "0"},
      {"=" + Times("ROUND(1+", 64) + "A1" + Times(",0)", 64), "76"},
      {"=" + Times("IF(A1>0,", 64) + "A1" + Times(",0)", 64), "12"},
      {"=" + Times("(", 900) + "A1" + Times(")", 900), "12"},
      {"=" + Times("1+(", 450) + "1" + Times(")", 450), "451"},
  };
  for (const auto& [formula, expected] : kCases) {
    SCOPED_TRACE(formula.substr(0, 40));
    const host::Value value = Compute(formula);
    ASSERT_TRUE(value.IsNumber()) << host::ErrorText(value.IsError() ? value.Error() : host::CellError::Null);
    EXPECT_EQ(host::NumberText(value.Number()), expected);
  }
}

TEST_F(FormulaSheet, AFormulaNestedBeyondTheLimitShowsAnErrorAndKeepsItsText) {
  const std::string nested = "=" + Times("(", kMaxFormulaNesting + 1) + "1" + Times(")", kMaxFormulaNesting + 1);
  sheet_->TypeInto({1, 4}, nested);
  EXPECT_EQ(sheet_->GetCellValue({1, 4}), host::Value(host::CellError::Name));
  EXPECT_EQ(sheet_->GetRange("D1")->GetFormula()[0], nested);
  EXPECT_TRUE(sheet_->NestsTooDeep({1, 4}));
  // From a file, without a value stored for it: the error, not an empty cell that reads as 0.
  sheet_->SetCellFormula({2, 4}, nested);
  sheet_->TypeInto({3, 4}, "=D2+1");
  EXPECT_EQ(sheet_->GetCellValue({2, 4}), host::Value(host::CellError::Name));
  EXPECT_EQ(sheet_->GetCellValue({3, 4}), host::Value(host::CellError::Name));
  // With a value stored, the value stays.
  sheet_->SetCellFormula({4, 4}, nested, 7.0);
  EXPECT_EQ(sheet_->GetCellValue({4, 4}), host::Value(7.0));
  EXPECT_FALSE(sheet_->NestsTooDeep({1, 3}));
}

// Worksheet functions from outside, as the add-in's automation class provides them.
class TestFunctions : public host::FunctionProvider {
 public:
  bool Has(std::string_view name) const override {
    return name == "TWICE" || name == "WHERE" || name == "ADDRESSOF" || name == "FAILS" || name == "COUNTED";
  }
  host::Value Call(std::string_view name, std::vector<host::FormulaArgument>& args, host::Application& app) override {
    ++calls;
    if (name == "TWICE") return 2 * args[0].value.Number();
    if (name == "WHERE") return app.Caller()->Address();
    if (name == "ADDRESSOF") return args[0].range ? args[0].range->Address() : std::string("none");
    if (name == "COUNTED") return args[0].value;
    throw std::runtime_error("fails");
  }
  int calls = 0;
};

TEST_F(FormulaSheet, AsksTheProviderForFunctionsItLacksWithTheCallingCellAsCaller) {
  TestFunctions functions;
  book_.SetFunctionProvider(&functions);
  MemoryApplication app(book_);
  EXPECT_EQ(Compute("=twice(A1)+1"), host::Value(25.0));
  sheet_->TypeInto({3, 2}, "=WHERE()");
  EXPECT_EQ(sheet_->GetCellValue({3, 2}), host::Value("$B$3"));
  EXPECT_EQ(Compute("=ADDRESSOF(A1:B2)"), host::Value("$A$1:$B$2"));
  EXPECT_EQ(Compute("=FAILS()"), host::Value(host::CellError::Value));
  EXPECT_THROW(app.Caller(), host::HostError);

  // Without the provider the formula keeps what it had.
  book_.SetFunctionProvider(nullptr);
  sheet_->SetCellFormula({4, 2}, "=TWICE(A1)", 99.0);
  EXPECT_EQ(sheet_->GetCellValue({4, 2}), host::Value(99.0));
}

TEST_F(FormulaSheet, AFormulaCannotChangeTheSheetWhileItIsComputed) {
  class Writer : public host::FunctionProvider {
   public:
    bool Has(std::string_view name) const override { return name == "WRITE"; }
    host::Value Call(std::string_view, std::vector<host::FormulaArgument>&, host::Application& app) override {
      try {
        app.ActiveSheet().GetRange("Z1")->SetValue(1.0);
      } catch (const host::HostError& e) {
        return e.reason().English();
      }
      return "written";
    }
  } writer;
  book_.SetFunctionProvider(&writer);
  MemoryApplication app(book_);
  EXPECT_EQ(Compute("=WRITE()"), host::Value("a cell formula cannot change the sheet"));
  EXPECT_EQ(sheet_->GetCellValue({1, 26}), host::Value());
}

TEST_F(FormulaSheet, AnyTypedTextKeepsItsFormulaTextAndNeverCrashes) {
  // Pieces of formulas put together at random: whatever comes out must compute or not, give
  // its text back as written and read the same when typed again.
  const std::string_view kPieces[] = {"A1", "$B$2", "C:C", "3:4", "A1:B2", "E12", "XFD1048576", "IF(", "ROUND(",
                                      "SUM(", "FOO(", "(", ")", ",", "+", "-", "*", "/", "^", "&", "=", "<>",
                                      "<=", "%", "\"\"", "\"a\"\"b\"", "1", "0.5", "1E3", "TRUE", "#N/A",
                                      " ", "  ", "Sheet2!A1", "'x y'!B1", "{", "}", ";", ":", "$", "中"};
  uint32_t random = 7;
  auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return (random >> 16) & 0x7FFF;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string formula = "=";
    const int pieces = 1 + static_cast<int>(next() % 12);
    for (int p = 0; p < pieces; ++p) formula += kPieces[next() % std::size(kPieces)];
    SCOPED_TRACE(formula);
    sheet_->TypeInto({20, 3}, formula);
    const host::Value value = sheet_->GetCellValue({20, 3});
    const std::string written = sheet_->GetRange("C20")->GetFormula()[0];
    EXPECT_EQ(written, formula);
    sheet_->TypeInto({20, 3}, written);
    EXPECT_EQ(sheet_->GetRange("C20")->GetFormula()[0], written);
    EXPECT_EQ(sheet_->GetCellValue({20, 3}), value);
  }
}

// What the initial sort does to a sheet (a column inserted at F, the rows of A:H sorted,
// separator rows inserted from the bottom up) must leave every formula pointing at the cells
// it pointed at: the same value, from a text that names where those cells went.
TEST(FormulaMoves, EveryFormulaKeepsItsCellsThroughTheInitialSortsInsertsAndSort) {
  const struct {
    std::string_view before;  // typed into column M of the sheet "Points"
    std::string_view after;   // in column N, two rows lower
  } kCases[] = {
      {"=K9*2", "=L11*2"},
      {"=Points!K9*2", "=Points!L11*2"},  // the sheet's own name
      {"='Points'!$K$9+1", "='Points'!$L$11+1"},
      {"=points!K9", "=points!L11"},        // sheet names ignore case
      {"=数据K9*2", "=数据K9*2"},            // a defined name, not the cell K9
      {"=K9数据", "=K9数据"},
      {"=Other!K9*2", "=Other!K9*2"},        // another sheet's cells do not move
      {"=\"K9\"&K9", "=\"K9\"&L11"},
      {"=SUM(K:K)+SUM(9:9)", "=SUM(L:L)+SUM(11:11)"},
      {"=SUM($K$8:K10)", "=SUM($L$9:L12)"},   // a block that a separator row goes into widens
      {"=IF(K9=7,\"seven\",数据)", "=IF(L11=7,\"seven\",数据)"},
      {"=E1", "=E1"},  // in the sorted block: the sort does not follow it, as the host's does not
  };
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Points");
  // Stations in E (sorted descending by the grouping below), 7 in K9 outside the sorted block.
  for (int32_t r = 1; r <= 8; ++r) sheet.SetCellValue({r, 5}, 1000.0 + 10 * r);
  sheet.SetCellValue({9, 11}, 7.0);
  std::vector<host::Value> values;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const host::CellRef at{20 + static_cast<int32_t>(i), 13};
    // Formulas this workbook cannot compute (names, other sheets) keep the value the file gave.
    sheet.SetCellFormula(at, kCases[i].before, host::Value(-1.0));
    values.push_back(sheet.GetCellValue(at));
  }
  EXPECT_EQ(values[0], host::Value(14.0));
  EXPECT_EQ(values[1], host::Value(14.0));
  EXPECT_EQ(values[4], host::Value(-1.0));

  MemoryApplication app(book);
  host::Worksheet& ws = app.ActiveSheet();
  ws.GetRange("F:F")->Insert(host::InsertShift::ToRight);
  host::SortOptions descending;
  descending.order = host::SortOrder::Descending;
  ws.GetRange("A1:H8")->Sort(*ws.GetRange("F1"), descending);
  ws.GetRange("9:9")->Insert(host::InsertShift::Down);
  ws.GetRange("3:3")->Insert(host::InsertShift::Down);

  EXPECT_EQ(sheet.GetCellValue({11, 12}), host::Value(7.0));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].before);
    const host::CellRef at{22 + static_cast<int32_t>(i), 14};
    EXPECT_EQ(sheet.GetCell(at).formula, std::string(kCases[i].after));
    if (i + 1 < std::size(kCases)) {
      EXPECT_EQ(sheet.GetCellValue(at), values[i]);
    }
  }
}

TEST(FormulaKey, IsTheSameForEveryRowOfACopiedFormula) {
  EXPECT_EQ(Formula::KeyOf("=IF(E12=\"\",\"\",ROUND(E12/10,0)*10)", {12, 6}),
            Formula::KeyOf("=IF(E7=\"\",\"\",ROUND(E7/10,0)*10)", {7, 6}));
  EXPECT_NE(Formula::KeyOf("=E12", {12, 6}), Formula::KeyOf("=E12", {11, 6}));
  EXPECT_NE(Formula::KeyOf("=$E$12", {12, 6}), Formula::KeyOf("=E12", {12, 6}));
}

}  // namespace
}  // namespace lumbrel::workbook
