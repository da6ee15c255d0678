// The grammar of the CAD command lines: what the generator writes reads back as the same numbers.
#include "survey/command_lines.h"

#include <gtest/gtest.h>

namespace lumbrel::survey {
namespace {

TEST(CommandLines, WriteTheGeneralNumberFormAndReadItBack) {
  const struct {
    LinePoint point;
    std::string_view line;
  } kVertices[] = {
      {{197, 302.25}, "197,302.25"}, {{-5, 100.5}, "-5,100.5"}, {{0.1 + 200, 0}, "200.1,0"},
      {{1e15, -1e-10}, "1E+15,-1E-10"},
  };
  for (const auto& c : kVertices) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(VertexLine(c.point), c.line);
    EXPECT_EQ(ParseVertexLine(c.line), c.point);
  }
  const LabelLineParts label{{200, 220}, 2.5, "K1+010 左"};
  EXPECT_EQ(LabelLine(label), "-text j MC 200,220 2.5 0 K1+010 左");
  EXPECT_EQ(ParseLabelLine(LabelLine(label)), label);
  EXPECT_EQ(LabelLine({{0, 20}, 1, ""}), "-text j MC 0,20 1. 0 ");
  EXPECT_EQ(ParseLabelLine("-text j MC 0,20 1. 0 "), (LabelLineParts{{0, 20}, 1, ""}));
}

TEST(CommandLines, RefuseWhatIsNoLineOfTheirs) {
  for (std::string_view line : {"", "1", "1,", ",2", "1,2,3", "1, 2", " 1,2", "1,2 ", "inf,0", "nan,1", "  pl"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseVertexLine(line), std::nullopt);
  }
  for (std::string_view line : {"-text j MC 0,20 1.", "-text j MC 0,20 1. 90 x", "-text j ML 0,20 1. 0 x",
                                "text j MC 0,20 1. 0 x", "-text j MC 0;20 1. 0 x"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ParseLabelLine(line), std::nullopt);
  }
  EXPECT_EQ(ParseLineNumber("302.25"), 302.25);
  EXPECT_EQ(ParseLineNumber("12abc"), std::nullopt);
}

}  // namespace
}  // namespace lumbrel::survey
