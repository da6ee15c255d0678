#pragma once
// Text for the dialog and its banners: a CJK face rasterised by FreeType at 96 dpi, drawn
// without smoothing (crisp, as the system draws its 9-point bitmap faces), so that every pixel
// is either the text colour or what lay beneath it.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/user_control1.h"
#include "picture/font_file.h"

namespace lumbrel::picture {

enum class Weight { Regular, Bold };

class Font : public dialogs::TextPainter {
 public:
  /// Opens the face at `pixel_size` pixels per em; bold is synthesised by striking each glyph
  /// twice, one pixel apart, and widening its advance by one pixel. Throws FontError.
  Font(const FontFile& file, int pixel_size, Weight weight);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  /// The line height (the em) and the part of it above the baseline, in pixels.
  int32_t Height() const override { return height_px_; }
  int32_t Ascent() const { return ascent_px_; }
  /// The advance of the UTF-8 text; invalid bytes count as U+FFFD.
  int32_t Width(std::string_view utf8) const;
  /// Draws the text with its line top at (x, top) in `colour`, touching only pixels inside
  /// `clip`; returns the x where the text ends.
  int32_t Draw(dialogs::PixelSurface& surface, std::string_view utf8, int32_t x, int32_t top,
               uint32_t colour, dialogs::Rect clip) const override;

 private:
  struct Glyph {
    int32_t left = 0;     // from the pen position
    int32_t top = 0;      // above the baseline
    int32_t width = 0;
    int32_t rows = 0;
    int32_t advance = 0;
    std::vector<uint8_t> ink;  // rows * width, 1 where the glyph is inked
  };
  const Glyph& GlyphFor(char32_t code_point) const;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  Weight weight_;
  int32_t height_px_ = 0;
  int32_t ascent_px_ = 0;
};

/// The shared faces of the dialog: 9 points at 96 dpi (12 pixels), bold for the banners'
/// captions and regular for labels, boxes and buttons. Opened on first use; throw FontError.
std::shared_ptr<const Font> CaptionFont();
std::shared_ptr<const Font> LabelFont();
/// The banners' caption face for FormSet and UserControl1, opened when the first caption is
/// drawn; a caption that finds no font is not drawn.
std::shared_ptr<const dialogs::TextPainter> CaptionPainter();

}  // namespace lumbrel::picture
