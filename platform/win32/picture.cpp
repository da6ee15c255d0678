#include "platform/win32/picture.h"

#include <cstring>

#include "platform/win32/error_info.h"

namespace lumbrel::win32 {

ComPtr<IPictureDisp> PictureOfBitmap(std::span<const uint8_t> dib) {
  BITMAPINFOHEADER header{};
  if (dib.size() < sizeof header) throw ComError(E_INVALIDARG, "the bitmap is shorter than its header");
  std::memcpy(&header, dib.data(), sizeof header);
  if (header.biSize != sizeof header || header.biWidth <= 0 || header.biHeight <= 0 || header.biPlanes != 1 ||
      (header.biBitCount != 32 && header.biBitCount != 24) || header.biCompression != BI_RGB) {
    throw ComError(E_INVALIDARG, "the bitmap is no uncompressed bottom-up bitmap of 24 or 32 bits per pixel");
  }
  // Rows are padded to whole 32-bit words.
  const uint64_t row_bytes = (static_cast<uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  const uint64_t pixel_bytes = row_bytes * static_cast<uint64_t>(header.biHeight);
  if (dib.size() - sizeof header < pixel_bytes) throw ComError(E_INVALIDARG, "the bitmap's pixels are cut short");

  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  if (!bitmap || !bits) throw ComError(HRESULT_FROM_WIN32(GetLastError()), "no bitmap can be made for the picture");
  std::memcpy(bits, dib.data() + sizeof header, static_cast<size_t>(pixel_bytes));
  GdiFlush();

  PICTDESC description{};
  description.cbSizeofstruct = sizeof description;
  description.picType = PICTYPE_BITMAP;
  description.bmp.hbitmap = bitmap;
  ComPtr<IPictureDisp> picture;
  // The picture owns the bitmap from here on and deletes it when it goes.
  const HRESULT hr = OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, picture.PutVoid());
  if (FAILED(hr)) {
    DeleteObject(bitmap);
    throw ComError(hr, "no picture object can be made of the bitmap");
  }
  return picture;
}

}  // namespace lumbrel::win32
