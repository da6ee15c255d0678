// `lumbrel draw` making section sheets and exchange files, as a surveyor runs it: from a drawn
// workbook and from a .hdm file of the survey software, the PDF read back by poppler.

#include <gtest/gtest.h>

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

// Its sections as the exchange file holds them.
constexpr std::string_view kHdm =
    "BEGIN,1000:1\r\n-5,100.5\r\n0,101\r\n4.5,100\r\n"
    "BEGIN,1010:2\r\n-3,102.25\r\n3,103.75\r\n";

class DrawSheets : public ::testing::Test {
 protected:
  std::string path(std::string_view name) const { return (scratch_ / name).string(); }

  ToolRun Lumbrel(const std::vector<std::string>& args, const std::string& language = "") const {
    std::string command = "unset LANGUAGE LC_ALL LC_MESSAGES LANG; " + language + " " + ShellQuoted(LUMBREL_CLI);
    for (const std::string& arg : args) command += " " + ShellQuoted(arg);
    return RunTool(command, scratch_);
  }

  std::string PdfText(const std::string& pdf) const {
    const ToolRun run = RunTool(std::string(LUMBREL_PDFTOTEXT) + " -enc UTF-8 " + ShellQuoted(pdf) + " -", scratch_);
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }

  ScratchDir scratch_;
};

TEST_F(DrawSheets, WritesSheetsTheExchangeFileAndTheScriptBesideTheDrawnWorkbook) {
  WriteFile(path("survey.csv"), kSortedSurvey);
  const ToolRun run = Lumbrel({"draw", path("survey.csv"), "-o", path("drawn.csv"), "--sheets", path("s.pdf"), "--sheets",
                               path("s.dxf"), "--sheets", path("s.svg"), "--hdm", path("s.hdm"), "--script",
                               path("s.scr"), "--date", "2024-05-01"},
                              "LANG=zh_CN.UTF-8");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(path("s.scr") + "、" + path("s.pdf") + "、" + path("s.dxf") + "、" + path("s.svg") + "、" +
                            path("s.hdm") + "\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadFile(path("s.hdm")), kHdm);
  EXPECT_EQ(ReadFile(path("s.scr")),
            "_.PLINE\r\n-5,100.5\r\n0,101\r\n4.5,100\r\n  pl\r\n197,302.25\r\n203,303.75\r\n\r\n"
            "-text j MC 0,20 1. 0 1000\r\n-text j MC 200,220 1. 0 1010\r\n");
  // The title block in the program's language, the road named by the workbook's file.
  const std::string text = PdfText(path("s.pdf"));
  for (const char* expected : {"K1+000", "K1+010", "中桩 101.000", "偏距", "高程", "survey", "横断面图",
                               "K1+000 ~ K1+010", "1:200", "2024-05-01", "第 1 页 共 1 页"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(ReadFile(path("s.svg")).substr(0, 5), "<?xml");
  EXPECT_EQ(ReadFile(path("s.dxf")).substr(0, 12), "  0\nSECTION\n");
}

TEST_F(DrawSheets, DrawsTheBundledExampleOnSheetsAPrinterAndAPlotterTakeAsTheyAre) {
  ASSERT_EQ(Lumbrel({"sort", std::string(LUMBREL_EXAMPLES) + "/road-survey.csv", "-o", path("sorted.csv"), "-q"}).status, 0);
  const ToolRun run = Lumbrel({"draw", path("sorted.csv"), "-o", path("drawn.csv"), "--sheets", path("road.pdf"),
                               "--sheets", path("road.dxf"), "-q"});
  ASSERT_EQ(run.status, 0) << run.output;
  // 36 sections of 22 m: two columns of four on each A3 sheet.
  const ToolRun info = RunTool(std::string(LUMBREL_PDFINFO) + " " + ShellQuoted(path("road.pdf")), scratch_);
  EXPECT_NE(info.output.find("Pages:           5\n"), std::string::npos) << info.output;
  const std::string text = PdfText(path("road.pdf"));
  for (const char* expected : {"K1+000", "K1+700", "K1+000 ~ K1+140", "Sheet 5 of 5", "Datum 98"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  const ToolRun dxf = RunTool(std::string(LUMBREL_PYTHON3) + " " + ShellQuoted(LUMBREL_SHEET_DXF_CHECK) + " " +
                                  ShellQuoted(path("road.dxf")),
                              scratch_);
  ASSERT_EQ(dxf.status, 0) << dxf.output;
  for (const char* fact : {"audit errors=0 fixes=0\n", "units=6 lwdisplay=1\n", "outside 0\n"}) {
    EXPECT_NE(dxf.output.find(fact), std::string::npos) << fact;
  }
  size_t frames = 0, grounds = 0;
  for (size_t at = dxf.output.find("\nframe "); at != std::string::npos; at = dxf.output.find("\nframe ", at + 1)) ++frames;
  for (size_t at = dxf.output.find("\nground "); at != std::string::npos; at = dxf.output.find("\nground ", at + 1)) ++grounds;
  EXPECT_EQ(frames, 5u);
  EXPECT_EQ(grounds, 36u);
}

TEST_F(DrawSheets, DrawsTheSectionsOfAnExchangeFileWithoutAWorkbook) {
  // As the survey software writes it: stations as numbers, three decimals, a second surface.
  WriteFile(path("road.hdm"),
            "BEGIN,1000.000:1\r\n-5.000,100.500\r\n0.000,101.000\r\n4.500,100.000\r\nNEXT\r\n-5,99\r\n5,99\r\n"
            "BEGIN,1010.000:2\r\n-3.000,102.250\r\n3.000,103.750\r\n");
  const ToolRun run = Lumbrel({"draw", path("road.hdm"), "--sheets", path("road.pdf"), "--hdm", path("again.hdm"),
                               "--road-name", "G205", "--paper", "A4", "--scale", "1:100"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "lumbrel: warning: line 5: NEXT starts a second surface of the section (2 points), which is left out: "
            "the sheets draw the first\n"
            "lumbrel: read 2 sections, 5 points, 0 empty sections; files written: " +
                path("road.pdf") + ", " + path("again.hdm") + "\n");
  EXPECT_EQ(ReadFile(path("again.hdm")), kHdm);
  const std::string text = PdfText(path("road.pdf"));
  for (const char* expected : {"G205", "K1+000", "CL 101.000", "Sheet 1 of 1", "1:100"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  const ToolRun info = RunTool(std::string(LUMBREL_PDFINFO) + " " + ShellQuoted(path("road.pdf")), scratch_);
  EXPECT_NE(info.output.find("841.89 x 595.276 pts (A4)"), std::string::npos) << info.output;
}

TEST_F(DrawSheets, SaysWhichSectionItDrewAtASmallerScale) {
  WriteFile(path("wide.hdm"), "BEGIN,K0+100\n-150,100\n0,90\n150,100\n");
  const ToolRun run = Lumbrel({"draw", path("wide.hdm"), "--sheets", path("wide.pdf")});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("lumbrel: warning: section K0+100 (line 1) does not fit the paper at 1:200: its sheet is "
                            "drawn at 1:1000\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(PdfText(path("wide.pdf")).find("1:1000"), std::string::npos);
}

TEST_F(DrawSheets, RefusesWhatItCannotDoBeforeWritingAnything) {
  WriteFile(path("road.hdm"), kHdm);
  WriteFile(path("bad.hdm"), "BEGIN,0:1\n-5,100\n-4;100\n");
  WriteFile(path("survey.csv"), kSortedSurvey);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string road = path("road.hdm");
  const std::vector<Case> cases = {
      {{road, "-o", path("out.csv"), "--sheets", path("a.pdf")}, 2,
       "--output does not go with a .hdm INPUT, which holds sections, not a workbook"},
      {{road, "--col-spacing", "50", "--sheets", path("a.pdf")}, 2,
       "--col-spacing does not go with a .hdm INPUT, which holds sections, not a workbook"},
      {{road}, 2, road + ": a .hdm INPUT needs --sheets FILE or --hdm FILE"},
      {{path("bad.hdm"), "--sheets", path("a.pdf")}, 2,
       path("bad.hdm") + ": line 3: \"-4;100\" is neither a point offset,elevation nor a BEGIN or NEXT line"},
      {{path("none.hdm"), "--sheets", path("a.pdf")}, 2, path("none.hdm") + ": cannot open it (No such file or directory)"},
      {{road, "--sheets", path("a.png")}, 2, "--sheets " + path("a.png") + ": give a .pdf, .dxf or .svg file"},
      {{road, "--sheets", path("a.pdf"), "--paper", "B5"}, 2,
       "--paper \"B5\": give A4, A3, A2, A1 or a size in mm such as 420x297, each side from 148 to 5000"},
      {{road, "--sheets", path("a.pdf"), "--scale", "0"}, 2,
       "--scale \"0\": give the scale as 200 or 1:200, from 1 to 1000000"},
      {{road, "--sheets", path("a.pdf"), "--vertical-exaggeration", "x"}, 2,
       "--vertical-exaggeration \"x\": give a number from 0.1 to 100, 1 for none"},
      {{road, "--sheets", path("a.pdf"), "--fill", "sideways"}, 2, "--fill \"sideways\": give bottom-up or top-down"},
      {{road, "--sheets", path("a.pdf"), "--hdm", path("a.pdf")}, 2,
       "--hdm " + path("a.pdf") + ": is the same file as --sheets"},
      {{road, "--hdm", road}, 2, "--hdm " + road + ": is the same file as INPUT"},
      {{path("survey.csv"), "-o", path("out.csv"), "--sheets", path("a.pdf"), "--layer-prefix", std::string(246, 'L')}, 2,
       "--layer-prefix \"" + std::string(246, 'L') + "\": the layer name " + std::string(246, 'L') +
           "_CENTRE_LINE cannot be used: longer than 255 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"draw"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = Lumbrel(args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.output, "lumbrel: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(path("a.pdf")));
    EXPECT_FALSE(std::filesystem::exists(path("out.csv")));
  }
  EXPECT_EQ(ReadFile(road), kHdm);
}

TEST_F(DrawSheets, WritesNoFileWhenASectionHasNoStationTheExchangeFileCanHold) {
  // The second section's label is the text of F in its last row.
  std::string survey(kSortedSurvey);
  survey.replace(survey.rfind("1010,1010"), 9, "1010,abc");
  WriteFile(path("survey.csv"), survey);
  const ToolRun run = Lumbrel({"draw", path("survey.csv"), "-o", path("drawn.csv"), "--sheets", path("s.pdf"), "--hdm",
                               path("s.hdm")});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("lumbrel: --hdm " + path("s.hdm") +
                            ": the section at row 5 has no station that reads as a number (\"abc\"), which the file "
                            "needs\n"),
            std::string::npos)
      << run.output;
  for (const char* name : {"drawn.csv", "s.pdf", "s.hdm"}) EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
}

// The PDF and the DXF writers are modules the program loads only then: a copy of the program
// without them draws everything else and says which file it misses, writing none of the outputs.
TEST_F(DrawSheets, AProgramWithoutItsModulesSaysWhichAndWritesNothing) {
  WriteFile(path("survey.csv"), kSortedSurvey);
  const std::filesystem::path alone = scratch_ / "alone";
  std::filesystem::create_directory(alone);
  std::filesystem::copy_file(LUMBREL_CLI, alone / "lumbrel");
  std::filesystem::copy(std::filesystem::path(LUMBREL_CLI).parent_path() / "locale", alone / "locale",
                        std::filesystem::copy_options::recursive);
  const std::string program = ShellQuoted((alone / "lumbrel").string());
  auto draw = [&](const std::string& output, const std::string& flag, const std::string& file,
                  const std::string& language = "") {
    return RunTool(language + " " + program + " draw " + ShellQuoted(path("survey.csv")) + " -o " +
                       ShellQuoted(path(output)) + " " + flag + " " + ShellQuoted(path(file)) + " --quiet",
                   scratch_);
  };
  const ToolRun svg = draw("drawn.csv", "--sheets", "s.svg");
  EXPECT_EQ(svg.status, 0) << svg.output;
  const struct {
    const char* flag;
    const char* file;
    const char* module;
  } kCases[] = {
      {"--sheets", "s.pdf", "lumbrel-pdf.so"},
      {"--sheets", "s.dxf", "lumbrel-dxf.so"},
      {"--dxf", "d.dxf", "lumbrel-dxf.so"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.flag) + " " + c.file);
    const ToolRun run = draw("drawn2.csv", c.flag, c.file);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("lumbrel: ") + c.flag + " " + path(c.file) + ": the program's module " +
                              c.module + " is neither in "),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(path(c.file)));
    EXPECT_FALSE(std::filesystem::exists(path("drawn2.csv")));
  }
  const ToolRun chinese = draw("drawn3.csv", "--sheets", "s.pdf", "LANG=zh_CN.UTF-8");
  EXPECT_NE(chinese.output.find("程序的模块 lumbrel-pdf.so 既不在"), std::string::npos) << chinese.output;
}

// What the modules bring is not loaded at the program's start: it needs neither dxflib nor
// cairo, whose libraries every command would otherwise load.
TEST(ProgramStart, NeedsNoLibraryOfItsModules) {
  const ScratchDir scratch;
  const ToolRun run = RunTool("objdump -p " + ShellQuoted(LUMBREL_CLI), scratch);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("NEEDED               libzip"), std::string::npos) << run.output;
  for (const char* library : {"libdxflib", "libcairo"}) EXPECT_EQ(run.output.find(library), std::string::npos) << library;
}

}  // namespace
}  // namespace lumbrel::cli
