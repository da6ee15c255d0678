#pragma once
// The cells of a sheet part, in two steps: what a <row> or <c> element says, read from its XML
// on any thread (RowParser), and putting it into the in-memory sheet, in the file's order
// (SheetBuilder), where the file's order decides what a row or cell without its number is,
// which cell a shared formula is copied from and which style id a cell format gets.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/formula.h"
#include "workbook/memory_workbook.h"
#include "io/xlsx_package.h"
#include "io/xml_util.h"

namespace lumbrel::io {

/// A fault of the sheet's content; the reader adds the file, part and line.
class SheetFault : public base::Error {
 public:
  using base::Error::Error;
};

/// An XML integer attribute or value; nullopt for anything else.
std::optional<int64_t> ParseXmlInt(std::string_view text);
/// An XML number: blanks around it and a "+" allowed, as the schema's xsd:double has them.
std::optional<double> ParseXmlNumber(std::string_view text);
/// The attribute's number; throws SheetFault `not_a_number` with the text quoted, `low` and
/// `high` ("style index "x" is not a number from 0 to 2147483647").
int64_t IntAttribute(base::MessageId not_a_number, std::string_view text, int64_t low, int64_t high);

/// A <row> element: its number (0 when it gives none), its format and height, and the other
/// attributes kept for the writer.
struct ParsedRow {
  int32_t row = 0;
  int64_t xf = -1;  // the format of the whole row (s with customFormat); -1 when it has none
  double height = 0;  // ht, in points; 0 when none
  bool custom_height = false;
  std::string attributes;  // raw, each with a leading space: ` hidden="1" x14ac:dyDescent="0.25"`
};

enum class FormulaKind : uint8_t { None, Normal, Shared, Array, Ignored };

/// A <c> element, read but not yet placed.
struct ParsedCell {
  std::optional<host::CellRef> ref;  // nullopt when the element has no r
  int64_t xf = 0;
  host::Value value;
  bool has_value = false;
  FormulaKind formula_kind = FormulaKind::None;
  std::string formula;               // the text of <f>, without "="
  int64_t shared_index = 0;          // si of a shared formula
  std::optional<host::Block> array;  // the block of an array formula; nullopt: the cell alone
  std::string array_ref;             // its ref as the file wrote it
  base::Message fault;               // what is wrong with the cell's content (empty when nothing)
  uint32_t text_hash = 0;            // MemorySheet::TextHash of a text value
  int32_t formula_key = -1;          // a normal formula's key among the parser's keys, when asked for
};

/// Reads the elements inside <sheetData> from the XML events of any parser, into `Rows` and
/// `Cells` callbacks. Faults of an element's own text (a row number that is none) are
/// thrown as SheetFault; faults that need the cell's name go into ParsedCell::fault.
class RowParser {
 public:
  explicit RowParser(const std::vector<std::string>& strings) : strings_(strings) {}
  /// Work out each normal formula's key (Formula::KeyOf with the cell's ref), as a parser on a
  /// worker thread does: into `keys`, once for a formula copied down the rows, the index in
  /// ParsedCell::formula_key.
  void KeyFormulas(std::vector<std::string>& keys) { keys_ = &keys; }

  /// What the last Start or End completed: nothing, a row start, or a cell start or end.
  enum class Event : uint8_t { None, Row, CellStart, CellEnd };

  Event Start(std::string_view local, const XmlStream::Attributes& attributes);
  Event End(std::string_view local);
  void Text(std::string_view text);

  const ParsedRow& row() const { return row_; }
  /// Whether a <c> element is open.
  bool in_cell() const { return in_cell_; }
  ParsedCell& cell() { return cell_; }

 private:
  void Finish();

  const std::vector<std::string>& strings_;
  std::vector<std::string>* keys_ = nullptr;
  // The formula keyed last: the same formula copied down the rows is recognised by its text at
  // the next cell (Formula::MatchesA1), without tokenizing it again.
  std::unique_ptr<workbook::Formula> keyed_;
  ParsedRow row_;
  ParsedCell cell_;
  bool in_cell_ = false, in_v_ = false, in_f_ = false, in_is_ = false;
  bool has_formula_ = false, has_inline_ = false;
  RichTextRuns runs_;
  std::string cell_type_, value_text_, formula_text_, inline_text_;
  std::string formula_type_, formula_ref_, formula_si_;
};

/// Puts parsed rows and cells into the sheet, in the file's order. Throws SheetFault.
class SheetBuilder {
 public:
  SheetBuilder(workbook::MemorySheet& sheet, SheetParts& parts, const std::vector<workbook::CellStyle>& xf_styles)
      : sheet_(sheet), parts_(parts), xf_styles_(xf_styles), workbook_(sheet.workbook()) {}

  void Row(const ParsedRow& row);
  /// Places the cell: its reference (after the previous cell when it has none) and its style.
  void StartCell(const ParsedCell& cell);
  /// Stores the cell.
  void EndCell(const ParsedCell& cell) {
    QueueCell(cell, {});
    Flush();
  }
  /// Stores the cell, or queues a cell of a value to be stored with the rest of its row: the
  /// cell must stay as it is until the next Flush (or Row, or StoreArrays). `formula_keys` are
  /// those of the parser that read it (RowParser::KeyFormulas).
  void QueueCell(const ParsedCell& cell, const std::vector<std::string>& formula_keys);
  /// Stores the queued cells.
  void Flush();
  workbook::StyleId StyleOfXf(int64_t xf);
  /// Array formulas fill their blocks when the part has been read (`part_bytes` of it): a block
  /// may take no more cells than the part had bytes to describe (every cell of a block stands
  /// in the part as a <c> element of its own, at least four bytes), plus 65,536, so that a few
  /// bytes cannot make the reader store millions of cells. Throws SheetFault.
  void StoreArrays(uint64_t part_bytes);

 private:
  base::Message InThisCell(base::Message what) const;

  struct SharedFormula {
    host::CellRef master;
    std::string text;
  };
  workbook::MemorySheet& sheet_;
  SheetParts& parts_;
  const std::vector<workbook::CellStyle>& xf_styles_;
  workbook::MemoryWorkbook& workbook_;
  std::vector<int64_t> style_of_xf_;  // by xf: the style id, -1 until it is first asked for
  std::vector<workbook::MemorySheet::AppendedCell> queued_;
  int32_t queued_row_ = 0;
  std::unordered_map<int64_t, SharedFormula> shared_;
  int32_t row_ = 0, column_ = 0;
  int64_t cells_ = 0;
  struct PendingArray {
    host::Block block;
    std::string formula;
    host::Value value;
  };
  std::vector<PendingArray> arrays_;
  int64_t array_cells_ = 0;
  host::CellRef cell_;
  workbook::StyleId style_ = 0;
  bool row_formatted_ = false;  // whether the row being read has a format of its own
};

}  // namespace lumbrel::io
