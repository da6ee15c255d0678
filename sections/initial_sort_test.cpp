#include "sections/initial_sort.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"
#include "sections/test_support.h"

namespace lumbrel::sections {
namespace {

using host::CellError;
using host::Value;
using fixtures::Column;
using fixtures::Ref;

// A raw point row: id in A, elevation in D, station in E, offset in F.
std::vector<Value> Raw(const char* id, Value station, Value offset = 0, Value elevation = 100) {
  return {id, "", "", elevation, station, offset};
}

struct SortedSheet {
  std::unique_ptr<workbook::MemoryWorkbook> book;
  workbook::MemorySheet& sheet() { return book->Sheet(0); }
};

SortedSheet Sorted(const std::vector<std::vector<Value>>& rows) {
  SortedSheet run{testbed::WorkbookFromRows(rows)};
  workbook::MemoryApplication app(*run.book);
  InitialSort(app);
  return run;
}

TEST(InitialSort, GroupsStationsToTheNearestTenWithHalvesAwayFromZero) {
  struct Case {
    const char* id;
    Value station;
    Value grouped;
  };
  const std::vector<Case> cases = {
      {"a", 1234.9, 1230},  {"b", 1235, 1240},   {"c", 1244.9, 1240}, {"d", 1245, 1250},
      {"e", 1250, 1250},    {"f", -14.9, -10},   {"g", -15, -20},     {"h", 0, 0},
      {"i", 4.9, 0},        {"j", "1235", 1240},  // a station typed as text groups like the number
      {"k", "", ""},        {"l", Value(), ""},
  };
  std::vector<std::vector<Value>> rows;
  for (const auto& c : cases) rows.push_back(Raw(c.id, 0));
  SortedSheet run{testbed::WorkbookFromRows(rows)};
  // Stored exactly, so that "1235" stays a text.
  for (size_t i = 0; i < cases.size(); ++i) {
    run.sheet().SetCellValue(Ref("E", static_cast<int32_t>(i) + 1), cases[i].station);
  }
  workbook::MemoryApplication app(*run.book);
  InitialSort(app);

  // Rows have moved: find each point by its id.
  std::map<std::string, Value> grouped;
  const int32_t last = run.sheet().LastRow();
  for (int32_t r = 1; r <= last; ++r) {
    const Value id = run.sheet().GetCellValue(Ref("A", r));
    if (id.IsText()) grouped[id.Text()] = run.sheet().GetCellValue(Ref("F", r));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(grouped[c.id], c.grouped);
  }
}

// Stations stored as texts in spellings the spreadsheet program reads as numbers group by
// those numbers, as the grouping formula's arithmetic reads them there.
TEST(InitialSort, GroupsStationsTypedAsFractionsDatesAndTimesByTheirNumbers) {
  struct Case {
    const char* id;
    const char* station;
    double grouped;
  };
  const Case kCases[] = {
      {"p1", "1 1/2", 0},         // 1.5
      {"p2", "24:00", 0},         // one day: 1
      {"p3", "9 1/2", 10},        // 9.5
      {"p4", "8 3/4", 10},        // 8.75
      {"p5", "1/15/24", 45310},   // day 45306
      {"p6", "Jan 15, 2024", 45310},
  };
  std::vector<std::vector<Value>> rows;
  for (const auto& c : kCases) rows.push_back(Raw(c.id, 0));
  SortedSheet run{testbed::WorkbookFromRows(rows)};
  for (size_t i = 0; i < std::size(kCases); ++i) {
    run.sheet().SetCellValue(Ref("E", static_cast<int32_t>(i) + 1), Value(kCases[i].station));
  }
  workbook::MemoryApplication app(*run.book);
  InitialSort(app);
  const workbook::MemorySheet& sheet = run.sheet();
  EXPECT_EQ(Column(sheet, "A", 8), (std::vector<Value>{"p1", "p2", Value(), "p3", "p4", Value(), "p5", "p6"}));
  EXPECT_EQ(Column(sheet, "F", 8), (std::vector<Value>{0, 0, Value(), 10, 10, Value(), 45310, 45310}));
}

TEST(InitialSort, WritesTheGroupingFormulaIntoEveryRow) {
  std::vector<std::vector<Value>> rows(12, Raw("p", 1000));
  SortedSheet run = Sorted(rows);
  EXPECT_EQ(run.sheet().GetCell(Ref("F", 1)).formula, "=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)");
  EXPECT_EQ(run.sheet().GetCell(Ref("F", 12)).formula, "=IF(E12=\"\",\"\",ROUND(E12/10,0)*10)");
  // One group: no separator, and the selection is the inserted column.
  EXPECT_EQ(run.sheet().LastRow(), 12);
  EXPECT_EQ(run.sheet().SelectedBlock(), *host::ParseBlock("F:F"));
}

TEST(InitialSort, SortsByGroupedStationAndSeparatesTheGroups) {
  SortedSheet run = Sorted({Raw("p1", 1244.9, -5), Raw("p2", 1234.9, 0), Raw("p3", 1235, 5)});
  const workbook::MemorySheet& sheet = run.sheet();
  EXPECT_EQ(Column(sheet, "A", 4), (std::vector<Value>{"p2", Value(), "p1", "p3"}));
  EXPECT_EQ(Column(sheet, "F", 4), (std::vector<Value>{1230, Value(), 1240, 1240}));
  // The offsets moved from F to G, with their rows.
  EXPECT_EQ(Column(sheet, "G", 4), (std::vector<Value>{0, Value(), -5, 5}));
  EXPECT_EQ(Column(sheet, "E", 4), (std::vector<Value>{1234.9, Value(), 1244.9, 1235}));
  // The selection is the last inserted row.
  EXPECT_EQ(sheet.SelectedBlock(), *host::ParseBlock("2:2"));
}

// The separator rows take the row above's formats: its cells', its own as a whole row and its
// height; the rows' own formats and heights stay where they are while the rows' cells sort.
TEST(InitialSort, SeparatorRowsTakeTheFormatAndHeightOfTheRowAbove) {
  auto book = testbed::WorkbookFromRows({Raw("p1", 1010), Raw("p2", 1000), Raw("p3", 1000)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.GetRange("1:3")->SetNumberFormatLocal("0.00");
  workbook::RowInfo tall = sheet.GetRowInfo(2);
  tall.height = 24;
  tall.custom_height = true;
  sheet.SetRowInfo(2, tall);
  workbook::MemoryApplication app(*book);
  InitialSort(app);
  EXPECT_EQ(Column(sheet, "A", 4), (std::vector<Value>{"p2", "p3", Value(), "p1"}));
  // The separator is row 3, below row 2.
  EXPECT_EQ(sheet.GetRowInfo(3), tall);
  EXPECT_EQ(sheet.GetRange("B3")->GetNumberFormatLocal(), "0.00");
  EXPECT_EQ(sheet.GetRange("D3")->GetNumberFormatLocal(), "0.00");
  EXPECT_EQ(sheet.GetRowInfo(4).height, 0);  // the old row 3, now 4, as it was
}

TEST(InitialSort, PutsRowsWithoutStationLastAfterOneSeparator) {
  SortedSheet run = Sorted({Raw("n1", ""), Raw("p1", 1010), Raw("n2", ""), Raw("p2", 1000), Raw("p3", 1000)});
  EXPECT_EQ(Column(run.sheet(), "A", 7), (std::vector<Value>{"p2", "p3", Value(), "p1", Value(), "n1", "n2"}));
  EXPECT_EQ(run.sheet().LastRow(), 7);
}

TEST(InitialSort, SeparatesEveryChangeOfGroup) {
  SortedSheet run = Sorted({Raw("c", 1020), Raw("b", 1010), Raw("a", 1000), Raw("d", 1030)});
  EXPECT_EQ(Column(run.sheet(), "A", 7), (std::vector<Value>{"a", Value(), "b", Value(), "c", Value(), "d"}));
  // The topmost separator is selected at the end.
  EXPECT_EQ(run.sheet().SelectedBlock(), *host::ParseBlock("2:2"));
}

TEST(InitialSort, HandlesAOneRowSheet) {
  SortedSheet run = Sorted({Raw("p1", 1000, -5)});
  const workbook::MemorySheet& sheet = run.sheet();
  EXPECT_EQ(sheet.GetCellValue(Ref("F", 1)), Value(1000));
  EXPECT_EQ(sheet.GetCellValue(Ref("G", 1)), Value(-5));
  EXPECT_EQ(sheet.LastRow(), 1);
}

TEST(InitialSort, HandlesAnEmptySheet) {
  auto book = testbed::WorkbookFromRows({});
  workbook::MemoryApplication app(*book);
  InitialSort(app);
  EXPECT_EQ(book->Sheet(0).GetCell(Ref("F", 1)).formula, "=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)");
  EXPECT_EQ(book->Sheet(0).GetCellValue(Ref("F", 1)), Value(""));
}

TEST(InitialSort, StopsAtAHeadingWordWithTheSheetSortedButNotSeparated) {
  auto book = testbed::WorkbookFromRows(
      {Raw("Point", "Station", "Offset", "Height"), Raw("p1", 1010), Raw("p2", 1000), Raw("p3", "")});
  workbook::MemoryApplication app(*book);
  try {
    InitialSort(app);
    FAIL() << "the heading row should end the command";
  } catch (const host::HostError& error) {
    // The error value sorts last, so the walk meets it at its first comparison.
    EXPECT_EQ(error.operation(), "initial sort");
    EXPECT_EQ(error.address(), "F4");
    EXPECT_EQ(error.reason(), "F4 holds #VALUE! (E4 is \"Station\")");
  }
  const workbook::MemorySheet& sheet = book->Sheet(0);
  EXPECT_EQ(Column(sheet, "A", 4), (std::vector<Value>{"p2", "p1", "p3", "Point"}));
  EXPECT_EQ(sheet.GetCellValue(Ref("F", 4)), Value(CellError::Value));
  EXPECT_EQ(sheet.LastRow(), 4);
}

TEST(InitialSort, StopsAtAStationThatIsAnErrorValue) {
  auto book = testbed::WorkbookFromRows({Raw("p1", 1000), Raw("x", 0), Raw("n1", "")});
  book->Sheet(0).SetCellValue(Ref("E", 2), Value(CellError::NA));
  workbook::MemoryApplication app(*book);
  try {
    InitialSort(app);
    FAIL() << "the error value should end the command";
  } catch (const host::HostError& error) {
    EXPECT_EQ(error.address(), "F3");
    EXPECT_EQ(error.reason(), "F3 holds #N/A (E3 is #N/A)");
  }
}

TEST(InitialSort, CountsUsedRowsNotTheLastRowNumber) {
  // The list starts in row 3: the used range has 4 rows, so rows 1 to 4 are the working set
  // and the two rows at the bottom get no formula and stay where they were.
  auto book = testbed::WorkbookFromRows(
      {{}, {}, Raw("p3", 1010), Raw("p4", 1000), Raw("p5", 1020), Raw("p6", 1000)});
  workbook::MemoryApplication app(*book);
  InitialSort(app);
  const workbook::MemorySheet& sheet = book->Sheet(0);
  // p4 and p3 sorted to the top, the two empty rows after them behind a separator.
  EXPECT_EQ(Column(sheet, "A", 7), (std::vector<Value>{"p4", Value(), "p3", Value(), Value(), Value(), "p5"}));
  EXPECT_EQ(sheet.GetCellValue(Ref("A", 8)), Value("p6"));
  EXPECT_FALSE(sheet.GetCell(Ref("F", 7)).formula.has_value());
  EXPECT_FALSE(sheet.GetCell(Ref("F", 8)).formula.has_value());
}

TEST(InitialSort, LeavesColumnsRightOfHInTheirRowsWhileSorting) {
  // Raw H (I after the insert) and J belong to no point: the sort moves A:H only, the separator
  // rows move whole rows.
  std::vector<Value> r1 = Raw("p1", 1010, -1);
  std::vector<Value> r2 = Raw("p2", 1000, 1);
  r1.insert(r1.end(), {"g1", "h1", "i1"});
  r2.insert(r2.end(), {"g2", "h2", "i2"});
  SortedSheet run = Sorted({r1, r2});
  const workbook::MemorySheet& sheet = run.sheet();
  EXPECT_EQ(Column(sheet, "A", 3), (std::vector<Value>{"p2", Value(), "p1"}));
  EXPECT_EQ(Column(sheet, "H", 3), (std::vector<Value>{"g2", Value(), "g1"}));  // in the block
  EXPECT_EQ(Column(sheet, "I", 3), (std::vector<Value>{"h1", Value(), "h2"}));  // outside it
  EXPECT_EQ(Column(sheet, "J", 3), (std::vector<Value>{"i1", Value(), "i2"}));
}

TEST(InitialSort, ASecondRunShiftsTheLayoutAgain) {
  auto book = testbed::WorkbookFromRows({Raw("p1", 1010, -1), Raw("p2", 1000, 1)});
  workbook::MemoryApplication app(*book);
  InitialSort(app);
  InitialSort(app);
  const workbook::MemorySheet& sheet = book->Sheet(0);
  // The first run's grouped stations are now in G, the offsets in H; the first run's separator
  // has no station, so it sorted to the end behind a separator of its own.
  EXPECT_EQ(Column(sheet, "A", 5), (std::vector<Value>{"p2", Value(), "p1", Value(), Value()}));
  EXPECT_EQ(Column(sheet, "G", 3), (std::vector<Value>{1000, Value(), 1010}));
  EXPECT_EQ(Column(sheet, "H", 3), (std::vector<Value>{1, Value(), -1}));
}

TEST(InitialSort, GroupsToTheNearestMultipleOfAnotherStep) {
  auto book = testbed::WorkbookFromRows({Raw("a", 1001.2), Raw("b", 1003.8), Raw("c", 1001.3), Raw("d", 998.76)});
  workbook::MemoryApplication app(*book);
  InitialSort(app, {GroupingRule::Nearest, 2.5, 1});
  const workbook::MemorySheet& sheet = book->Sheet(0);
  EXPECT_EQ(sheet.GetCell(Ref("F", 1)).formula, "=IF(E1=\"\",\"\",ROUND(E1/2.5,0)*2.5)");
  EXPECT_EQ(Column(sheet, "A", 6), (std::vector<Value>{"a", "d", Value(), "c", Value(), "b"}));
  EXPECT_EQ(Column(sheet, "F", 6), (std::vector<Value>{1000, 1000, Value(), 1002.5, Value(), 1005}));
}

TEST(InitialSort, ByGapKeepsPlusStationsAndHoldsEachSectionsMedianStation) {
  // Rods a few centimetres off the section line; a plus station 2.5 m before 440, another 5 m
  // after it; a section at station 0, and rows without a station.
  SortedSheet run{testbed::WorkbookFromRows({Raw("p440a", 440.03), Raw("n1", ""), Raw("p437a", 437.48),
                                          Raw("p440b", 439.98), Raw("p445", 445), Raw("p437b", 437.51),
                                          Raw("p440c", 440.01), Raw("z", 0.02), Raw("p440d", 440.04)})};
  workbook::MemoryApplication app(*run.book);
  InitialSort(app, {GroupingRule::Gap, 1, 1});
  const workbook::MemorySheet& sheet = run.sheet();
  EXPECT_EQ(Column(sheet, "A", 13), (std::vector<Value>{"z", Value(), "p437a", "p437b", Value(), "p440a", "p440b",
                                                          "p440c", "p440d", Value(), "p445", Value(), "n1"}));
  // Values, not formulas; the median of an even count is the middle of the two middle ones.
  EXPECT_EQ(Column(sheet, "F", 13), (std::vector<Value>{0, Value(), 437.5, 437.5, Value(), 440, 440, 440, 440, Value(),
                                                          445, Value(), ""}));
  EXPECT_FALSE(sheet.GetCell(Ref("F", 3)).formula.has_value());
}

TEST(InitialSort, ByGapStopsAtAStationThatIsNoNumberBeforeChangingAnything) {
  auto book = testbed::WorkbookFromRows({Raw("p1", 1000), Raw("p2", "K1+240"), Raw("p3", "K1+260")});
  workbook::MemoryApplication app(*book);
  try {
    InitialSort(app, {GroupingRule::Gap, 1, 1});
    FAIL() << "the station text should end the command";
  } catch (const host::HostError& error) {
    EXPECT_EQ(error.address(), "E2");
    EXPECT_EQ(error.reason(), "E2 holds the text \"K1+240\", which is no number");
  }
  EXPECT_TRUE(book->Sheet(0).Changes().empty());
}

TEST(GapStations, StartsASectionWhereConsecutiveStationsLieFartherApartThanTheGap) {
  struct Case {
    std::string what;
    std::vector<std::optional<double>> stations;
    double gap;
    int decimals;
    std::vector<std::optional<double>> sections;
  };
  const Case kCases[] = {
      {"exactly the gap apart stays one section, decided on the decimal value",
       {1000.1, 1001.1, 1002.1}, 1, 1, {1001.1, 1001.1, 1001.1}},
      {"a chain of small steps is one section however long", {0, 0.8, 1.6, 2.4}, 1, 1, {1.2, 1.2, 1.2, 1.2}},
      {"the median, rounded half away from zero", {437.44, 437.46, 437.5, 437.56}, 1, 1,
       {437.5, 437.5, 437.5, 437.5}},
      {"to whole metres", {1255.4, 1255.6, 1260}, 1, 0, {1256, 1256, 1260}},
      {"rows without a station stay without", {std::nullopt, 5, std::nullopt}, 1, 1, {std::nullopt, 5, std::nullopt}},
      {"stations before the start of the road", {-15, -14.9, -10}, 1, 1, {-15, -15, -10}},
      {"nothing at all", {}, 1, 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GapStations(c.stations, c.gap, c.decimals), c.sections);
  }
}

TEST(InitialSort, FailsOnASheetThatIsNoWorksheetAndChangesNothing) {
  auto book = testbed::WorkbookFromRows({Raw("p1", 1000)});
  book->AddSheet("Chart1", workbook::MemorySheet::Kind::Other);
  book->SetActiveSheetIndex(1);
  workbook::MemoryApplication app(*book);
  EXPECT_THROW(InitialSort(app), host::HostError);
  EXPECT_EQ(book->Sheet(0).GetCellValue(Ref("F", 1)), Value(0));
  EXPECT_TRUE(book->Sheet(0).Changes().empty());
}

}  // namespace
}  // namespace lumbrel::sections
