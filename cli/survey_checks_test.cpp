// The checks behind the warnings, on small sheets typed in as a .csv file gives them.

#include "cli/survey_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/workbook_file.h"

namespace lumbrel::cli {
namespace {

std::unique_ptr<io::WorkbookFile> Sheet(const std::string& csv) {
  return io::ReadWorkbookBytes(csv, io::FileKind::Csv, "survey.csv");
}

struct Case {
  std::string what;
  std::string csv;
  std::vector<std::string> warnings;
};

TEST(SurveyChecks, BeforeTheSortFindAGroupingColumnThereAlreadyAndDataTheSortLeavesBehind) {
  const Case kCases[] = {
      {"a raw list", "p1,,,100,1012.3,-3.5\np2,,,101,998.7,0\n", {}},
      {"a sorted list, as a .csv keeps it: F holds the grouped stations",
       "p1,,,100,998.7,1000,0\n,,,,,,\np2,,,101,1012.3,1010,-3.5\n",
       {"rows 1-3: F already holds the grouped stations of E, as the initial sort leaves them; a second sort "
        "inserts another column at F and moves the grouped stations to G and the offsets to H, where the drawing "
        "command does not look for them; sort the raw list only once"}},
      {"offsets that are multiples of 10 are no grouped stations", "p1,,,100,1012.3,10\np2,,,101,998.7,0\n", {}},
      {"cells right of H, which the sort leaves where they are", "p1,,,100,1012.3,-3.5,,x\np2,,,101,998.7,0,,,y\n",
       {"2 cells right of the sorted columns do not move with their rows (rows 1-2, columns H-I of the input, "
        "columns I-J of the result): they now stand beside other points"}},
      {"G is sorted along: nothing there to warn of", "p1,,,100,1012.3,-3.5,note\n", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = Sheet(c.csv);
    EXPECT_EQ(CheckBeforeSort(file->sheet()), c.warnings);
  }
}

TEST(SurveyChecks, ASectionThatHoldsClearlyDistinctStationsHoldsAMergedPlusStation) {
  const Case kCases[] = {
      {"the points of one section scatter around its station",
       "a,,,1,1257.2,1260,0\nb,,,1,1259,1260,0\nc,,,1,1261,1260,0\nd,,,1,1262.3,1260,0\n", {}},
      {"a plus station at 1255 merged into 1260",
       "a,,,1,1255,1260,-3\nb,,,1,1255.1,1260,3\nc,,,1,1260.1,1260,-3\nd,,,1,1260,1260,3\n",
       {"rows 1-4 (grouped station 1260): 2 distinct stations in one section: 1255 to 1255.1 (rows 1-2); 1260 to "
        "1260.1 (rows 3-4); a plus station was merged into its neighbour: --group gap:1 keeps each station a section "
        "of its own"}},
      {"exact stations 5 m apart are two, however narrow the spread",
       "a,,,1,1255,1260,0\nb,,,1,1260,1260,0\nc,,,1,1255,1260,2\n",
       {"rows 1-3 (grouped station 1260): 2 distinct stations in one section: 1255 (rows 1, 3); 1260 (row 2); a plus "
        "station was merged into its neighbour: --group gap:1 keeps each station a section of its own"}},
      {"a plus station 2.5 m before its neighbour, rods a few centimetres off the line",
       "a,,,1,437.48,440,-3\nb,,,1,440.03,440,-3\nc,,,1,437.52,440,3\nd,,,1,439.98,440,3\n",
       {"rows 1-4 (grouped station 440): 2 distinct stations in one section: 437.48 to 437.52 (rows 1, 3); 439.98 to "
        "440.03 (rows 2, 4); a plus station was merged into its neighbour: --group gap:1 keeps each station a "
        "section of its own"}},
      {"stations less than 2 m apart are one", "a,,,1,1258.5,1260,0\nb,,,1,1260.4,1260,0\n", {}},
      {"two loose groups are the scatter of one section: 3 m apart, 2.5 m wide together",
       "a,,,1,1255.5,1260,0\nb,,,1,1256.5,1260,0\nc,,,1,1257.5,1260,0\nd,,,1,1260.5,1260,0\ne,,,1,1261,1260,0\n", {}},
      {"and one 2.5 m from the rest is no group of its own",
       "a,,,1,1257,1260,0\nb,,,1,1259.5,1260,0\nc,,,1,1260.5,1260,0\nd,,,1,1262.2,1260,0\n", {}},
      {"each section on its own: the separator row cuts them apart",
       "a,,,1,1249,1250,0\nb,,,1,1250.5,1250,0\n,,,,,,\nc,,,1,1258.5,1260,0\nd,,,1,1259,1260,0\n", {}},
      {"rows without a station say nothing", "a,,,1,,,0\nb,,,1,1000,1000,0\n", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = Sheet(c.csv);
    EXPECT_EQ(CheckStationSpread(file->sheet(), SpreadAdvice::Sort), c.warnings);
  }
}

TEST(SurveyChecks, NamesTheFirstSectionsOfAKindAndCountsTheRest) {
  std::string csv;
  for (int i = 0; i < 10; ++i) {
    const int station = 1000 + 10 * i;
    csv += "a,,,1," + std::to_string(station - 4.5) + "," + std::to_string(station) + ",0\n";
    csv += "b,,,1," + std::to_string(station + 2) + "," + std::to_string(station) + ",0\n,,,,,,\n";
  }
  auto file = Sheet(csv);
  const std::vector<std::string> warnings = CheckStationSpread(file->sheet(), SpreadAdvice::Sort);
  ASSERT_EQ(warnings.size(), 9u);
  EXPECT_EQ(warnings.back(), "and 2 more sections like these");
}

TEST(SurveyChecks, BeforeDrawingFindASheetThatShowsNoSignOfTheInitialSort) {
  const Case kCases[] = {
      {"a sorted sheet", "p1,,,100,1000,1000,-5\n,,,,,,\np2,,,101,1010,1010,0\n", {}},
      {"a sorted sheet of one section", "p1,,,100,1000,1000,-5\np2,,,101,1000,1000,5\n", {}},
      {"the raw list: one section, and the offsets still in F",
       "p1,,,100,1000,-5\np2,,,101,1010,0\np3,,,101,1020,0\n",
       {"the sheet shows no sign of the initial sort: no empty row separates the cross-sections, so all 3 rows "
        "are one section; column G holds no offsets (rows 1-3); run \"lumbrel sort\" on the raw list first"}},
      {"separated by hand, the offsets still in F", "p1,,,100,1000,-5\n,,,,,\np2,,,101,1010,0\n",
       {"the sheet shows no sign of the initial sort: column G holds no offsets (rows 1-3); run \"lumbrel sort\" "
        "on the raw list first"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = Sheet(c.csv);
    EXPECT_EQ(CheckBeforeDraw(file->sheet()), c.warnings);
  }
}

TEST(SurveyChecks, AfterDrawingNameTheSectionsWithoutACentreLineElevationAndWhy) {
  // As the drawing command leaves them: N1 and N3 hold elevations, N2, N4 and N5 are empty.
  auto file = Sheet(
      "p1,,,100,1000,1000,-5,,,,,,,100.5\n"
      "p2,,,101,1000,1000,4,,,,,,,\n"
      ",,,,,,,,,,,,,102\n"
      "q1,,,100,1010,1010,-5\n"
      "q2,,,100,1010,1010,-2\n"
      ",,,,,,\n"
      "r1,,,100,1020,1020,0\n"
      ",,,,,,\n"
      "s1,,,100,1030,1030,3\n"
      ",,,,,,\n"
      "t1,,,100,1040,1040,2\n"
      "t2,,,100,1040,1040,6\n");
  EXPECT_EQ(CheckCentreElevations(file->sheet()),
            (std::vector<std::string>{
                "rows 4-5 (section 2, station 1010): no centre-line elevation, N2 stays empty: all its offsets are "
                "negative: it has no point on the positive side of the centre line",
                "row 9 (section 4, station 1030): no centre-line elevation, N4 stays empty: it has a single point, "
                "off the centre line",
                "rows 11-12 (section 5, station 1040): no centre-line elevation, N5 stays empty: all its offsets are "
                "positive: it has no point on the negative side of the centre line"}));
}

TEST(SurveyChecks, ARowOfTextsAboveNumbersIsAHeading) {
  struct Hint {
    std::string what;
    std::string csv;
    std::string hint;
  };
  const Hint kCases[] = {
      {"a heading", "Id,X,Y,Z,Station,Offset\np1,,,1,1000,0\n",
       "row 1 of the input looks like a heading (texts above numbers: D1 \"Z\", E1 \"Station\", F1 \"Offset\"): the "
       "list must start with the first point in row 1; delete the heading row (in a .csv file, its first line) and "
       "run the command again"},
      {"a first point", "p1,,,1,1000,0\np2,,,1,1000,0\n", ""},
      {"a number typed as text is no heading", "p1,,,\"100.5\",1000,0\np2,,,1,1000,0\n", ""},
      {"a text in one row alone is no heading", "p1,,,1,K1+000,0\np2,,,1,K1+010,0\n", ""},
      {"one row", "Id,X,Y,Z,Station,Offset\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto file = Sheet(c.csv);
    EXPECT_EQ(HeadingHint(file->sheet()), c.hint);
  }
}

TEST(SurveyChecks, CountCellsOfTheOutputBlockThatTheDrawingCommandEmptiedAndDidNotWriteAgain) {
  auto file = Sheet("p1,,,1,1000,1000,0,h1,old,old,old,,m1\np2,,,1,1000,1000,0,h2\n");
  workbook::MemorySheet& sheet = file->sheet();
  const OutputBlockSnapshot before(sheet);
  // The command empties H1:P65536 and writes I to L again in row 1, and I to K in row 2.
  sheet.GetRange("H1:P65536")->ClearContents();
  for (const char* cell : {"I1", "J1", "K1", "L1", "I2", "J2", "K2"}) sheet.GetRange(cell)->SetValue(host::Value(0));
  EXPECT_EQ(before.ClearedWarning(sheet, "survey.csv still holds them"),
            "the drawing command emptied 3 cells of H1:P65536 that it did not write again (column H: 2 cells in "
            "rows 1-2; column M: 1 cell in row 1); survey.csv still holds them");
  const OutputBlockSnapshot again(sheet);
  EXPECT_EQ(again.ClearedWarning(sheet, "survey.csv still holds them"), "");
}

TEST(SurveyChecks, CountSectionsByTheRuleOfTheDrawingCommand) {
  auto file = Sheet(",s,,\np1,,,1\np2,,,1\n,s,,\n,s,,\np3,,,1\n,s,,\n");
  const SectionCount count = CountSections(file->sheet());
  EXPECT_EQ(count.rows, 7);
  EXPECT_EQ(count.sections, 5);  // rows 1-0, 2-3, 5-4, 6-6, 8-7
  EXPECT_EQ(count.points, 3);
  EXPECT_EQ(count.empty_sections, 3);
}

}  // namespace
}  // namespace lumbrel::cli
