#pragma once
// A 32-bit top-down device-independent bitmap whose pixels the program reads and writes
// directly: the retained image a banner window paints from, and the scratch surface the
// caption is drawn on with GDI. It converts between its pixels and a dialogs::PixelSurface.

#include <windows.h>

#include <cstdint>

#include "dialogs/user_control1.h"
#include "platform/win32/gdi_handles.h"

namespace lumbrel::win32 {

class DibSection {
 public:
  /// A bitmap of this size, filled with black; throws ComError when it cannot be made
  /// (no memory, or a size that is not positive).
  DibSection(int32_t width_px, int32_t height_px);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  HBITMAP bitmap() const { return bitmap_.get(); }

  /// The colour at (x, y) in the host's blue-green-red order; throws std::out_of_range outside.
  /// Call GdiFlush() first when GDI has drawn into the bitmap.
  uint32_t At(int32_t x, int32_t y) const;
  /// This bitmap's pixels from `surface`, its (left, top) landing on (0, 0); what lies outside
  /// the surface stays as it was.
  void CopyFrom(const dialogs::PixelSurface& surface, int32_t left, int32_t top);
  /// This bitmap's pixels into `surface` at (left, top), clipped to the surface.
  void CopyTo(dialogs::PixelSurface& surface, int32_t left, int32_t top) const;

 private:
  int32_t width_;
  int32_t height_;
  uint32_t* bits_ = nullptr;  // 0x00RRGGBB each, rows top down; owned by bitmap_
  Bitmap bitmap_;
};

}  // namespace lumbrel::win32
