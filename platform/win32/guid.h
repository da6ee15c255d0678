#pragma once
// The library's COM identities are written once, as text, in resources/com_identity.h; these
// turn them into GUIDs and back.

#include <windows.h>

#include <string>
#include <string_view>

namespace lumbrel::win32 {

/// The GUID of a text such as "{B64BD765-7EAA-434B-914E-1190BDE09DE2}"; throws
/// std::invalid_argument for any other text.
GUID GuidOf(std::string_view text);

/// The text form of a GUID: braces, upper case, as the registry shows it.
std::string TextOf(const GUID& guid);

}  // namespace lumbrel::win32
