#include "io/csv_file_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "host/ascii.h"
#include "host/utf.h"
#include "io/message_places.h"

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

// Bytes as a message shows them: "0xFF 0x30".
std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes.substr(0, 4)) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += "0x";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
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

// Whether bytes that are no valid UTF-8 are still mostly UTF-8 text: more of their bytes stand
// in valid sequences of several bytes than are invalid. Text in GB18030 or GBK read as UTF-8 is
// mostly invalid: their lead bytes from 0x81 to 0xC1 cannot start a sequence, and their second
// bytes seldom continue one. A UTF-8 file with a stray byte of another code page is all valid
// sequences but for it.
bool MostlyUtf8(std::string_view text) {
  uint64_t valid = 0, invalid = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = host::ValidSequenceLength(text.substr(i));
    if (n == 0) {
      ++invalid;
      ++i;
      continue;
    }
    if (n > 1) valid += n;
    i += n;
  }
  return valid > invalid;
}

// Where `converter` stops decoding `bytes`: the offset of the bytes it cannot decode, and those bytes.
struct Stop {
  size_t offset = 0;
  std::string bytes;
};

// The bytes decoded by `converter` into UTF-16; on bytes it cannot decode, where they are.
std::optional<Stop> ToUtf16(UConverter* converter, std::string_view bytes, std::u16string& out) {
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
      length = std::max<int8_t>(length, 0);
      const size_t end = static_cast<size_t>(source - bytes.data());
      const size_t offset = end - std::min(end, static_cast<size_t>(length));
      return Stop{offset, std::string(invalid, static_cast<size_t>(length))};
    }
    out.resize(written);
    return std::nullopt;
  }
}

// The part of an encoding's name before its options: "ibm-1047" of "ibm-1047,swaplfnl".
std::string_view BaseName(std::string_view name) { return name.substr(0, name.find(',')); }

}  // namespace

std::optional<std::string> CsvEncodingName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (IsUtf8Name(name)) return std::string(kUtf8);
  if (!OpenStrict(name)) return std::nullopt;
  // ICU reads an encoding's name in any case, but its options (",swaplfnl", ",version=1") only
  // as they are written.
  const std::string_view base = BaseName(name);
  return host::AsciiUppercase(base) + std::string(name.substr(base.size()));
}

DecodedCsv DecodeCsv(std::string bytes, std::string_view encoding, const std::string& name) {
  const auto failed = [&](size_t offset, base::Message what) {
    return CsvEncodingError(AtLine(name, LineAt(bytes, offset), std::move(what)));
  };
  if (encoding.empty() || IsUtf8Name(encoding)) {
    const size_t invalid = FirstInvalidUtf8(bytes);
    if (invalid == bytes.size()) return {std::move(bytes), std::string(kUtf8)};
    const std::string_view first(bytes.data() + invalid, 1);
    if (!encoding.empty()) {
      throw failed(invalid, {base::N_("no valid %1$s at byte %2$s (%3$s)"), {kUtf8, invalid, HexBytes(first)}});
    }
    if (MostlyUtf8(bytes)) {
      throw failed(invalid, {base::N_("byte %1$s (%2$s) is no UTF-8, though the rest of the file is UTF-8"),
                             {invalid, HexBytes(first)}});
    }
    // A spreadsheet program on a Chinese system writes its .csv files in GB18030 or in GBK,
    // its older subset, which GB18030 reads the same but for the euro sign of GBK's code 0x80.
    std::optional<Stop> furthest;
    for (std::string_view candidate : {kGb18030, kGbk}) {
      Converter converter = OpenStrict(candidate);
      if (!converter) continue;
      std::u16string text;
      const std::optional<Stop> stop = ToUtf16(converter.get(), bytes, text);
      if (!stop) return {host::Utf16ToUtf8(text), std::string(candidate)};
      if (!furthest || stop->offset > furthest->offset) furthest = stop;
    }
    const Stop stop = furthest.value_or(Stop{invalid, std::string(first)});
    throw failed(stop.offset, {base::N_("no valid UTF-8, nor GB18030 or GBK at byte %1$s (%2$s)"),
                               {stop.offset, HexBytes(stop.bytes)}});
  }
  Converter converter = OpenStrict(encoding);
  if (!converter) throw CsvEncodingError(InFile(name, {base::N_("unknown encoding %1$s"), {encoding}}));
  std::u16string text;
  if (const std::optional<Stop> stop = ToUtf16(converter.get(), bytes, text)) {
    throw failed(stop->offset,
                 {base::N_("no valid %1$s at byte %2$s (%3$s)"), {encoding, stop->offset, HexBytes(stop->bytes)}});
  }
  return {host::Utf16ToUtf8(text), std::string(encoding)};
}

struct CsvEncoder::Converter {
  io::Converter converter;
};

CsvEncoder::CsvEncoder(std::string_view encoding, std::string name) : encoding_(encoding), name_(std::move(name)) {
  if (IsUtf8Name(encoding)) return;
  converter_ = std::make_unique<Converter>(Converter{OpenStrict(encoding)});
  if (!converter_->converter) throw WriteError(InFile(name_, {base::N_("unknown encoding %1$s"), {encoding_}}));
}

CsvEncoder::~CsvEncoder() = default;

std::string CsvEncoder::Encode(std::string_view text, int64_t first_line, bool last) {
  if (!converter_) return std::string(text);
  UConverter* converter = converter_->converter.get();
  const std::u16string utf16 = host::Utf8ToUtf16(text);
  std::string out(utf16.size() * 2 + 16, '\0');
  const char16_t* source = utf16.data();
  const char16_t* const source_end = utf16.data() + utf16.size();
  size_t written = 0;
  for (;;) {
    char* target = out.data() + written;
    UErrorCode status = U_ZERO_ERROR;
    // Flushed only at the file's end: until then the converter keeps its state (a byte order
    // mark written, a window of SCSU, a shift of ISO-2022) for the next piece.
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source_end, nullptr, last, &status);
    written = static_cast<size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    if (U_FAILURE(status)) {
      char16_t invalid[8];
      int8_t length = 8;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidUChars(converter, invalid, &length, &ignored);
      const size_t at = static_cast<size_t>(source - utf16.data()) - static_cast<size_t>(std::max<int8_t>(length, 0));
      const int64_t line = first_line + std::count(utf16.begin(), utf16.begin() + static_cast<std::ptrdiff_t>(at), u'\n');
      throw WriteError(AtLine(
          name_, line,
          {base::N_("%1$s has no code for \"%2$s\""),
           {encoding_, host::Utf16ToUtf8(std::u16string_view(invalid, static_cast<size_t>(std::max<int8_t>(length, 0))))}}));
    }
    out.resize(written);
    return out;
  }
}

}  // namespace lumbrel::io
