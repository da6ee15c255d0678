#include "export/svg.h"

#include <gtest/gtest.h>

#include <string>

#include "export/test_support.h"

namespace lumbrel::exports {
namespace {

using testing::ScratchDir;
using testing::ShellQuoted;

size_t Count(const std::string& text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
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
  // and both are centred on offset 0. Panels are 208 px wide with 188 by 112 px inside.
  Drawing drawing;
  Section wide;
  wide.outline = {{-10, 100}, {0, 101}, {10, 100}};
  wide.origin = Point{0, 0};
  Section narrow;
  narrow.outline = {{995, 1100}, {1005, 1100.5}};
  narrow.origin = Point{1000, 1000};
  drawing.sections = {wide, narrow};
  const std::string svg = Svg(drawing);
  // Scale min(188 / 20, 112 / 1) = 9.4 px per unit. The first panel's centre line is at
  // 56 + 104 = 160 px, the second's at 56 + 208 + 12 + 104 = 380 px.
  EXPECT_NE(svg.find("<polyline points=\"66,744.7 160,735.3 254,744.7\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<polyline points=\"333,742.35 427,737.65\"/>"), std::string::npos) << svg;
}

TEST(Svg, KeepsThePanelsToTheFirstHundredSections) {
  Drawing drawing;
  for (int i = 0; i < 150; ++i) {
    Section section;
    section.outline = {{i * 200.0, 100}};
    section.origin = Point{i * 200.0, 0};
    drawing.sections.push_back(section);
  }
  const std::string svg = Svg(drawing);
  EXPECT_EQ(Count(svg, "<circle "), 150u + 100u);
  EXPECT_NE(svg.find("(the first 100 of 150)</text>"), std::string::npos);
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
    EXPECT_GT(std::filesystem::file_size(png), 500u);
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
