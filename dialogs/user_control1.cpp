#include "dialogs/user_control1.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>


namespace lumbrel::dialogs {

int16_t RedOf(int32_t colour) { return static_cast<int16_t>(colour & 0xFF); }
int16_t GreenOf(int32_t colour) { return static_cast<int16_t>((colour >> 8) & 0xFF); }
int16_t BlueOf(int32_t colour) { return static_cast<int16_t>((colour >> 16) & 0xFF); }

// ---------------------------------------------------------------------------------------------
// PixelSurface

PixelSurface::PixelSurface(int32_t width_px, int32_t height_px, uint32_t fill)
    : width_(std::max(width_px, 0)), height_(std::max(height_px, 0)) {
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill);
}

uint32_t PixelSurface::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") outside a " + std::to_string(width_) + " x " +
                            std::to_string(height_) + " surface");
  }
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void PixelSurface::Set(int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void PixelSurface::HorizontalLine(int32_t x1, int32_t x2, int32_t y, uint32_t colour) {
  // The start point is drawn and the end point is not, in either direction.
  const int32_t from = x1 <= x2 ? x1 : x2 + 1;
  const int32_t to = x1 <= x2 ? x2 : x1 + 1;
  if (y < 0 || y >= height_) return;
  for (int32_t x = std::max(from, 0); x < std::min(to, width_); ++x) {
    pixels_[static_cast<size_t>(y) * width_ + x] = colour;
  }
}

void PixelSurface::VerticalLine(int32_t x, int32_t y1, int32_t y2, uint32_t colour) {
  const int32_t from = y1 <= y2 ? y1 : y2 + 1;
  const int32_t to = y1 <= y2 ? y2 : y1 + 1;
  if (x < 0 || x >= width_) return;
  for (int32_t y = std::max(from, 0); y < std::min(to, height_); ++y) {
    pixels_[static_cast<size_t>(y) * width_ + x] = colour;
  }
}

void PixelSurface::FillRect(Rect r, uint32_t colour) {
  for (int32_t y = r.top; y < r.bottom; ++y) HorizontalLine(r.left, r.right, y, colour);
}

void PixelSurface::Draw(const PixelSurface& source, int32_t x, int32_t y) {
  for (int32_t sy = 0; sy < source.height(); ++sy) {
    for (int32_t sx = 0; sx < source.width(); ++sx) {
      Set(x + sx, y + sy, source.pixels_[static_cast<size_t>(sy) * source.width_ + sx]);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// PropertyBag

std::string PropertyBag::Read(std::string_view key, std::string_view fallback) const {
  auto found = entries_.find(key);
  return found == entries_.end() ? std::string(fallback) : found->second;
}

void PropertyBag::Write(std::string_view key, std::string value) {
  entries_.insert_or_assign(std::string(key), std::move(value));
}

bool PropertyBag::Contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }

// ---------------------------------------------------------------------------------------------
// UserControl1

namespace {

constexpr int32_t kBandLines = 20;
// The band reaches its second colour at line 18, so the step divides by 18 and line 19 lies
// one step beyond that colour.
constexpr double kBandSteps = 18;
constexpr int32_t kBodyTop = 20;

struct Running {
  float red, green, blue;
};

Running Components(uint32_t colour) {
  const auto c = static_cast<int32_t>(colour);
  return {static_cast<float>(RedOf(c)), static_cast<float>(GreenOf(c)), static_cast<float>(BlueOf(c))};
}

// The step is worked out from whole components in double precision and kept in single precision.
Running Steps(uint32_t first, uint32_t second, double divisor) {
  const auto a = static_cast<int32_t>(first);
  const auto b = static_cast<int32_t>(second);
  return {static_cast<float>((RedOf(a) - RedOf(b)) / divisor),
          static_cast<float>((GreenOf(a) - GreenOf(b)) / divisor),
          static_cast<float>((BlueOf(a) - BlueOf(b)) / divisor)};
}

// Nearest whole number, halves to the even neighbour (165.5 -> 166, 222.5 -> 222).
int RoundComponent(float value) {
  const double v = value;
  double whole = std::floor(v);
  const double fraction = v - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return static_cast<int>(std::clamp(whole, 0.0, 255.0));
}

uint32_t Colour(const Running& c) {
  return Rgb(RoundComponent(c.red), RoundComponent(c.green), RoundComponent(c.blue));
}

void Subtract(Running& running, const Running& step) {
  running.red -= step.red;
  running.green -= step.green;
  running.blue -= step.blue;
}

}  // namespace

UserControl1::UserControl1(std::shared_ptr<const TextPainter> caption_painter)
    : caption_painter_(std::move(caption_painter)) {}
UserControl1::~UserControl1() = default;

void UserControl1::ReadProperties(const PropertyBag& bag) { caption_text_ = bag.Read("Caption", ""); }

void UserControl1::WriteProperties(PropertyBag& bag) const { bag.Write("Caption", caption_text_); }

void UserControl1::Show(int32_t width_px, int32_t height_px) {
  BeginShow(width_px, height_px);
  DrawTitleBand();
  DrawBody();
  DrawFrame();
}

void UserControl1::BeginShow(int32_t width_px, int32_t height_px) {
  control_width_ = width_px;
  control_height_ = height_px;
  text_colour_ = kCaptionColour;
  text_rect_ = Rect{8, 4, control_width_ - 3, 16};
  try {
    surface_ = PixelSurface(width_px, height_px, kBackground);
  } catch (const std::bad_alloc&) {
    // A size too large to hold: the steps then draw into nothing and fail silently.
    surface_ = PixelSurface();
  }
}

void UserControl1::DrawTitleBand() {
  try {
    Running running = Components(kBandFirst);
    const Running step = Steps(kBandFirst, kBandAtLine18, kBandSteps);
    for (int32_t y = 0; y < kBandLines; ++y) {
      surface_.HorizontalLine(1, control_width_ - 1, y, Colour(running));
      Subtract(running, step);
    }
    surface_.VerticalLine(4, 4, 16, kFrame);
    DrawCaption();
  } catch (...) {
    // The band ends silently at its first failure (no caption font, no memory for a glyph);
    // the body and the frame still follow.
  }
}

void UserControl1::DrawCaption() {
  if (caption_text_.empty() || !caption_painter_) return;
  // Single line, left-aligned, vertically centred in the rectangle and clipped to it.
  const Rect r = text_rect_;
  const int32_t top = r.top + (r.bottom - r.top - caption_painter_->Height()) / 2;
  caption_painter_->Draw(surface_, caption_text_, r.left, top, text_colour_, r);
}

void UserControl1::DrawBody() {
  const int32_t divisor = control_height_ - kBodyTop - 1;
  // A height of 21 makes the step a division by zero, which skips the body; below 21 the loop
  // has no lines to draw.
  if (divisor == 0) return;
  Running running = Components(kBodyFirst);
  const Running step = Steps(kBodyFirst, kBodyLast, divisor);
  for (int32_t y = kBodyTop; y <= control_height_ - 1; ++y) {
    surface_.HorizontalLine(1, control_width_ - 1, y, Colour(running));
    Subtract(running, step);
  }
}

void UserControl1::DrawFrame() {
  const int32_t w = control_width_;
  const int32_t h = control_height_;
  // The outline covers the outermost row and column on all four sides; the two lines after it
  // go over the bottom row and the right column once more, as the banner always drew them.
  surface_.HorizontalLine(0, w, 0, kFrame);
  surface_.HorizontalLine(0, w, h - 1, kFrame);
  surface_.VerticalLine(0, 0, h, kFrame);
  surface_.VerticalLine(w - 1, 0, h, kFrame);
  surface_.HorizontalLine(0, w, h - 1, kFrame);
  surface_.VerticalLine(w - 1, 0, h - 1, kFrame);
}

}  // namespace lumbrel::dialogs
