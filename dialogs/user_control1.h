#pragma once
// The caption banner `UserControl1`: a titled panel with a 20-line gradient title band, an accent
// mark, a bold caption, a lighter gradient body and a thin frame. It draws into a retained pixel
// surface when shown; the platform copies that surface to a window, tests read its pixels.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel::dialogs {

/// Colours are the host's 24-bit values in blue-green-red byte order: red + 256 * green +
/// 65536 * blue.
constexpr uint32_t Rgb(int red, int green, int blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue) << 16;
}
/// The red, green and blue bytes of a colour value.
int16_t RedOf(int32_t colour);
int16_t GreenOf(int32_t colour);
int16_t BlueOf(int32_t colour);

/// A rectangle as the platform's drawing calls take it: right and bottom lie just outside.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// A retained image of colour values; writes outside it are dropped.
class PixelSurface {
 public:
  PixelSurface() = default;
  PixelSurface(int32_t width_px, int32_t height_px, uint32_t fill);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  /// The colour at (x, y); throws std::out_of_range outside the surface.
  uint32_t At(int32_t x, int32_t y) const;
  void Set(int32_t x, int32_t y, uint32_t colour);
  /// A horizontal line from (x1, y) up to but not including (x2, y), as the platform draws it.
  void HorizontalLine(int32_t x1, int32_t x2, int32_t y, uint32_t colour);
  /// A vertical line from (x, y1) up to but not including (x, y2).
  void VerticalLine(int32_t x, int32_t y1, int32_t y2, uint32_t colour);
  void FillRect(Rect r, uint32_t colour);
  /// Copies `source` with its top left corner at (x, y), clipped to this surface.
  void Draw(const PixelSurface& source, int32_t x, int32_t y);
  const std::vector<uint32_t>& pixels() const { return pixels_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint32_t> pixels_;
};

/// The stored design of a control: text entries by key.
class PropertyBag {
 public:
  /// The stored entry, or `fallback` when the design has none.
  std::string Read(std::string_view key, std::string_view fallback) const;
  void Write(std::string_view key, std::string value);
  bool Contains(std::string_view key) const;

 private:
  std::map<std::string, std::string, std::less<>> entries_;
};

/// Draws one line of text into a pixel surface: the face of the banners' captions. FreeType
/// draws it for the pictures made on Linux (picture/font.h); a platform that draws its captions
/// with the system's own text calls passes none.
class TextPainter {
 public:
  virtual ~TextPainter() = default;
  /// The line height in pixels.
  virtual int32_t Height() const = 0;
  /// Draws the UTF-8 text with its line top at (x, top) in `colour`, touching only pixels
  /// inside `clip`; returns the x where the text ends. Throws when the face cannot be used.
  virtual int32_t Draw(PixelSurface& surface, std::string_view utf8, int32_t x, int32_t top,
                       uint32_t colour, Rect clip) const = 0;
};

class UserControl1 {
 public:
  static constexpr uint32_t kBandFirst = 0xF7E0D3;
  static constexpr uint32_t kBandAtLine18 = 0xEDC5A7;
  static constexpr uint32_t kBodyFirst = 0xFCF4EF;
  static constexpr uint32_t kBodyLast = 0xFAE8DC;
  static constexpr uint32_t kFrame = 0xDCC1AD;  // and the accent mark
  static constexpr uint32_t kCaptionColour = 0x7B2D02;
  /// What the surface holds before the first drawing: the window's background.
  static constexpr uint32_t kBackground = 0xF0F0F0;

  /// The caption is drawn into the surface with `caption_painter` (a bold 9-point Song face);
  /// nullptr: the surface gets no caption, the platform draws it over the image.
  explicit UserControl1(std::shared_ptr<const TextPainter> caption_painter = nullptr);
  ~UserControl1();

  const std::string& Caption() const { return caption_text_; }
  /// Takes the new text only; the banner shows it the next time it is shown.
  void SetCaption(std::string caption) { caption_text_ = std::move(caption); }

  /// The stored design: "Caption", empty when absent; written also when empty.
  void ReadProperties(const PropertyBag& bag);
  void WriteProperties(PropertyBag& bag) const;

  /// Draws the whole banner at this size into its surface: band, accent mark and caption,
  /// body, frame. Each step ends silently at its first failure; the next step still runs.
  void Show(int32_t width_px, int32_t height_px);

  /// The first part of Show: takes the size and the text rectangle and starts a fresh surface.
  /// With the steps below it lets a caller look at one step's lines alone.
  void BeginShow(int32_t width_px, int32_t height_px);
  /// Lines 0 to 19 from kBandFirst (line 0) by (first - second) / 18 each line, the accent
  /// mark and the caption. A failure in the lines also skips the caption.
  void DrawTitleBand();
  /// Lines 20 to ControlHeight - 1 from kBodyFirst to kBodyLast; nothing for a height of 21
  /// (the step would divide by zero) or less.
  void DrawBody();
  /// The outermost row and column on all four sides in kFrame.
  void DrawFrame();

  int32_t ControlWidth() const { return control_width_; }
  int32_t ControlHeight() const { return control_height_; }
  Rect TextRect() const { return text_rect_; }
  uint32_t TextColour() const { return text_colour_; }
  /// What the banner drew when it was last shown.
  const PixelSurface& Surface() const { return surface_; }

 private:
  void DrawCaption();

  std::shared_ptr<const TextPainter> caption_painter_;
  std::string caption_text_;
  int32_t control_width_ = 0;
  int32_t control_height_ = 0;
  Rect text_rect_;
  uint32_t text_colour_ = 0;
  PixelSurface surface_;
};

}  // namespace lumbrel::dialogs
