#include "picture/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "host/utf.h"

namespace lumbrel::picture {

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::map<char32_t, Glyph> glyphs;
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

Font::Font(const FontFile& file, int pixel_size, Weight weight)
    : impl_(std::make_unique<Impl>()), weight_(weight) {
  if (FT_Init_FreeType(&impl_->library) != 0) throw FontError(base::N_("cannot start the font rasteriser"));
  if (FT_New_Face(impl_->library, file.path.c_str(), file.face_index, &impl_->face) != 0) {
    throw FontError({base::N_("cannot open font \"%1$s\" face %2$s"), {file.path, file.face_index}});
  }
  if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    throw FontError({base::N_("font \"%1$s\" has no %2$s-pixel size"), {file.path, pixel_size}});
  }
  height_px_ = pixel_size;
  // The part of the em above the baseline: as high as the tallest of two full-height CJK glyphs
  // reaches, so that their ink fills the em's rows (11 of 12 pixels for AR PL UMing); for a face
  // without them, its ascender at this size where that fits in the em. One row stays below the
  // baseline for descenders.
  int32_t reach = 0;
  for (char32_t tall : {U'\uFF08', U'\u56FD'}) {
    const FT_UInt index = FT_Get_Char_Index(impl_->face, tall);
    if (index != 0 &&
        FT_Load_Glyph(impl_->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
      reach = std::max(reach, static_cast<int32_t>(impl_->face->glyph->bitmap_top));
    }
  }
  const int32_t sized_ascender = static_cast<int32_t>((impl_->face->size->metrics.ascender + 32) >> 6);
  if (reach > 0) {
    ascent_px_ = std::min(reach, pixel_size - 1);
  } else if (sized_ascender > 0 && sized_ascender < pixel_size) {
    ascent_px_ = sized_ascender;
  } else {
    ascent_px_ = pixel_size * 5 / 6;
  }
}

Font::~Font() = default;

const Font::Glyph& Font::GlyphFor(char32_t code_point) const {
  auto found = impl_->glyphs.find(code_point);
  if (found != impl_->glyphs.end()) return found->second;
  Glyph glyph;
  FT_Face face = impl_->face;
  const FT_UInt index = FT_Get_Char_Index(face, code_point);
  // Embedded bitmaps are taken where the face has them at this size; outlines are rendered
  // in monochrome otherwise.
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int32_t>(bitmap.width);
    glyph.rows = static_cast<int32_t>(bitmap.rows);
    glyph.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    glyph.ink.assign(static_cast<size_t>(glyph.width) * glyph.rows, 0);
    for (int32_t y = 0; y < glyph.rows; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      for (int32_t x = 0; x < glyph.width; ++x) {
        bool inked = false;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
          inked = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
          inked = row[x] >= 128;
        }
        glyph.ink[static_cast<size_t>(y) * glyph.width + x] = inked ? 1 : 0;
      }
    }
  } else {
    glyph.advance = height_px_ / 2;
  }
  if (weight_ == Weight::Bold) glyph.advance += 1;
  return impl_->glyphs.emplace(code_point, std::move(glyph)).first->second;
}

int32_t Font::Width(std::string_view utf8) const {
  int32_t width = 0;
  for (size_t pos = 0; pos < utf8.size();) width += GlyphFor(host::NextCodePoint(utf8, pos)).advance;
  return width;
}

int32_t Font::Draw(dialogs::PixelSurface& surface, std::string_view utf8, int32_t x, int32_t top,
                   uint32_t colour, dialogs::Rect clip) const {
  const int32_t baseline = top + ascent_px_;
  const int strikes = weight_ == Weight::Bold ? 2 : 1;
  int32_t pen = x;
  for (size_t pos = 0; pos < utf8.size();) {
    const Glyph& glyph = GlyphFor(host::NextCodePoint(utf8, pos));
    if (pen >= clip.right) break;
    for (int strike = 0; strike < strikes; ++strike) {
      for (int32_t gy = 0; gy < glyph.rows; ++gy) {
        const int32_t py = baseline - glyph.top + gy;
        if (py < clip.top || py >= clip.bottom) continue;
        for (int32_t gx = 0; gx < glyph.width; ++gx) {
          const int32_t px = pen + glyph.left + gx + strike;
          if (px < clip.left || px >= clip.right) continue;
          if (glyph.ink[static_cast<size_t>(gy) * glyph.width + gx] != 0) surface.Set(px, py, colour);
        }
      }
    }
    pen += glyph.advance;
  }
  return pen;
}

namespace {

std::shared_ptr<const Font> SharedFont(Weight weight) {
  // Opened once per process and kept; a failure is not remembered, so a font installed later
  // (or LUMBREL_FONT set later) is found on the next call.
  static std::mutex mutex;
  static std::shared_ptr<const Font> fonts[2];
  std::lock_guard lock(mutex);
  auto& slot = fonts[weight == Weight::Bold ? 1 : 0];
  if (!slot) slot = std::make_shared<const Font>(FindFontFile(), 12, weight);
  return slot;
}

}  // namespace

std::shared_ptr<const Font> CaptionFont() { return SharedFont(Weight::Bold); }

namespace {

// The caption face, found when the first caption is drawn: a banner shown without a font
// installed loses its caption (the band's drawing ends there), not the whole dialog.
class LazyCaptionFont : public dialogs::TextPainter {
 public:
  int32_t Height() const override { return CaptionFont()->Height(); }
  int32_t Draw(dialogs::PixelSurface& surface, std::string_view utf8, int32_t x, int32_t top, uint32_t colour,
               dialogs::Rect clip) const override {
    return CaptionFont()->Draw(surface, utf8, x, top, colour, clip);
  }
};

}  // namespace

std::shared_ptr<const dialogs::TextPainter> CaptionPainter() { return std::make_shared<const LazyCaptionFont>(); }
std::shared_ptr<const Font> LabelFont() { return SharedFont(Weight::Regular); }

}  // namespace lumbrel::picture
