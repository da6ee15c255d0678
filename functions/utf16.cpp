#include "functions/utf16.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>

namespace lumbrel::functions {

namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// ICU counts in 32-bit lengths; the worksheet's texts are far shorter than this.
constexpr size_t kMaxUnits = std::numeric_limits<int32_t>::max() / 3;

void CheckLength(size_t units) {
  if (units > kMaxUnits) throw std::length_error("text too long to convert");
}

void Check(UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(status)) throw std::runtime_error(std::string("text conversion failed: ") + u_errorName(status));
}

}  // namespace

std::u16string ToUtf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  CheckLength(utf8.size());
  // A UTF-8 text never has more UTF-16 code units than bytes.
  std::u16string out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), kReplacement, nullptr, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  Check(status);
  out.resize(static_cast<size_t>(length));
  return out;
}

std::string ToUtf8(std::u16string_view utf16) {
  if (utf16.empty()) return {};
  CheckLength(utf16.size());
  // Each UTF-16 code unit gives at most three bytes (a pair gives four for two units).
  std::string out(utf16.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                     static_cast<int32_t>(utf16.size()), kReplacement, nullptr, &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  Check(status);
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace lumbrel::functions
