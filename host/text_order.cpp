#include "host/text_order.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <mutex>

#include "host/host_error.h"
#include "host/utf.h"

namespace lumbrel::host {
namespace {

// The pinyin order of Chinese texts is ICU's (the CLDR pinyin collation: by syllable, then
// tone, then strokes, every character under one reading). For the 3,755 common characters of
// GB 2312, whose table is ordered by pinyin and gives each character the reading the
// spreadsheet's PinYin sort goes by, 21 characters stand under another initial letter there:
// 长 is chang (after 常), not zhang; 厦 xia (after 下), not sha; 曾 zeng (after 憎), not ceng;
// and so on. Each is put after a character of its GB 2312 reading. Both orders put 重 under
// zhong. Within one syllable the order stays ICU's: 阿 (7 strokes) before 啊 (10), where the
// GB 2312 table happens to list 啊 first.
//
// The spreadsheet sorts character by character. ICU also reads three words by their own
// readings (重庆 chong-qing, 沈阳, 藏文); those rules, the only ones with an expansion "/", are
// left out, so that 重庆 sorts under zhong after 重, as a character-by-character order puts it.
constexpr char16_t kCommonReadings[] =
    u"&常<长 &必<辟 &渤<泊 &持<匙 &斧<脯 &格<蛤 &荐<槛 &卡<咯 &壳<咳 &魁<傀 &圃<埔"
    u"&切<茄 &缺<炔 &四<伺 &下<厦 &序<畜 &郁<吁 &憎<曾 &札<轧 &斩<辗 &锥<椎";

struct CollatorClose {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorClose>;

// Building a collation from rules takes about a tenth of a second: once per process, and only
// when texts are compared at all; every collator is a clone.
const UCollator& PinyinCollation() {
  static const CollatorPtr collation = [] {
    UErrorCode status = U_ZERO_ERROR;
    const CollatorPtr zh(ucol_open("zh", &status));
    if (U_FAILURE(status)) throw HostError("Sort", "", std::string("no pinyin collation available: ") + u_errorName(status));
    int32_t length = 0;
    const UChar* base = ucol_getRules(zh.get(), &length);
    std::u16string rules(reinterpret_cast<const char16_t*>(base), static_cast<size_t>(length));
    for (size_t slash = rules.find(u'/'); slash != std::u16string::npos; slash = rules.find(u'/')) {
      const size_t begin = rules.rfind(u'&', slash);
      const size_t end = rules.find(u'&', slash);
      rules.erase(begin == std::u16string::npos ? 0 : begin, end == std::u16string::npos ? std::u16string::npos : end - begin);
    }
    rules += kCommonReadings;
    UParseError where{};
    CollatorPtr tailored(ucol_openRules(reinterpret_cast<const UChar*>(rules.data()), static_cast<int32_t>(rules.size()),
                                        UCOL_DEFAULT, UCOL_DEFAULT, &where, &status));
    if (U_FAILURE(status)) {
      throw HostError("Sort", "", std::string("the pinyin collation does not build: ") + u_errorName(status));
    }
    return tailored;
  }();
  return *collation;
}

}  // namespace

struct TextCollator::Impl {
  SortMethod method;
  SortCase match_case;
  std::once_flag opened;
  CollatorPtr collator;

  UCollator* Get() {
    std::call_once(opened, [&] {
      UErrorCode status = U_ZERO_ERROR;
      switch (method) {
        case SortMethod::PinYin: collator.reset(ucol_clone(&PinyinCollation(), &status)); break;
        case SortMethod::Stroke: collator.reset(ucol_open("zh@collation=stroke", &status)); break;
      }
      if (U_FAILURE(status) || collator == nullptr) {
        throw HostError("Sort", "", std::string("no text collation available: ") + u_errorName(status));
      }
      // The Chinese collation puts Han characters before Latin letters; the spreadsheet sorts
      // Latin texts first, then Chinese in pinyin (or stroke) order.
      const int32_t latin_first[] = {USCRIPT_LATIN};
      ucol_setReorderCodes(collator.get(), latin_first, 1, &status);
      if (U_FAILURE(status)) {
        collator.reset();
        throw HostError("Sort", "", std::string("cannot order Latin texts first: ") + u_errorName(status));
      }
      // Secondary strength tells accents apart but not case; tertiary adds case.
      ucol_setStrength(collator.get(), match_case == SortCase::Match ? UCOL_TERTIARY : UCOL_SECONDARY);
    });
    return collator.get();
  }
};

TextCollator::TextCollator(SortMethod method, SortCase match_case) : impl_(std::make_unique<Impl>()) {
  impl_->method = method;
  impl_->match_case = match_case;
}

TextCollator::~TextCollator() = default;

int TextCollator::Compare(std::string_view a, std::string_view b) const {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(impl_->Get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                              static_cast<int32_t>(b.size()), &status);
  if (U_FAILURE(status)) return a.compare(b);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string TextCollator::SortKey(std::string_view text) const {
  // The collation reads UTF-16; malformed bytes become U+FFFD.
  const std::u16string units = Utf8ToUtf16(text);
  UCollator* collator = impl_->Get();
  std::string key(64, '\0');
  for (;;) {
    const int32_t needed = ucol_getSortKey(collator, units.data(), static_cast<int32_t>(units.size()),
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
    // No character below U+0080 is wide: most cells are plain ASCII, and asking ICU for each
    // of their characters would be most of the cost of fitting a column.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++width;
      ++i;
      continue;
    }
    const auto c = static_cast<UChar32>(NextCodePoint(text, i));
    const int32_t eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}

}  // namespace lumbrel::host
