#pragma once
// The small parts of a .xlsx package that writing a sheet back changes: the content types, the
// workbook (recalculate on opening) and its relationships (a stale calculation chain dropped, a
// new styles part added).

#include <string>
#include <string_view>

namespace lumbrel::io {

inline constexpr std::string_view kStylesType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kStylesContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

/// [Content_Types].xml without the override of `part`.
std::string ContentTypesWithout(const std::string& xml, const std::string& part, const std::string& file);
/// [Content_Types].xml with an override for a new styles part.
std::string ContentTypesWithStyles(const std::string& xml, const std::string& part, const std::string& file);
/// The workbook part with fullCalcOnLoad set, so that the spreadsheet program recalculates.
std::string WorkbookWithFullCalc(const std::string& xml, const std::string& file, const std::string& part);

struct RelsEdit {
  std::string remove_type;        // a relationship kind to drop ("calcChain")
  std::string add_styles_target;  // a styles relationship to add (relative target)
};
/// The workbook's relationships with the edit made.
std::string EditRels(const std::string& xml, const RelsEdit& edit, const std::string& file, const std::string& part);

}  // namespace lumbrel::io
