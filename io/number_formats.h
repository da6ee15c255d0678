#pragma once
// The number formats a cell style names by id: the file's own (numFmt elements) and the
// built-in ones every .xlsx reader knows without a definition.

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumbrel::io {

/// The code of a built-in number format id ("0.00" for 2, "@" for 49); nullopt for an id that is
/// no built-in format.
std::optional<std::string_view> BuiltInNumberFormat(int32_t id);
/// The built-in id of a format code; nullopt when it has none.
std::optional<int32_t> BuiltInNumberFormatId(std::string_view code);

}  // namespace lumbrel::io
