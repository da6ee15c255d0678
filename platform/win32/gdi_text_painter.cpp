#include "platform/win32/gdi_text_painter.h"

#include <algorithm>
#include <string>

#include "platform/win32/automation_values.h"
#include "platform/win32/dib_section.h"

namespace lumbrel::win32 {

namespace {

constexpr LONG kLargestBitmapPx = 16;

}  // namespace

Font DialogFont(FontStyle style, int32_t dots_per_inch) {
  LOGFONTW logfont{};
  // A negative height asks for the em, not the cell: 9 points are 12 pixels at 96 dpi.
  logfont.lfHeight = -MulDiv(kDialogPoints, dots_per_inch, 72);
  logfont.lfWeight = style == FontStyle::Bold ? FW_BOLD : FW_NORMAL;
  logfont.lfCharSet = GB2312_CHARSET;
  logfont.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  // SimSun carries hand-made bitmaps up to 16 pixels, which the system draws as they are, without
  // smoothing; larger sizes are smoothed as the system smooths any outline. The quality is
  // asked for by size, so that a face standing in for SimSun is drawn the same way.
  logfont.lfQuality = -logfont.lfHeight <= kLargestBitmapPx ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
  logfont.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  std::copy(std::begin(kDialogFace), std::end(kDialogFace), logfont.lfFaceName);
  return Font(CreateFontIndirectW(&logfont), "the dialog's font");
}

GdiTextPainter::GdiTextPainter(Font font) : font_(std::move(font)) {
  MemoryDc dc;
  dc.Select(font_.get());
  TEXTMETRICW metrics{};
  if (!GetTextMetricsW(dc.get(), &metrics)) throw ComError(E_FAIL, "the caption font has no metrics");
  height_px_ = metrics.tmHeight;
}

int32_t GdiTextPainter::Draw(dialogs::PixelSurface& surface, std::string_view utf8, int32_t x, int32_t top,
                             uint32_t colour, dialogs::Rect clip) const {
  const std::wstring text = Widen(utf8);
  MemoryDc dc;
  dc.Select(font_.get());
  SIZE extent{};
  if (!GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent)) {
    throw ComError(E_FAIL, "cannot measure the caption");
  }
  const dialogs::Rect r{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, surface.width()),
                        std::min(clip.bottom, surface.height())};
  if (text.empty() || r.right <= r.left || r.bottom <= r.top) return x + extent.cx;

  // GDI draws onto a copy of the clip rectangle, which clips the glyphs to it; only that
  // rectangle goes back, so nothing outside it changes.
  DibSection scratch(r.right - r.left, r.bottom - r.top);
  scratch.CopyFrom(surface, r.left, r.top);
  dc.Select(scratch.bitmap());
  SetBkMode(dc.get(), TRANSPARENT);
  SetTextColor(dc.get(), static_cast<COLORREF>(colour & 0xFFFFFF));
  RECT line{x - r.left, top - r.top, r.right - r.left, top - r.top + height_px_};
  if (DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &line, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP) == 0) {
    throw ComError(E_FAIL, "cannot draw the caption");
  }
  GdiFlush();
  scratch.CopyTo(surface, r.left, r.top);
  return x + extent.cx;
}

}  // namespace lumbrel::win32
