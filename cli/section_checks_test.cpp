// The checks of each section's points, on small sorted sheets typed in as a .csv file gives
// them: id in A, elevation in D, station in E, grouped station in F, offset in G.

#include "cli/section_checks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "io/workbook_file.h"

namespace lumbrel::cli {
namespace {

std::unique_ptr<io::WorkbookFile> Sheet(const std::string& csv) {
  return io::ReadWorkbookBytes(csv, io::FileKind::Csv, "survey.csv");
}

// One section row by row: "id,,,elevation,station,grouped,offset".
std::string Rows(const std::vector<std::string>& rows) {
  std::string csv;
  for (const std::string& row : rows) csv += row + "\n";
  return csv;
}

// A section of five points measured from the left to the right, at `station`.
std::vector<std::string> Measured(const std::string& station, double shift = 0) {
  std::vector<std::string> rows;
  const double offsets[] = {-7.5, -3.5, 0, 3.5, 7.5, 9};
  for (double x : offsets) {
    rows.push_back("p,,," + std::to_string(100 - 0.02 * std::abs(x) + shift) + "," + station + "," + station + "," +
                   std::to_string(x));
  }
  return rows;
}

struct Case {
  std::string what;
  std::vector<std::string> rows;
  std::vector<std::string> warnings;
};

using Check = std::vector<std::string> (*)(const workbook::MemorySheet&, const SheetSections&,
                                           const std::vector<std::vector<SectionPoint>>&, const SectionTolerances&);

void ExpectWarnings(const std::vector<Case>& cases, Check check, const SectionTolerances& tolerances = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = Sheet(Rows(c.rows));
    const SheetSections read = ReadSections(file->sheet());
    EXPECT_EQ(check(file->sheet(), read, ReadSectionPoints(file->sheet(), read), tolerances), c.warnings);
  }
}

TEST(SectionChecks, NameASectionWhoseCentreLineElevationIsInterpolatedWithNoPointNearTheLine) {
  ExpectWarnings(
      {
          {"a centre shot", {"a,,,100,1000,1000,-3.5", "b,,,100.1,1000,1000,0", "c,,,100,1000,1000,3.5"}, {}},
          {"a rod a few centimetres off the line is the centre shot",
           {"a,,,100,1000,1000,-3.5", "b,,,100.1,1000,1000,0.04", "c,,,100,1000,1000,3.5"}, {}},
          {"no centre shot",
           {"a,,,100,1000,1000,-3.5", "b,,,100.03,1000,1000,-1.75", "c,,,100.02,1000,1000,1.5", "d,,,100,1000,1000,3.5"},
           {"rows 1-4 (section 1, station 1000): no point on the centre line; the drawing command interpolates its "
            "centre-line elevation between the nearest points, 1.75 m left (row 2) and 1.5 m right (row 3)"}},
          {"one side only is no interpolation", {"a,,,100,1000,1000,-3.5", "b,,,100.1,1000,1000,-1"}, {}},
      },
      CheckCentreShots);
  // A wider tolerance takes a point 0.3 m off the line for the centre shot.
  ExpectWarnings({{"0.3 m off", {"a,,,100,1000,1000,-3.5", "b,,,100.1,1000,1000,0.3", "c,,,100,1000,1000,3.5"}, {}}},
                 CheckCentreShots, {.centre_metres = 0.5});
}

TEST(SectionChecks, AfterTheDrawingNameTheInterpolatedCentreLineElevationWithItsValue) {
  auto file = Sheet(Rows({"a,,,100,1000,1000,-2,,,,,,,100.05", "b,,,100.1,1000,1000,2"}));
  const SheetSections read = ReadSections(file->sheet());
  EXPECT_EQ(CheckInterpolatedCentres(file->sheet(), read, ReadSectionPoints(file->sheet(), read), {}),
            std::vector<std::string>{"rows 1-2 (section 1, station 1000): no point on the centre line; N1 = 100.05 "
                                     "is interpolated between the nearest points, 2 m left (row 1) and 2 m right "
                                     "(row 2), and may miss the crown"});
}

TEST(SectionChecks, NameASectionWithPointsOnOneSideOfTheCentreLineOnly) {
  const std::vector<Case> cases = {
      {"both sides", {"a,,,100,1000,1000,-3.5", "b,,,100,1000,1000,3.5"}, {}},
      {"the left side and the centre shot",
       {"a,,,100,1000,1000,-3.5", "b,,,100,1000,1000,0"},
       {"rows 1-2 (section 1, station 1000): no point right of the centre line (positive offsets), offsets -3.5 to 0"}},
      {"the right side only",
       {"a,,,100,1000,1000,3.5", "b,,,100,1000,1000,1.2"},
       {"rows 1-2 (section 1, station 1000): no point left of the centre line (negative offsets), offsets 1.2 to 3.5; "
        "the drawing command gets no centre-line elevation for it"}},
      {"only points on the line", {"a,,,100,1000,1000,0", "b,,,100.2,1000,1000,0.05"}, {}},
  };
  ExpectWarnings(cases, [](const workbook::MemorySheet& sheet, const SheetSections& read,
                           const std::vector<std::vector<SectionPoint>>& points, const SectionTolerances& t) {
    return CheckSides(sheet, read, points, t, CheckedBy::Sort);
  });
  // After the drawing, a section without a centre-line elevation is named for that instead.
  ExpectWarnings({cases[1], {"the right side only", cases[2].rows, {}}},
                 [](const workbook::MemorySheet& sheet, const SheetSections& read,
                    const std::vector<std::vector<SectionPoint>>& points, const SectionTolerances& t) {
                   return CheckSides(sheet, read, points, t, CheckedBy::Draw);
                 });
}

TEST(SectionChecks, NamePointsShotOrTypedTwiceButNotTwoStationsMergedIntoOneSection) {
  ExpectWarnings(
      {
          {"typed twice", {"a,,,100.12,1000,1000,-3.5", "b,,,100.2,1000,1000,0", "c,,,100.12,1000,1000,-3.5"},
           {"rows 1-3 (section 1, station 1000): 1 point shot or typed twice: rows 1 and 3 (offsets -3.5 and -3.5, "
            "elevations 100.12 and 100.12)"}},
          {"shot again a few centimetres off, with a point of another station between",
           {"a,,,100.12,1000.02,1000,-3.5", "b,,,100.13,1002.5,1000,-3.49", "c,,,100.14,999.98,1000,-3.47"},
           {"rows 1-3 (section 1, station 1000): 1 point shot or typed twice: rows 1 and 3 (offsets -3.5 and -3.47, "
            "elevations 100.12 and 100.14)"}},
          {"a kerb: one offset, its top and its foot", {"a,,,100.15,1000,1000,-7.5", "b,,,100,1000,1000,-7.5"}, {}},
          {"the same offset of a plus station merged in", {"a,,,100,997.5,1000,-3.5", "b,,,100,1000,1000,-3.5"}, {}},
      },
      CheckRepeatedPoints);
}

TEST(SectionChecks, NameOffsetsOutOfTheOrderTheCrewMeasuredInWhereTheRowsKeepThatOrder) {
  std::vector<std::string> sign_lost = Measured("1000");
  sign_lost[1] = "p,,,99.93,1000,1000,3.5";  // -3.5 typed without its sign
  std::vector<std::string> rows = sign_lost;
  rows.push_back(",,,,,,");
  for (const std::string& row : Measured("1020")) rows.push_back(row);
  ExpectWarnings({{"a lost minus sign among sections measured in order",
                   rows,
                   {"rows 1-6 (section 1, station 1000): 1 offset out of the order its side was measured in, as the "
                    "rows list them: row 2: 3.5 between -7.5 (row 1) and 0 (row 3) (-3.5 would fit: is its sign "
                    "wrong?)"}}},
                 [](const workbook::MemorySheet& sheet, const SheetSections& read,
                    const std::vector<std::vector<SectionPoint>>& points, const SectionTolerances& t) {
                   return CheckOffsetOrder(sheet, read, points, t, CheckedBy::Sort);
                 });
}

TEST(SectionChecks, ReadTheOffsetsOfASectionAsOneOrTwoSidesInFieldOrder) {
  struct OrderCase {
    std::string what;
    std::vector<double> offsets;
    std::optional<std::vector<size_t>> out;
  };
  const OrderCase kCases[] = {
      {"left to right", {-7.5, -3.5, 0, 3.5, 7.5, 9}, std::vector<size_t>{}},
      {"from the centre out, left side first", {0, -3.5, -7.5, 3.5, 7.5, 9}, std::vector<size_t>{}},
      {"a kerb's top and foot a little back", {-7.5, -7.3, -7.5, 0, 3.5, 7.5}, std::vector<size_t>{}},
      {"one point out", {-7.5, -3.5, 5, 0, 3.5, 7.5, 9}, std::vector<size_t>{2}},
      {"shuffled", {3.5, -7.5, 9, 0, -3.5, 7.5, -1.75, 1.75}, std::nullopt},
      {"nothing", {}, std::vector<size_t>{}},
  };
  for (const OrderCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OutOfFieldOrder(c.offsets, 0.5), c.out);
  }
}

TEST(SectionChecks, SayNothingOfTheOrderOfShuffledRows) {
  // Each section in an order no crew walks: the rows were shuffled, and the one with a point
  // out of its order tells nothing.
  std::vector<std::string> rows;
  for (const char* station : {"1000", "1020", "1040"}) {
    std::vector<std::string> section = Measured(station);
    std::swap(section[0], section[3]);
    std::swap(section[1], section[5]);
    rows.insert(rows.end(), section.begin(), section.end());
    rows.push_back(",,,,,,");
  }
  ExpectWarnings({{"shuffled", rows, {}}},
                 [](const workbook::MemorySheet& sheet, const SheetSections& read,
                    const std::vector<std::vector<SectionPoint>>& points, const SectionTolerances& t) {
                   return CheckOffsetOrder(sheet, read, points, t, CheckedBy::Sort);
                 });
}

TEST(SectionChecks, NameElevationsThatJumpBetweenNeighbouringPoints) {
  const std::vector<Case> cases = {
      {"a ditch", {"a,,,100,1000,1000,-7.5", "b,,,99.2,1000,1000,-6", "c,,,100,1000,1000,0"}, {}},
      {"a digit typed wrong",
       {"a,,,364.1,1000,1000,-3.5", "b,,,346.1,1000,1000,0", "c,,,364.1,1000,1000,3.5"},
       {"rows 1-3 (section 1, station 1000): the elevation jumps between neighbouring points by -18 m from row 1 "
        "(offset -3.5, elevation 364.1) to row 2 (offset 0, elevation 346.1); 18 m from row 2 (offset 0, elevation "
        "346.1) to row 3 (offset 3.5, elevation 364.1)"}},
  };
  ExpectWarnings(cases, CheckElevationJumps);
  ExpectWarnings({{"a cut slope 20 m high, with a tolerance that takes it", cases[1].rows, {}}}, CheckElevationJumps,
                 {.jump_metres = 20});
}

}  // namespace
}  // namespace lumbrel::cli
