// The section sheets as files, handed to readers that know nothing of how they were made:
// ezdxf for the DXF, rsvg-convert for the SVG (the PDF's test is pdf/sheet_pdf_test.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "export/sheet_dxf.h"
#include "export/sheet_svg.h"
#include "export/test_support.h"

namespace lumbrel::exports {
namespace {

using testing::ChineseSheets;
using testing::Lines;
using testing::ReadFile;
using testing::RoadSection;
using testing::RunTool;
using testing::ScratchDir;
using testing::ShellQuoted;
using testing::WriteFile;

// What the DXF check prints, read back.
struct DxfFacts {
  std::vector<std::string> lines;
  std::vector<std::vector<Point>> grounds;
  std::vector<std::array<double, 4>> frames;
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

DxfFacts CheckDxf(const std::string& dxf, const ScratchDir& scratch, const std::string& png = "") {
  const auto path = scratch / "sheets.dxf";
  WriteFile(path, dxf);
  std::string command = std::string(LUMBREL_PYTHON3) + " " + ShellQuoted(LUMBREL_SHEET_DXF_CHECK) + " " +
                        ShellQuoted(path.string());
  if (!png.empty()) command += " --png " + ShellQuoted(png);
  const auto run = RunTool(command, scratch);
  EXPECT_EQ(run.status, 0) << run.output;
  DxfFacts facts;
  facts.lines = Lines(run.output);
  for (const std::string& line : facts.lines) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    if (kind == "ground") {
      auto& ground = facts.grounds.emplace_back();
      for (std::string xy; in >> xy;) ground.push_back({std::stod(xy), std::stod(xy.substr(xy.find(',') + 1))});
    } else if (kind == "frame") {
      std::string a, b;
      in >> a >> b;
      facts.frames.push_back({std::stod(a), std::stod(a.substr(a.find(',') + 1)), std::stod(b),
                              std::stod(b.substr(b.find(',') + 1))});
    }
  }
  return facts;
}

TEST(SheetDxf, AuditsCleanWithEverySheetAFrameAndTheSectionsInsideAtTrueSize) {
  constexpr double kExaggeration = 2;
  const SheetSet set = ChineseSheets(kExaggeration);
  ScratchDir scratch;
  const DxfFacts facts = CheckDxf(SheetDxf(set, "ROAD"), scratch);
  EXPECT_TRUE(facts.Has("audit errors=0 fixes=0"));
  EXPECT_TRUE(facts.Has("units=6 lwdisplay=1"));
  for (const char* layer : {"layer ROAD_FRAME 7", "layer ROAD_GRID 8", "layer ROAD_GROUND 7", "layer ROAD_CENTRE_LINE 1",
                            "layer ROAD_TEXT 7", "layer ROAD_TABLE 7"}) {
    EXPECT_TRUE(facts.Has(layer)) << layer;
  }
  EXPECT_TRUE(facts.Has("outside 0"));
  // Capitals of six tenths of the em: 2.5 mm at 1:200 stand 0.3 m, 3.5 mm at 1:1000 2.1 m.
  EXPECT_TRUE(facts.Has("text ROAD_TABLE 偏距 h=0.3 rot=0"));
  EXPECT_EQ(set.sheets.back().scale, 1000);
  EXPECT_TRUE(facts.Has("text ROAD_TEXT K0+437.5 h=2.1 rot=0"));
  EXPECT_TRUE(facts.Has("text ROAD_TABLE 101.250 h=1.2 rot=90"));

  // A frame per sheet, the paper at its scale, side by side.
  ASSERT_EQ(facts.frames.size(), set.sheets.size());
  for (size_t i = 0; i < set.sheets.size(); ++i) {
    const double metres_per_mm = set.sheets[i].scale / 1000;
    EXPECT_NEAR(facts.frames[i][2] - facts.frames[i][0], 420 * metres_per_mm, 1e-6);
    EXPECT_NEAR(facts.frames[i][3] - facts.frames[i][1], 297 * metres_per_mm, 1e-6);
    if (i > 0) {
      EXPECT_GT(facts.frames[i][0], facts.frames[i - 1][2]);
    }
  }

  // Each section's break points lie as the survey has them: offsets in metres, elevations in
  // metres times the exaggeration, and where the layout put them on their sheet.
  ASSERT_EQ(facts.grounds.size(), 21u);
  size_t ground = 0;
  for (size_t i = 0; i < set.sheets.size(); ++i) {
    const double metres_per_mm = set.sheets[i].scale / 1000;
    for (const PlacedSection& placed : set.sheets[i].sections) {
      ASSERT_LT(ground, facts.grounds.size());
      const std::vector<Point>& model = facts.grounds[ground++];
      const std::vector<Point>& survey = placed.section == 20 ? std::vector<Point>{{-120, 95}, {-60, 99}, {0, 101.25}, {75, 97}, {120, 96.5}}
                                                              : RoadSection(0, 100 + placed.section * 0.1).points;
      ASSERT_EQ(model.size(), survey.size());
      const Point first = placed.ToPaper(survey[0]);
      EXPECT_NEAR(model[0].x, facts.frames[i][0] + first.x * metres_per_mm, 1e-6);
      EXPECT_NEAR(model[0].y, facts.frames[i][1] + first.y * metres_per_mm, 1e-6);
      for (size_t p = 1; p < survey.size(); ++p) {
        EXPECT_NEAR(model[p].x - model[0].x, survey[p].x - survey[0].x, 1e-6);
        EXPECT_NEAR(model[p].y - model[0].y, (survey[p].y - survey[0].y) * kExaggeration, 1e-6);
      }
    }
  }
}

TEST(SheetDxf, IsDrawnByTheReadersOwnRenderer) {
  std::vector<SurveySection> two = {RoadSection(0, 100), RoadSection(20, 100.5)};
  const SheetSet set = LayOutSheets(two, {});
  ScratchDir scratch;
  const std::string png = (scratch / "sheets.png").string();
  const DxfFacts facts = CheckDxf(SheetDxf(set, "LUMBREL"), scratch, png);
  EXPECT_TRUE(facts.Has("rendered " + png));
  EXPECT_GT(std::filesystem::file_size(png), 10'000u);
}

TEST(SheetSvg, RendersEverySheetOneBelowTheOther) {
  const SheetSet set = ChineseSheets();
  ScratchDir scratch;
  const auto svg = scratch / "sheets.svg";
  const auto png = scratch / "sheets.png";
  WriteFile(svg, SheetSvg(set));
  // 420 mm wide at 1 px a mm; each sheet 297 mm high, 10 mm between them.
  const auto run = RunTool(std::string(LUMBREL_RSVG_CONVERT) + " --dpi-x 25.4 --dpi-y 25.4 " + ShellQuoted(svg.string()) +
                               " -o " + ShellQuoted(png.string()),
                           scratch);
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string bytes = ReadFile(png);
  ASSERT_GT(bytes.size(), 24u);
  auto be32 = [&](size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
  };
  EXPECT_EQ(be32(16), 420u);
  EXPECT_EQ(be32(20), static_cast<uint32_t>(set.sheets.size() * 307 - 10));
}

}  // namespace
}  // namespace lumbrel::exports
