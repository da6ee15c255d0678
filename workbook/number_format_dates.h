#pragma once
// The date and time sections of number formats (yyyy-mm-dd, h:mm AM/PM, [h]:mm:ss), for
// number_format.cpp: one section's text, already split from the others, without its condition.

#include <optional>
#include <string>
#include <string_view>

namespace lumbrel::workbook {

/// `number` (days of the 1900 system, the time of day as the fraction) as the section shows it,
/// when the section shows a date or a time: it holds a code y, m, d, h or s, AM/PM, A/P or an
/// elapsed [h], [m] or [s] outside quotes and escapes; nullopt for any other section. A number
/// the section cannot show as a date or time (negative, or beyond 9999-12-31) gives "########",
/// as the cell shows it.
std::optional<std::string> FormatDateTime(double number, std::string_view section);

}  // namespace lumbrel::workbook
