#include "platform/win32/user_control1_window.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/win32/automation_values.h"
#include "platform/win32/dpi.h"
#include "platform/win32/error_info.h"
#include "platform/win32/gdi_handles.h"
#include "platform/win32/gdi_text_painter.h"

namespace lumbrel::win32 {

namespace {

// BeginPaint and EndPaint as a pair, also when the painting in between throws.
class PaintScope {
 public:
  explicit PaintScope(HWND window) : window_(window) { BeginPaint(window_, &paint_); }
  ~PaintScope() { EndPaint(window_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  const PAINTSTRUCT& paint() const { return paint_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
};

}  // namespace

LRESULT CALLBACK UserControl1Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<UserControl1Window*>(GetWindowLongPtrW(hwnd, 0));
  try {
    if (message == WM_NCCREATE) {
      // The caption is drawn at the design's 96 dpi; the image is scaled to the window after.
      auto painter = std::make_shared<const GdiTextPainter>(DialogFont(FontStyle::Bold, kDesignDpi));
      auto banner = std::unique_ptr<UserControl1Window>(new UserControl1Window(hwnd, std::move(painter)));
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      banner->banner_.SetCaption(create->lpszName != nullptr ? Narrow(create->lpszName) : std::string());
      if (const auto* dpi = static_cast<const int32_t*>(create->lpCreateParams); dpi != nullptr && *dpi > 0) {
        banner->dpi_ = *dpi;
      }
      SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(banner.release()));
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(hwnd, 0, 0);
      delete self;
      return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    return self->OnMessage(message, wparam, lparam);
  } catch (...) {
    // No exception leaves a window procedure. A banner that cannot be made is not created;
    // one that cannot draw keeps the image it had.
    if (message == WM_NCCREATE) return FALSE;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

void RegisterUserControl1Class(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kUserControl1Class, &existing)) return;
  WNDCLASSEXW c{};
  c.cbSize = sizeof c;
  c.lpfnWndProc = UserControl1Procedure;
  c.cbWndExtra = sizeof(LONG_PTR);
  c.hInstance = instance;
  c.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  c.lpszClassName = kUserControl1Class;
  if (RegisterClassExW(&c) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw ComError(HRESULT_FROM_WIN32(GetLastError()), "cannot register the window class UserControl1");
  }
}

void UnregisterUserControl1Class(HINSTANCE instance) noexcept { UnregisterClassW(kUserControl1Class, instance); }

UserControl1Window* UserControl1Window::From(HWND window) {
  wchar_t name[32] = {};
  if (window == nullptr || GetClassNameW(window, name, 32) == 0 || std::wstring_view(name) != kUserControl1Class) {
    return nullptr;
  }
  return reinterpret_cast<UserControl1Window*>(GetWindowLongPtrW(window, 0));
}

UserControl1Window::UserControl1Window(HWND window, std::shared_ptr<const dialogs::TextPainter> caption_painter)
    : hwnd_(window), banner_(std::move(caption_painter)) {}

LRESULT UserControl1Window::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      Redraw();
      return 0;
    case WM_SETTEXT: {
      const LRESULT stored = DefWindowProcW(hwnd_, message, wparam, lparam);
      const auto* text = reinterpret_cast<const wchar_t*>(lparam);
      banner_.SetCaption(text != nullptr ? Narrow(text) : std::string());
      Redraw();
      return stored;
    }
    case WM_ERASEBKGND:
      return 1;  // the image covers the whole window
    case WM_PAINT:
      Paint();
      return 0;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // What the hosted controls report goes to the form they belong to.
      if (HWND parent = GetParent(hwnd_)) return SendMessageW(parent, message, wparam, lparam);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void UserControl1Window::SetDotsPerInch(int32_t dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  Redraw();
}

void UserControl1Window::Redraw() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int32_t width = client.right;
  const int32_t height = client.bottom;
  if (width <= 0 || height <= 0) {
    image_.reset();
    return;
  }
  // The banner's own steps draw it at its design size; the window shows that image.
  const int32_t design_width = std::max(1, MulDiv(width, kDesignDpi, dpi_));
  const int32_t design_height = std::max(1, MulDiv(height, kDesignDpi, dpi_));
  banner_.Show(design_width, design_height);
  DibSection image(width, height);
  if (design_width == width && design_height == height) {
    image.CopyFrom(banner_.Surface(), 0, 0);
  } else {
    DibSection design(design_width, design_height);
    design.CopyFrom(banner_.Surface(), 0, 0);
    MemoryDc from;
    from.Select(design.bitmap());
    MemoryDc to;
    to.Select(image.bitmap());
    SetStretchBltMode(to.get(), HALFTONE);
    SetBrushOrgEx(to.get(), 0, 0, nullptr);
    StretchBlt(to.get(), 0, 0, width, height, from.get(), 0, 0, design_width, design_height, SRCCOPY);
    GdiFlush();
  }
  image_ = std::move(image);
  InvalidateRect(hwnd_, nullptr, FALSE);
}

void UserControl1Window::Paint() {
  PaintScope scope(hwnd_);
  const RECT& r = scope.paint().rcPaint;
  if (!image_) {
    FillRect(scope.paint().hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  MemoryDc image;
  image.Select(image_->bitmap());
  BitBlt(scope.paint().hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, image.get(), r.left, r.top, SRCCOPY);
}

void UserControl1Window::PaintBackground(HDC dc, RECT area) const {
  if (!image_) return;
  MemoryDc image;
  image.Select(image_->bitmap());
  BitBlt(dc, 0, 0, area.right - area.left, area.bottom - area.top, image.get(), area.left, area.top, SRCCOPY);
}

}  // namespace lumbrel::win32
