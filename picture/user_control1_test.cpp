#include "dialogs/user_control1.h"

#include <gtest/gtest.h>

#include <string>

#include "picture/font.h"

namespace lumbrel::picture {
namespace {

constexpr uint32_t kFrame = dialogs::UserControl1::kFrame;
constexpr uint32_t kCaption = dialogs::UserControl1::kCaptionColour;

std::string Text(uint32_t colour) {
  const auto c = static_cast<int32_t>(colour);
  return std::to_string(dialogs::RedOf(c)) + ", " + std::to_string(dialogs::GreenOf(c)) + ", " + std::to_string(dialogs::BlueOf(c));
}

// The band line colours as the running single-precision components give them; used to check
// that everything around the caption's glyphs is the band.
uint32_t BandColourOfLine(const dialogs::UserControl1& banner, int32_t y) { return banner.Surface().At(2, y); }

TEST(UserControl1, SplitsColoursInTheHostsByteOrder) {
  struct Case {
    uint32_t value;
    int16_t red, green, blue;
  };
  constexpr Case kCases[] = {{dialogs::UserControl1::kBandFirst, 211, 224, 247},
                             {dialogs::UserControl1::kBandAtLine18, 167, 197, 237},
                             {dialogs::UserControl1::kBodyFirst, 239, 244, 252},
                             {dialogs::UserControl1::kBodyLast, 220, 232, 250},
                             {kFrame, 173, 193, 220},
                             {kCaption, 2, 45, 123}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const auto v = static_cast<int32_t>(c.value);
    EXPECT_EQ(dialogs::RedOf(v), c.red);
    EXPECT_EQ(dialogs::GreenOf(v), c.green);
    EXPECT_EQ(dialogs::BlueOf(v), c.blue);
    EXPECT_EQ(dialogs::Rgb(c.red, c.green, c.blue), c.value);
  }
}

// The lines each step draws, read right after that step alone (on the finished banner the frame
// covers line 0 and the body's last line).
TEST(UserControl1, GradientLinesMatchTheDialogsBanners) {
  struct Case {
    int32_t y;
    uint32_t colour;
  };
  struct Banner {
    const char* name;
    int32_t height_px;
    std::vector<Case> band_and_body;
  };
  const Banner kBanners[] = {
      {"uc1", 89,
       {{0, dialogs::Rgb(211, 224, 247)}, {1, dialogs::Rgb(209, 222, 246)},  // green 222.5 goes to the even 222
        {18, dialogs::Rgb(167, 197, 237)}, {19, dialogs::Rgb(165, 196, 236)},
        {20, dialogs::Rgb(239, 244, 252)}, {88, dialogs::Rgb(220, 232, 250)}}},
      {"uc2", 113,
       {{0, dialogs::Rgb(211, 224, 247)}, {18, dialogs::Rgb(167, 197, 237)}, {19, dialogs::Rgb(165, 196, 236)},
        {20, dialogs::Rgb(239, 244, 252)}, {112, dialogs::Rgb(220, 232, 250)}}},
      {"22 pixels high", 22, {{20, dialogs::Rgb(239, 244, 252)}, {21, dialogs::Rgb(220, 232, 250)}}},
  };
  for (const Banner& b : kBanners) {
    SCOPED_TRACE(b.name);
    dialogs::UserControl1 banner(CaptionPainter());
    banner.BeginShow(394, b.height_px);
    banner.DrawTitleBand();
    banner.DrawBody();
    for (const Case& c : b.band_and_body) {
      SCOPED_TRACE("y " + std::to_string(c.y));
      // Lines run from x 1 up to the last column but one, the same colour all along.
      EXPECT_EQ(Text(banner.Surface().At(1, c.y)), Text(c.colour));
      EXPECT_EQ(Text(banner.Surface().At(200, c.y)), Text(c.colour));
      EXPECT_EQ(Text(banner.Surface().At(392, c.y)), Text(c.colour));
      EXPECT_EQ(banner.Surface().At(393, c.y), dialogs::UserControl1::kBackground);
    }
  }
}

TEST(UserControl1, ShowDrawsBandAccentBodyAndAFrameOnAllFourSides) {
  dialogs::UserControl1 banner(CaptionPainter());
  banner.Show(394, 89);
  const dialogs::PixelSurface& s = banner.Surface();
  ASSERT_EQ(s.width(), 394);
  ASSERT_EQ(s.height(), 89);
  EXPECT_EQ(banner.TextRect(), (dialogs::Rect{8, 4, 391, 16}));
  EXPECT_EQ(banner.TextColour(), kCaption);
  for (int32_t x = 0; x < 394; ++x) {
    ASSERT_EQ(s.At(x, 0), kFrame) << x;
    ASSERT_EQ(s.At(x, 88), kFrame) << x;
  }
  for (int32_t y = 0; y < 89; ++y) {
    ASSERT_EQ(s.At(0, y), kFrame) << y;
    ASSERT_EQ(s.At(393, y), kFrame) << y;
  }
  // The accent mark spans y 4 to 15 at x 4; the band shows above and below it.
  for (int32_t y = 4; y < 16; ++y) EXPECT_EQ(s.At(4, y), kFrame) << y;
  EXPECT_EQ(Text(s.At(4, 3)), Text(dialogs::Rgb(204, 220, 245)));  // green 219.5 goes to the even 220
  EXPECT_EQ(s.At(4, 16), s.At(3, 16));
  EXPECT_EQ(Text(s.At(1, 19)), Text(dialogs::Rgb(165, 196, 236)));
  EXPECT_EQ(Text(s.At(1, 20)), Text(dialogs::Rgb(239, 244, 252)));
  EXPECT_EQ(Text(s.At(392, 87)), Text(s.At(1, 87)));
}

TEST(UserControl1, BodyIsSkippedAtHeight21AndAbsentBelow) {
  for (int32_t height : {21, 20, 12, 0}) {
    SCOPED_TRACE(height);
    dialogs::UserControl1 banner(CaptionPainter());
    banner.BeginShow(50, height);
    const dialogs::PixelSurface before = banner.Surface();
    banner.DrawBody();
    EXPECT_EQ(banner.Surface().pixels(), before.pixels());
    // The other steps still run.
    banner.Show(50, height);
    if (height > 0) {
      EXPECT_EQ(banner.Surface().At(0, height - 1), kFrame);
      EXPECT_EQ(banner.Surface().At(49, 0), kFrame);
    }
    if (height >= 3) {
      EXPECT_EQ(Text(banner.Surface().At(1, 1)), Text(dialogs::Rgb(209, 222, 246)));
    }
  }
}

// Every pixel of the caption rectangle is either a glyph's (in the caption colour) or the band's
// line colour of that row; outside the rectangle nothing has the caption colour.
struct CaptionPixels {
  int32_t inked = 0;
  int32_t leftmost = INT32_MAX;
  int32_t rightmost = -1;
  int32_t topmost = INT32_MAX;
  int32_t bottommost = -1;
};

CaptionPixels CheckCaptionPixels(const dialogs::UserControl1& banner) {
  const dialogs::PixelSurface& s = banner.Surface();
  const dialogs::Rect r = banner.TextRect();
  CaptionPixels found;
  for (int32_t y = 0; y < s.height(); ++y) {
    for (int32_t x = 0; x < s.width(); ++x) {
      const uint32_t c = s.At(x, y);
      const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (c == kCaption) {
        EXPECT_TRUE(inside) << "caption ink outside its rectangle at " << x << ", " << y;
        ++found.inked;
        found.leftmost = std::min(found.leftmost, x);
        found.rightmost = std::max(found.rightmost, x);
        found.topmost = std::min(found.topmost, y);
        found.bottommost = std::max(found.bottommost, y);
      } else if (inside) {
        EXPECT_EQ(c, BandColourOfLine(banner, y)) << "at " << x << ", " << y;
      }
    }
  }
  return found;
}

TEST(UserControl1, CaptionSitsInItsRectangleWithTheBandAroundTheGlyphs) {
  dialogs::UserControl1 banner(CaptionPainter());
  banner.SetCaption("横断面设置");
  banner.Show(394, 89);
  const CaptionPixels p = CheckCaptionPixels(banner);
  EXPECT_GT(p.inked, 60);
  // Left-aligned at x 8 (a glyph's side bearing may leave a column free), within y 4 to 15.
  EXPECT_GE(p.leftmost, 8);
  EXPECT_LE(p.leftmost, 10);
  EXPECT_GE(p.topmost, 4);
  EXPECT_LE(p.bottommost, 15);
  // Five bold 12-pixel glyphs, each one pixel wider than its face's: about 65 pixels.
  EXPECT_GT(p.rightmost, 8 + 4 * 13);
  EXPECT_LT(p.rightmost, 8 + 5 * 13 + 2);
}

TEST(UserControl1, EmptyCaptionDrawsNoText) {
  dialogs::UserControl1 banner(CaptionPainter());
  banner.Show(394, 113);
  EXPECT_EQ(CheckCaptionPixels(banner).inked, 0);
  EXPECT_EQ(banner.Surface().At(4, 10), kFrame);
}

TEST(UserControl1, CaptionIsCutAtTheRightEdgeOfItsRectangle) {
  dialogs::UserControl1 banner(CaptionPainter());
  banner.SetCaption("桩号标注（相对于断面零坐标）");
  banner.Show(60, 40);  // TextRect right edge at 57: room for about four glyphs
  const CaptionPixels p = CheckCaptionPixels(banner);
  EXPECT_GT(p.inked, 0);
  EXPECT_LT(p.rightmost, 57);
  EXPECT_GE(p.rightmost, 54);  // the fourth glyph runs into the edge and is cut there
  for (int32_t y = 0; y < 40; ++y) EXPECT_EQ(banner.Surface().At(59, y), kFrame);
}

TEST(UserControl1, KeepsItsImageUntilShownAgain) {
  dialogs::UserControl1 banner(CaptionPainter());
  banner.SetCaption("横断面设置");
  banner.Show(394, 89);
  const std::vector<uint32_t> shown = banner.Surface().pixels();
  banner.SetCaption("");
  EXPECT_EQ(banner.Caption(), "");
  EXPECT_EQ(banner.Surface().pixels(), shown);
  banner.Show(394, 89);
  EXPECT_EQ(CheckCaptionPixels(banner).inked, 0);
}

TEST(UserControl1, StoresItsCaptionInTheDesign) {
  dialogs::UserControl1 banner(CaptionPainter());
  banner.SetCaption("old");
  banner.ReadProperties(dialogs::PropertyBag{});
  EXPECT_EQ(banner.Caption(), "");  // no entry: the empty text

  dialogs::PropertyBag bag;
  banner.WriteProperties(bag);
  EXPECT_TRUE(bag.Contains("Caption"));  // written also when empty
  EXPECT_EQ(bag.Read("Caption", "absent"), "");

  banner.SetCaption("横断面设置");
  banner.WriteProperties(bag);
  dialogs::UserControl1 loaded;
  loaded.ReadProperties(bag);
  EXPECT_EQ(loaded.Caption(), "横断面设置");
}

}  // namespace
}  // namespace lumbrel::picture
