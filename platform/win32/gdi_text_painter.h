#pragma once
// The dialog's texts as the system draws them: its fonts ("SimSun", 9 points, the GB2312
// character set) made for a resolution, and the banners' caption painter, which draws a line
// of text into a dialogs::PixelSurface with GDI's DrawTextW.

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "dialogs/user_control1.h"
#include "platform/win32/gdi_handles.h"

namespace lumbrel::win32 {

/// The face of every text of the dialog. SimSun is the English name of 宋体; the system finds
/// the face by either name.
inline constexpr wchar_t kDialogFace[] = L"SimSun";
inline constexpr int32_t kDialogPoints = 9;

enum class FontStyle {
  Regular,  // labels, text boxes, buttons
  Bold,     // the banners' captions
};

/// The dialog's face in `style` at 9 points for `dots_per_inch`; throws ComError.
Font DialogFont(FontStyle style, int32_t dots_per_inch);

/// Draws the banners' captions with GDI: the text goes onto a copy of the surface's clip
/// rectangle, the glyphs in the text colour over what lies beneath, and back.
class GdiTextPainter : public dialogs::TextPainter {
 public:
  /// Takes over `font`; throws ComError when its metrics cannot be had.
  explicit GdiTextPainter(Font font);

  /// The font's height (ascent and descent), in pixels.
  int32_t Height() const override { return height_px_; }
  /// Throws ComError when GDI cannot draw.
  int32_t Draw(dialogs::PixelSurface& surface, std::string_view utf8, int32_t x, int32_t top, uint32_t colour,
               dialogs::Rect clip) const override;

 private:
  Font font_;
  int32_t height_px_ = 0;
};

}  // namespace lumbrel::win32
