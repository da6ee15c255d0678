#pragma once
// A picture of the settings dialog as it stands on screen at 96 dpi (15 twips to the pixel):
// the banners as they drew themselves, the labels (the two link labels in navy, underlined),
// the white sunken text boxes with their current texts and the two buttons, inside a plain
// window frame with an empty title bar. And the PNG form of any pixel surface.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "dialogs/form_set.h"
#include "dialogs/user_control1.h"

namespace lumbrel::picture {

enum class WindowFrame { Included, InnerAreaOnly };

/// The title bar's height and the frame's width around the 394 x 250 inner area.
inline constexpr int32_t kTitleBarHeightPx = 30;
inline constexpr int32_t kFrameWidthPx = 1;

/// Renders the loaded dialog; throws std::logic_error when it is not loaded and FontError when
/// no CJK font can be opened. A banner that has not been shown yet shows the window's background.
dialogs::PixelSurface RenderFormSet(const dialogs::FormSet& form, WindowFrame frame = WindowFrame::Included);

/// The surface as an 8-bit RGB PNG file's bytes; with `alpha` (one byte a pixel, row by row, as
/// many as the surface has pixels) an RGBA one. Throws std::runtime_error when encoding fails or
/// `alpha` has another size.
std::string EncodePng(const dialogs::PixelSurface& surface, std::span<const uint8_t> alpha = {});

/// What the program's module lumbrel-picture.so hands out, so that only a command that draws the
/// dialog loads FreeType and libpng: the banners' caption painter (font.h), RenderFormSet and
/// EncodePng.
struct PictureWriters {
  std::shared_ptr<const dialogs::TextPainter> (*caption_painter)();
  dialogs::PixelSurface (*render)(const dialogs::FormSet& form, WindowFrame frame);
  std::string (*encode_png)(const dialogs::PixelSurface& surface, std::span<const uint8_t> alpha);
};

}  // namespace lumbrel::picture
