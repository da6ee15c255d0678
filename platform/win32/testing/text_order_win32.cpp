// The text order of the in-memory workbook on Windows, where it stands behind the stand-in
// spreadsheet of the tests: the system's own collation of Chinese (PRC), pinyin or strokes,
// case ignored unless asked, instead of ICU's. Both put Latin texts before Chinese ones; how
// they order Chinese texts among each other may differ, so the tests' surveys hold none.

#include <windows.h>

#include <string>

#include "host/host_error.h"
#include "workbook/text_order.h"
#include "host/utf.h"

namespace lumbrel::workbook {

namespace {

std::wstring Wide(std::string_view utf8) {
  const std::u16string units = host::Utf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

}  // namespace

struct TextCollator::Impl {
  std::wstring locale;
  DWORD flags = 0;
};

TextCollator::TextCollator(host::SortMethod method, host::SortCase match_case) : impl_(std::make_unique<Impl>()) {
  switch (method) {
    case host::SortMethod::PinYin: impl_->locale = L"zh-CN"; break;
    case host::SortMethod::Stroke: impl_->locale = L"zh-CN_stroke"; break;
  }
  switch (match_case) {
    case host::SortCase::Ignore: impl_->flags = NORM_IGNORECASE; break;
    case host::SortCase::Match: impl_->flags = 0; break;
  }
  if (CompareStringEx(impl_->locale.c_str(), impl_->flags, L"a", 1, L"b", 1, nullptr, nullptr, 0) == 0) {
    throw host::HostError("Sort", "", {base::N_("no text collation available: system error %1$s"), {GetLastError()}});
  }
}

TextCollator::~TextCollator() = default;

int TextCollator::Compare(std::string_view a, std::string_view b) const {
  const std::wstring wa = Wide(a), wb = Wide(b);
  const int r = CompareStringEx(impl_->locale.c_str(), impl_->flags, wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), nullptr, nullptr, 0);
  if (r == 0) return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
  return r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
}

std::string TextCollator::SortKey(std::string_view text) const {
  const std::wstring wide = Wide(text);
  const DWORD flags = LCMAP_SORTKEY | impl_->flags;
  const int needed = LCMapStringEx(impl_->locale.c_str(), flags, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr, 0);
  if (needed <= 0) return std::string(text);
  std::string key(static_cast<size_t>(needed), '\0');
  LCMapStringEx(impl_->locale.c_str(), flags, wide.data(), static_cast<int>(wide.size()),
                reinterpret_cast<LPWSTR>(key.data()), needed, nullptr, nullptr, 0);
  // The key ends with a zero byte that is not part of the order.
  while (!key.empty() && key.back() == '\0') key.pop_back();
  return key;
}

int DisplayWidth(std::string_view text) {
  const std::wstring wide = Wide(text);
  int width = 0;
  for (size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      // Beyond the basic plane the wide characters are the ideographs of planes 2 and 3.
      const uint32_t code = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      width += code >= 0x20000 && code <= 0x3FFFF ? 2 : 1;
      ++i;
      continue;
    }
    WORD type = 0;
    GetStringTypeW(CT_CTYPE3, &c, 1, &type);
    width += (type & (C3_FULLWIDTH | C3_IDEOGRAPH | C3_HIRAGANA | C3_KATAKANA)) ? 2 : 1;
  }
  return width;
}

}  // namespace lumbrel::workbook
