#pragma once
// The picture objects the ribbon receives from GetImage: an OLE picture made from a
// device-independent bitmap as the library's bitmap resources hold it.

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <span>

#include "platform/win32/com_ptr.h"

namespace lumbrel::win32 {

/// A picture of `dib` (a BITMAPINFOHEADER of 40 bytes, then the pixels: uncompressed, 24 or 32
/// bits per pixel, rows bottom-up), as a DIB section that the picture owns and deletes. Throws
/// ComError for bytes that are no such bitmap, or when the system cannot make the picture.
ComPtr<IPictureDisp> PictureOfBitmap(std::span<const uint8_t> dib);

}  // namespace lumbrel::win32
