#include "export/svg.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "export/test_support.h"

namespace lumbrel::exports {
namespace {

using testing::ScratchDir;
using testing::ShellQuoted;

// The outlines' stroke colour.
constexpr uint32_t kOutlineBlue = 0x1f3a93;

// A PNG as 8-bit RGB pixels, read with libpng.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // The colour at (x, y); one no colour has outside the picture.
  uint32_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xff000000u;
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return (uint32_t{rgb[at]} << 16) | (uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
  }
  // Whether the outlines' blue, blended into the ground at the stroke's soft edge, is at
  // (x, y) or a pixel beside it; the ground, the grid and the numbers are white or grey.
  bool OutlineNear(int32_t x, int32_t y) const {
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const uint32_t c = At(x + dx, y + dy);
        if (c <= 0xffffffu && static_cast<int32_t>(c & 0xff) - static_cast<int32_t>(c >> 16) > 60) return true;
      }
    }
    return false;
  }
  size_t Count(uint32_t colour) const {
    size_t n = 0;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) n += At(x, y) == colour;
    }
    return n;
  }
};

Picture ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // A transparent pixel is the white ground.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int32_t>(image.width);
  picture.height = static_cast<int32_t>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

size_t Count(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// One section, as a whole file: the overview with its grid, numbers, outline, centre mark,
// elevation and label, then the section's panel with its scales and centre line.
TEST(Svg, WritesThisDrawingOfOneSectionExactly) {
  Drawing drawing;
  Section section;
  section.first_row = 1;
  section.outline = {{-5, 100}, {0, 101}, {5, 100}};
  section.origin = Point{0, 0};
  section.centre_elevation = 101;
  section.label = Label{{0, 20}, 1, "K0+100"};
  drawing.sections = {section};
  EXPECT_EQ(Svg(drawing), R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="1200" height="872" viewBox="0 0 1200 872" font-family="sans-serif">
<rect width="100%" height="100%" fill="#ffffff"/>
<text x="8" y="20" font-size="13" fill="#333333">1 cross-section</text>
<g stroke="#e6e6e6" stroke-width="1">
<path d="M600,40V600"/>
<path d="M565.43,600H634.57"/>
<path d="M565.43,530.86H634.57"/>
<path d="M565.43,461.73H634.57"/>
<path d="M565.43,392.59H634.57"/>
<path d="M565.43,323.46H634.57"/>
<path d="M565.43,254.32H634.57"/>
<path d="M565.43,185.19H634.57"/>
<path d="M565.43,116.05H634.57"/>
<path d="M565.43,46.91H634.57"/>
</g>
<g fill="#999999" font-size="9">
<text x="600" y="614" text-anchor="middle">0</text>
<text x="561.43" y="603" text-anchor="end">20</text>
<text x="561.43" y="533.86" text-anchor="end">30</text>
<text x="561.43" y="464.73" text-anchor="end">40</text>
<text x="561.43" y="395.59" text-anchor="end">50</text>
<text x="561.43" y="326.46" text-anchor="end">60</text>
<text x="561.43" y="257.32" text-anchor="end">70</text>
<text x="561.43" y="188.19" text-anchor="end">80</text>
<text x="561.43" y="119.05" text-anchor="end">90</text>
<text x="561.43" y="49.91" text-anchor="end">100</text>
</g>
<g fill="#f4f7fb" stroke="#c8d2e0" stroke-width="1">
<rect x="561.43" y="36" width="77.14" height="14.91"/>
</g>
<g fill="none" stroke="#1f3a93" stroke-width="1.5" stroke-linejoin="round">
<polyline points="565.43,46.91 600,40 634.57,46.91"/>
</g>
<g stroke="#c0392b" stroke-width="1.2">
<path d="M595,40H605M600,35V45"/>
</g>
<g>
<text x="607" y="37" stroke="none" fill="#c0392b" font-size="10">101.000</text>
</g>
<g fill="#1e7b34" text-anchor="middle" dominant-baseline="central">
<text x="600" y="600" font-size="10">K0+100</text>
</g>
<text x="56" y="644" font-size="12" fill="#555555">Each section with points at one scale, centre line in the middle; offsets and elevations in m</text>
<g fill="#fbfcfe" stroke="#c8d2e0" stroke-width="1">
<rect x="56" y="656" width="208" height="176"/>
</g>
<g fill="none" stroke="#999999" stroke-width="1">
<path d="M90,674V818H254M115.4,818v3M146.2,818v3M177,818v3M207.8,818v3M238.6,818v3M90,784.5h-3M90,753.7h-3M90,722.9h-3M90,692.1h-3"/>
</g>
<g fill="#777777" font-size="8">
<text x="115.4" y="829" text-anchor="middle">-4</text>
<text x="146.2" y="829" text-anchor="middle">-2</text>
<text x="177" y="829" text-anchor="middle">0</text>
<text x="207.8" y="829" text-anchor="middle">2</text>
<text x="238.6" y="829" text-anchor="middle">4</text>
<text x="86" y="787.5" text-anchor="end">98</text>
<text x="86" y="756.7" text-anchor="end">100</text>
<text x="86" y="725.9" text-anchor="end">102</text>
<text x="86" y="695.1" text-anchor="end">104</text>
</g>
<g stroke="#d9a0a0" stroke-width="1" stroke-dasharray="4 3">
<path d="M177,674V818"/>
</g>
<g fill="none" stroke="#1f3a93" stroke-width="1.5" stroke-linejoin="round">
<polyline points="100,753.7 177,738.3 254,753.7"/>
</g>
<g stroke="#c0392b" stroke-width="1.2">
<path d="M172,738.3H182M177,733.3V743.3"/>
</g>
<g>
<text x="184" y="735.3" stroke="none" fill="#c0392b" font-size="10">101.000</text>
</g>
<g fill="#1e7b34" font-size="12">
<text x="62" y="669">K0+100</text>
</g>
</svg>
)svg");
}

TEST(Svg, FlipsYAndScalesTheDrawingToFitTheOverview) {
  // The overview is 1088 by at most 560 px below a 40 px heading, 56 px in from either side:
  // 10 by 10 drawing units take 560 px, centred; (0,0) lies at the bottom left, (10,10) at the
  // top right.
  Drawing drawing;
  Section section;
  section.outline = {{0, 0}, {10, 10}, {10, 0}};
  drawing.sections = {section};
  const std::string svg = Svg(drawing);
  EXPECT_NE(svg.find("<polyline points=\"320,600 880,40 880,600\"/>"), std::string::npos) << svg;
}

TEST(Svg, DrawsEverySectionAtOneScaleWithItsCentreLineInTheMiddleOfItsPanel) {
  // Two sections 20 and 10 units wide, far apart: in the panels the wider one sets the scale
  // and both are centred on offset 0. Panels are 208 by 176 px; less the scales along the left
  // and the bottom, the caption and a padding, 154 by 124 px are left for the section.
  Drawing drawing;
  Section wide;
  wide.outline = {{-10, 100}, {0, 101}, {10, 100}};
  wide.origin = Point{0, 0};
  Section narrow;
  narrow.outline = {{995, 1100}, {1005, 1100.5}};
  narrow.origin = Point{1000, 1000};
  drawing.sections = {wide, narrow};
  const std::string svg = Svg(drawing);
  // Scale min(154 / 20, 124 / 1) = 7.7 px per unit. The first panel's centre line is at
  // 56 + 34 + 10 + 77 = 177 px, the second's 208 + 12 px further; the middle height of each
  // section lies at 746 px.
  EXPECT_NE(svg.find("<polyline points=\"100,749.85 177,742.15 254,749.85\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<polyline points=\"358.5,747.93 435.5,744.08\"/>"), std::string::npos) << svg;
}

TEST(Svg, GivesEveryPanelAScaleOfOffsetsAndOneOfElevationsInMetres) {
  // The worked example: 5 m either side of the centre line at most, 15.4 px per metre; both
  // scales step by 2 m, the elevations numbered as column D has them, not where the section's
  // origin puts them on the drawing.
  const std::string svg = Svg(testing::WorkedExample());
  const size_t panels = svg.find("Each section with points at one scale");
  ASSERT_NE(panels, std::string::npos);
  const std::string below = svg.substr(panels);
  for (std::string_view number : {">-4</text>", ">-2</text>", ">0</text>", ">4</text>", ">100</text>", ">104</text>"}) {
    EXPECT_NE(below.find(number), std::string::npos) << number;
  }
  EXPECT_EQ(below.find(">300</text>"), std::string::npos);  // the second section's origin is at y 200
  EXPECT_NE(below.find("offsets and elevations in m"), std::string::npos);
}

TEST(Svg, LeavesOutOverviewTextsThatWouldOverlapAndSaysSo) {
  // Twenty sections 2 units apart in a row: their labels cannot all stand side by side.
  Drawing drawing;
  for (int i = 0; i < 20; ++i) {
    Section section;
    section.outline = {{i * 2.0 - 0.5, 100}, {i * 2.0 + 0.5, 100}};
    section.origin = Point{i * 2.0, 0};
    section.label = Label{{i * 2.0, 20}, 0.1, "K1+" + std::to_string(100 + i)};
    drawing.sections.push_back(section);
  }
  const std::string svg = Svg(drawing);
  const std::string overview = svg.substr(0, svg.find("Each section with points"));
  const size_t labels = Count(overview, ">K1+");
  EXPECT_GT(labels, 1u);
  EXPECT_LT(labels, 20u);
  EXPECT_NE(overview.find("shown where there is room (" + std::to_string(labels) + " of 20)"), std::string::npos)
      << overview.substr(0, 400);
  // Each panel still has its label.
  EXPECT_EQ(Count(svg, ">K1+") - labels, 20u);
}

TEST(Svg, SpeaksTheCaptionsItIsGiven) {
  SvgCaptions captions;
  captions.title = [](size_t drawn) { return std::to_string(drawn) + " 个横断面"; };
  captions.panels = "各断面";
  captions.row = [](int32_t row) { return "第 " + std::to_string(row) + " 行"; };
  Drawing drawing = testing::WorkedExample();
  drawing.sections[1].label.reset();
  const std::string svg = Svg(drawing, captions);
  EXPECT_NE(svg.find(">2 个横断面</text>"), std::string::npos);
  EXPECT_NE(svg.find(">各断面</text>"), std::string::npos);
  EXPECT_NE(svg.find(">第 5 行</text>"), std::string::npos);
}

TEST(Svg, GivesEverySectionAPanelHoweverManyThereAre) {
  Drawing drawing;
  for (int i = 0; i < 150; ++i) {
    Section section;
    section.first_row = i + 1;
    section.outline = {{i * 200.0, 100}};
    section.origin = Point{i * 200.0, 0};
    drawing.sections.push_back(section);
  }
  const std::string svg = Svg(drawing);
  EXPECT_EQ(Count(svg, "<circle "), 150u + 150u);
  EXPECT_NE(svg.find(">row 150</text>"), std::string::npos);
  // Five panels a row, 176 px high and 12 apart: the picture is as long as its 30 rows.
  const size_t height_at = svg.find(" height=\"");
  ASSERT_NE(height_at, std::string::npos);
  EXPECT_GT(std::stod(svg.substr(height_at + 9)), 30 * 188.0);
}

TEST(Svg, ShowsEveryOutlineLabelAndCentreLineElevation) {
  Drawing drawing = testing::WorkedExample();
  Section one_point;
  one_point.outline = {{400, 501}};
  one_point.origin = Point{400, 400};
  one_point.label = Label{{400, 420}, 1, "A&B <1020>"};
  Section without_elevation;  // N empty: no mark
  without_elevation.outline = {{595, 700}, {605, 701}};
  without_elevation.origin = Point{600, 600};
  without_elevation.label = Label{{600, 620}, 1, ""};
  drawing.sections.insert(drawing.sections.end(), {one_point, without_elevation});
  const std::string svg = Svg(drawing);

  // Each one on the overview and in its panel.
  EXPECT_EQ(Count(svg, "<polyline "), 2 * 3u);
  EXPECT_EQ(Count(svg, "<circle "), 2 * 1u);
  EXPECT_NE(svg.find(">1000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1010</text>"), std::string::npos);
  EXPECT_NE(svg.find(">A&amp;B &lt;1020&gt;</text>"), std::string::npos);
  EXPECT_EQ(Count(svg, ".000</text>"), 2 * 2u);  // 101.000 and 103.000, nothing for the others
  EXPECT_NE(svg.find(">101.000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">103.000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">4 cross-sections</text>"), std::string::npos);
}

TEST(Svg, LeavesOutScalesItCannotNumberAndSaysSoButDrawsTheRest) {
  // Sections at elevations (or coordinates) so large that two numbers a step apart are one
  // double: counting the steps would never end. The scales that cannot be numbered are left
  // out and the title says so; the outlines, marks and labels are still drawn.
  const struct {
    const char* name;
    double x, y;
    bool numbered;
  } kCases[] = {
      {"elevations of 1e18", 0, 1e18, false},
      {"coordinates of 1e18", 1e18, 0, false},
      {"elevations of -1e300", 0, -1e300, false},
      {"a road's usual coordinates", 512827, 3457181, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    for (int i = 0; i < 3; ++i) {
      Section section;
      const double x = c.x + i * 200.0;
      section.outline = {{x - 5, c.y}, {x, c.y}, {x + 5, c.y}};
      section.origin = Point{x, 0};
      section.centre_elevation = c.y;
      section.label = Label{{x, 20}, 1, "K0+" + std::to_string(100 * i)};
      drawing.sections.push_back(section);
    }
    const std::string svg = Svg(drawing);
    EXPECT_EQ(svg.find("scales left out") == std::string::npos, c.numbered);
    EXPECT_EQ(Count(svg, "<polyline "), 2 * 3u);
    EXPECT_GE(Count(svg, ">K0+"), 3u);  // every panel's, and the overview's where there is room
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
  }
}

TEST(Svg, RendersWithARealRenderer) {
  // rsvg-convert refuses a file that is no well-formed SVG. The PNGs stay in the scratch
  // folder while the test runs, for a person to look at.
  Drawing full = testing::WorkedExample();
  Section chinese;
  chinese.outline = {{395, 501}, {400, 502}, {405, 500.5}};
  chinese.origin = Point{400, 400};
  chinese.centre_elevation = 502;
  chinese.label = Label{{400, 420}, 1, "K1+020 左幅 & \"右\""};
  Section empty;
  empty.label = Label{{0, 20}, 1, ""};
  full.sections.insert(full.sections.end(), {chinese, empty});
  Drawing nothing;  // a sheet whose only line is a break: no point to scale to
  nothing.sections.resize(2);

  ScratchDir scratch;
  for (const auto& [name, drawing] : {std::pair{"full", full}, std::pair{"nothing", nothing}}) {
    SCOPED_TRACE(name);
    const auto svg = scratch / (std::string(name) + ".svg");
    const auto png = scratch / (std::string(name) + ".png");
    testing::WriteFile(svg, Svg(drawing));
    const auto run = testing::RunTool(
        std::string(LUMBREL_RSVG_CONVERT) + " " + ShellQuoted(svg.string()) + " -o " + ShellQuoted(png.string()),
        scratch);
    ASSERT_EQ(run.status, 0) << run.output;
    const Picture picture = ReadPng(png);
    ASSERT_FALSE(picture.rgb.empty());
    // The renderer painted what the file says: white ground, and the outlines' blue only where
    // a section has points.
    EXPECT_EQ(picture.At(2, 2), 0xffffffu);
    EXPECT_EQ(picture.Count(kOutlineBlue) > 0, drawing.sections.size() > 2) << picture.Count(kOutlineBlue);
  }
}

TEST(Svg, IsDrawnByARealRendererWhereTheFileSaysAndNowhereElse) {
  // The overview of FlipsYAndScalesTheDrawingToFitTheOverview: the outline runs from (320,600)
  // up to (880,40) and down x = 880 to (880,600); the grid and the ground are grey and white.
  Drawing drawing;
  Section section;
  section.outline = {{0, 0}, {10, 10}, {10, 0}};
  drawing.sections = {section};
  ScratchDir scratch;
  const auto svg = scratch / "triangle.svg";
  const auto png = scratch / "triangle.png";
  testing::WriteFile(svg, Svg(drawing));
  const auto run = testing::RunTool(
      std::string(LUMBREL_RSVG_CONVERT) + " " + ShellQuoted(svg.string()) + " -o " + ShellQuoted(png.string()), scratch);
  ASSERT_EQ(run.status, 0) << run.output;
  const Picture picture = ReadPng(png);
  ASSERT_EQ(picture.width, 1200);
  ASSERT_EQ(picture.height, 872);
  for (const auto& [x, y] : {std::pair{880, 100}, std::pair{880, 500}, std::pair{600, 320}, std::pair{400, 520}}) {
    EXPECT_TRUE(picture.OutlineNear(x, y)) << x << "," << y;
  }
  // Inside the triangle, and outside it on either side: no outline.
  for (const auto& [x, y] : {std::pair{860, 500}, std::pair{700, 580}, std::pair{400, 200}, std::pair{1000, 300},
                             std::pair{880, 620}}) {
    EXPECT_FALSE(picture.OutlineNear(x, y)) << x << "," << y;
  }
}

TEST(XmlEscaped, ReplacesMarkupCharactersAndDropsControlCharacters) {
  struct Case {
    std::string_view text;
    std::string_view xml;
  };
  constexpr Case kCases[] = {
      {"K1+000", "K1+000"},
      {"a<b>&\"c\"'d'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;d&apos;"},
      {"左幅", "左幅"},
      {"a\x01" "b\x1f", "a b "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(XmlEscaped(c.text), c.xml);
  }
}

}  // namespace
}  // namespace lumbrel::exports
