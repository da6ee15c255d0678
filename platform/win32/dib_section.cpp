#include "platform/win32/dib_section.h"

#include <stdexcept>
#include <string>

namespace lumbrel::win32 {

namespace {

// A bitmap pixel holds red in its third byte and blue in its first; a colour value the other
// way round.
uint32_t Swapped(uint32_t pixel) { return (pixel & 0x00FF00) | (pixel >> 16 & 0xFF) | (pixel & 0xFF) << 16; }

HBITMAP CreateTopDown(int32_t width, int32_t height, uint32_t** bits) {
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* memory = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  *bits = static_cast<uint32_t*>(memory);
  return bitmap;
}

}  // namespace

DibSection::DibSection(int32_t width_px, int32_t height_px)
    : width_(width_px),
      height_(height_px),
      bitmap_(CreateTopDown(width_px, height_px, &bits_),
              ("a " + std::to_string(width_px) + " x " + std::to_string(height_px) + " bitmap").c_str()) {}

uint32_t DibSection::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside the bitmap");
  }
  return Swapped(bits_[static_cast<size_t>(y) * width_ + x]);
}

void DibSection::CopyFrom(const dialogs::PixelSurface& surface, int32_t left, int32_t top) {
  for (int32_t y = 0; y < height_; ++y) {
    const int32_t sy = top + y;
    if (sy < 0 || sy >= surface.height()) continue;
    for (int32_t x = 0; x < width_; ++x) {
      const int32_t sx = left + x;
      if (sx < 0 || sx >= surface.width()) continue;
      bits_[static_cast<size_t>(y) * width_ + x] = Swapped(surface.pixels()[static_cast<size_t>(sy) * surface.width() + sx]);
    }
  }
}

void DibSection::CopyTo(dialogs::PixelSurface& surface, int32_t left, int32_t top) const {
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      surface.Set(left + x, top + y, Swapped(bits_[static_cast<size_t>(y) * width_ + x]));
    }
  }
}

}  // namespace lumbrel::win32
