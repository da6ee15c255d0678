#include "sections/drawing_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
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
using fixtures::DefaultSettings;
using fixtures::Ref;
using fixtures::Texts;

// A point row of the sorted sheet: id in A, elevation in D, grouped station in E and F,
// offset in G.
std::vector<Value> Point(const char* id, Value elevation, Value station, Value offset) {
  return {id, "", "", elevation, station, station, offset};
}
const std::vector<Value> kSeparator = {};
// A separator in the first or last row must hold something, or the used range leaves it out.
const std::vector<Value> kNotedSeparator = {"", "note"};

std::vector<std::optional<std::string>> Formulas(const workbook::MemorySheet& sheet, std::string_view column,
                                                 int32_t rows) {
  std::vector<std::optional<std::string>> out;
  for (int32_t r = 1; r <= rows; ++r) out.push_back(sheet.GetCell(Ref(column, r)).formula);
  return out;
}

struct Generated {
  std::unique_ptr<workbook::MemoryWorkbook> book;
  workbook::MemorySheet& sheet() { return book->Sheet(0); }
};

Generated Generate(const std::vector<std::vector<Value>>& rows,
                   const survey::DrawingSettings& settings = DefaultSettings()) {
  Generated g{testbed::WorkbookFromRows(rows)};
  WriteDrawingCommands(g.sheet(), settings);
  return g;
}

const std::vector<std::vector<Value>> kWorkedExample = {
    Point("p1", 100.5, 1000, -5), Point("p2", 101, 1000, 0), Point("p3", 100, 1000, 4.5),
    kSeparator,                   Point("p5", 102.25, 1010, -3), Point("p6", 103.75, 1010, 3),
};

TEST(WriteDrawingCommands, ProducesTheWorkedExample) {
  Generated g = Generate(kWorkedExample);
  const workbook::MemorySheet& sheet = g.sheet();
  EXPECT_EQ(Column(sheet, "I", 6), (std::vector<Value>{0, 0, 0, Value(), 200, 200}));
  EXPECT_EQ(Column(sheet, "J", 6), (std::vector<Value>{0, 0, 0, Value(), 200, 200}));
  EXPECT_EQ(Column(sheet, "K", 6),
            (std::vector<Value>{"-5,100.5", "0,101", "4.5,100", "  pl", "197,302.25", "203,303.75"}));
  EXPECT_EQ(Column(sheet, "L", 3), (std::vector<Value>{1000, 1010, Value()}));
  EXPECT_EQ(Column(sheet, "O", 3),
            (std::vector<Value>{"-text j MC 0,20 1. 0 1000", "-text j MC 200,220 1. 0 1010", Value()}));
  EXPECT_EQ(Formulas(sheet, "P", 3),
            (std::vector<std::optional<std::string>>{"=\"0,\" & 0+M1", "=\"200,\" & 200+M2", std::nullopt}));
  EXPECT_EQ(Texts(sheet, "P", 2), (std::vector<std::string>{"0,0", "200,200"}));
  // Nothing is written into M or H.
  EXPECT_EQ(Column(sheet, "M", 6), std::vector<Value>(6));
  EXPECT_EQ(Column(sheet, "H", 6), std::vector<Value>(6));
}

TEST(WriteDrawingCommands, SetsTheAppearanceAndSelectsK1) {
  Generated g = Generate(kWorkedExample);
  const workbook::MemorySheet& sheet = g.sheet();
  for (const char* column : {"I", "J", "K", "L", "M", "N", "O", "P"}) {
    SCOPED_TRACE(column);
    const workbook::ColumnInfo info = sheet.GetColumnInfo(*host::ParseColumnLetters(column));
    const workbook::CellStyle& style = g.book->Style(info.style);
    EXPECT_EQ(style.font_size, 9);
    EXPECT_EQ(style.font_color, -10477568);
    const bool hidden = std::string_view(column) == "I" || std::string_view(column) == "J";
    EXPECT_EQ(info.hidden, hidden);
  }
  EXPECT_EQ(g.book->Style(sheet.GetColumnInfo(11).style).number_format, "@");
  EXPECT_FALSE(sheet.GetColumnInfo(8).hidden);
  EXPECT_EQ(sheet.SelectedBlock(), *host::ParseBlock("K1"));
}

TEST(WriteDrawingCommands, UserLiftInMChangesOnlyTheOriginFormula) {
  Generated g = Generate(kWorkedExample);
  workbook::MemorySheet& sheet = g.sheet();
  sheet.TypeInto(Ref("M", 2), "105.5");
  sheet.RecalculateAll();
  EXPECT_EQ(sheet.GetCellText(Ref("P", 2)), "200,305.5");
  EXPECT_EQ(sheet.GetCellText(Ref("P", 1)), "0,0");
  EXPECT_EQ(sheet.GetCellValue(Ref("O", 2)), Value("-text j MC 200,220 1. 0 1010"));
}

TEST(WriteDrawingCommands, HandlesAOneRowSheet) {
  Generated g = Generate({Point("p1", 100, 1000, -5)});
  const workbook::MemorySheet& sheet = g.sheet();
  EXPECT_EQ(sheet.GetCellValue(Ref("I", 1)), Value(0));
  EXPECT_EQ(sheet.GetCellValue(Ref("J", 1)), Value(0));
  EXPECT_EQ(sheet.GetCellValue(Ref("K", 1)), Value("-5,100"));
  for (const char* column : {"L", "O", "P"}) EXPECT_TRUE(sheet.GetCellValue(Ref(column, 1)).IsEmpty()) << column;
  EXPECT_TRUE(sheet.GetColumnInfo(9).hidden);
  EXPECT_EQ(sheet.SelectedBlock(), *host::ParseBlock("K1"));
}

TEST(WriteDrawingCommands, BuildsAnEntryFromTheFirstOfTwoAdjacentSeparators) {
  Generated g = Generate({Point("p1", 10, 1000, -1), kSeparator, kSeparator, Point("p4", 20, 1010, 2)});
  const workbook::MemorySheet& sheet = g.sheet();
  EXPECT_EQ(Column(sheet, "I", 4), (std::vector<Value>{0, Value(), Value(), 400}));
  EXPECT_EQ(Column(sheet, "K", 4), (std::vector<Value>{"-1,10", "  pl", "  pl", "402,420"}));
  // Section 2 ends on the first separator, whose F, I and J are empty.
  EXPECT_EQ(Column(sheet, "L", 3), (std::vector<Value>{1000, Value(), 1010}));
  EXPECT_EQ(Column(sheet, "O", 3), (std::vector<Value>{"-text j MC 0,20 1. 0 1000", "-text j MC 0,20 1. 0 ",
                                                       "-text j MC 400,420 1. 0 1010"}));
  EXPECT_EQ(Formulas(sheet, "P", 3), (std::vector<std::optional<std::string>>{
                                         "=\"0,\" & 0+M1", "=\",\" & +M2", "=\"400,\" & 400+M3"}));
}

TEST(WriteDrawingCommands, ASeparatorInTheLastRowGivesOneMoreEntry) {
  Generated g = Generate({Point("p1", 10, 1000, -1), Point("p2", 11, 1000, 1), kNotedSeparator});
  const workbook::MemorySheet& sheet = g.sheet();
  EXPECT_EQ(Column(sheet, "K", 3), (std::vector<Value>{"-1,10", "1,11", "  pl"}));
  EXPECT_EQ(Column(sheet, "L", 3), (std::vector<Value>{1000, Value(), Value()}));
  EXPECT_EQ(Column(sheet, "O", 3), (std::vector<Value>{"-text j MC 0,20 1. 0 1000", "-text j MC 0,20 1. 0 ", Value()}));
  EXPECT_EQ(Formulas(sheet, "P", 2),
            (std::vector<std::optional<std::string>>{"=\"0,\" & 0+M1", "=\",\" & +M2"}));
}

TEST(WriteDrawingCommands, DoesNotCountASeparatorInRowOne) {
  Generated g = Generate({kNotedSeparator, Point("p2", 10, 1000, -1), Point("p3", 12, 1000, 1), kSeparator,
                          Point("p5", 11, 1010, 0)});
  const workbook::MemorySheet& sheet = g.sheet();
  EXPECT_EQ(Column(sheet, "I", 5), (std::vector<Value>{0, 0, 0, Value(), 200}));
  EXPECT_EQ(Column(sheet, "K", 5), (std::vector<Value>{"  pl", "-1,10", "1,12", "  pl", "200,211"}));
  EXPECT_EQ(Column(sheet, "L", 3), (std::vector<Value>{1000, 1010, Value()}));
  EXPECT_EQ(Column(sheet, "O", 2),
            (std::vector<Value>{"-text j MC 0,20 1. 0 1000", "-text j MC 200,220 1. 0 1010"}));
}

TEST(WriteDrawingCommands, MovesEachSectionBySignedSpacings) {
  struct Case {
    int32_t col_spacing;
    int32_t row_spacing;
    std::vector<Value> origin_x;  // rows 1 to 5
    std::vector<Value> origin_y;
    Value last_vertex;
  };
  const std::vector<Case> cases = {
      {-150, 0, {0, Value(), -150, Value(), -300}, {0, Value(), 0, Value(), 0}, "-299,10"},
      {0, 75, {0, Value(), 0, Value(), 0}, {0, Value(), 75, Value(), 150}, "1,160"},
      {-200, -300, {0, Value(), -200, Value(), -400}, {0, Value(), -300, Value(), -600}, "-399,-590"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.col_spacing) + "/" + std::to_string(c.row_spacing));
    survey::DrawingSettings settings = DefaultSettings();
    settings.ColSpacing = c.col_spacing;
    settings.RowSpacing = c.row_spacing;
    Generated g = Generate({Point("p1", 10, 1000, 1), kSeparator, Point("p3", 10, 1010, 1), kSeparator,
                            Point("p5", 10, 1020, 1)},
                           settings);
    EXPECT_EQ(Column(g.sheet(), "I", 5), c.origin_x);
    EXPECT_EQ(Column(g.sheet(), "J", 5), c.origin_y);
    EXPECT_EQ(g.sheet().GetCellValue(Ref("K", 5)), c.last_vertex);
  }
}

TEST(WriteDrawingCommands, StopsAtAnOriginBeyondThirtyTwoBits) {
  struct Case {
    int32_t col_spacing;
    int32_t row_spacing;
    std::optional<std::string> failing_cell;  // nullopt: the product still fits
    std::string product;
  };
  const std::vector<Case> cases = {
      {1'073'741'824, 1, "I5", "2147483648"},
      {1, -1'073'741'825, "J5", "-2147483650"},
      {1, -1'073'741'824, std::nullopt, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    survey::DrawingSettings settings = DefaultSettings();
    settings.ColSpacing = c.col_spacing;
    settings.RowSpacing = c.row_spacing;
    auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, 1), kSeparator, Point("p3", 10, 1010, 1),
                                        kSeparator, Point("p5", 10, 1020, 1)});
    workbook::MemorySheet& sheet = book->Sheet(0);
    if (!c.failing_cell) {
      WriteDrawingCommands(sheet, settings);
      EXPECT_EQ(sheet.GetCellValue(Ref("J", 5)), Value(-2147483648.0));
      continue;
    }
    try {
      WriteDrawingCommands(sheet, settings);
      ADD_FAILURE() << "the overflow should end the command";
    } catch (const host::HostError& error) {
      EXPECT_EQ(error.address(), *c.failing_cell);
      EXPECT_THAT(error.reason().English(), ::testing::HasSubstr("row 5"));
      EXPECT_THAT(error.reason().English(), ::testing::HasSubstr(c.product));
    }
    // The origins before it stay; nothing after it is written.
    EXPECT_EQ(sheet.GetCellValue(Ref("I", 3)), Value(c.col_spacing));
    EXPECT_TRUE(sheet.GetCellValue(Ref("J", 5)).IsEmpty());
    EXPECT_TRUE(sheet.GetCellValue(Ref("K", 1)).IsEmpty());
  }
}

TEST(WriteDrawingCommands, StopsAtAnElevationOrOffsetThatIsNoNumber) {
  struct Case {
    const char* column;
    Value value;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"G", "abc", "G2 holds the text \"abc\", which is no number"},
      {"D", "ten", "D2 holds the text \"ten\", which is no number"},
      {"D", CellError::NA, "D2 holds #N/A, which is no number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, -1), Point("p2", 11, 1000, 0), Point("p3", 12, 1000, 1)});
    workbook::MemorySheet& sheet = book->Sheet(0);
    sheet.SetCellValue(Ref(c.column, 2), c.value);
    try {
      WriteDrawingCommands(sheet, DefaultSettings());
      ADD_FAILURE() << "the cell should end the command";
    } catch (const host::HostError& error) {
      EXPECT_EQ(error.address(), std::string(c.column) + "2");
      EXPECT_EQ(error.reason(), c.reason);
    }
    // The lines above it stay; the section entries and the appearance never come.
    EXPECT_EQ(Column(sheet, "K", 3), (std::vector<Value>{"-1,10", Value(), Value()}));
    EXPECT_TRUE(sheet.GetCellValue(Ref("L", 1)).IsEmpty());
    EXPECT_FALSE(sheet.GetColumnInfo(9).hidden);
  }
}

TEST(WriteDrawingCommands, ReadsNumbersAsTheHostGivesThem) {
  // An empty offset reads as 0, a text that reads as a number counts as that number, and
  // sums are written in the general number text.
  auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, Value()), kSeparator, Point("p3", 0, 1010, 0.1),
                                      Point("p4", 100.123456789012345, 1010, 1)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.SetCellValue(Ref("D", 3), Value("4.5"));
  WriteDrawingCommands(sheet, DefaultSettings());
  EXPECT_EQ(Column(sheet, "K", 4), (std::vector<Value>{"0,10", "  pl", "200.1,204.5", "201,300.123456789012"}));
}

TEST(WriteDrawingCommands, LabelsWithTheDisplayedStationAndTheSettings) {
  auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, -1), Point("p2", 12, 1000, 1)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  workbook::CellStyle one_decimal;
  one_decimal.number_format = "0.0";
  sheet.SetCellStyle(Ref("F", 2), book->InternStyle(one_decimal));
  survey::DrawingSettings settings = DefaultSettings();
  settings.LabelOffsetX = -3;
  settings.LabelOffsetY = 7;
  settings.LabelSize = 2.5;
  WriteDrawingCommands(sheet, settings);
  // The label shows the station as the cell displays it; L takes its value.
  EXPECT_EQ(sheet.GetCellValue(Ref("O", 1)), Value("-text j MC -3,7 2.5 0 1000.0"));
  EXPECT_EQ(sheet.GetCellValue(Ref("L", 1)), Value(1000));
}

TEST(WriteDrawingCommands, RefusesAnOriginTextRatherThanSplicingItIntoAFormula) {
  // The entry built from a separator row in the last row reads that row's I and J, which the
  // generator never wrote; a text found there must not become part of the origin formula.
  auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, -1), kNotedSeparator});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.SetCellValue(Ref("I", 2), Value("1,\" & HYPERLINK(\"x\") & \""));
  try {
    WriteDrawingCommands(sheet, DefaultSettings());
    ADD_FAILURE() << "the text origin should end the command";
  } catch (const host::HostError& error) {
    EXPECT_EQ(error.address(), "I2");
  }
  EXPECT_TRUE(sheet.GetCellValue(Ref("P", 2)).IsEmpty());
}

TEST(WriteDrawingCommands, StopsAtAnErrorValueInColumnA) {
  auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, -1), Point("p2", 12, 1000, 1)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  sheet.SetCellValue(Ref("A", 2), Value(CellError::Ref));
  try {
    WriteDrawingCommands(sheet, DefaultSettings());
    ADD_FAILURE() << "the error value should end the command";
  } catch (const host::HostError& error) {
    EXPECT_EQ(error.address(), "A2");
    EXPECT_THAT(error.reason().English(), ::testing::HasSubstr("A2 holds #REF!"));
  }
  EXPECT_EQ(sheet.GetCellValue(Ref("I", 1)), Value(0));
  EXPECT_TRUE(sheet.GetCellValue(Ref("K", 1)).IsEmpty());
}

// Column A is read once a row only where it holds constants: a formula there may give another
// answer once the command has written K, and every pass reads it as it then stands.
TEST(WriteDrawingCommands, ReadsAFormulaInColumnAAgainInEveryPass) {
  auto book = testbed::WorkbookFromRows({Point("p1", 10, 1000, -1), Point("p2", 12, 1000, 1), Point("p3", 14, 1000, 3)});
  workbook::MemorySheet& sheet = book->Sheet(0);
  // A separator while the origins are written, a point row once K1 holds its line.
  sheet.SetCellFormula(Ref("A", 2), "=IF(K1=\"\",\"\",\"p2\")");
  WriteDrawingCommands(sheet, DefaultSettings());
  EXPECT_EQ(Column(sheet, "I", 3), (std::vector<Value>{0, Value(), 200}));
  EXPECT_EQ(Column(sheet, "K", 3), (std::vector<Value>{"-1,10", "1,12", "203,214"}));
  // The last row closes the one section the pass over the stations sees.
  EXPECT_EQ(Column(sheet, "L", 2), (std::vector<Value>{1000, Value()}));
}

}  // namespace
}  // namespace lumbrel::sections
