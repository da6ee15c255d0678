// The stored cells read without computing: after the results are brought up to date, the same
// cells, values, formulas and styles as the walk that computes them, on every kind of sheet.
#include "workbook/memory_sheet_cells.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/a1_address.h"
#include "workbook/formula.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::workbook {
namespace {

struct Seen {
  int32_t column;
  StyleId style;
  host::Value value;
  std::optional<std::string> formula;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "column " << s.column << " style " << s.style << " value " << s.value << " formula "
              << s.formula.value_or("(none)");
  }
};

// Row by row, what the computing walk gives.
std::vector<std::vector<Seen>> Walked(const MemorySheet& sheet, int32_t rows) {
  std::vector<std::vector<Seen>> out(static_cast<size_t>(rows) + 1);
  for (int32_t row = 1; row <= rows; ++row) {
    sheet.ForEachCellInRow(row, [&](int32_t column, const CellContent& c) {
      out[static_cast<size_t>(row)].push_back({column, c.style, c.value, c.formula});
    });
  }
  return out;
}

// Row by row, what SheetCells reads, with CellCount checked against it.
std::vector<std::vector<Seen>> Read(const MemorySheet& sheet, int32_t rows) {
  SheetCells cells(sheet);
  std::vector<std::vector<Seen>> out(static_cast<size_t>(rows) + 1);
  std::vector<StoredCell> row_cells;
  for (int32_t row = 1; row <= rows; ++row) {
    cells.ReadRow(row, row_cells);
    EXPECT_EQ(cells.CellCount(row), row_cells.size()) << "row " << row;
    for (const StoredCell& c : row_cells) {
      host::Value value;
      switch (c.kind) {
        case host::ValueKind::Empty: break;
        case host::ValueKind::Number: value = c.number; break;
        case host::ValueKind::Text: value = host::Value(c.text); break;
        case host::ValueKind::Logical: value = c.logical; break;
        case host::ValueKind::Error: value = c.error; break;
      }
      std::optional<std::string> formula;
      if (c.formula) formula = c.formula->ToA1({row, c.column});
      out[static_cast<size_t>(row)].push_back({c.column, c.style, value, formula});
    }
  }
  return out;
}

struct SheetCase {
  const char* name;
  int32_t rows;  // the rows compared
  std::function<void(MemoryWorkbook&, MemorySheet&)> build;
};

// Each sheet is built twice: one is walked (computing as it goes), the other has its results
// brought up to date and is read without computing.
const SheetCase kSheets[] = {
    {"every kind of constant, a short and a long text, styles of the cell and of its column", 3,
     [](MemoryWorkbook& book, MemorySheet& sheet) {
       const StyleId bold = book.InternStyle({0, "0.00", 14, kAutomaticColor});
       const StyleId red = book.InternStyle({0, "General", 11, 255});
       sheet.SetCellValue({1, 1}, host::Value(1.5));
       sheet.SetCellValue({1, 2}, host::Value("short"));
       sheet.SetCellValue({1, 3}, host::Value("a text longer than seven bytes"));
       sheet.SetCellValue({1, 4}, host::Value(true));
       sheet.SetCellValue({1, 5}, host::Value(host::CellError::Div0));
       sheet.SetCellValue({1, 6}, host::Value(""));
       sheet.SetCellStyle({2, 2}, bold);  // a style without a value
       ColumnInfo info;
       info.style = red;
       sheet.SetColumnInfo(3, info);
       sheet.SetCellValue({3, 3}, host::Value(7.0));
     }},
    {"formulas whose values changed after they were computed", 3,
     [](MemoryWorkbook&, MemorySheet& sheet) {
       sheet.SetCellValue({1, 1}, host::Value(2.0));
       sheet.SetCellFormula({1, 2}, "=A1*10");
       sheet.SetCellFormula({2, 2}, "=B1&\"x\"");
       sheet.SetCellFormula({3, 2}, "=A1>1");
       sheet.SetCellFormula({3, 3}, "=1/0");
       (void)sheet.GetCellValue({2, 2});
       sheet.SetCellValue({1, 1}, host::Value(3.0));  // every result above is stale now
     }},
    {"a cycle, computed in the walk's order", 2,
     [](MemoryWorkbook&, MemorySheet& sheet) {
       sheet.SetCellFormula({1, 1}, "=B2+1");
       sheet.SetCellFormula({2, 2}, "=A1+1");
       sheet.SetCellFormula({2, 1}, "=A2", host::Value(5.0));  // reads itself
     }},
    {"an array formula: its top-left cell holds it, the others show its value", 3,
     [](MemoryWorkbook&, MemorySheet& sheet) {
       sheet.SetCellValue({1, 1}, host::Value(4.0));
       sheet.SetArrayFormula({{2, 1}, {3, 2}}, "=A1*2", host::Value("stale"));
       sheet.SetCellValue({1, 1}, host::Value(5.0));
     }},
    {"cells scattered over many columns (the sheet keeps an index of them by row)", 400,
     [](MemoryWorkbook&, MemorySheet& sheet) {
       for (int32_t i = 1; i <= 400; ++i) {
         sheet.SetCellValue({i, i * 7}, host::Value(static_cast<double>(i)));
         if (i % 3 == 0) sheet.SetCellFormula({i, i * 7 + 1}, "=" + host::ColumnLetters(i * 7) + std::to_string(i) + "+1");
       }
       sheet.SetCellValue({10, 1}, host::Value("first"));
     }},
};

TEST(SheetCells, AfterTheUpdateReadsWhatTheComputingWalkGives) {
  for (const SheetCase& c : kSheets) {
    SCOPED_TRACE(c.name);
    MemoryWorkbook walked_book, read_book;
    MemorySheet& walked = walked_book.AddSheet("Sheet1");
    MemorySheet& read = read_book.AddSheet("Sheet1");
    c.build(walked_book, walked);
    c.build(read_book, read);
    read.UpdateFormulaResults();
    EXPECT_EQ(Read(read, c.rows), Walked(walked, c.rows));
    // The read computed nothing: walking the read sheet now gives the same again.
    EXPECT_EQ(Read(read, c.rows), Walked(read, c.rows));
  }
}

TEST(SheetCells, RowTagsAndRowsMoveWithAnInsert) {
  MemoryWorkbook book;
  MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.SetCellValue({1, 1}, host::Value(1.0));
  sheet.SetRowTag(2, 7);
  sheet.SetCellValue({2, 2}, host::Value(2.0));
  sheet.GetRange("2:3")->Insert(host::InsertShift::Down);
  SheetCells cells(sheet);
  EXPECT_EQ(cells.RowTag(2), 0u);
  EXPECT_EQ(cells.RowTag(4), 7u);
  EXPECT_EQ(cells.CellCount(4), 1u);
  EXPECT_EQ(cells.CellCount(2), 0u);
  // Rows beyond the sheet's hold nothing.
  EXPECT_EQ(cells.CellCount(cells.RowCount() + 1), 0u);
  EXPECT_EQ(cells.RowTag(0), 0u);
}

}  // namespace
}  // namespace lumbrel::workbook
