#pragma once
// Texts are UTF-8 in a Value, but the worksheet functions count positions and lengths in UTF-16
// code units, as the host's own strings do. These two turn one form into the other.

#include <string>
#include <string_view>

namespace lumbrel::functions {

/// The UTF-16 form of a UTF-8 text; an invalid byte sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view utf8);
/// The UTF-8 form of a UTF-16 text; a lone surrogate (a pair cut in two) becomes U+FFFD.
std::string ToUtf8(std::u16string_view utf16);

}  // namespace lumbrel::functions
