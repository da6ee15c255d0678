#include "workbook/text_order.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <mutex>
#include <string>
#include <string_view>

#include "host/host_error.h"
#include "host/utf.h"

namespace lumbrel::workbook {
namespace {

// The pinyin order of Chinese texts is ICU's (the CLDR pinyin collation: by syllable, then
// tone, then strokes, every character under one reading), except for the common characters:
// the spreadsheet program's PinYin sort reads the 3,755 characters of GB 2312's first level as
// that table orders them, by syllable and tone, and where ICU reads a polyphone otherwise (长
// chang2 there, zhang3 in ICU; 地 di4, not de5; 都 du1, not dou1) the character goes among ICU's
// characters of its GB 2312 reading, by its strokes. scripts/make-pinyin-readings derives the
// table of those characters from ICU's order, the GB 2312 table and Unicode's Unihan readings.
struct Gb2312Reading {
  std::u16string_view character;
  std::string_view gb2312_reading;  // syllable and tone, "chang2"
  std::string_view icu_reading;
  std::u16string_view rule;  // "&[before 1]仧<长": where the character goes in ICU's order
};
constexpr Gb2312Reading kGb2312Readings[] = {
#include "workbook/pinyin_readings.inc"
};

struct CollatorClose {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorClose>;

// The tailoring rules of a Chinese collation without the pinyin letters' tones: ICU's Chinese
// collations import rules that put the Latin vowels with a tone mark before the plain ones (ā á
// ǎ à before a, so é before e), as pinyin teaching orders them; the spreadsheet program sorts
// Latin letters as every other locale does, the accented letter after the plain one.
std::u16string ChineseRules(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  const CollatorPtr base(ucol_open(locale, &status));
  if (U_FAILURE(status)) throw host::HostError("Sort", "", {base::N_("no Chinese collation available: %1$s"), {u_errorName(status)}});
  int32_t length = 0;
  const UChar* text = ucol_getRules(base.get(), &length);
  std::u16string rules(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
  constexpr std::u16string_view kToneLetters = u"[import zh-u-co-private-pinyin]";
  if (const size_t at = rules.find(kToneLetters); at != std::u16string::npos) rules.erase(at, kToneLetters.size());
  return rules;
}

CollatorPtr CollatorFromRules(const std::u16string& rules) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  CollatorPtr collator(ucol_openRules(reinterpret_cast<const UChar*>(rules.data()), static_cast<int32_t>(rules.size()),
                                      UCOL_DEFAULT, UCOL_DEFAULT, &where, &status));
  if (U_FAILURE(status)) {
    throw host::HostError("Sort", "", {base::N_("the Chinese collation does not build: %1$s"), {u_errorName(status)}});
  }
  return collator;
}

// Building a collation from rules takes about a tenth of a second: once per process, and only
// when texts are compared at all; every collator is a clone.
//
// The spreadsheet sorts character by character. ICU also reads three words by their own
// readings (重庆 chong-qing, 沈阳, 藏文); those rules, the only ones with an expansion "/", are
// left out, so that 重庆 sorts under zhong after 重, as a character-by-character order puts it.
const UCollator& PinyinCollation() {
  static const CollatorPtr collation = [] {
    std::u16string rules = ChineseRules("zh");
    for (size_t slash = rules.find(u'/'); slash != std::u16string::npos; slash = rules.find(u'/')) {
      const size_t begin = rules.rfind(u'&', slash);
      const size_t end = rules.find(u'&', slash);
      rules.erase(begin == std::u16string::npos ? 0 : begin, end == std::u16string::npos ? std::u16string::npos : end - begin);
    }
    for (const Gb2312Reading& reading : kGb2312Readings) {
      rules += u' ';
      rules += reading.rule;
    }
    return CollatorFromRules(rules);
  }();
  return *collation;
}

const UCollator& StrokeCollation() {
  static const CollatorPtr collation = CollatorFromRules(ChineseRules("zh@collation=stroke"));
  return *collation;
}

}  // namespace

struct TextCollator::Impl {
  host::SortMethod method;
  host::SortCase match_case;
  std::once_flag opened;
  CollatorPtr collator;

  UCollator* Get() {
    std::call_once(opened, [&] {
      UErrorCode status = U_ZERO_ERROR;
      switch (method) {
        case host::SortMethod::PinYin: collator.reset(ucol_clone(&PinyinCollation(), &status)); break;
        case host::SortMethod::Stroke: collator.reset(ucol_clone(&StrokeCollation(), &status)); break;
      }
      if (U_FAILURE(status) || collator == nullptr) {
        throw host::HostError("Sort", "", {base::N_("no text collation available: %1$s"), {u_errorName(status)}});
      }
      // The Chinese collation puts Han characters before Latin letters; the spreadsheet sorts
      // Latin texts first, then Chinese in pinyin (or stroke) order.
      const int32_t latin_first[] = {USCRIPT_LATIN};
      ucol_setReorderCodes(collator.get(), latin_first, 1, &status);
      if (U_FAILURE(status)) {
        collator.reset();
        throw host::HostError("Sort", "", {base::N_("cannot order Latin texts first: %1$s"), {u_errorName(status)}});
      }
      // Secondary strength tells accents apart but not case; tertiary adds case.
      ucol_setStrength(collator.get(), match_case == host::SortCase::Match ? UCOL_TERTIARY : UCOL_SECONDARY);
    });
    return collator.get();
  }
};

TextCollator::TextCollator(host::SortMethod method, host::SortCase match_case) : impl_(std::make_unique<Impl>()) {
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
  const std::u16string units = host::Utf8ToUtf16(text);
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
    const auto c = static_cast<UChar32>(host::NextCodePoint(text, i));
    const int32_t eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    width += (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) ? 2 : 1;
  }
  return width;
}

}  // namespace lumbrel::workbook
