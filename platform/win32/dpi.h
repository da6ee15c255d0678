#pragma once
// The screen's resolution as a window sees it. Windows 10 (1607 and later) tracks it per
// window and per monitor; earlier systems have one for the whole session. The calls that know
// a window's own resolution are looked up at run time, so that the library still loads on
// systems that lack them.

#include <windows.h>

#include <cstdint>

namespace lumbrel::win32 {

/// The resolution designs are made for: 15 twips a pixel.
inline constexpr int32_t kDesignDpi = 96;

/// The resolution `window` is laid out at: its own where the system tracks one, else the
/// session's (LOGPIXELSY of the screen). nullptr: the session's.
int32_t DotsPerInch(HWND window);

/// The outer rectangle of a window whose client area is `client`, with these styles and no
/// menu, at `dots_per_inch`; throws ComError when the system cannot tell.
RECT OuterRect(RECT client, DWORD style, DWORD ex_style, int32_t dots_per_inch);

}  // namespace lumbrel::win32
