#include "testbed/sheet_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"
#include "io/workbook_file.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"
#include "sections/test_support.h"

namespace lumbrel::testbed {
namespace {

using host::CellError;
using host::Value;

// A sheet as the drawing command leaves one: values of each kind, a formula, column formats, a
// cell format of its own, a hidden column and a selection.
std::unique_ptr<workbook::MemoryWorkbook> FormattedSheet() {
  auto book = testbed::WorkbookFromRows({
      {"p1", "", "", 100.5, 1004.9, "=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)"},
      {"tab\there", true, CellError::NA, 0.1, -2.5e-7, "line\nbreak \\ slash"},
  });
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.GetRange("K:K")->SetNumberFormatLocal("@");
  sheet.GetRange("K1")->SetValue("-5,100.5");
  auto output = sheet.GetRange("I:K");
  output->SetFontSize(9);
  output->SetFontColor(-10477568);
  output->AutoFitColumns();
  sheet.GetRange("I:J")->SetColumnsHidden(true);
  sheet.GetRange("B2")->SetNumberFormatLocal("0.00");
  sheet.GetRange("K1")->Select();
  return book;
}

TEST(SheetSnapshot, ListsValuesFormulasFormatsColumnsAndTheSelection) {
  auto book = FormattedSheet();
  EXPECT_EQ(SheetSnapshot(book->Sheet(0)),
            "lumbrel-sheet-snapshot 1\n"
            "sheet\tSheet1\n"
            "selection\t$K$1\n"
            "column\tI\twidth=default\thidden=1\tsize=9\tcolor=6299648\n"
            "column\tJ\twidth=default\thidden=1\tsize=9\tcolor=6299648\n"
            "column\tK\twidth=7.25\thidden=0\tformat=@\tsize=9\tcolor=6299648\n"
            "cell\tA1\ttext:p1\n"
            "cell\tD1\tnumber:100.5\n"
            "cell\tE1\tnumber:1004.9\n"
            "cell\tF1\tnumber:1000\tformula==IF(E1=\"\",\"\",ROUND(E1/10,0)*10)\n"
            "cell\tK1\ttext:-5,100.5\tformat=@\tsize=9\tcolor=6299648\n"
            "cell\tA2\ttext:tab\\there\n"
            "cell\tB2\tlogical:TRUE\tformat=0.00\n"
            "cell\tC2\terror:#N/A\n"
            "cell\tD2\tnumber:0.1\n"
            "cell\tE2\tnumber:-2.5e-07\n"
            "cell\tF2\ttext:line\\nbreak \\\\ slash\n");
}

TEST(SheetSnapshot, WithTheDisplayedTextsAddsEachCellsTextAndLoadsBackWithoutThem) {
  auto book = FormattedSheet();
  const std::string snapshot = SheetSnapshot(book->Sheet(0), DisplayedTexts::Include);
  EXPECT_THAT(snapshot, testing::HasSubstr("cell\tB2\tlogical:TRUE\tformat=0.00\ttext=TRUE\n"));
  EXPECT_THAT(snapshot, testing::HasSubstr("cell\tF1\tnumber:1000\tformula==IF(E1=\"\",\"\",ROUND(E1/10,0)*10)\ttext=1000\n"));
  workbook::MemoryWorkbook loaded;
  EXPECT_EQ(SheetSnapshot(LoadSheetSnapshot(snapshot, loaded)), SheetSnapshot(book->Sheet(0)));
}

TEST(SheetSnapshot, LoadsBackToTheSameSheetWithItsFormulasComputedAgain) {
  auto book = FormattedSheet();
  const std::string snapshot = SheetSnapshot(book->Sheet(0));
  workbook::MemoryWorkbook loaded;
  workbook::MemorySheet& sheet = LoadSheetSnapshot(snapshot, loaded);
  EXPECT_EQ(SheetSnapshot(sheet), snapshot);
  EXPECT_EQ(loaded.ActiveSheetIndex(), 0);

  // The formula is a formula again: it follows its station.
  sheet.GetRange("E1")->SetValue(1015);
  EXPECT_EQ(sheet.GetCellValue({1, 6}), Value(1020));
}

TEST(SheetSnapshot, RefusesTextsThatAreNoSnapshotNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case kCases[] = {
      {"", "line 0: no snapshot: the text is empty"},
      {"lumbrel-sheet-snapshot 2\n", "line 1: not a sheet snapshot"},
      {"lumbrel-sheet-snapshot 1\ncell\tA1\tnumber:1\n", "line 2: a cell line before the sheet line"},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\ncell\tA0\tnumber:1\n", "line 3: bad cell address \"A0\""},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\ncell\tA1\tnumber:1x\n", "line 3: bad number \"1x\""},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\ncell\tA1\tdate:1\n", "line 3: unknown value \"date:1\""},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\ncell\tA1\ttext:a\\q\n", "line 3: bad escape"},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\ncell\tA1\tempty\tbold=1\n", "line 3: unknown field \"bold=1\""},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\ncolumn\tI\twidth=wide\n", "line 3: bad number \"wide\""},
      {"lumbrel-sheet-snapshot 1\nsheet\tS\nrow\t1\n", "line 3: unknown line \"row\""},
      {"lumbrel-sheet-snapshot 1\n", "line 1: no sheet line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    workbook::MemoryWorkbook book;
    try {
      LoadSheetSnapshot(c.text, book);
      ADD_FAILURE() << "loaded";
    } catch (const SnapshotError& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(c.message));
    }
  }
}

// The command line's results reach the comparison through its .xlsx files; a sheet written and
// read back must give the same snapshot, or the Windows library would be blamed for the files.
TEST(SheetSnapshot, StaysTheSameThroughTheWorkbookFileAfterEachCommand) {
  const char* source = std::getenv("LUMBREL_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  auto file = io::ReadWorkbook(std::string(source) + "/examples/road-survey.csv");
  workbook::MemoryApplication app(file->workbook());

  auto round_trip = [&](const char* step) {
    SCOPED_TRACE(step);
    const std::string bytes = io::WriteWorkbookBytes(*file, io::FileKind::Xlsx);
    auto again = io::ReadWorkbookBytes(bytes, io::FileKind::Xlsx, "again.xlsx");
    EXPECT_EQ(SheetSnapshot(again->sheet()), SheetSnapshot(file->sheet()));
  };
  sections::InitialSort(app);
  round_trip("after the initial sort");

  survey::DrawingSettings settings;
  sections::fixtures::ScriptedDialog dialog(settings, sections::fixtures::DefaultSettings());
  sections::DrawData(app, dialog, settings);
  round_trip("after the drawing command");
}

}  // namespace
}  // namespace lumbrel::testbed
