#include "io/csv_file_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "host/utf.h"

namespace lumbrel::io {
namespace {

struct CloseConverter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

bool IsUtf8Name(std::string_view name) {
  return ucnv_compareNames(std::string(name).c_str(), "UTF-8") == 0;
}

// A converter that stops at the first byte sequence or character it has no mapping for,
// instead of putting a substitute in, so that nothing is changed without the user knowing.
Converter OpenStrict(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(name).c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

int64_t LineAt(std::string_view text, size_t offset) {
  return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n');
}

// The byte offset of the first invalid UTF-8 sequence.
size_t FirstInvalidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = host::ValidSequenceLength(text.substr(i));
    if (n == 0) return i;
    i += n;
  }
  return i;
}

// The bytes decoded by `converter` into UTF-16; on bytes it cannot decode, their offset.
std::optional<size_t> ToUtf16(UConverter* converter, std::string_view bytes, std::u16string& out) {
  out.assign(bytes.size() + 16, u'\0');
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  size_t written = 0;
  for (;;) {
    char16_t* target = out.data() + written;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, source_end, nullptr, true, &status);
    written = static_cast<size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    if (U_FAILURE(status)) {
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter, invalid, &length, &ignored);
      return static_cast<size_t>(source - bytes.data()) - static_cast<size_t>(std::max<int8_t>(length, 0));
    }
    out.resize(written);
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> CsvEncodingName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (IsUtf8Name(name)) return std::string(kUtf8);
  if (!OpenStrict(name)) return std::nullopt;
  std::string shown(name);
  for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return shown;
}

DecodedCsv DecodeCsv(std::string bytes, std::string_view encoding, const std::string& name) {
  const auto where = [&](size_t offset) { return name + ":" + std::to_string(LineAt(bytes, offset)) + ": "; };
  if (encoding.empty() || IsUtf8Name(encoding)) {
    const size_t invalid = FirstInvalidUtf8(bytes);
    if (invalid == bytes.size()) return {std::move(bytes), std::string(kUtf8)};
    if (!encoding.empty()) throw CsvEncodingError(where(invalid) + "no valid UTF-8");
    // A spreadsheet program on a Chinese system writes its .csv files in GB18030 or in GBK,
    // its older subset, which GB18030 reads the same but for the euro sign of GBK's code 0x80.
    for (std::string_view candidate : {kGb18030, kGbk}) {
      Converter converter = OpenStrict(candidate);
      std::u16string text;
      if (converter && !ToUtf16(converter.get(), bytes, text)) return {host::Utf16ToUtf8(text), std::string(candidate)};
    }
    throw CsvEncodingError(where(invalid) + "no valid UTF-8, nor GB18030");
  }
  Converter converter = OpenStrict(encoding);
  if (!converter) throw CsvEncodingError(name + ": unknown encoding " + std::string(encoding));
  std::u16string text;
  if (const std::optional<size_t> invalid = ToUtf16(converter.get(), bytes, text)) {
    throw CsvEncodingError(where(*invalid) + "no valid " + std::string(encoding));
  }
  return {host::Utf16ToUtf8(text), std::string(encoding)};
}

std::string EncodeCsv(std::string text, std::string_view encoding, const std::string& name) {
  if (IsUtf8Name(encoding)) return text;
  Converter converter = OpenStrict(encoding);
  if (!converter) throw WriteError(name + ": unknown encoding " + std::string(encoding));
  const std::u16string utf16 = host::Utf8ToUtf16(text);
  std::string out(utf16.size() * 2 + 16, '\0');
  const char16_t* source = utf16.data();
  const char16_t* const source_end = utf16.data() + utf16.size();
  size_t written = 0;
  for (;;) {
    char* target = out.data() + written;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, out.data() + out.size(), &source, source_end, nullptr, true, &status);
    written = static_cast<size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    if (U_FAILURE(status)) {
      char16_t invalid[8];
      int8_t length = 8;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidUChars(converter.get(), invalid, &length, &ignored);
      const size_t at = static_cast<size_t>(source - utf16.data()) - static_cast<size_t>(std::max<int8_t>(length, 0));
      const int64_t line = 1 + std::count(utf16.begin(), utf16.begin() + static_cast<std::ptrdiff_t>(at), u'\n');
      throw WriteError(name + ":" + std::to_string(line) + ": " + std::string(encoding) + " has no code for \"" +
                       host::Utf16ToUtf8(std::u16string_view(invalid, static_cast<size_t>(std::max<int8_t>(length, 0)))) +
                       "\"");
    }
    out.resize(written);
    return out;
  }
}

}  // namespace lumbrel::io
