#include "host/text_order.h"

#include <unicode/ucol.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "host/host_error.h"
#include "host/utf.h"

namespace lumbrel::host {

struct TextCollator::Impl {
  UCollator* collator = nullptr;
};

TextCollator::TextCollator(SortMethod method, SortCase match_case) : impl_(std::make_unique<Impl>()) {
  UErrorCode status = U_ZERO_ERROR;
  // The Chinese collation orders Han characters by pinyin and Latin letters alphabetically.
  const char* locale = "zh";
  switch (method) {
    case SortMethod::PinYin: locale = "zh"; break;
    case SortMethod::Stroke: locale = "zh@collation=stroke"; break;
  }
  impl_->collator = ucol_open(locale, &status);
  if (U_FAILURE(status) || impl_->collator == nullptr) {
    throw HostError("Sort", "", std::string("no text collation available: ") + u_errorName(status));
  }
  // The Chinese collation puts Han characters before Latin letters; the spreadsheet sorts
  // Latin texts first, then Chinese in pinyin (or stroke) order.
  const int32_t latin_first[] = {USCRIPT_LATIN};
  ucol_setReorderCodes(impl_->collator, latin_first, 1, &status);
  if (U_FAILURE(status)) {
    ucol_close(impl_->collator);
    throw HostError("Sort", "", std::string("cannot order Latin texts first: ") + u_errorName(status));
  }
  // Secondary strength tells accents apart but not case; tertiary adds case.
  ucol_setStrength(impl_->collator, match_case == SortCase::Match ? UCOL_TERTIARY : UCOL_SECONDARY);
}

TextCollator::~TextCollator() {
  if (impl_->collator != nullptr) ucol_close(impl_->collator);
}

int TextCollator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(impl_->collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string TextCollator::SortKey(std::string_view text) const {
  // The collation reads UTF-16; malformed bytes become U+FFFD.
  const std::u16string units = Utf8ToUtf16(text);
  std::string key(64, '\0');
  for (;;) {
    const int32_t needed = ucol_getSortKey(impl_->collator, units.data(), static_cast<int32_t>(units.size()),
                                           reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (needed <= static_cast<int32_t>(key.size())) {
      // The key ends with a zero byte that is not part of the order.
      key.resize(needed > 0 ? static_cast<size_t>(needed - 1) : 0);
      return key;
    }
    key.assign(static_cast<size_t>(needed), '\0');
  }
}

int DisplayWidth(std::string_view text) {
  int width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<UChar32>(NextCodePoint(text, i));
    const int32_t eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}

}  // namespace lumbrel::host
