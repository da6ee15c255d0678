#include "picture/dialog_picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "picture/font.h"

namespace lumbrel::picture {
namespace {

// Takes the pictures while the dialog is shown, then confirms, so the dialog stays loaded.
class Snapshot : public dialogs::DialogUser {
 public:
  void Interact(dialogs::FormSet& form) override {
    picture = RenderFormSet(form, WindowFrame::InnerAreaOnly);
    framed = RenderFormSet(form, WindowFrame::Included);
    form.ClickOK();
  }
  dialogs::PixelSurface picture;
  dialogs::PixelSurface framed;
};

int32_t Px(int32_t twips) { return static_cast<int32_t>(std::lround(twips / 15.0)); }

// Where a control lands in the inner area, in pixels.
dialogs::Rect Place(const dialogs::FormSet& form, const dialogs::Control& c) {
  int32_t left = c.left_twips;
  int32_t top = c.top_twips;
  if (!c.container.empty()) {
    left += form.Find(c.container)->left_twips;
    top += form.Find(c.container)->top_twips;
  }
  return dialogs::Rect{Px(left), Px(top), Px(left + c.width_twips), Px(top + c.height_twips)};
}

int32_t CountColour(const dialogs::PixelSurface& s, dialogs::Rect r, uint32_t colour) {
  int32_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) n += s.At(x, y) == colour ? 1 : 0;
  }
  return n;
}

// One shown dialog, kept for the tests that only look at it.
class DialogPicture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    form_ = new dialogs::FormSet(settings_, CaptionPainter());
    snapshot_ = new Snapshot;
    form_->ShowModal(*snapshot_);
  }
  static void TearDownTestSuite() {
    delete snapshot_;
    delete form_;
  }
  static dialogs::Rect At(const dialogs::Control& c) { return Place(*form_, c); }
  static const dialogs::PixelSurface& Uc1() { return form_->Banner("uc1")->Surface(); }
  static const dialogs::PixelSurface& Uc2() { return form_->Banner("uc2")->Surface(); }

  static inline survey::DrawingSettings settings_;
  static inline dialogs::FormSet* form_ = nullptr;
  static inline Snapshot* snapshot_ = nullptr;
};

TEST_F(DialogPicture, IsTheDialogsInnerAreaAtNinetySixDpi) {
  EXPECT_EQ(snapshot_->picture.width(), 394);
  EXPECT_EQ(snapshot_->picture.height(), 250);
  EXPECT_EQ(snapshot_->framed.width(), 394 + 2 * kFrameWidthPx);
  EXPECT_EQ(snapshot_->framed.height(), 250 + kTitleBarHeightPx + 2 * kFrameWidthPx);
  // The inner area sits in the frame unchanged.
  const dialogs::PixelSurface& inner = snapshot_->picture;
  for (int32_t y = 0; y < 250; y += 7) {
    for (int32_t x = 0; x < 394; x += 5) {
      ASSERT_EQ(snapshot_->framed.At(x + kFrameWidthPx, y + kFrameWidthPx + kTitleBarHeightPx), inner.At(x, y));
    }
  }
}

TEST_F(DialogPicture, ShowsTheBannersAsTheyDrewThemselves) {
  const dialogs::PixelSurface& s = snapshot_->picture;
  // Title bands and the captions, which no control covers: rows 0 to 19 of uc1, and of uc2 at 88.
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 394; ++x) {
      ASSERT_EQ(s.At(x, y), Uc1().At(x, y)) << x << ", " << y;
      ASSERT_EQ(s.At(x, 88 + y), Uc2().At(x, y)) << x << ", " << y;
    }
  }
  // uc2 lies over the last row of uc1; its own last row ends at y 200.
  EXPECT_EQ(s.At(200, 88), dialogs::UserControl1::kFrame);
  EXPECT_EQ(s.At(200, 200), dialogs::UserControl1::kFrame);
  EXPECT_EQ(s.At(200, 87), Uc1().At(200, 87));
  EXPECT_GT(CountColour(s, dialogs::Rect{8, 4, 391, 16}, dialogs::UserControl1::kCaptionColour), 60);
  EXPECT_GT(CountColour(s, dialogs::Rect{8, 92, 391, 104}, dialogs::UserControl1::kCaptionColour), 150);
}

TEST_F(DialogPicture, EveryLabelBoxAndButtonShowsItsTextInsideItsPlace) {
  const dialogs::PixelSurface& s = snapshot_->picture;
  for (const dialogs::Control& c : form_->Controls()) {
    if (c.kind == dialogs::ControlKind::Banner) continue;
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.index));
    const dialogs::Rect r = At(c);
    // Each glyph of 12 pixels leaves a dozen inked pixels or more; "0" and "1" fewer.
    const int32_t ink = CountColour(s, r, c.colour);
    EXPECT_GE(ink, c.text.size() == 1 ? 6 : 20);
    if (c.kind == dialogs::ControlKind::TextBox) {
      EXPECT_EQ(s.At(r.right - 4, r.bottom - 4), dialogs::Rgb(255, 255, 255));
    }
  }
  // The link labels are navy and underlined; the field labels are not navy.
  const dialogs::Rect link = At(*form_->Find("LabelInfo", 6));
  EXPECT_EQ(CountColour(s, dialogs::Rect{link.left, link.top + 11, link.right, link.top + 12}, 0x800000), 48);
  EXPECT_EQ(CountColour(s, At(*form_->Find("LabelInfo", 0)), 0x800000), 0);
}

TEST(DialogPictureOfTypedTexts, ShowsTheTextsAsTyped) {
  survey::DrawingSettings settings;
  dialogs::FormSet form(settings, CaptionPainter());
  Snapshot initial;
  form.ShowModal(initial);
  form.TypeInto("TextBoxCol", "12345");  // while hidden: the focus stays on CommandOK
  Snapshot typed;
  form.ShowModal(typed);
  const dialogs::Rect box{104, 40, 177, 58};  // TextBoxCol: 1560, 600, 1095 x 270 twips
  EXPECT_GT(CountColour(typed.picture, box, 0), CountColour(initial.picture, box, 0));
  // Nothing else changes.
  for (int32_t y = 0; y < 250; ++y) {
    for (int32_t x = 0; x < 394; ++x) {
      if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) continue;
      ASSERT_EQ(typed.picture.At(x, y), initial.picture.At(x, y)) << x << ", " << y;
    }
  }
}

TEST(DialogPictureOfTypedTexts, NeedsALoadedDialog) {
  survey::DrawingSettings settings;
  dialogs::FormSet form(settings, CaptionPainter());
  EXPECT_THROW(RenderFormSet(form), std::logic_error);
}

TEST(EncodePng, GivesAPngThatReadsBackToTheSamePixels) {
  dialogs::PixelSurface s(5, 3, dialogs::Rgb(1, 2, 3));
  s.Set(4, 2, dialogs::UserControl1::kCaptionColour);
  s.Set(0, 1, 0x800000);
  const std::string png = EncodePng(s);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  ASSERT_EQ(image.width, 5u);
  ASSERT_EQ(image.height, 3u);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const png_byte* p = &rgb[(static_cast<size_t>(y) * 5 + x) * 3];
      EXPECT_EQ(dialogs::Rgb(p[0], p[1], p[2]), s.At(x, y)) << x << ", " << y;
    }
  }
  EXPECT_THROW(EncodePng(dialogs::PixelSurface()), std::runtime_error);
}

TEST(EncodePng, CarriesAnAlphaChannelOfThePicturesSize) {
  dialogs::PixelSurface s(2, 2, dialogs::Rgb(10, 20, 30));
  const std::vector<uint8_t> alpha = {0, 64, 128, 255};
  const std::string png = EncodePng(s, alpha);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rgba[i * 4], 10);
    EXPECT_EQ(rgba[i * 4 + 3], alpha[i]) << i;
  }
  const std::vector<uint8_t> short_alpha = {255};
  EXPECT_THROW(EncodePng(s, short_alpha), std::runtime_error);
}

}  // namespace
}  // namespace lumbrel::picture
