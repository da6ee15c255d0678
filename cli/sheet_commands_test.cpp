// `lumbrel sort` and `lumbrel calc` run as programs on real files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/program_test_support.h"
#include "io/test_package.h"
#include "io/workbook_file.h"

namespace lumbrel::cli {
namespace {

namespace fs = std::filesystem;

using Result = testing::ProgramRun;
using testing::ReadFile;
using testing::ShellQuoted;

void Spit(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// One line per row, joined with the CRLF the .csv writer uses.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) (out += l) += "\r\n";
  return out;
}

class SheetCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumbrel-sheet-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Result Run(const std::vector<std::string>& args) { return testing::RunProgram(LUMBREL_CLI, args, dir_); }
  std::string P(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
};

struct SortCase {
  std::string what;
  std::string input;     // .csv text
  std::string expected;  // .csv text as written
  int status;
  std::string err;       // on stderr, with {out} for the output's path
};

const SortCase kSortCases[] = {
    {"a one-row sheet", "p1,,,100,1000,-5\n", Lines({"p1,,,100,1000,1000,-5"}), 0,
     "lumbrel: warning: row 1 (section 1, station 1000): no point right of the centre line (positive offsets), "
     "offset -5; the drawing command gets no centre-line elevation for it\n"
     "lumbrel: sorted 1 section, 1 point, 0 empty sections; 1 row written; files written: {out}\n"},
    {"1234.9 groups apart from 1244.9 and 1235, which share a group that spans 9.9 m",
     "p1,,,1,1244.9,0\np2,,,1,1234.9,0\np3,,,1.5,1235,0\n",
     Lines({"p2,,,1,1234.9,1230,0", ",,,,,,", "p1,,,1,1244.9,1240,0", "p3,,,1.5,1235,1240,0"}), 0,
     "lumbrel: warning: rows 3-4 (grouped station 1240): 2 distinct stations in one section: 1235 (row 4); 1244.9 "
     "(row 3); a plus station was merged into its neighbour: --group gap:1 keeps each station a section of its own\n"
     "lumbrel: sorted 2 sections, 3 points, 0 empty sections; 4 rows written; files written: {out}\n"},
    {"halves round away from zero", "a,,,1,1245,0\nb,,,1,-15,0\nc,,,1.5,1250,0\nd,,,1,-14.9,0\n",
     Lines({"b,,,1,-15,-20,0", ",,,,,,", "d,,,1,-14.9,-10,0", ",,,,,,", "a,,,1,1245,1250,0", "c,,,1.5,1250,1250,0"}), 0,
     "lumbrel: warning: rows 5-6 (grouped station 1250): 2 distinct stations in one section: 1245 (row 5); 1250 "
     "(row 6); a plus station was merged into its neighbour: --group gap:1 keeps each station a section of its own\n"
     "lumbrel: sorted 3 sections, 4 points, 0 empty sections; 6 rows written; files written: {out}\n"},
    {"rows without a station come last, after one separator", "x,,,1,,0\ny,,,1,1000,0\nz,,,1.5,,0\n",
     Lines({"y,,,1,1000,1000,0", ",,,,,,", "x,,,1,,,0", "z,,,1.5,,,0"}), 0,
     "lumbrel: sorted 2 sections, 3 points, 0 empty sections; 4 rows written; files written: {out}\n"},
    {"a heading word in E1 stops the sort before anything is written, and the message says what to do",
     "Id,X,Y,Z,Station,Offset\np1,,,1,1000,0\np2,,,1,990,0\n", "", 1,
     "lumbrel: initial sort not started, nothing written: 1 station of column E is no number:\n"
     "  row 1: E1 \"Station\"\n"
     "row 1 of the input looks like a heading (texts above numbers: D1 \"Z\", E1 \"Station\", F1 \"Offset\"): the "
     "list must start with the first point in row 1; delete the heading row (in a .csv file, its first line) and run "
     "the command again\n"},
    {"a list that does not start in row 1 leaves its last rows unsorted",
     "\n\np3,,,1,1020,0\np4,,,1,1000,0\np5,,,1,1010,0\np6,,,1,990,0\n",
     Lines({"p4,,,1,1000,1000,0", ",,,,,,", "p3,,,1,1020,1020,0", ",,,,,,", ",,,,,,", ",,,,,,", "p5,,,1,1010,,0",
            "p6,,,1,990,,0"}),
     0,
     "lumbrel: warning: rows 7-8 (grouped station F8 is empty): 2 distinct stations in one section: 990 (row 8); "
     "1010 (row 7); a plus station was merged into its neighbour: --group gap:1 keeps each station a section of its "
     "own\n"
     "lumbrel: sorted 5 sections, 4 points, 2 empty sections; 8 rows written; files written: {out}\n"},
    // A sheet without a point has no section, empty or not.
    {"an empty file", "", Lines({",,,,,"}), 0,
     "lumbrel: warning: the sheet holds no points: column A, the point ids, is empty in every row\n"
     "lumbrel: sorted 0 sections, 0 points, 0 empty sections; 1 row written; files written: {out}\n"},
    {"blank lines", "\n\n", Lines({",,,,,"}), 0,
     "lumbrel: warning: the sheet holds no points: column A, the point ids, is empty in every row\n"
     "lumbrel: sorted 0 sections, 0 points, 0 empty sections; 1 row written; files written: {out}\n"},
    {"a line of commas", ",,,\n", Lines({",,,,,"}), 0,
     "lumbrel: warning: the sheet holds no points: column A, the point ids, is empty in every row\n"
     "lumbrel: sorted 0 sections, 0 points, 0 empty sections; 1 row written; files written: {out}\n"},
    // Cells in the last column cannot make room for F: the failure says so, and no warning
    // speaks of a column XFE of a result there is none of.
    {"a cell in column XFD", "p1,,,1,1000,0" + std::string(16378, ',') + "z\n",
     Lines({"p1,,,1,1000,0" + std::string(16378, ',') + "z"}), 1,
     "lumbrel: initial sort stopped at row 1: Insert $F:$F: cannot insert 1 column(s): column XFD holds data that "
     "would be pushed off the sheet ({out} holds the sheet as the command left it)\n"},
    {"data right of H stays where it is", "p1,,,1,1010,0,g1,h1\np2,,,1,1000,0,g2,h2\n",
     Lines({"p2,,,1,1000,1000,0,g2,h1", ",,,,,,,,", "p1,,,1,1010,1010,0,g1,h2"}), 0,
     "lumbrel: warning: 2 cells right of the sorted columns do not move with their rows (rows 1-2, column H of the "
     "input, column I of the result): they now stand beside other points\n"
     "lumbrel: sorted 2 sections, 2 points, 0 empty sections; 3 rows written; files written: {out}\n"},
};

TEST_F(SheetCommands, SortGivesWhatTheInitialSortSaysOnCsvFilesAndSaysWhatItDid) {
  for (const auto& c : kSortCases) {
    SCOPED_TRACE(c.what);
    Spit(P("in.csv"), c.input);
    fs::remove(P("out.csv"));
    Result r = Run({"sort", P("in.csv"), "-o", P("out.csv")});
    EXPECT_EQ(r.status, c.status);
    std::string err = c.err;
    if (const size_t at = err.find("{out}"); at != std::string::npos) err.replace(at, 5, P("out.csv"));
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(ReadFile(P("out.csv")), c.expected);
    EXPECT_EQ(ReadFile(P("in.csv")), c.input);
    // --quiet leaves only a failure.
    fs::remove(P("out.csv"));
    Result quiet = Run({"sort", P("in.csv"), "-o", P("out.csv"), "--quiet"});
    EXPECT_EQ(quiet.status, c.status);
    EXPECT_EQ(quiet.err, c.status == 0 ? "" : err);
    EXPECT_EQ(ReadFile(P("out.csv")), c.expected);
  }
}

TEST_F(SheetCommands, AnOutputThatCannotBeWrittenGetsNoSummaryOfRowsWritten) {
  // U+20000 has no code in GBK: the .csv is not written, and nothing says it was.
  Spit(P("in.csv"), "p\xF0\xA0\x80\x80,,,1,1000,0\n");
  ASSERT_EQ(Run({"calc", P("in.csv"), "-o", P("in.xlsx")}).status, 0);
  const Result r = Run({"sort", P("in.xlsx"), "-o", P("out.csv"), "--encoding", "GBK"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lumbrel: " + P("out.csv") + ":1: GBK has no code for \"\xF0\xA0\x80\x80\"\n");
  EXPECT_FALSE(fs::exists(P("out.csv")));
}

TEST_F(SheetCommands, ASecondSortInsertsAnotherColumnAtF) {
  Spit(P("in.csv"), "a,,,1,1000,5\nb,,,1,1010,6\n");
  ASSERT_EQ(Run({"sort", P("in.csv"), "-o", P("once.csv")}).status, 0);
  ASSERT_EQ(Run({"sort", P("once.csv"), "-o", P("twice.csv")}).status, 0);
  // The first run's grouped stations are in G now and the offsets in H; the old separator
  // row has no station and sorts last.
  EXPECT_EQ(ReadFile(P("twice.csv")),
            Lines({"a,,,1,1000,1000,1000,5", ",,,,,,,", "b,,,1,1010,1010,1010,6", ",,,,,,,", ",,,,,,,"}));
}

TEST_F(SheetCommands, AStationTypedAsTextGroupsLikeTheNumber) {
  auto book = io::NewWorkbookFile("Survey");
  book->sheet().SetCellValue({1, 1}, "p1");
  book->sheet().SetCellValue({1, 5}, "1235");  // a text cell, as a text-formatted column holds it
  book->sheet().SetCellValue({2, 1}, "p2");
  book->sheet().SetCellValue({2, 5}, 1230);
  io::WriteWorkbook(*book, P("in.xlsx"));
  Result r = Run({"sort", P("in.xlsx"), "-o", P("out.xlsx")});
  ASSERT_EQ(r.status, 0) << r.err;
  auto out = io::ReadWorkbook(P("out.xlsx"));
  workbook::MemorySheet& s = out->sheet();
  EXPECT_EQ(s.GetCellValue({1, 1}), host::Value("p2"));
  EXPECT_EQ(s.GetCellValue({2, 1}), host::Value());
  EXPECT_EQ(s.GetCellValue({3, 1}), host::Value("p1"));
  EXPECT_EQ(s.GetCellValue({3, 6}), host::Value(1240));
}

TEST_F(SheetCommands, AnIndependentReaderSeesTheSortedSheetAndTheUntouchedOnes) {
  std::string script = std::string(LUMBREL_SOURCE) + "/cli/testdata/sort_openpyxl.py";
  std::string python = LUMBREL_PYTHON;
  ASSERT_EQ(std::system((ShellQuoted(python) + " " + ShellQuoted(script) + " make " + ShellQuoted(P("raw.xlsx"))).c_str()), 0);
  Result r = Run({"sort", P("raw.xlsx"), "-o", P("sorted.xlsx")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing in the file that the sort cannot carry along: the summary, and warnings only about
  // the points of its two small sections.
  EXPECT_EQ(r.err,
            "lumbrel: warning: rows 1-2 (grouped station 1000): 2 distinct stations in one section: 998.7 (row 1); "
            "1001.2 (row 2); a plus station was merged into its neighbour: --group gap:1 keeps each station a section "
            "of its own\n"
            "lumbrel: warning: rows 4-5 (section 2, station 1010): no point on the centre line; the drawing command "
            "interpolates its centre-line elevation between the nearest points, 3.5 m left (row 4) and 3.5 m right "
            "(row 5)\n"
            "lumbrel: warning: rows 1-2 (section 1, station 1000): no point right of the centre line (positive "
            "offsets), offsets -3.5 to 0\n"
            "lumbrel: sorted 2 sections, 4 points, 0 empty sections; 5 rows written; files written: " +
                P("sorted.xlsx") + "\n");
  std::string check = ShellQuoted(python) + " " + ShellQuoted(script) + " check " + ShellQuoted(P("sorted.xlsx")) + " >" +
                      ShellQuoted(P("faults.txt"));
  EXPECT_EQ(std::system(check.c_str()), 0) << ReadFile(P("faults.txt"));
}

TEST_F(SheetCommands, InPlaceReplacesTheInputOnlyWhenTheCommandSucceeds) {
  const std::string bad = "Id,X,Y,Z,Station,Offset\np1,,,1,1000,0\n";
  Spit(P("bad.csv"), bad);
  Result r = Run({"sort", P("bad.csv"), "--in-place"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("initial sort not started, nothing written"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(P("bad.csv")), bad);

  Spit(P("good.csv"), "p1,,,1,1000,0\n");
  EXPECT_EQ(Run({"sort", P("good.csv"), "--in-place"}).status, 0);
  EXPECT_EQ(ReadFile(P("good.csv")), Lines({"p1,,,1,1000,1000,0"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"bad.csv", "good.csv"}));  // no temporary files left
}

TEST_F(SheetCommands, AChartSheetEndsTheSortAndTheFileStaysWhole) {
  io::testing::Parts parts = io::testing::PackageWith(io::testing::SheetXml(""));
  for (auto& [name, text] : parts) {
    if (name == "xl/_rels/workbook.xml.rels") {
      std::string worksheet = "relationships/worksheet\" Target=\"worksheets/sheet2.xml\"";
      text.replace(text.find(worksheet), worksheet.size(), "relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"");
    }
  }
  parts.push_back({"xl/chartsheets/sheet1.xml", "<chartsheet/>"});
  Spit(P("chart.xlsx"), io::testing::MakeZip(parts));
  Result r = Run({"sort", P("chart.xlsx"), "-o", P("out.xlsx")});  // "Notes", the active tab, is the chart
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("initial sort stopped: ActiveSheet: the active sheet \"Notes\" is no worksheet"), std::string::npos)
      << r.err;
  auto out = io::testing::ReadZip(ReadFile(P("out.xlsx")));
  EXPECT_EQ(out["xl/chartsheets/sheet1.xml"], "<chartsheet/>");
  EXPECT_EQ(out["xl/worksheets/sheet1.xml"], io::testing::SheetXml(""));
}

TEST_F(SheetCommands, CalcWritesTheRecomputedResults) {
  io::testing::Parts parts = io::testing::PackageWith(io::testing::SheetXml(
      R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*3</f><v>999</v></c></row>)"));
  Spit(P("stale.xlsx"), io::testing::MakeZip(parts));
  Result r = Run({"calc", P("stale.xlsx"), "--sheet", "Points", "-o", P("fresh.xlsx")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string xml = io::testing::ReadZip(ReadFile(P("fresh.xlsx")))["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find("<c r=\"B1\"><f>A1*3</f><v>6</v></c>"), std::string::npos) << xml;

  Spit(P("in.csv"), "2,=A1*3\n");
  ASSERT_EQ(Run({"calc", P("in.csv"), "-o", P("out.csv")}).status, 0);
  EXPECT_EQ(ReadFile(P("out.csv")), Lines({"2,6"}));
}

TEST_F(SheetCommands, CalcGivesAFormulaEnteredOverABlockTheWholeBlockAsItsCaller) {
  // openpyxl makes the workbook with =RangeAddress() entered over B3:C5 at once (the form its
  // 3.0 releases take for an array formula), then reads the values `calc` stored.
  const std::string script =
      "import sys, openpyxl\n"
      "if sys.argv[1] == 'make':\n"
      "    wb = openpyxl.Workbook()\n"
      "    ws = wb.active\n"
      "    ws.title = 'Points'\n"
      "    ws['B3'] = '=RangeAddress()'\n"
      "    ws.formula_attributes['B3'] = {'t': 'array', 'ref': 'B3:C5'}\n"
      "    ws['E1'] = 'beside'\n"
      "    wb.save(sys.argv[2])\n"
      "else:\n"
      "    ws = openpyxl.load_workbook(sys.argv[2], data_only=True)['Points']\n"
      "    print(' '.join(str(ws.cell(r, c).value) for r in range(2, 7) for c in range(1, 5)))\n";
  Spit(P("block.py"), script);
  const std::string python = ShellQuoted(LUMBREL_PYTHON) + " " + ShellQuoted(P("block.py"));
  ASSERT_EQ(std::system((python + " make " + ShellQuoted(P("block.xlsx"))).c_str()), 0);
  Result r = Run({"calc", P("block.xlsx"), "-o", P("out.xlsx")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string xml = io::testing::ReadZip(ReadFile(P("out.xlsx")))["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find(R"(<f t="array" ref="B3:C5">RangeAddress()</f>)"), std::string::npos) << xml;
  ASSERT_EQ(std::system((python + " read " + ShellQuoted(P("out.xlsx")) + " >" + ShellQuoted(P("values.txt"))).c_str()), 0);
  EXPECT_EQ(ReadFile(P("values.txt")),
            "None None None None "
            "None B3:C5 B3:C5 None None B3:C5 B3:C5 None None B3:C5 B3:C5 None "
            "None None None None\n");
}

TEST_F(SheetCommands, UsageErrorsAndUnreadableFilesEndWithStatus2) {
  Spit(P("in.csv"), "p1,,,1,1000,0\n");
  Spit(P("in.txt"), "p1\n");
  Spit(P("fake.xlsx"), "this is no package");
  Spit(P("book.xlsx"), io::testing::MakeZip(io::testing::PackageWith(io::testing::SheetXml(""))));
  io::testing::Parts no_rels = io::testing::PackageWith(io::testing::SheetXml(""));
  std::erase_if(no_rels, [](const auto& part) { return part.first == "xl/_rels/workbook.xml.rels"; });
  Spit(P("no-rels.xlsx"), io::testing::MakeZip(no_rels));
  fs::create_directory(P("sub"));
  fs::create_symlink("../in.csv", P("sub/in-link.csv"));
  fs::create_symlink("/dev/null", P("null.xlsx"));
  ASSERT_EQ(::mkfifo(P("pipe.csv").c_str(), 0600), 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case kCases[] = {
      {{"sort"}, "INPUT is required"},
      {{"sort", P("in.csv")}, "give either -o OUTPUT or --in-place"},
      {{"sort", P("in.csv"), "-o", P("out.csv"), "--in-place"}, "excludes"},
      {{"sort", P("in.txt"), "-o", P("out.csv")}, "INPUT must be a .xlsx or .csv file"},
      {{"sort", P("in.csv"), "-o", P("out.txt")}, "OUTPUT must be a .xlsx or .csv file"},
      {{"sort", P("in.csv"), "-o", P("in.csv")}, "is INPUT itself; use --in-place"},
      {{"sort", P("in.csv"), "-o", P("sub/../in.csv")}, "is INPUT itself; use --in-place"},
      {{"sort", P("in.csv"), "-o", P("sub/in-link.csv")}, "is INPUT itself; use --in-place"},
      {{"sort", P("in.csv"), "-o", P("null.xlsx")},
       "-o: cannot write " + P("null.xlsx") + ": /dev/null is a character device, not a regular file"},
      {{"sort", P("in.csv"), "-o", P("pipe.csv")}, "-o: cannot write " + P("pipe.csv") + ": it is a FIFO (named pipe)"},
      {{"sort", P("missing.xlsx"), "-o", P("out.xlsx")}, "missing.xlsx: no such file"},
      {{"sort", P("fake.xlsx"), "-o", P("out.xlsx")}, "fake.xlsx: not a .xlsx file (no zip package)"},
      {{"sort", P("book.xlsx"), "--sheet", "Nope", "-o", P("out.xlsx")},
       "no sheet named \"Nope\"; the sheets are \"Points\", \"Notes\""},
      {{"calc", P("in.csv"), "--in-place", "--sheet", "Nope"}, "a .csv file has one sheet, \"in\""},
      {{"sort", P("no-rels.xlsx"), "-o", P("out.xlsx")}, "no xl/_rels/workbook.xml.rels"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.message : c.message);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"book.xlsx", "fake.xlsx", "in.csv", "in.txt", "no-rels.xlsx", "null.xlsx",
                                                "pipe.csv", "sub"}));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(ReadFile(P("in.csv")), "p1,,,1,1000,0\n");
}

TEST_F(SheetCommands, TextsOfAWorkbookStayTextsInItsCsvForThisProgramAndForLibreOffice) {
  const std::vector<std::string> texts = {"=1+1", "=HYPERLINK(\"http://x.example\",\"open\")", "=cmd|' /C calc'!A0",
                                          "007", "-5", "TRUE", "'quoted", "1-2", "1/2", "-1+1", "K1+230"};
  auto book = io::NewWorkbookFile("S");
  for (size_t i = 0; i < texts.size(); ++i) book->sheet().SetCellValue({static_cast<int32_t>(i + 1), 1}, host::Value(texts[i]));
  io::WriteWorkbook(*book, P("texts.xlsx"));
  ASSERT_EQ(Run({"calc", P("texts.xlsx"), "-o", P("texts.csv")}).status, 0);
  ASSERT_EQ(Run({"calc", P("texts.csv"), "-o", P("back.xlsx")}).status, 0);
  auto back = io::ReadWorkbook(P("back.xlsx"));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const workbook::CellContent cell = back->sheet().GetCell({static_cast<int32_t>(i + 1), 1});
    EXPECT_EQ(cell.formula, std::nullopt);
    EXPECT_EQ(cell.value, host::Value(texts[i]));
  }

  // LibreOffice opens the .csv with its own reader: each text stays a text, those that would
  // have become something else show the apostrophe that kept them texts.
  const std::string soffice = LUMBREL_SOFFICE;
  if (soffice.empty() || !fs::exists(soffice)) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const Result converted = testing::RunProgram(
      soffice, {"-env:UserInstallation=file://" + P("profile"), "--headless", "--convert-to", "xlsx", "--outdir", P("lo"),
                P("texts.csv")},
      dir_);
  ASSERT_EQ(converted.status, 0) << converted.err;
  auto lo = io::ReadWorkbook(P("lo/texts.xlsx"));
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const workbook::CellContent cell = lo->sheet().GetCell({static_cast<int32_t>(i + 1), 1});
    EXPECT_EQ(cell.formula, std::nullopt);
    EXPECT_EQ(cell.value, host::Value(texts[i] == "K1+230" ? texts[i] : "'" + texts[i]));
  }
}

TEST_F(SheetCommands, InPlaceOnAFileWithOtherNamesSaysThatThoseKeepTheOldContent) {
  Spit(P("in.csv"), "p1,,,1,1000,0\n");
  fs::create_hard_link(P("in.csv"), P("copy.csv"));
  const Result run = Run({"sort", P("in.csv"), "--in-place"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "lumbrel: warning: " + P("in.csv") +
                " had 1 other name (hard links); the file was replaced, so they keep the previous content\n");
  EXPECT_EQ(ReadFile(P("in.csv")), Lines({"p1,,,1,1000,1000,0"}));
  EXPECT_EQ(ReadFile(P("copy.csv")), "p1,,,1,1000,0\n");
}

TEST_F(SheetCommands, WritesOutputsWhoseNamesAreAsLongAsTheFileSystemAllows) {
  // The temporary file beside the output had the output's name and more, too long for such a name.
  Spit(P("in.csv"), "p1,,,1,1000,0\n");
  for (const std::string extension : {".xlsx", ".csv"}) {
    const std::string name = std::string(255 - extension.size(), 'k') + extension;
    const Result run = Run({"sort", P("in.csv"), "-o", P(name)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(P(name)));
  }
  EXPECT_EQ(Files().size(), 3u);  // nothing left beside them
}

TEST_F(SheetCommands, HelpAndVersion) {
  Result version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.01\n");
  Result help = Run({"sort", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--in-place"), std::string::npos);
  // The help is wrapped to 80 columns; a Chinese character, three bytes, takes two.
  std::string words;
  size_t widest = 0;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    const auto wide = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xF0) == 0xE0; });
    widest = std::max(widest, line.size() - static_cast<size_t>(wide));
    words += line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
    words += ' ';
  }
  EXPECT_LE(widest, 80u) << help.out;
  EXPECT_NE(words.find("inserts the grouped-station column F"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace lumbrel::cli
