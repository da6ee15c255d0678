#include "testbed/workbook_fixtures.h"

#include <sstream>

namespace lumbrel::testbed {

std::unique_ptr<workbook::MemoryWorkbook> WorkbookFromRows(const std::vector<std::vector<host::Value>>& rows) {
  auto book = std::make_unique<workbook::MemoryWorkbook>();
  workbook::MemorySheet& sheet = book->AddSheet("Sheet1");
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const host::Value& v = rows[r][c];
      const host::CellRef ref{static_cast<int32_t>(r + 1), static_cast<int32_t>(c + 1)};
      if (v.IsText()) {
        if (!v.Text().empty()) sheet.TypeInto(ref, v.Text());
      } else if (!v.IsEmpty()) {
        sheet.SetCellValue(ref, v);
      }
    }
  }
  return book;
}

host::Value CellValue(host::Worksheet& sheet, std::string_view address) { return sheet.GetRange(address)->GetValue(); }

std::vector<host::Value> ColumnValues(host::Worksheet& sheet, std::string_view column, int32_t first, int32_t last) {
  std::vector<host::Value> values;
  for (int32_t r = first; r <= last; ++r) values.push_back(CellValue(sheet, std::string(column) + std::to_string(r)));
  return values;
}

std::string SheetState(const workbook::MemorySheet& sheet) {
  std::ostringstream out;
  const workbook::MemoryWorkbook& book = sheet.workbook();
  auto style = [&](workbook::StyleId id) {
    const workbook::CellStyle& s = book.Style(id);
    std::ostringstream text;
    text << s.number_format << "/" << s.font_size << "/" << s.font_color << "/" << s.source_xf;
    return text.str();
  };
  for (int32_t r = 1; r <= sheet.LastRow(); ++r) {
    sheet.ForEachCellInRow(r, [&](int32_t column, const workbook::CellContent& cell) {
      out << host::ToA1({r, column}) << " " << cell.value << " |" << cell.formula.value_or("") << "| " << style(cell.style)
          << "\n";
    });
  }
  for (const int32_t c : sheet.DefinedColumns()) {
    const workbook::ColumnInfo info = sheet.GetColumnInfo(c);
    out << "column " << host::ColumnLetters(c) << " " << info.width << " " << info.custom_width << " " << info.hidden << " "
        << style(info.style) << "\n";
  }
  out << "selection " << host::AbsoluteAddress(sheet.SelectedBlock()) << " used " << sheet.UsedRowCount() << "\n";
  for (const workbook::StructuralChange& change : sheet.Changes()) {
    out << "change " << static_cast<int>(change.kind) << " " << host::AbsoluteAddress(change.block) << "\n";
  }
  return out.str();
}

}  // namespace lumbrel::testbed
