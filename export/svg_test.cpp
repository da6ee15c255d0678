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

TEST(Svg, FlipsYAndScalesTheDrawingToFitTheCanvas) {
  // 10 by 10 drawing units fill the 1120 px inside the margins of a 1200 px square:
  // (0,0) lies at the bottom left, (10,10) at the top right.
  Drawing drawing;
  Section section;
  section.outline = {{0, 0}, {10, 10}, {10, 0}};
  drawing.sections = {section};
  const std::string svg = Svg(drawing);
  EXPECT_NE(svg.find("width=\"1200\" height=\"1200\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<polyline points=\"40,1160 1160,40 1160,1160\"/>"), std::string::npos) << svg;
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

  EXPECT_EQ(Count(svg, "<polyline "), 3u);
  EXPECT_EQ(Count(svg, "<circle "), 1u);
  EXPECT_NE(svg.find(">1000</text>"), std::string::npos);
  EXPECT_NE(svg.find(">1010</text>"), std::string::npos);
  EXPECT_NE(svg.find(">A&amp;B &lt;1020&gt;</text>"), std::string::npos);
  EXPECT_EQ(Count(svg, ".000</text>"), 2u);  // 101.000 and 103.000, nothing for the others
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
