#include "platform/win32/dpi.h"

#include "platform/win32/error_info.h"

namespace lumbrel::win32 {

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

template <typename F>
F User32Function(const char* name) {
  // user32 is loaded in every process that has windows; its functions stay for the process.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

int32_t SessionDpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kDesignDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

}  // namespace

int32_t DotsPerInch(HWND window) {
  static const auto get_dpi_for_window = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (window != nullptr && get_dpi_for_window != nullptr) {
    if (const UINT dpi = get_dpi_for_window(window); dpi > 0) return static_cast<int32_t>(dpi);
  }
  return SessionDpi();
}

RECT OuterRect(RECT client, DWORD style, DWORD ex_style, int32_t dots_per_inch) {
  static const auto adjust_for_dpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  RECT r = client;
  const BOOL ok = adjust_for_dpi != nullptr
                      ? adjust_for_dpi(&r, style, FALSE, ex_style, static_cast<UINT>(dots_per_inch))
                      : AdjustWindowRectEx(&r, style, FALSE, ex_style);
  if (!ok) throw ComError(HRESULT_FROM_WIN32(GetLastError()), "cannot size the window for its client area");
  return r;
}

}  // namespace lumbrel::win32
