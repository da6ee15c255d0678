#include "platform/win32/guid.h"

#include <objbase.h>

#include <stdexcept>

#include "platform/win32/automation_values.h"

namespace lumbrel::win32 {

GUID GuidOf(std::string_view text) {
  const std::wstring wide = Widen(text);
  GUID guid{};
  // IIDFromString takes exactly the braced form, unlike CLSIDFromString, which also looks up ProgIDs.
  if (text.size() != 38 || FAILED(IIDFromString(wide.c_str(), &guid))) {
    throw std::invalid_argument("not a GUID: " + std::string(text));
  }
  return guid;
}

std::string TextOf(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

}  // namespace lumbrel::win32
