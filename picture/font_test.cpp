#include "picture/font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace lumbrel::picture {
namespace {

struct Ink {
  int32_t top = INT32_MAX, bottom = -1, left = INT32_MAX, right = -1;
};

Ink InkOf(const dialogs::PixelSurface& s, uint32_t colour) {
  Ink ink;
  for (int32_t y = 0; y < s.height(); ++y) {
    for (int32_t x = 0; x < s.width(); ++x) {
      if (s.At(x, y) != colour) continue;
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
    }
  }
  return ink;
}

// The dialog's texts stay inside their line (so a label or a caption rectangle of one line's
// height cuts nothing off) and end where Width says.
TEST(Font, DialogTextsStayInsideTheirLine) {
  const char* kTexts[] = {"横断面设置", "桩号标注（相对于断面零坐标）", "X偏差值", "Y偏差值", "200",
                          "MC", "计算", "取消", "检查更新", "gjpqy"};
  for (const auto& font : {CaptionFont(), LabelFont()}) {
    EXPECT_EQ(font->Height(), 12);
    for (const char* text : kTexts) {
      SCOPED_TRACE(text);
      dialogs::PixelSurface s(300, 40, 0xFFFFFF);
      const int32_t end = font->Draw(s, text, 10, 10, 0, dialogs::Rect{0, 0, 300, 40});
      const Ink ink = InkOf(s, 0);
      EXPECT_GE(ink.top, 10);
      EXPECT_LT(ink.bottom, 10 + font->Height());
      EXPECT_GE(ink.left, 10);
      EXPECT_LT(ink.right, end);
      EXPECT_EQ(end - 10, font->Width(text));
    }
  }
  // Bold strikes twice, one pixel apart, and widens each glyph by that pixel.
  EXPECT_EQ(CaptionFont()->Width("横断面设置"), LabelFont()->Width("横断面设置") + 5);
}

TEST(Font, DrawsOnlyInsideItsClip) {
  dialogs::PixelSurface s(100, 30, 0xFFFFFF);
  const dialogs::Rect clip{20, 12, 40, 18};
  LabelFont()->Draw(s, "断面列间距", 15, 8, 0, clip);
  const Ink ink = InkOf(s, 0);
  ASSERT_GE(ink.right, 0);
  EXPECT_GE(ink.left, clip.left);
  EXPECT_LT(ink.right, clip.right);
  EXPECT_GE(ink.top, clip.top);
  EXPECT_LT(ink.bottom, clip.bottom);
}

// Sets LUMBREL_FONT for one scope and puts the old value back.
class FontSetting {
 public:
  explicit FontSetting(const char* value) {
    if (const char* old = std::getenv("LUMBREL_FONT")) old_ = old;
    if (value != nullptr) {
      setenv("LUMBREL_FONT", value, 1);
    } else {
      unsetenv("LUMBREL_FONT");
    }
  }
  ~FontSetting() {
    if (old_) {
      setenv("LUMBREL_FONT", old_->c_str(), 1);
    } else {
      unsetenv("LUMBREL_FONT");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(FindFontFile, TakesLumbrelFontFirstWithAnOptionalFaceIndex) {
  const std::string source = __FILE__;  // a file that exists and is no font
  {
    FontSetting setting((source + "#3").c_str());
    const FontFile file = FindFontFile();
    EXPECT_EQ(file.path, source);
    EXPECT_EQ(file.face_index, 3);
    // Not a font: opening it says which file.
    try {
      Font font(file, 12, Weight::Regular);
      ADD_FAILURE() << "opened a C++ file as a font";
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find(source), std::string::npos) << e.what();
    }
  }
  {
    FontSetting setting("/no/such/font.ttc");
    try {
      FindFontFile();
      ADD_FAILURE() << "found a font that is not there";
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find("/no/such/font.ttc"), std::string::npos) << e.what();
    }
  }
  {
    FontSetting setting(nullptr);
    EXPECT_NO_THROW(FindFontFile());  // the build machine has a CJK font from its setup
  }
}

}  // namespace
}  // namespace lumbrel::picture
