#pragma once
// Moving the A1 references of a formula text, as a spreadsheet does when it copies a formula
// from one cell to another: relative parts move, "$" parts stay.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/a1_address.h"

namespace lumbrel::io {

/// The formula text (without "=") with every relative row moved by `rows` and every relative
/// column by `columns`; texts in quotes, quoted sheet names and function names stay as they are.
/// A reference that would leave the sheet becomes #REF!, as the spreadsheet writes it.
std::string ShiftFormula(std::string_view formula, int32_t rows, int32_t columns);

/// A block ("A1:C3" or "B2") moved by whole rows and columns; nullopt when it would leave the sheet.
std::optional<host::Block> ShiftBlock(const host::Block& block, int32_t rows, int32_t columns);

/// "A1:C3", or "B2" for a single cell (the form of ref and sqref attributes).
std::string BlockText(const host::Block& block);

}  // namespace lumbrel::io
