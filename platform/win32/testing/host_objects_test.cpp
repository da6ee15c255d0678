// The host operations on the spreadsheet program's object model, by late binding, against the
// stand-in spreadsheet: each operation reaches the member of its name with the arguments in the
// object model's order, values cross in both directions unchanged, failures name the operation,
// the address and the program's own message, and every object the adapter obtained is released
// again (the stand-in counts its live objects) and every call went with locale 1033.

#include "platform/win32/host_objects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "testbed/cell_access.h"
#include "host/host_error.h"
#include "testbed/workbook_fixtures.h"
#include "testbed/sheet_snapshot.h"
#include "platform/win32/testing/stand_in_client.h"
#include "platform/win32/testing/windows_test_support.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"
#include "sections/test_support.h"

namespace lumbrel::win32 {
namespace {

using host::CellError;
using host::Value;
using testing::HasSubstr;

// A sheet snapshot of the lines given, on a sheet named "Survey".
std::string SheetOf(const std::vector<std::string>& lines) {
  std::string text = "lumbrel-sheet-snapshot 1\nsheet\tSurvey\nselection\t$A$1\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The cell lines of a snapshot, without its header, sheet and selection lines.
std::vector<std::string> CellLines(const std::string& snapshot) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < snapshot.size()) {
    const size_t end = snapshot.find('\n', start);
    const std::string line = snapshot.substr(start, end - start);
    if (line.rfind("cell\t", 0) == 0 || line.rfind("column\t", 0) == 0) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class HostObjects : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(spreadsheet_.application());
    baseline_ = spreadsheet_.LiveObjects();
    app_ = std::make_unique<DispatchApplication>(ComPtr<IDispatch>::Share(spreadsheet_.application()));
  }
  void TearDown() override {
    app_.reset();
    // Everything the adapter obtained has been released; only the application is left.
    EXPECT_EQ(spreadsheet_.LiveObjects(), baseline_);
    EXPECT_EQ(spreadsheet_.ForeignLocaleCalls(), 0);
  }

  host::Worksheet& Sheet(const std::vector<std::string>& lines) {
    spreadsheet_.Load(SheetOf(lines));
    return app_->ActiveSheet();
  }

  testing_support::StandInSpreadsheet spreadsheet_;
  LONG baseline_ = 0;
  std::unique_ptr<DispatchApplication> app_;
};

TEST_F(HostObjects, WritesValuesAsTypedInputAndReadsBackEveryKind) {
  struct Case {
    Value written;
    Value read;
    std::string text;
  };
  const Case kCases[] = {
      {12.5, 12.5, "12.5"},
      {"Station", "Station", "Station"},
      {"0", 0, "0"},
      {"=1+2", 3, "3"},
      {true, true, "TRUE"},
      {CellError::NA, CellError::NA, "#N/A"},
      {Value(), Value(), ""},
      {"线路", "线路", "线路"},
  };
  host::Worksheet& sheet = Sheet({});
  for (const Case& c : kCases) {
    SCOPED_TRACE(host::Describe(c.written));
    auto cell = sheet.GetRange("B2");
    cell->SetValue(c.written);
    EXPECT_EQ(cell->GetValue(), c.read);
    EXPECT_EQ(cell->GetText(), c.text);
  }
}

TEST_F(HostObjects, CopiesAValueExactlySoThatATextNeverTurnsIntoANumberOrAFormula) {
  struct Case {
    std::string source;  // the value field of the source cell's line
    std::string copied;  // the copy's line, "" when the copy is empty
  };
  const Case kCases[] = {
      {"text:=SUM(A1)", "cell\tB1\ttext:=SUM(A1)"},
      {"text:12", "cell\tB1\ttext:12"},
      {"text:'quoted", "cell\tB1\ttext:'quoted"},
      {"text:", ""},
      {"number:1240", "cell\tB1\tnumber:1240"},
      {"error:#VALUE!", "cell\tB1\terror:#VALUE!"},
      {"logical:FALSE", "cell\tB1\tlogical:FALSE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    host::Worksheet& sheet = Sheet({"cell\tA1\t" + c.source, "cell\tB1\tnumber:99"});
    sheet.GetRange("B1")->SetValueFrom(*sheet.GetRange("A1"));
    std::vector<std::string> lines = CellLines(spreadsheet_.Snapshot());
    std::erase_if(lines, [](const std::string& l) { return l.rfind("cell\tA1\t", 0) == 0; });
    EXPECT_EQ(lines, c.copied.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.copied});
    app_->EndCommand();
  }
}

TEST_F(HostObjects, ReadsFormulasTextsAndTheTopLeftCellOfABlock) {
  host::Worksheet& sheet = Sheet({
      "cell\tE1\tnumber:1234.9",
      "cell\tF1\tnumber:1230\tformula==IF(E1=\"\",\"\",ROUND(E1/10,0)*10)",
      "cell\tF2\tnumber:0.5\tformat=0.00",
  });
  EXPECT_EQ(sheet.GetRange("F1")->GetFormula(), std::vector<std::string>{"=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)"});
  EXPECT_EQ(sheet.GetRange("E1")->GetFormula(), std::vector<std::string>{"1234.9"});
  EXPECT_EQ(sheet.GetRange("F2")->GetText(), "0.50");
  // A block gives the array of its values and no single text; the top-left cell is meant.
  EXPECT_EQ(sheet.GetRange("F1:F2")->GetValue(), Value(1230));
  EXPECT_EQ(sheet.GetRange("F1:F2")->GetText(), "1230");
  EXPECT_EQ(sheet.GetRange("F1:F2")->Address(), "$F$1:$F$2");
  EXPECT_EQ(sheet.GetRange("F1:F2")->RowCount(), 2);
}

TEST_F(HostObjects, CountsTheUsedRowsFromTheFirstUsedOneAndOneForAnEmptySheet) {
  EXPECT_EQ(Sheet({}).UsedRowCount(), 1);
  EXPECT_EQ(Sheet({"cell\tC3\tnumber:1", "cell\tA7\ttext:x"}).UsedRowCount(), 5);
}

TEST_F(HostObjects, SortsWithTheArgumentsInTheObjectModelsOrderTheOmittedOnesMissing) {
  host::Worksheet& sheet = Sheet({
      "cell\tA1\ttext:p1", "cell\tF1\tnumber:1020",
      "cell\tA2\ttext:p2", "cell\tF2\tnumber:1000",
      "cell\tA3\ttext:p3", "cell\tF3\tnumber:1010",
  });
  host::SortOptions options;  // ascending, heading guessed, normal order, case ignored, top to bottom, pinyin
  sheet.GetRange("A1:H3")->Sort(*sheet.GetRange("F1"), options);
  EXPECT_EQ(spreadsheet_.LastSort(),
            "Key1=DISPATCH Order1=I4:1 Key2=missing Type=missing Order2=missing Key3=missing Order3=missing "
            "Header=I4:0 OrderCustom=I4:1 MatchCase=BOOL:False Orientation=I4:1 SortMethod=I4:1 DataOption1=I4:0");
  EXPECT_EQ(sheet.GetRange("A1")->GetValue(), Value("p2"));
  EXPECT_EQ(sheet.GetRange("A3")->GetValue(), Value("p1"));
}

TEST_F(HostObjects, InsertsOnTheSelectionWithItsShift) {
  host::Worksheet& sheet = Sheet({"cell\tF1\tnumber:-5", "cell\tA2\ttext:p2"});
  sheet.GetRange("F:F")->Select();
  app_->Selection()->Insert(host::InsertShift::ToRight);
  sheet.GetRange("2:2")->Select();
  app_->Selection()->Insert(host::InsertShift::Down);
  EXPECT_EQ(CellLines(spreadsheet_.Snapshot()),
            (std::vector<std::string>{"cell\tG1\tnumber:-5", "cell\tA3\ttext:p2"}));
  EXPECT_EQ(app_->Selection()->Address(), "$2:$2");
}

TEST_F(HostObjects, AColumnInsertedBesideATextColumnTakesGeneralSoThatFormulasCompute) {
  // The program gives the new column F the text format of E; the grouping formula written
  // there would stay a text.
  struct Case {
    std::string left_format;
    std::string new_format;
  };
  const Case kCases[] = {{"@", "General"}, {"0.000", "0.000"}, {"General", "General"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.left_format);
    host::Worksheet& sheet = Sheet({"cell\tE1\tnumber:1234.9", "cell\tF1\tnumber:-5"});
    sheet.GetRange("E:E")->SetNumberFormatLocal(c.left_format);
    sheet.GetRange("F:F")->Select();
    app_->Selection()->Insert(host::InsertShift::ToRight);
    EXPECT_EQ(sheet.GetRange("F1")->GetNumberFormatLocal(), c.new_format);
    EXPECT_EQ(sheet.GetRange("E1")->GetNumberFormatLocal(), c.left_format);
    sheet.GetRange("F1")->SetValue(Value("=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)"));
    EXPECT_EQ(sheet.GetRange("F1")->GetValue(), Value(1230.0));
    EXPECT_EQ(sheet.GetRange("G1")->GetValue(), Value(-5.0));
  }
}

TEST_F(HostObjects, FormatsWholeColumnsAndEmptiesABlockKeepingItsFormats) {
  host::Worksheet& sheet = Sheet({"cell\tK1\ttext:0,100", "cell\tH1\tnumber:7"});
  sheet.GetRange("K:K")->SetNumberFormatLocal("@");
  auto output = sheet.GetRange("I:P");
  output->SetFontSize(9);
  output->SetFontColor(-10477568);
  output->AutoFitColumns();
  sheet.GetRange("I:J")->SetColumnsHidden(true);
  sheet.GetRange("H1:P65536")->ClearContents();
  sheet.GetRange("K1")->SetValue("-5,100.5");
  sheet.GetRange("K1")->Select();
  EXPECT_EQ(sheet.GetRange("K5")->GetNumberFormatLocal(), "@");
  EXPECT_EQ(CellLines(spreadsheet_.Snapshot()),
            (std::vector<std::string>{
                "column\tI\twidth=default\thidden=1\tsize=9\tcolor=6299648",
                "column\tJ\twidth=default\thidden=1\tsize=9\tcolor=6299648",
                "column\tK\twidth=4.8\thidden=0\tformat=@\tsize=9\tcolor=6299648",
                "column\tL\twidth=default\thidden=0\tsize=9\tcolor=6299648",
                "column\tM\twidth=default\thidden=0\tsize=9\tcolor=6299648",
                "column\tN\twidth=default\thidden=0\tsize=9\tcolor=6299648",
                "column\tO\twidth=default\thidden=0\tsize=9\tcolor=6299648",
                "column\tP\twidth=default\thidden=0\tsize=9\tcolor=6299648",
                "cell\tK1\ttext:-5,100.5\tformat=@\tsize=9\tcolor=6299648",
            }));
  EXPECT_THAT(spreadsheet_.Snapshot(), HasSubstr("selection\t$K$1\n"));
}

TEST_F(HostObjects, SwitchesScreenUpdatingAndGivesTheHostsWindow) {
  app_->SetScreenUpdating(false);
  EXPECT_FALSE(app_->ScreenUpdating());
  app_->SetScreenUpdating(true);
  EXPECT_TRUE(app_->ScreenUpdating());
  EXPECT_EQ(spreadsheet_.ScreenUpdatingLog(), "off,on");
  EXPECT_EQ(app_->WindowHandle(), nullptr);
  spreadsheet_.SetHwnd(0x1234);
  EXPECT_EQ(app_->WindowHandle(), reinterpret_cast<HWND>(0x1234));
}

TEST_F(HostObjects, TakesOnlyAWorksheetAsTheActiveSheet) {
  struct Case {
    const char* active;
    const char* reason;
  };
  const Case kCases[] = {
      {"chart", "the active sheet is no worksheet but a chart or another kind of sheet"},
      {"none", "no sheet is active: no workbook is open"},
  };
  spreadsheet_.Load(SheetOf({}));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.active);
    spreadsheet_.Activate(c.active);
    try {
      app_->ActiveSheet();
      ADD_FAILURE() << "no failure";
    } catch (const host::HostError& e) {
      EXPECT_EQ(e.operation(), "ActiveSheet");
      EXPECT_EQ(e.reason(), c.reason);
    }
  }
  spreadsheet_.Activate("worksheet");
  EXPECT_EQ(app_->ActiveSheet().Name(), "Survey");
}

TEST_F(HostObjects, AFailedCallNamesTheOperationTheAddressAndTheHostsOwnMessage) {
  host::Worksheet& sheet = Sheet({"cell\tA1\ttext:p1"});
  spreadsheet_.Refuse("Insert", 0);
  try {
    sheet.GetRange("F:F")->Insert(host::InsertShift::ToRight);
    ADD_FAILURE() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.operation(), "Insert");
    EXPECT_EQ(e.address(), "F:F");
    EXPECT_THAT(e.reason().English(), testing::StartsWith("Insert method of Range class failed (0x800A03EC"));
  }
  try {
    sheet.GetRange("A0");
    ADD_FAILURE() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.operation(), "Range");
    EXPECT_EQ(e.address(), "A0");
    EXPECT_THAT(e.reason().English(), HasSubstr("Method 'Range' of object '_Worksheet' failed"));
  }
  // Hidden belongs to whole columns; the adapter always asks EntireColumn for it.
  sheet.GetRange("B2")->SetColumnsHidden(true);
  EXPECT_THAT(spreadsheet_.Snapshot(), HasSubstr("column\tB\twidth=default\thidden=1\n"));
}

TEST_F(HostObjects, WritesAndReadsBlocksAsArraysOfRowsByColumns) {
  host::Worksheet& sheet = Sheet({"cell\tA1\tnumber:2"});
  sheet.GetRange("D:D")->SetNumberFormatLocal("@");
  // Row by row: B2, C2, D2, then B3, C3, D3; D is formatted as text.
  const std::vector<Value> values = {"12.5", "=A1*2", "=A1*2", "'007", Value(), true};
  const LONG before = spreadsheet_.Calls();
  sheet.SetValues("B2:D3", values);
  EXPECT_EQ(spreadsheet_.Calls() - before, 2) << "Range and one Value put";
  EXPECT_EQ(CellLines(spreadsheet_.Snapshot()),
            (std::vector<std::string>{"column\tD\twidth=default\thidden=0\tformat=@", "cell\tA1\tnumber:2",
                                      "cell\tB2\tnumber:12.5", "cell\tC2\tnumber:4\tformula==A1*2",
                                      "cell\tD2\ttext:=A1*2\tformat=@", "cell\tB3\ttext:007",
                                      "cell\tD3\tlogical:TRUE\tformat=@"}));
  EXPECT_EQ(sheet.GetValues("A1:D3"), (std::vector<Value>{2.0, Value(), Value(), Value(), Value(), 12.5, 4.0, "=A1*2",
                                                          Value(), "007", Value(), true}));
  EXPECT_EQ(sheet.GetValues("C2"), std::vector<Value>{4.0});
  EXPECT_THROW(sheet.SetValues("B2:D3", std::vector<Value>{1.0}), host::HostError);
}

TEST_F(HostObjects, ABlockOfMoreCellsThanOneCallTakesGoesInPiecesOfRows) {
  host::Worksheet& sheet = Sheet({});
  const int32_t rows = static_cast<int32_t>(kCellsAtOnce) / 2 + 3;  // two columns: two pieces
  std::vector<Value> values;
  for (int32_t r = 1; r <= rows; ++r) {
    values.emplace_back(static_cast<double>(r));
    values.emplace_back("row " + std::to_string(r));
  }
  const std::string block = "A1:B" + std::to_string(rows);
  LONG before = spreadsheet_.Calls();
  sheet.SetValues(block, values);
  EXPECT_EQ(spreadsheet_.Calls() - before, 4);
  before = spreadsheet_.Calls();
  EXPECT_EQ(sheet.GetValues(block), values);
  EXPECT_EQ(spreadsheet_.Calls() - before, 4);
}

TEST_F(HostObjects, CopiesValuesAsTheyAreThroughOneArray) {
  host::Worksheet& sheet = Sheet({"cell\tF1\ttext:007", "cell\tF2\tnumber:1000", "cell\tF3\ttext:=1+1",
                                  "cell\tL2\ttext:old"});
  const std::vector<int32_t> rows = {3, 1, 4, 2};
  const LONG before = spreadsheet_.Calls();
  sheet.CopyValues("F", rows, "L", 1);
  EXPECT_EQ(spreadsheet_.Calls() - before, 4) << "Range and Value for the sources, for the targets";
  EXPECT_EQ(sheet.GetValues("L1:L4"), (std::vector<Value>{"=1+1", "007", Value(), 1000.0}));
}

TEST_F(HostObjects, InsertsRowsWithoutSelectingEachAndSelectsTheLastOrTheOneThatFailed) {
  host::Worksheet& sheet = Sheet({"cell\tA1\ttext:p1", "cell\tA2\ttext:p2", "cell\tA3\ttext:p3"});
  const std::vector<int32_t> rows = {3, 2};
  LONG before = spreadsheet_.Calls();
  sheet.InsertRows(rows);
  EXPECT_EQ(spreadsheet_.Calls() - before, 5) << "Range and Insert for each, one Select";
  EXPECT_EQ(CellLines(spreadsheet_.Snapshot()),
            (std::vector<std::string>{"cell\tA1\ttext:p1", "cell\tA3\ttext:p2", "cell\tA5\ttext:p3"}));
  EXPECT_THAT(spreadsheet_.Snapshot(), HasSubstr("selection\t$2:$2\n"));

  spreadsheet_.Refuse("Insert", 1);
  try {
    sheet.InsertRows(rows);
    ADD_FAILURE() << "no failure";
  } catch (const host::HostError& e) {
    EXPECT_EQ(e.operation(), "Insert");
    EXPECT_EQ(e.address(), "$2:$2");
  }
  spreadsheet_.Refuse("Insert", -1);
  EXPECT_EQ(CellLines(spreadsheet_.Snapshot()),
            (std::vector<std::string>{"cell\tA1\ttext:p1", "cell\tA4\ttext:p2", "cell\tA6\ttext:p3"}));
  EXPECT_THAT(spreadsheet_.Snapshot(), HasSubstr("selection\t$2:$2\n"));
}

TEST_F(HostObjects, TellsAColumnWithoutFormulasByHasFormula) {
  host::Worksheet& sheet = Sheet({"cell\tA1\ttext:p1", "cell\tE1\tnumber:1234.9",
                                  "cell\tF1\tnumber:1230\tformula==IF(E1=\"\",\"\",ROUND(E1/10,0)*10)",
                                  "cell\tF2\tnumber:5"});
  EXPECT_FALSE(sheet.MayHoldFormulas("A"));
  EXPECT_FALSE(sheet.MayHoldFormulas("Q"));
  EXPECT_TRUE(sheet.MayHoldFormulas("F"));
  EXPECT_TRUE(sheet.ValuesFollowRows("A1:H2"));
  sheet.GetRange("G2")->SetValue(Value("=F1"));
  EXPECT_FALSE(sheet.ValuesFollowRows("A1:H2"));
}

TEST_F(HostObjects, SwitchesTheCalculationModeAndPutsBackWhatItFound) {
  Sheet({});
  EXPECT_EQ(app_->GetCalculation(), host::Calculation::Automatic);
  app_->SetCalculation(host::Calculation::Manual);
  EXPECT_EQ(app_->GetCalculation(), host::Calculation::Manual);
  app_->SetCalculation(host::Calculation::Automatic);
  EXPECT_EQ(spreadsheet_.CalculationLog(), "manual,automatic");
}

TEST_F(HostObjects, AsksTheProgramForEachNameOnlyTheFirstTime) {
  auto round = [&] {
    host::Worksheet& sheet = Sheet({"cell\tA1\ttext:p1", "cell\tG1\tnumber:-5"});
    sheet.GetRange("A1:G1")->Sort(*sheet.GetRange("G1"), host::SortOptions{});
    sheet.SetValues("K1:K2", std::vector<Value>{"a", "b"});
    sheet.GetRange("I:P")->SetFontSize(9);
    (void)sheet.GetTexts("A", std::vector<int32_t>{1});
    (void)sheet.UsedRowCount();
    app_->SetScreenUpdating(app_->ScreenUpdating());
    app_->EndCommand();
  };
  round();
  const LONG before = spreadsheet_.NameLookups();
  round();
  EXPECT_EQ(spreadsheet_.NameLookups(), before);
}

// Both commands on the stand-in through the adapter, its block operations and cell by cell: the
// same sheets, and the same failures at the same cells. Surveys generated here, and those of
// LUMBREL_SURVEYS_DIR (NAME.input.snapshot) where it is set.
TEST_F(HostObjects, TheCommandsLeaveTheSameSheetsThroughBlocksAndCellByCell) {
  struct Survey {
    std::string name;
    std::string snapshot;
  };
  std::vector<Survey> surveys;
  auto generated = [&](std::string name, sections::fixtures::Rows rows) {
    auto book = testbed::WorkbookFromRows(rows);
    surveys.push_back({std::move(name), testbed::SheetSnapshot(book->Sheet(0))});
  };
  generated("plain", sections::fixtures::RawSurvey(30, 10, 5));
  sections::fixtures::Rows rows = sections::fixtures::RawSurvey(12, 6, 9);
  rows[4][4] = "km";
  generated("a station that is a word", rows);
  rows = sections::fixtures::RawSurvey(12, 6, 9);
  rows[7][5] = "kerb";
  rows[2][3] = "'101.5";
  generated("an offset that is no number", rows);
  rows = sections::fixtures::RawSurvey(8, 5, 2);
  rows[3][5] = "=F1*2";
  generated("an offset read from another row", rows);
  wchar_t folder[32768] = {};
  if (const DWORD length = GetEnvironmentVariableW(L"LUMBREL_SURVEYS_DIR", folder, 32768); length > 0) {
    const std::wstring path = std::wstring(folder, length) + L"\\";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + L"*.input.snapshot").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no surveys in " << Narrow(path);
    do {
      const std::optional<std::string> input = testing_support::ReadFileBytes(path + found.cFileName);
      ASSERT_TRUE(input);
      surveys.push_back({Narrow(found.cFileName), *input});
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  survey::DrawingSettings settings;
  sections::fixtures::ScriptedDialog dialog(settings, sections::fixtures::DefaultSettings());
  auto run = [&](const Survey& survey, testbed::CellAccess access) {
    spreadsheet_.Load(survey.snapshot);
    testbed::AccessApplication app(*app_, access);
    std::string failure;
    try {
      sections::InitialSort(app);
      sections::DrawData(app, dialog, settings);
    } catch (const host::HostError& e) {
      failure = e.what();
    }
    app_->EndCommand();
    return failure + "\n" + spreadsheet_.Snapshot();
  };
  LONG lookups = -1;
  for (const Survey& survey : surveys) {
    SCOPED_TRACE(survey.name);
    const std::string blocks = run(survey, testbed::CellAccess::Blocks);
    // Every name of the object model has been asked for once, in the first survey's run.
    if (lookups >= 0) {
      EXPECT_EQ(spreadsheet_.NameLookups(), lookups);
    }
    lookups = spreadsheet_.NameLookups();
    const std::string cells = run(survey, testbed::CellAccess::CellByCell);
    EXPECT_EQ(blocks, cells);
  }
}

}  // namespace
}  // namespace lumbrel::win32
