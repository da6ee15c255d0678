#pragma once
// Test helper: everything the .xlsx reader put into the loaded sheet and the kept parts, as text,
// so that two reads can be compared whole.

#include <sstream>
#include <string>

#include "io/workbook_file.h"
#include "io/xlsx_package.h"

namespace lumbrel::io::testing {

// Everything the reader put into the sheet and the parts, as text to compare.
inline std::string SheetDump(const WorkbookFile& file) {
  std::ostringstream out;
  workbook::MemorySheet& sheet = file.sheet();
  const SheetParts& parts = file.impl().package->sheet;
  for (int32_t r = 1; r <= sheet.LastRow(); ++r) {
    const uint32_t tag = sheet.GetRowTag(r);
    const workbook::RowInfo info = sheet.GetRowInfo(r);
    out << "row " << r << (tag > 0 ? parts.rows[tag - 1].attributes : "") << " ht " << info.height
        << (info.custom_height ? " custom" : "");
    if (info.has_style) out << " format " << file.workbook().Style(info.style).number_format;
    out << ":";
    sheet.ForEachCellInRow(r, [&](int32_t column, const workbook::CellContent& cell) {
      out << " " << column << "=" << cell.value << "|" << cell.formula.value_or("") << "|"
          << file.workbook().Style(cell.style).number_format;
    });
    out << "\n";
  }
  for (const auto& e : parts.after) out << "after " << e.xml << "\n";
  out << "views " << parts.sheet_views << " selection " << host::BlockA1(sheet.SelectedBlock()) << " width "
      << sheet.GetColumnInfo(2).width << "\n";
  return out.str();
}

}  // namespace lumbrel::io::testing
