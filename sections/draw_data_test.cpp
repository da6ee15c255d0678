#include "sections/draw_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"
#include "sections/initial_sort.h"
#include "sections/test_support.h"

namespace lumbrel::sections {
namespace {

using host::CellError;
using host::Value;
using fixtures::Column;
using fixtures::DefaultSettings;
using fixtures::Point;
using fixtures::RecordingApplication;
using fixtures::Ref;
using fixtures::ScriptedDialog;

const std::vector<Value> kSeparator = {};
// A separator in the first or last row must hold something, or the used range leaves it out.
const std::vector<Value> kNotedSeparator = {"", "note"};

struct Point2 {
  Value offset;
  Value elevation;
};

TEST(CentreElevation, InterpolatesBetweenTheNearestPointsOnEitherSide) {
  struct Case {
    const char* name;
    std::vector<Point2> points;
    double expected;
  };
  const std::vector<Case> cases = {
      {"one on each side", {{-5, 100}, {5, 110}}, 105},
      {"nearest pair of many, unsorted", {{8, 0}, {-2, 100}, {-10, 0}, {3, 200}}, 140},
      {"a point on the centre line wins", {{-5, 1}, {5, 3}, {0, 7}}, 7},
      {"all negative", {{-5, 100}, {-1, 110}}, 0},
      {"all positive", {{1, 100}, {5, 110}}, 0},
      {"one point on the line", {{0, 42.5}}, 42.5},
      {"one point off the line", {{3, 42.5}}, 0},
      {"the line through both sides crosses 0", {{-5, -10}, {5, 10}}, 0},
      // An empty offset reads as 0 but sorts after every number.
      {"empty offset reached", {{Value(), 20}, {-4, 10}}, 20},
      {"empty offset after a positive one", {{-4, 10}, {Value(), 99}, {2, 20}}, 10 + 10.0 / 6 * 4},
      // Text that reads as a number counts; the sort puts texts after numbers.
      {"elevation as text", {{-2, "10"}, {2, 20}}, 15},
      {"elevation that is no number, negative side", {{-2, "abc"}, {2, 20}}, 0},
      {"elevation that is no number, first non-negative", {{-2, 10}, {2, "abc"}}, 0},
      {"elevation that is no number beyond the walk", {{-2, 10}, {2, 20}, {4, "abc"}}, 15},
      {"offset that is no number", {{-2, 10}, {"abc", 20}}, 0},
      {"error value in the elevation", {{-2, CellError::Div0}, {2, 20}}, 0},
      {"overflow in the arithmetic", {{-1e-300, -1e308}, {1e-300, 1e308}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto book = testbed::WorkbookFromRows({});
    workbook::MemorySheet& sheet = book->Sheet(0);
    int32_t row = 1;
    for (const Point2& p : c.points) {
      sheet.SetCellValue(Ref("A", row), Value("p"));
      sheet.SetCellValue(Ref("D", row), p.elevation);
      sheet.SetCellValue(Ref("G", row), p.offset);
      ++row;
    }
    EXPECT_DOUBLE_EQ(CentreElevation(sheet, 1, row - 1), c.expected);
  }
}

TEST(CentreElevation, SortsOnlyColumnsAToGOfTheSection) {
  auto book = testbed::WorkbookFromRows({Point("above", 1, 9), kSeparator, Point("a", 10, 3), Point("b", 20, -3),
                                      Point("c", 30, 1), kSeparator, Point("below", 2, -9)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  for (int32_t r = 1; r <= 7; ++r) sheet.SetCellValue(Ref("H", r), Value("h" + std::to_string(r)));
  EXPECT_DOUBLE_EQ(CentreElevation(sheet, 3, 5), 20 + (30.0 - 20) / 4 * 3);
  EXPECT_EQ(Column(sheet, "A", 7), (std::vector<Value>{"above", Value(), "b", "c", "a", Value(), "below"}));
  EXPECT_EQ(Column(sheet, "G", 7), (std::vector<Value>{9, Value(), -3, 1, 3, Value(), -9}));
  EXPECT_EQ(sheet.GetCellValue(Ref("H", 3)), Value("h3"));
}

TEST(CentreElevation, LeavesTheSheetAloneForAnEmptySpan) {
  // Two separator rows with something in G: an empty span between them must not reorder them.
  auto book = testbed::WorkbookFromRows({Point("p1", 1, 1), {"", "", "", "", "", "", 5}, {"", "", "", "", "", "", 3}});
  workbook::MemorySheet& sheet = book->Sheet(0);
  EXPECT_EQ(CentreElevation(sheet, 3, 2), 0);
  EXPECT_EQ(CentreElevation(sheet, 1, 0), 0);
  EXPECT_EQ(Column(sheet, "G", 3), (std::vector<Value>{1, 5, 3}));
  EXPECT_TRUE(sheet.Changes().empty());
}

TEST(DrawData, EndsWithNothingChangedWhenTheDialogIsCancelled) {
  auto book = testbed::WorkbookFromRows({Point("p1", 10, 5), Point("p2", 20, -5)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.SetCellValue(Ref("K", 1), Value("old line"));
  RecordingApplication app(*book);
  survey::DrawingSettings settings = DefaultSettings();
  survey::DrawingSettings cancelled = DefaultSettings();
  cancelled.Cancelled = true;
  ScriptedDialog dialog(settings, cancelled);

  DrawData(app, dialog, settings);

  EXPECT_EQ(dialog.showings, 1);
  EXPECT_TRUE(app.switches.empty());
  EXPECT_TRUE(app.ScreenUpdating());
  EXPECT_TRUE(sheet.Changes().empty());
  EXPECT_EQ(Column(sheet, "G", 2), (std::vector<Value>{5, -5}));
  EXPECT_EQ(sheet.GetCellValue(Ref("K", 1)), Value("old line"));
  EXPECT_TRUE(sheet.GetCellValue(Ref("N", 1)).IsEmpty());
}

TEST(DrawData, DrawsTheWorkedExampleFromUnsortedSections) {
  // The offsets of each section come in any order; the command sorts them.
  auto book = testbed::WorkbookFromRows({Point("p3", 100, 4.5), Point("p1", 100.5, -5), Point("p2", 101, 0),
                                      kSeparator, Point("p6", 103.75, 3, 1010), Point("p5", 102.25, -3, 1010)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  RecordingApplication app(*book);
  survey::DrawingSettings settings;  // zeros until the dialog is confirmed
  ScriptedDialog dialog(settings, DefaultSettings());

  DrawData(app, dialog, settings);

  EXPECT_EQ(Column(sheet, "N", 3), (std::vector<Value>{101, 103, Value()}));
  EXPECT_EQ(Column(sheet, "K", 6),
            (std::vector<Value>{"-5,100.5", "0,101", "4.5,100", "  pl", "197,302.25", "203,303.75"}));
  EXPECT_EQ(Column(sheet, "O", 2),
            (std::vector<Value>{"-text j MC 0,20 1. 0 1000", "-text j MC 200,220 1. 0 1010"}));
  EXPECT_EQ(app.switches, (std::vector<bool>{false, true}));
  EXPECT_EQ(sheet.SelectedBlock(), *host::ParseBlock("K1"));
}

TEST(DrawData, NumbersColumnNBySectionIncludingEmptyOnes) {
  // Row 1 a separator (span 1..0), then a section, two adjacent separators (an empty span),
  // and a last section.
  auto book = testbed::WorkbookFromRows({kNotedSeparator, Point("a", 10, -1), Point("b", 20, 1), kSeparator, kSeparator,
                                      Point("c", 30, -2), Point("d", 30, 2)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  workbook::MemoryApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  DrawData(app, dialog, settings);
  EXPECT_EQ(Column(sheet, "N", 5), (std::vector<Value>{Value(), 15, Value(), 30, Value()}));
  // The generator does not count the separator in row 1: its numbering is one lower.
  EXPECT_EQ(sheet.GetCellValue(Ref("L", 1)), Value(1000));
}

TEST(DrawData, SortsEachSectionWithinItsOwnRows) {
  // A stray offset on a separator row must not pull that row into the section above or below.
  auto book = testbed::WorkbookFromRows({Point("a", 10, 2), Point("b", 20, -2), {"", "", "", 50, "", "", -100},
                                      Point("c", 30, 4), Point("d", 40, -4)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  workbook::MemoryApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  DrawData(app, dialog, settings);
  EXPECT_EQ(Column(sheet, "A", 5), (std::vector<Value>{"b", "a", Value(), "d", "c"}));
  EXPECT_EQ(Column(sheet, "G", 5), (std::vector<Value>{-2, 2, -100, -4, 4}));
  EXPECT_EQ(Column(sheet, "N", 2), (std::vector<Value>{15, 35}));
}

TEST(DrawData, WritesTheElevationWithThreeDecimalsAndLeavesZeroOut) {
  auto book = testbed::WorkbookFromRows({Point("a", 12.3456, -1), Point("b", 12.3456, 1), kSeparator,
                                      Point("c", -10, -1), Point("d", 10, 1), kSeparator, Point("e", 2.0005, 0)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  workbook::MemoryApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  DrawData(app, dialog, settings);
  // The text is typed into a General cell, so the host holds the rounded number.
  EXPECT_EQ(Column(sheet, "N", 3), (std::vector<Value>{12.346, Value(), 2.001}));
}

TEST(DrawData, EmptiesTheOutputBlockOnly) {
  auto book = testbed::WorkbookFromRows({Point("a", 10, -1), Point("b", 20, 1)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.SetCellValue(Ref("H", 1), Value("h"));
  sheet.SetCellValue(Ref("M", 1), Value(105.5));
  sheet.SetCellValue(Ref("N", 2), Value(999));
  sheet.SetCellValue(Ref("Q", 1), Value("right"));
  workbook::MemoryApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  DrawData(app, dialog, settings);
  EXPECT_TRUE(sheet.GetCellValue(Ref("H", 1)).IsEmpty());
  EXPECT_TRUE(sheet.GetCellValue(Ref("M", 1)).IsEmpty());
  EXPECT_TRUE(sheet.GetCellValue(Ref("N", 2)).IsEmpty());
  EXPECT_EQ(sheet.GetCellValue(Ref("Q", 1)), Value("right"));
}

TEST(DrawData, ASecondRunGivesTheSameOutputAndClearsTheUserLift) {
  auto book = testbed::WorkbookFromRows({Point("p1", 100.5, -5), Point("p2", 101, 0), Point("p3", 100, 4.5),
                                      kSeparator, Point("p5", 102.25, -3, 1010), Point("p6", 103.75, 3, 1010)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  workbook::MemoryApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  DrawData(app, dialog, settings);
  std::vector<std::vector<Value>> first;
  for (const char* column : {"I", "J", "K", "L", "N", "O"}) first.push_back(Column(sheet, column, 7));

  sheet.TypeInto(Ref("M", 2), "105.5");
  DrawData(app, dialog, settings);
  std::vector<std::vector<Value>> second;
  for (const char* column : {"I", "J", "K", "L", "N", "O"}) second.push_back(Column(sheet, column, 7));
  EXPECT_EQ(first, second);
  EXPECT_EQ(sheet.UsedRowCount(), 6);
  EXPECT_TRUE(sheet.GetCellValue(Ref("M", 2)).IsEmpty());
  EXPECT_EQ(sheet.GetCellText(Ref("P", 2)), "200,200");
}

TEST(DrawData, StopsAtAnErrorValueInColumnABeforeChangingTheSheet) {
  auto book = testbed::WorkbookFromRows({Point("a", 10, 1), Point("b", 20, -1)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.SetCellValue(Ref("A", 2), Value(CellError::NA));
  sheet.SetCellValue(Ref("K", 1), Value("old line"));
  RecordingApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  try {
    DrawData(app, dialog, settings);
    FAIL() << "the error value should end the command";
  } catch (const host::HostError& error) {
    EXPECT_EQ(error.operation(), "draw data");
    EXPECT_EQ(error.address(), "A2");
    EXPECT_THAT(error.reason().English(), ::testing::StartsWith("A2 holds #N/A"));
  }
  EXPECT_EQ(sheet.GetCellValue(Ref("K", 1)), Value("old line"));
  EXPECT_EQ(Column(sheet, "G", 2), (std::vector<Value>{1, -1}));
  // Screen updating comes back on along the failure too.
  EXPECT_EQ(app.switches, (std::vector<bool>{false, true}));
  EXPECT_TRUE(app.ScreenUpdating());
}

TEST(DrawData, PassesOnAFailureOfTheGeneratorWithScreenUpdatingBackOn) {
  auto book = testbed::WorkbookFromRows({Point("a", 10, -1), Point("b", "ten", 1)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  RecordingApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  try {
    DrawData(app, dialog, settings);
    FAIL() << "the text elevation should end the command";
  } catch (const host::HostError& error) {
    EXPECT_EQ(error.address(), "D2");
  }
  // The section got no elevation; the lines above the failing row stay.
  EXPECT_TRUE(sheet.GetCellValue(Ref("N", 1)).IsEmpty());
  EXPECT_EQ(sheet.GetCellValue(Ref("K", 1)), Value("-1,10"));
  EXPECT_EQ(app.switches, (std::vector<bool>{false, true}));
}

TEST(DrawData, FailsBeforeTheDialogOnASheetThatIsNoWorksheet) {
  auto book = testbed::WorkbookFromRows({Point("a", 10, -1)});
  book->AddSheet("Chart1", workbook::MemorySheet::Kind::Other);
  book->SetActiveSheetIndex(1);
  RecordingApplication app(*book);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  EXPECT_THROW(DrawData(app, dialog, settings), host::HostError);
  EXPECT_EQ(dialog.showings, 0);
  EXPECT_TRUE(app.switches.empty());
}

TEST(SectionCommands, SortThenDrawARawList) {
  // A raw list: id, B, C, elevation, station, offset; stations of two sections mixed up.
  auto book = testbed::WorkbookFromRows({
      {"p1", "", "", 100.5, 1001.2, -5},
      {"p5", "", "", 102.25, 1009.8, -3},
      {"p3", "", "", 100, 998, 4.5},
      {"p6", "", "", 103.75, 1012, 3},
      {"p2", "", "", 101, 999.5, 0},
  });
  workbook::MemorySheet& sheet = book->Sheet(0);
  workbook::MemoryApplication app(*book);
  InitialSort(app);
  survey::DrawingSettings settings;
  ScriptedDialog dialog(settings, DefaultSettings());
  DrawData(app, dialog, settings);

  EXPECT_EQ(Column(sheet, "A", 6), (std::vector<Value>{"p1", "p2", "p3", Value(), "p5", "p6"}));
  EXPECT_EQ(Column(sheet, "K", 6),
            (std::vector<Value>{"-5,100.5", "0,101", "4.5,100", "  pl", "197,302.25", "203,303.75"}));
  EXPECT_EQ(Column(sheet, "L", 2), (std::vector<Value>{1000, 1010}));
  EXPECT_EQ(Column(sheet, "N", 2), (std::vector<Value>{101, 103}));
  EXPECT_EQ(Column(sheet, "O", 2),
            (std::vector<Value>{"-text j MC 0,20 1. 0 1000", "-text j MC 200,220 1. 0 1010"}));
  EXPECT_EQ(sheet.GetCellText(Ref("P", 2)), "200,200");
}

}  // namespace
}  // namespace lumbrel::sections
