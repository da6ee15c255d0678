#pragma once
// How the cross-section commands read the host's cell values: as numbers in arithmetic, as the
// emptiness test of column A, and as the comparison of two grouped stations. These are the
// conversions of the spreadsheet's macro language, applied in one place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/host.h"
#include "host/value.h"
#include "host/typed_number.h"

namespace lumbrel::sections {

/// "F" and 12 -> "F12": the column letter and the row in plain decimal digits.
using host::CellAddress;

/// A value as a number in a sum or a comparison: empty -> 0, a number, a text that reads as a
/// number to the spreadsheet's input parser ("1,234.5" -> 1234.5, host::ReadTypedNumber), a
/// logical (TRUE -> -1, FALSE -> 0); nullopt for an error value or any other text.
std::optional<double> NumberOf(const host::Value& value);

/// Whether the value equals the empty text: true for an empty cell and "", false for any
/// number (0 included), logical or other text; nullopt for an error value, which cannot be compared.
std::optional<bool> IsEmptyText(const host::Value& value);

/// Whether two values differ as the initial sort compares grouped stations: numbers exactly,
/// texts by their characters, a number never equals a text, an empty cell equals "" and 0;
/// nullopt when either is an error value.
std::optional<bool> ValuesDiffer(const host::Value& a, const host::Value& b);

/// The reason for a value that is no number: "G12 holds the text \"abc\", which is no number".
base::Message NoNumberReason(std::string_view address, const host::Value& value);

/// The sort settings both commands pass: ascending, the heading left to the host's guess, the
/// normal order, case ignored, top to bottom, pinyin, normal data.
host::SortOptions CommandSortOptions();

}  // namespace lumbrel::sections
