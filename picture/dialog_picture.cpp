#include "picture/dialog_picture.h"

#include <png.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "picture/font.h"

namespace lumbrel::picture {

namespace {

// The window's colours, in the host's blue-green-red order.
constexpr uint32_t kFace = dialogs::Rgb(240, 240, 240);
constexpr uint32_t kWhite = dialogs::Rgb(255, 255, 255);
constexpr uint32_t kLight = dialogs::Rgb(227, 227, 227);
constexpr uint32_t kShadow = dialogs::Rgb(160, 160, 160);
constexpr uint32_t kDarkShadow = dialogs::Rgb(105, 105, 105);
constexpr uint32_t kText = dialogs::Rgb(0, 0, 0);
constexpr uint32_t kWindowBorder = dialogs::Rgb(112, 112, 112);
constexpr uint32_t kCloseGlyph = dialogs::Rgb(64, 64, 64);

dialogs::Rect Inset(dialogs::Rect r, int32_t by) { return dialogs::Rect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

dialogs::Rect Intersect(dialogs::Rect a, dialogs::Rect b) {
  return dialogs::Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// One edge pair of a 3D border: top and left in `top_left`, bottom and right in `bottom_right`.
void Edge(dialogs::PixelSurface& s, dialogs::Rect r, uint32_t top_left, uint32_t bottom_right) {
  s.HorizontalLine(r.left, r.right - 1, r.top, top_left);
  s.VerticalLine(r.left, r.top, r.bottom - 1, top_left);
  s.HorizontalLine(r.left, r.right, r.bottom - 1, bottom_right);
  s.VerticalLine(r.right - 1, r.top, r.bottom - 1, bottom_right);
}

void Outline(dialogs::PixelSurface& s, dialogs::Rect r, uint32_t colour) { Edge(s, r, colour, colour); }

void DottedOutline(dialogs::PixelSurface& s, dialogs::Rect r, uint32_t colour) {
  for (int32_t x = r.left; x < r.right; x += 2) {
    s.Set(x, r.top, colour);
    s.Set(x, r.bottom - 1, colour);
  }
  for (int32_t y = r.top; y < r.bottom; y += 2) {
    s.Set(r.left, y, colour);
    s.Set(r.right - 1, y, colour);
  }
}

class Painter {
 public:
  Painter(dialogs::PixelSurface& surface, int32_t origin_x, int32_t origin_y, const Font& font)
      : s_(surface), x0_(origin_x), y0_(origin_y), font_(font) {}

  void Banner(const dialogs::UserControl1& banner, dialogs::Rect r) {
    s_.Draw(banner.Surface(), r.left, r.top);
  }

  // Labels let the banner show through; link labels are underlined below the baseline, in the
  // label's last row when the label is no taller than its font.
  void Label(const dialogs::Control& c, dialogs::Rect r) {
    const int32_t end = font_.Draw(s_, c.text, r.left, r.top, c.colour, r);
    if (c.colour != kText) {
      const int32_t underline = std::min(r.top + font_.Ascent() + 1, r.bottom - 1);
      s_.HorizontalLine(r.left, std::min(end, r.right), underline, c.colour);
    }
  }

  void TextBox(const dialogs::Control& c, dialogs::Rect r) {
    s_.FillRect(r, kWhite);
    Edge(s_, r, kShadow, kWhite);
    Edge(s_, Inset(r, 1), kDarkShadow, kLight);
    const dialogs::Rect inner = Inset(r, 2);
    const int32_t top = inner.top + (inner.bottom - inner.top - font_.Height()) / 2;
    font_.Draw(s_, c.text, inner.left + 2, top, kText, dialogs::Rect{inner.left + 1, inner.top, inner.right - 1, inner.bottom});
  }

  void Button(const dialogs::Control& c, dialogs::Rect r, bool focused) {
    s_.FillRect(r, kFace);
    dialogs::Rect body = r;
    if (focused) {
      // The button with the focus has a dark outline and a dotted focus mark inside.
      Outline(s_, r, kText);
      body = Inset(r, 1);
    }
    Edge(s_, body, kWhite, kDarkShadow);
    Edge(s_, Inset(body, 1), kFace, kShadow);
    const int32_t width = font_.Width(c.text);
    const int32_t left = r.left + (r.right - r.left - width) / 2;
    const int32_t top = r.top + (r.bottom - r.top - font_.Height()) / 2;
    font_.Draw(s_, c.text, left, top, kText, Inset(body, 2));
    if (focused) DottedOutline(s_, Inset(r, 4), kText);
  }

  dialogs::Rect Place(const dialogs::Control& c, const dialogs::FormSet& form) const {
    int32_t left = c.left_twips;
    int32_t top = c.top_twips;
    if (!c.container.empty()) {
      const dialogs::Control* container = form.Find(c.container);
      left += container->left_twips;
      top += container->top_twips;
    }
    const dialogs::Rect r{x0_ + dialogs::TwipsToPixels(left), y0_ + dialogs::TwipsToPixels(top), x0_ + dialogs::TwipsToPixels(left + c.width_twips),
                 y0_ + dialogs::TwipsToPixels(top + c.height_twips)};
    return r;
  }

 private:
  dialogs::PixelSurface& s_;
  int32_t x0_;
  int32_t y0_;
  const Font& font_;
};

void WindowChrome(dialogs::PixelSurface& s) {
  const dialogs::Rect all{0, 0, s.width(), s.height()};
  s.FillRect(dialogs::Rect{kFrameWidthPx, kFrameWidthPx, s.width() - kFrameWidthPx, kFrameWidthPx + kTitleBarHeightPx},
             kWhite);
  Outline(s, all, kWindowBorder);
  // The close button's cross, centred in a 46-pixel-wide area at the right of the title bar.
  const int32_t cx = s.width() - kFrameWidthPx - 23;
  const int32_t cy = kFrameWidthPx + kTitleBarHeightPx / 2;
  for (int32_t d = -5; d <= 5; ++d) {
    s.Set(cx + d, cy + d, kCloseGlyph);
    s.Set(cx + d, cy - d, kCloseGlyph);
  }
}

}  // namespace

dialogs::PixelSurface RenderFormSet(const dialogs::FormSet& form, WindowFrame frame) {
  if (form.state() == dialogs::FormSet::State::NotLoaded) {
    throw std::logic_error("the settings dialog is not loaded: nothing to draw");
  }
  const std::shared_ptr<const Font> font = LabelFont();
  const int32_t inner_w = dialogs::TwipsToPixels(dialogs::FormSet::kWidthTwips);
  const int32_t inner_h = dialogs::TwipsToPixels(dialogs::FormSet::kHeightTwips);
  const bool chrome = frame == WindowFrame::Included;
  const int32_t x0 = chrome ? kFrameWidthPx : 0;
  const int32_t y0 = chrome ? kFrameWidthPx + kTitleBarHeightPx : 0;
  dialogs::PixelSurface s(inner_w + 2 * x0, inner_h + y0 + x0, kFace);
  if (chrome) WindowChrome(s);

  Painter paint(s, x0, y0, *font);
  const dialogs::Control* focused = form.Focused();
  // Controls are drawn in the order of the design, so each banner lies under its own controls
  // and a later banner over an earlier one where they meet.
  for (const dialogs::Control& c : form.Controls()) {
    dialogs::Rect r = paint.Place(c, form);
    if (!c.container.empty()) r = Intersect(r, paint.Place(*form.Find(c.container), form));
    switch (c.kind) {
      case dialogs::ControlKind::Banner:
        if (const dialogs::UserControl1* banner = form.Banner(c.name)) paint.Banner(*banner, r);
        break;
      case dialogs::ControlKind::Label:
        paint.Label(c, r);
        break;
      case dialogs::ControlKind::TextBox:
        paint.TextBox(c, r);
        break;
      case dialogs::ControlKind::Button:
        paint.Button(c, r, &c == focused);
        break;
    }
  }
  return s;
}

std::string EncodePng(const dialogs::PixelSurface& surface, std::span<const uint8_t> alpha) {
  if (surface.width() <= 0 || surface.height() <= 0) throw base::Error(base::N_("PNG: empty picture"));
  const bool with_alpha = !alpha.empty();
  if (with_alpha && alpha.size() != surface.pixels().size()) {
    throw base::Error(base::N_("PNG: the alpha channel is not the size of the picture"));
  }
  const size_t channels = with_alpha ? 4 : 3;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) throw base::Error(base::N_("PNG: cannot start the encoder"));
  png_infop info = png_create_info_struct(png);
  std::string out;
  std::vector<png_byte> row(static_cast<size_t>(surface.width()) * channels);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    throw base::Error(base::N_("PNG: encoding failed"));
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width()), static_cast<png_uint_32>(surface.height()),
               8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 96 dots per inch is 3780 per metre.
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int32_t y = 0; y < surface.height(); ++y) {
    for (int32_t x = 0; x < surface.width(); ++x) {
      const auto c = static_cast<int32_t>(surface.At(x, y));
      png_byte* pixel = &row[static_cast<size_t>(x) * channels];
      pixel[0] = static_cast<png_byte>(dialogs::RedOf(c));
      pixel[1] = static_cast<png_byte>(dialogs::GreenOf(c));
      pixel[2] = static_cast<png_byte>(dialogs::BlueOf(c));
      if (with_alpha) pixel[3] = alpha[static_cast<size_t>(y) * static_cast<size_t>(surface.width()) + static_cast<size_t>(x)];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace lumbrel::picture
