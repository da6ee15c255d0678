// Both commands over the same surveys three ways: through the in-memory workbook's own block
// operations, through block operations made of per-cell ones, and cell by cell as a host that
// cannot tell whether its values follow their rows is worked. Every way must leave the same
// sheet, and a failing command must fail at the same cell with the same message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "testbed/workbook_fixtures.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"
#include "sections/test_support.h"

namespace lumbrel::sections {
namespace {

using fixtures::Point;
using fixtures::RawSurvey;
using testbed::CellAccess;
using host::Value;
using Rows = fixtures::Rows;

constexpr CellAccess kAccesses[] = {CellAccess::Blocks, CellAccess::BlocksFromCells, CellAccess::CellByCell};

struct Outcome {
  std::string sheet;
  std::string failure;  // "" when the command went through
};

// Runs `command` on a fresh workbook of `rows`, prepared by `prepare`, reached as `access`.
Outcome Run(const Rows& rows, const std::function<void(workbook::MemorySheet&)>& prepare, CellAccess access,
            const std::function<void(host::Application&)>& command) {
  auto book = testbed::WorkbookFromRows(rows);
  if (prepare) prepare(book->Sheet(0));
  workbook::MemoryApplication memory(*book);
  testbed::AccessApplication app(memory, access);
  Outcome outcome;
  try {
    command(app);
  } catch (const host::HostError& e) {
    outcome.failure = e.what();
  }
  outcome.sheet = testbed::SheetState(book->Sheet(0));
  return outcome;
}

std::function<void(host::Application&)> Draw(const survey::DrawingSettings& script) {
  return [script](host::Application& app) {
    survey::DrawingSettings settings;
    fixtures::ScriptedDialog dialog(settings, script);
    DrawData(app, dialog, settings);
  };
}

std::function<void(host::Application&)> SortThenDraw(const survey::DrawingSettings& script) {
  return [script](host::Application& app) {
    InitialSort(app);
    Draw(script)(app);
  };
}

// The first line where two sheet states part, or "" where they are the same: a whole state of
// many thousand rows is too long for a test's report.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "";
  const size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t begin = line == std::string::npos ? 0 : line + 1;
  auto line_of = [&](const std::string& text) { return text.substr(begin, text.find('\n', begin) - begin); };
  return "expected \"" + line_of(expected) + "\", got \"" + line_of(actual) + "\"";
}

void ExpectTheSameEveryWay(const Rows& rows, const std::function<void(workbook::MemorySheet&)>& prepare,
                           const std::function<void(host::Application&)>& command, bool fails) {
  const Outcome blocks = Run(rows, prepare, CellAccess::Blocks, command);
  EXPECT_EQ(!blocks.failure.empty(), fails) << blocks.failure;
  for (const CellAccess access : kAccesses) {
    SCOPED_TRACE(static_cast<int>(access));
    const Outcome other = Run(rows, prepare, access, command);
    EXPECT_EQ(other.failure, blocks.failure);
    EXPECT_EQ(FirstDifference(blocks.sheet, other.sheet), "");
  }
}

TEST(CellAccess, GeneratedSurveysComeOutTheSameEveryWay) {
  const survey::DrawingSettings settings = fixtures::DefaultSettings();
  struct Case {
    const char* name;
    int sections, points;
    std::function<void(Rows&)> change;
    bool fails;
  };
  const Case kCases[] = {
      {"plain", 40, 10, nullptr, false},
      {"one section of one point", 1, 1, nullptr, false},
      {"rows without a station and a station typed as text", 12, 7,
       [](Rows& rows) {
         rows[3][4] = Value();
         rows[8][4] = Value();
         rows[5][4] = "'1040";
       },
       false},
      {"an offset and an elevation that are no numbers", 12, 7,
       [](Rows& rows) {
         rows[2][5] = "left kerb";
         rows[9][3] = "n/a";
       },
       true},
      {"a station that is a word", 12, 7, [](Rows& rows) { rows[6][4] = "km"; }, true},
      {"elevations computed in their own row", 10, 5,
       [](Rows& rows) {
         for (size_t r = 0; r < rows.size(); r += 3) rows[r][3] = "=ROUND(B" + std::to_string(r + 1) + "/5000,3)";
       },
       false},
      {"an offset read from another row", 10, 5, [](Rows& rows) { rows[4][5] = "=F1*2"; }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rows rows = RawSurvey(c.sections, c.points, 7);
    if (c.change) c.change(rows);
    ExpectTheSameEveryWay(rows, nullptr, SortThenDraw(settings), c.fails);
  }

  // Grouped by the gaps between stations instead: F holds values, which follow their rows too.
  Grouping gap;
  gap.rule = GroupingRule::Gap;
  gap.step_metres = 5;
  ExpectTheSameEveryWay(RawSurvey(15, 6, 11), nullptr,
                        [&](host::Application& app) {
                          InitialSort(app, gap);
                          Draw(settings)(app);
                        },
                        false);

  // The way the commands take on the in-memory workbook is the way at once, where it may.
  auto book = testbed::WorkbookFromRows(RawSurvey(4, 5, 7));
  workbook::MemoryApplication app(*book);
  InitialSort(app);
  EXPECT_TRUE(book->Sheet(0).ValuesFollowRows("A1:H20"));
}

TEST(CellAccess, OriginsBeyond32BitsEndTheDrawingAtTheSameCell) {
  survey::DrawingSettings settings = fixtures::DefaultSettings();
  for (const int32_t spacing : {1'000'000'000, -1'000'000'000}) {
    SCOPED_TRACE(spacing);
    settings.ColSpacing = 200;
    settings.RowSpacing = spacing;
    ExpectTheSameEveryWay(RawSurvey(6, 4, 3), nullptr, SortThenDraw(settings), true);
    settings.ColSpacing = spacing;
    ExpectTheSameEveryWay(RawSurvey(6, 4, 3), nullptr, SortThenDraw(settings), true);
  }
}

TEST(CellAccess, SortedSheetsOfEverySeparatorPatternDrawTheSameEveryWay) {
  const std::vector<Value> separator = {};
  const std::vector<Value> noted_separator = {"", "note"};
  struct Case {
    const char* name;
    Rows rows;
    bool fails;
  };
  const Case kCases[] = {
      {"separator first and last",
       {noted_separator, Point("a", 10, -2), Point("b", 12, 2), separator, Point("c", 20, 0), noted_separator},
       false},
      {"adjacent separators and one-row sections",
       {Point("a", 10, 3), separator, separator, Point("b", 20, -1), separator, Point("c", 30, 0), Point("d", 31, 4)},
       false},
      {"empty offsets and texts that read as numbers",
       {Point("a", "10.5", Value()), Point("b", 11, "-2"), Point("c", 13, 2), separator, Point("d", 1, 1)}, false},
      {"an elevation that is no number ends the lines", {Point("a", 10, -1), Point("b", "high", 1)}, true},
      {"one row", {Point("a", 10, -1)}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectTheSameEveryWay(c.rows, nullptr, Draw(fixtures::DefaultSettings()), c.fails);
  }
}

TEST(CellAccess, RowsBelowTheEmptiedBlockKeepWhatTheCommandDoesNotWrite) {
  // More than 65,536 rows: below the emptied block, separator rows keep their old I and J, which
  // the label of an empty section reads (a number), or which end the drawing (a text).
  Rows rows;
  for (int s = 0; s < 6000; ++s) {
    for (int p = 0; p < 10; ++p) rows.push_back(Point("p", 100 + p, p - 4.5, 1000 + 10 * s));
    rows.push_back({});
  }
  rows.push_back({});
  rows.push_back(Point("last", 1, 0, 99999));
  const int32_t adjacent = static_cast<int32_t>(rows.size()) - 2;  // the first of the two separators
  for (const Value& junk : {Value(7.0), Value("old text")}) {
    SCOPED_TRACE(testing::PrintToString(junk));
    auto prepare = [&](workbook::MemorySheet& sheet) {
      sheet.SetCellValue({adjacent, 9}, junk);
      sheet.SetCellValue({adjacent, 10}, 3.0);
      sheet.SetCellValue({70000, 14}, Value("old N"));  // N of a row no section reaches
      sheet.SetCellValue({69999, 11}, Value("old K"));
    };
    ExpectTheSameEveryWay(rows, prepare, Draw(fixtures::DefaultSettings()), junk.IsText());
  }
}

}  // namespace
}  // namespace lumbrel::sections
