#include "io/number_formats.h"

#include <utility>

namespace lumbrel::io {
namespace {

// The ids every reader understands without a numFmt element (the locale-dependent currency
// and date forms are given as the en-US files write them).
constexpr std::pair<int32_t, std::string_view> kBuiltIn[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"$\"#,##0_);(\"$\"#,##0)"},
    {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "m/d/yyyy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yyyy h:mm"},
    {37, "#,##0_);(#,##0)"},
    {38, "#,##0_);[Red](#,##0)"},
    {39, "#,##0.00_);(#,##0.00)"},
    {40, "#,##0.00_);[Red](#,##0.00)"},
    {41, "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)"},
    {43, "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

}  // namespace

std::optional<std::string_view> BuiltInNumberFormat(int32_t id) {
  for (const auto& [builtin_id, code] : kBuiltIn) {
    if (builtin_id == id) return code;
  }
  // The East Asian built-in dates (27 to 36, 50 to 81) depend on the reader's locale; General is
  // what a reader without that locale shows.
  if ((id >= 23 && id <= 36) || (id >= 50 && id <= 81)) return std::string_view("General");
  return std::nullopt;
}

std::optional<int32_t> BuiltInNumberFormatId(std::string_view code) {
  for (const auto& [builtin_id, builtin_code] : kBuiltIn) {
    if (builtin_code == code) return builtin_id;
  }
  return std::nullopt;
}

}  // namespace lumbrel::io
