// `lumbrel draw` end to end: the real binary on a real file, its exports handed to an
// independent DXF reader and a real SVG renderer.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/test_support.h"

namespace lumbrel::cli {
namespace {

using exports::testing::ReadFile;
using exports::testing::RunTool;
using exports::testing::ScratchDir;
using exports::testing::kSortedSurvey;
using exports::testing::ShellQuoted;
using exports::testing::ToolRun;
using exports::testing::WriteFile;

class DrawCommand : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(input(), kSortedSurvey); }

  std::filesystem::path input() const { return scratch_ / "survey.csv"; }
  std::filesystem::path path(std::string_view name) const { return scratch_ / name; }

  ToolRun Lumbrel(const std::vector<std::string>& args) const {
    // In English, whatever the language of the test's own environment.
    std::string command = "unset LANGUAGE LC_ALL LC_MESSAGES LANG; " + ShellQuoted(LUMBREL_CLI);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    return RunTool(command, scratch_);
  }

  // Every export of the worked example, with the settings given.
  ToolRun DrawAll(const std::vector<std::string>& settings) const {
    std::vector<std::string> args = {"draw", input().string(), "-o", path("drawn.csv").string(),
                                     "--commands", path("drawn.txt").string(), "--dxf", path("drawn.dxf").string(),
                                     "--svg", path("drawn.svg").string()};
    args.insert(args.end(), settings.begin(), settings.end());
    return Lumbrel(args);
  }

  bool Exists(std::string_view name) const { return std::filesystem::exists(path(name)); }

  ScratchDir scratch_;
};

TEST_F(DrawCommand, WritesTheCommandLinesAndTheSameGeometryAsDxfAndSvg) {
  const ToolRun run = DrawAll({});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFile(path("drawn.txt")),
            "-5,100.5\r\n0,101\r\n4.5,100\r\n  pl\r\n197,302.25\r\n203,303.75\r\n"
            "-text j MC 0,20 1. 0 1000\r\n-text j MC 200,220 1. 0 1010\r\n");

  // What it did, on one line, after the one thing the worked example lacks: its second section
  // has no point on the centre line.
  EXPECT_EQ(run.output,
            "lumbrel: warning: rows 5-6 (section 2, station 1010): no point on the centre line; N2 = 103 is "
            "interpolated between the nearest points, 3 m left (row 5) and 3 m right (row 6), and may miss the "
            "crown\n"
            "lumbrel: drew 2 sections, 5 points, 0 empty sections; 6 rows written; files written: " +
                path("drawn.csv").string() + ", " + path("drawn.txt").string() + ", " + path("drawn.dxf").string() +
                ", " + path("drawn.svg").string() + "\n");

  // The reader also reads column N of the drawn sheet on its own and checks the centre-line
  // marks against it.
  const ToolRun dxf = RunTool(std::string(LUMBREL_PYTHON3) + " " + ShellQuoted(LUMBREL_DXF_SUMMARY) + " " +
                                  ShellQuoted(path("drawn.dxf").string()) + " --against-column-n " +
                                  ShellQuoted(path("drawn.csv").string()),
                              scratch_);
  ASSERT_EQ(dxf.status, 0) << dxf.output;
  EXPECT_EQ(dxf.output,
            "audit errors=0 fixes=0\n"
            "handles below seed=yes\n"
            "units=6 extmin=-5.0,20.0 extmax=203.0,304.0\n"
            "codepage=ANSI_936 read as gbk\n"
            "layers 0:7 LUMBREL_SECTIONS:7 LUMBREL_LABELS:3 LUMBREL_CENTRE:1\n"
            "style LUMBREL_CJK font=simsun.ttc family=SimSun\n"
            "view center=99.0,162.0 height=298.2\n"
            "LWPOLYLINE LUMBREL_SECTIONS closed=no -5.0,100.5 0.0,101.0 4.5,100.0\n"
            "LWPOLYLINE LUMBREL_SECTIONS closed=no 197.0,302.25 203.0,303.75\n"
            "TEXT LUMBREL_LABELS MIDDLE_CENTER h=1.0 insert=0.0,20.0 align=0.0,20.0 LUMBREL_CJK '1000'\n"
            "TEXT LUMBREL_LABELS MIDDLE_CENTER h=1.0 insert=200.0,220.0 align=200.0,220.0 LUMBREL_CJK '1010'\n"
            "LINE LUMBREL_CENTRE -1.0,101.0 1.0,101.0\n"
            "LINE LUMBREL_CENTRE 0.0,100.0 0.0,102.0\n"
            "TEXT LUMBREL_CENTRE LEFT h=1.0 insert=0.5,101.5 LUMBREL_CJK '101.000'\n"
            "LINE LUMBREL_CENTRE 199.0,303.0 201.0,303.0\n"
            "LINE LUMBREL_CENTRE 200.0,302.0 200.0,304.0\n"
            "TEXT LUMBREL_CENTRE LEFT h=1.0 insert=200.5,303.5 LUMBREL_CJK '103.000'\n"
            "counts LWPOLYLINE=2 vertices=5 TEXT=4 LINE=4\n"
            "2 centre-line marks match column N\n");

  const std::string svg = ReadFile(path("drawn.svg"));
  EXPECT_NE(svg.find(">101.000</text>"), std::string::npos);  // the centre-line elevations of column N
  EXPECT_NE(svg.find(">103.000</text>"), std::string::npos);
  const ToolRun png = RunTool(std::string(LUMBREL_RSVG_CONVERT) + " " + ShellQuoted(path("drawn.svg").string()) +
                                  " -o " + ShellQuoted(path("drawn.png").string()),
                              scratch_);
  EXPECT_EQ(png.status, 0) << png.output;

  // The sheet itself carries the same lines in K.
  const std::string sheet = ReadFile(path("drawn.csv"));
  EXPECT_NE(sheet.find("197,302.25"), std::string::npos) << sheet;
}

TEST_F(DrawCommand, DrawsTheExampleSurveyInPlaceWithTheGeometryOfItsCommandLines) {
  // The example workbook, sorted and drawn in place as a user would run it; the reader checks
  // the DXF against the command lines on its own.
  const auto workbook = path("road-survey.xlsx");
  std::filesystem::copy_file(std::string(LUMBREL_EXAMPLES) + "/road-survey.xlsx", workbook);
  const ToolRun sort = Lumbrel({"sort", workbook.string(), "--in-place"});
  ASSERT_EQ(sort.status, 0) << sort.output;
  const ToolRun draw = Lumbrel({"draw", workbook.string(), "--in-place", "--commands", path("road.txt").string(),
                                "--dxf", path("road.dxf").string(), "--svg", path("road.svg").string()});
  ASSERT_EQ(draw.status, 0) << draw.output;

  const ToolRun dxf = RunTool(std::string(LUMBREL_PYTHON3) + " " + ShellQuoted(LUMBREL_DXF_SUMMARY) + " " +
                                  ShellQuoted(path("road.dxf").string()) + " --counts-only --against-commands " +
                                  ShellQuoted(path("road.txt").string()) + " --against-column-n " +
                                  ShellQuoted(workbook.string()),
                              scratch_);
  ASSERT_EQ(dxf.status, 0) << dxf.output;
  EXPECT_EQ(dxf.output,
            "audit errors=0 fixes=0\n"
            "handles below seed=yes\n"
            "counts LWPOLYLINE=36 vertices=396 TEXT=72 LINE=72\n"
            "geometry matches the command lines\n"
            "36 centre-line marks match column N\n");
  const ToolRun png = RunTool(std::string(LUMBREL_RSVG_CONVERT) + " " + ShellQuoted(path("road.svg").string()) +
                                  " -o " + ShellQuoted(path("road.png").string()),
                              scratch_);
  EXPECT_EQ(png.status, 0) << png.output;
}

TEST_F(DrawCommand, NamesTheLayersOfTheDxfAsAskedChineseNamesIncluded) {
  struct Case {
    std::vector<std::string> args;
    std::string layers;  // as ezdxf reads them back; "" for a usage error
    std::string message;
  };
  const Case kCases[] = {
      {{"--layer-names", "断面线,桩号,中桩", "--layer-colours", "5,3,1"}, "layers 0:7 断面线:5 桩号:3 中桩:1\n", ""},
      {{"--layer-prefix", "道路"}, "layers 0:7 道路_SECTIONS:7 道路_LABELS:3 道路_CENTRE:1\n", ""},
      {{"--layer-names", "断面线,桩号"}, "",
       "--layer-names \"断面线,桩号\": give three different layer names, for the sections, the labels and the "
       "centre-line marks, e.g. 断面线,桩号,中桩"},
      {{"--layer-names", "a,b,a"}, "",
       "--layer-names \"a,b,a\": give three different layer names, for the sections, the labels and the "
       "centre-line marks, e.g. 断面线,桩号,中桩"},
      {{"--layer-names", "断面线,桩号,中桩/左"}, "",
       "--layer-names \"断面线,桩号,中桩/左\": the layer name 中桩/左 cannot be used: the character /"},
      {{"--layer-prefix", "道路₩"}, "",
       "--layer-prefix \"道路₩\": the layer name 道路₩_SECTIONS cannot be used: the character ₩, which the "
       "drawing's code page ANSI_936 (GBK) has no code for"},
      {{"--layer-prefix", "A", "--layer-names", "a,b,c"}, "", "--layer-prefix excludes --layer-names"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args[1]);
    std::filesystem::remove(path("drawn.dxf"));
    std::vector<std::string> args = {"draw", input().string(), "-o", path("drawn.csv").string(),
                                     "--dxf", path("drawn.dxf").string(), "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Lumbrel(args);
    if (c.layers.empty()) {
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.output.find("lumbrel: " + c.message + "\n"), std::string::npos) << run.output;
      EXPECT_FALSE(Exists("drawn.dxf"));
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.output;
    const ToolRun dxf = RunTool(std::string(LUMBREL_PYTHON3) + " " + ShellQuoted(LUMBREL_DXF_SUMMARY) + " " +
                                    ShellQuoted(path("drawn.dxf").string()) + " --against-column-n " +
                                    ShellQuoted(path("drawn.csv").string()),
                                scratch_);
    ASSERT_EQ(dxf.status, 0) << dxf.output;
    EXPECT_NE(dxf.output.find("audit errors=0 fixes=0\n"), std::string::npos) << dxf.output;
    EXPECT_NE(dxf.output.find(c.layers), std::string::npos) << dxf.output;
    EXPECT_NE(dxf.output.find("2 centre-line marks match column N\n"), std::string::npos) << dxf.output;
  }
}

TEST_F(DrawCommand, ReadsTheSettingsAsTheDialogReadsTypedText) {
  // "1 0 0" reads 100, "0.4" rounds to 0, "5mm" stops at the unit, "2.5" is not rounded.
  const ToolRun run = DrawAll({"--col-spacing", "1 0 0", "--row-spacing", "0.4", "--label-y", "5mm",
                               "--label-size", "2.5"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFile(path("drawn.txt")),
            "-5,100.5\r\n0,101\r\n4.5,100\r\n  pl\r\n97,102.25\r\n103,103.75\r\n"
            "-text j MC 0,5 2.5 0 1000\r\n-text j MC 100,5 2.5 0 1010\r\n");
}

TEST_F(DrawCommand, WritesNothingWhenTheDialogRefusesASetting) {
  struct Case {
    std::vector<std::string> settings;
    std::string message;
  };
  const Case kCases[] = {
      {{"--row-spacing", "3000000000"},
       "--row-spacing: the row spacing (TextBoxRow) does not take \"3000000000\": number outside the whole-number "
       "range -2147483648 to 2147483647"},
      {{"--col-spacing", "100", "--label-x", "-2147483649"},
       "--label-x: the label X offset (TextBoxZHX) does not take \"-2147483649\": number outside the "
       "whole-number range -2147483648 to 2147483647"},
      {{"--label-size", "1e999"},
       "--label-size: the label size (TextBoxZHsize) does not take \"1e999\": number beyond the range of a double"},
  };
  WriteFile(path("drawn.txt"), "the user's old lines");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const ToolRun run = DrawAll(c.settings);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "lumbrel: " + c.message + "\n");
    EXPECT_FALSE(Exists("drawn.csv"));
    EXPECT_FALSE(Exists("drawn.dxf"));
    EXPECT_FALSE(Exists("drawn.svg"));
    EXPECT_EQ(ReadFile(path("drawn.txt")), "the user's old lines");
  }
}

TEST_F(DrawCommand, WritesNoExportWhenTheDrawingCommandFails) {
  // The second section's origin, 2 x 2000000000, does not fit 32 bits.
  WriteFile(input(), std::string(kSortedSurvey) + ",,,,,,\np8,,,99,1020,1020,1\n");
  const ToolRun run = DrawAll({"--col-spacing", "2000000000"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_FALSE(Exists("drawn.txt"));
  EXPECT_FALSE(Exists("drawn.dxf"));
  EXPECT_FALSE(Exists("drawn.svg"));
  for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

TEST_F(DrawCommand, RefusesAnExportThatWouldReplaceAnotherFileOfTheRun) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Outputs that name one file however they are spelled, and outputs that are no files.
  std::filesystem::create_directory(path("sub"));
  std::filesystem::create_hard_link(input(), path("survey-link.csv"));
  std::filesystem::create_symlink("/dev/null", path("null.dxf"));
  ASSERT_EQ(::mkfifo(path("pipe.svg").c_str(), 0600), 0);
  const std::string folder = scratch_.path().string();
  const Case kCases[] = {
      {{"--dxf", input().string()}, "--dxf " + input().string() + ": is the same file as INPUT"},
      {{"--dxf", path("survey-link.csv").string()}, "--dxf " + path("survey-link.csv").string() + ": is the same file as INPUT"},
      {{"--svg", path("drawn.csv").string()}, "--svg " + path("drawn.csv").string() + ": is the same file as -o"},
      {{"--svg", folder + "/./drawn.csv"}, "--svg " + folder + "/./drawn.csv: is the same file as -o"},
      {{"--svg", folder + "/sub/../drawn.csv"}, "--svg " + folder + "/sub/../drawn.csv: is the same file as -o"},
      {{"--commands", path("a.txt").string(), "--dxf", path("a.txt").string()},
       "--dxf " + path("a.txt").string() + ": is the same file as --commands"},
      {{"--commands", path("a.txt").string(), "--dxf", folder + "/sub/../a.txt"},
       "--dxf " + folder + "/sub/../a.txt: is the same file as --commands"},
      {{"--svg", folder}, "--svg: cannot write " + folder + ": it is a folder, not a regular file"},
      {{"--dxf", path("null.dxf").string()},
       "--dxf: cannot write " + path("null.dxf").string() + ": /dev/null is a character device, not a regular file"},
      {{"--svg", path("pipe.svg").string()},
       "--svg: cannot write " + path("pipe.svg").string() + ": it is a FIFO (named pipe), not a regular file"},
      {{"--commands", path("no-folder/a.txt").string()},
       "--commands: cannot write " + path("no-folder/a.txt").string() + ": No such file or directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"draw", input().string(), "-o", path("drawn.csv").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Lumbrel(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "lumbrel: " + c.message + "\n");
    EXPECT_FALSE(Exists("drawn.csv"));
    EXPECT_EQ(ReadFile(input()), kSortedSurvey);
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_fifo(path("pipe.svg")));
}

}  // namespace
}  // namespace lumbrel::cli
