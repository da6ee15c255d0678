#pragma once
// The window class "UserControl1": the caption banner as a child window of the settings
// dialog. It paints from a retained bitmap that the banner's own drawing steps produce (band,
// accent mark and caption, body, frame; the caption drawn by GDI), draws it again when its size
// or its caption changes, and hosts child controls, whose notifications it passes on to its
// parent as a container does.
//
// The banner's design is in pixels at 96 dpi (a 20-line band, a 12-pixel caption). At another
// resolution it is drawn at its design size and scaled to the window, as the system scales a
// window designed in pixels, so that the band and the caption grow with everything else.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "dialogs/user_control1.h"
#include "platform/win32/dib_section.h"

namespace lumbrel::win32 {

inline constexpr wchar_t kUserControl1Class[] = L"UserControl1";

/// Registers the class for `instance` when it is not registered yet; throws ComError.
void RegisterUserControl1Class(HINSTANCE instance);
/// Unregisters it; fails silently while windows of the class exist.
/// A window of the class is made with CreateWindowExW: its text is the caption, and its
/// creation parameter may point to the int32_t resolution it is drawn for (else 96).
void UnregisterUserControl1Class(HINSTANCE instance) noexcept;

/// What a window of the class carries. The window owns it: it goes with the window.
class UserControl1Window {
 public:
  /// The banner of `window`; nullptr when it is no window of the class.
  static UserControl1Window* From(HWND window);

  HWND hwnd() const { return hwnd_; }
  /// The banner's drawing state as last drawn: caption, ControlWidth and ControlHeight (in
  /// design pixels), TextRect, and the design-size surface.
  const dialogs::UserControl1& banner() const { return banner_; }
  /// The image the window paints from, at the window's size; none while the window is empty.
  const std::optional<DibSection>& image() const { return image_; }
  /// The resolution the window is drawn for (96 until set); draws again when it changes.
  int32_t dots_per_inch() const { return dpi_; }
  void SetDotsPerInch(int32_t dpi);
  /// Copies the image under `area` (client coordinates of the banner) to (0, 0) of `dc`: the
  /// background of a label that lets the banner show through.
  void PaintBackground(HDC dc, RECT area) const;

 private:
  friend LRESULT CALLBACK UserControl1Procedure(HWND, UINT, WPARAM, LPARAM);
  UserControl1Window(HWND window, std::shared_ptr<const dialogs::TextPainter> caption_painter);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Redraw();
  void Paint();

  HWND hwnd_;
  dialogs::UserControl1 banner_;
  int32_t dpi_ = 96;
  std::optional<DibSection> image_;
};

}  // namespace lumbrel::win32
