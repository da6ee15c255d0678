#include "platform/win32/picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/error_info.h"

namespace lumbrel::win32 {
namespace {

// A bottom-up bitmap of `width` x `height` pixels, each row padded to 32 bits, the pixels
// numbered so that every byte differs from its neighbours.
std::vector<uint8_t> Bitmap(LONG width, LONG height, WORD bits, DWORD compression = BI_RGB) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = compression;
  const size_t row = (static_cast<size_t>(width > 0 ? width : 0) * bits + 31) / 32 * 4;
  std::vector<uint8_t> dib(sizeof header + row * static_cast<size_t>(height > 0 ? height : -height));
  std::memcpy(dib.data(), &header, sizeof header);
  for (size_t i = sizeof header; i < dib.size(); ++i) dib[i] = static_cast<uint8_t>(i * 7);
  return dib;
}

TEST(PictureOfBitmap, HoldsTheBitmapsPixelsUnchanged) {
  for (WORD bits : {24, 32}) {
    SCOPED_TRACE(bits);
    const std::vector<uint8_t> dib = Bitmap(3, 2, bits);  // 24 bits: rows of 9 bytes padded to 12
    ComPtr<IPictureDisp> disp = PictureOfBitmap(dib);
    ComPtr<IPicture> picture = disp.As<IPicture>(IID_IPicture);
    ASSERT_TRUE(picture);
    OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    DIBSECTION section{};
    ASSERT_EQ(GetObjectW(reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(handle)), sizeof section, &section),
              static_cast<int>(sizeof section));
    EXPECT_EQ(section.dsBmih.biWidth, 3);
    EXPECT_EQ(section.dsBmih.biHeight, 2);
    const auto* pixels = static_cast<const uint8_t*>(section.dsBm.bmBits);
    EXPECT_TRUE(std::equal(dib.begin() + sizeof(BITMAPINFOHEADER), dib.end(), pixels));
  }
}

TEST(PictureOfBitmap, RefusesWhatIsNoUncompressedBottomUpBitmap) {
  struct Case {
    const char* name;
    std::vector<uint8_t> dib;
  };
  std::vector<uint8_t> cut = Bitmap(64, 64, 32);
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> odd_header = Bitmap(2, 2, 32);
  odd_header[0] = 108;  // a larger header kind
  const Case kCases[] = {
      {"shorter than its header", std::vector<uint8_t>(20)},
      {"another header", odd_header},
      {"compressed", Bitmap(2, 2, 32, BI_BITFIELDS)},
      {"8 bits per pixel", Bitmap(2, 2, 8)},
      {"top-down", Bitmap(2, -2, 32)},
      {"no width", Bitmap(0, 2, 32)},
      {"pixels cut short", cut},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    try {
      PictureOfBitmap(c.dib);
      ADD_FAILURE() << "made a picture";
    } catch (const ComError& e) {
      EXPECT_EQ(e.hr(), E_INVALIDARG);
    }
  }
}

}  // namespace
}  // namespace lumbrel::win32
