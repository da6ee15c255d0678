#pragma once
// The in-memory workbook that stands behind the host operations here: it behaves like the
// spreadsheet program wherever the commands can tell the difference (typed input, formulas that
// move with their cells, sort order, inserts, used range, displayed text, column formats).
// The file readers and writers (io/) fill and read it through the lower-level calls below.
//
// Where it had to choose:
// - Insert takes whole rows or whole columns (the shift does not matter for them); a block that
//   is neither fails with HostError, changing nothing. The new lines take the formats of the row
//   above (its cells' formats, the row's own format and its height, not its hidden state or
//   outline level) or of the column on the left (its width too, not its hidden state), as the
//   spreadsheet does by default, except that a new column takes General where its neighbour or
//   a row is formatted as text ("@"): a text column would keep the grouping formulas of the
//   initial sort from computing.
// - Typed input reads numbers as the spreadsheet's en-US input parser does (ReadTypedNumber)
//   and gives a General cell the format they were typed in.
// - Sort never guesses a heading row: SortHeader::Guess sorts the first row with the others.
//   Texts sort with ICU's Chinese collation (pinyin, or strokes), Latin texts before Chinese,
//   case ignored unless SortCase::Match, an accented letter after its plain one, the common
//   characters under their GB 2312 readings (TextCollator); error values come after logicals,
//   empty cells last in either order. Left-to-right sorts and custom orders fail with HostError.
// - A formula that reads itself, directly or through others, gives #REF!. Formulas are computed
//   when read, each result kept until a change could affect it.
// - Writing a value from another range (SetValueFrom) stores it exactly: a text stays a text,
//   so a cell's text never turns into a formula by being copied; only the empty text empties.
// - A formula cannot change the sheet while it is computed: such a host operation fails.
// - A formula entered over a block at once (an array formula) lives in the block's top-left
//   cell; while it is computed the caller is the whole block, and its one value fills every
//   cell of the block. The block moves with its top-left cell on inserts and sorts. An insert
//   through the block, a sort that would tear it apart, and a write or ClearContents over part
//   of it fail with HostError, changing nothing, as in the spreadsheet program; a write or
//   ClearContents over the whole block turns it back into plain cells first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/a1_address.h"
#include "host/functions.h"
#include "host/host.h"
#include "host/value.h"
#include "host/typed_number.h"

namespace lumbrel::workbook {

/// The host's "automatic" font colour: no colour set.
inline constexpr int32_t kAutomaticColor = -4105;

/// What a cell or a column is formatted with. `source_xf` is the index of the file's own cell
/// format this one came from (0 when none), so that a writer can keep every other attribute.
struct CellStyle {
  int32_t source_xf = 0;
  std::string number_format = "General";
  double font_size = 11;
  int32_t font_color = kAutomaticColor;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
using StyleId = uint32_t;  // index into the workbook's style table; 0 is CellStyle{}

/// A column's own definition; it moves with the column when columns are inserted.
struct ColumnInfo {
  double width = 0;  // in characters of the default font; 0 = the sheet's default width
  bool custom_width = false;
  bool hidden = false;
  StyleId style = 0;
  friend bool operator==(const ColumnInfo&, const ColumnInfo&) = default;
};

/// A row's own definition: it moves with the row when rows are inserted, an inserted row takes
/// the one of the row above, and a sort leaves it where it is.
struct RowInfo {
  double height = 0;  // in points; 0 = the sheet's default height
  bool custom_height = false;
  /// A format of the whole row, which its cells without one of their own show (rather than
  /// their column's).
  bool has_style = false;
  StyleId style = 0;
  friend bool operator==(const RowInfo&, const RowInfo&) = default;
};

/// What the commands did to the sheet's structure, in order, so that a writer can tell which
/// parts of a file it cannot move along (merged cells, conditional formats) and warn.
struct StructuralChange {
  enum class Kind { InsertRows, InsertColumns, SortRows };
  Kind kind;
  host::Block block;  // the inserted rows or columns, or the sorted block
};

/// What a cell holds, for writers and tests.
struct CellContent {
  host::Value value;                          // the constant, or the formula's current result
  std::optional<std::string> formula;   // A1 text as written, references adjusted, with "="
  StyleId style = 0;
};

class MemoryWorkbook;
class MemoryRange;

/// One sheet of the workbook: a worksheet the commands can use, or another kind of sheet
/// (a chart sheet) that makes ActiveSheet fail.
class MemorySheet : public host::Worksheet {
 public:
  enum class Kind { Worksheet, Other };

  ~MemorySheet() override;
  MemorySheet(const MemorySheet&) = delete;
  MemorySheet& operator=(const MemorySheet&) = delete;

  // Worksheet
  std::string Name() const override;
  int32_t UsedRowCount() const override;
  std::unique_ptr<host::Range> GetRange(std::string_view address) override;
  host::Value GetValueAt(std::string_view column, int32_t row) override;
  void SetValueAt(std::string_view column, int32_t row, const host::Value& value) override;
  bool MayHoldFormulas(std::string_view column) override;
  std::vector<host::Value> GetValues(std::string_view address) override;
  void SetValues(std::string_view address, std::span<const host::Value> values) override;
  void CopyValues(std::string_view from_column, std::span<const int32_t> from_rows, std::string_view to_column,
                  int32_t first_to_row) override;
  std::vector<std::string> GetTexts(std::string_view column, std::span<const int32_t> rows) override;
  void InsertRows(std::span<const int32_t> rows) override;
  std::vector<bool> SortRowBlocks(std::string_view first_column, std::string_view last_column,
                                  std::span<const host::RowSort> blocks, std::string_view key_column,
                                  const host::SortOptions& options) override;
  bool ValuesFollowRows(std::string_view address) override;

  Kind kind() const;
  MemoryWorkbook& workbook() const;

  // Lower-level access for readers, writers and test fixtures. None of these converts typed
  // input: SetCellValue stores the value exactly.
  /// Into the top-left cell of an array formula's block it drops the array formula; into one
  /// of the block's other cells it sets what that cell shows until the formula is computed
  /// again (how a reader gives the file's stored values).
  void SetCellValue(host::CellRef ref, const host::Value& value);
  /// Stores a formula given in A1 text ("=IF(E12=...)"). `cached` is its value as the file
  /// stored it; it is kept as the result when the evaluator cannot compute the formula
  /// (it does not parse, or names a function nobody provides).
  /// Drops the array formula of the cell's block when the cell is part of one.
  void SetCellFormula(host::CellRef ref, std::string_view a1_text, const host::Value& cached = host::Value());
  /// SetCellFormula for a reader that has worked out, on its own thread, the formula's
  /// Formula::KeyOf("=" + body, ref): `body` is the text after the "=". A formula copied down a
  /// column is then found by its key, without its text being gone through again.
  void SetCellFormulaBody(host::CellRef ref, std::string_view body, std::string_view key, const host::Value& cached);
  /// Stores a formula entered over the whole block at once: the formula (relative to the
  /// top-left cell) in the top-left cell, with `cached` as there; the other cells show its value.
  /// An array formula that overlaps the block is dropped. Fails with HostError for a block
  /// beyond the sheet or one with too many cells.
  void SetArrayFormula(const host::Block& block, std::string_view a1_text, const host::Value& cached = host::Value());
  /// Whether the cell holds a formula that does not compute because it nests deeper than
  /// kMaxFormulaNesting (a reader refuses such a formula when its file gives no value for it).
  bool NestsTooDeep(host::CellRef ref) const;
  /// Whether the cell holds a formula, its own or as a cell of a formula over a block (what the
  /// spreadsheet's HasFormula tells of a cell).
  bool HoldsFormula(host::CellRef ref) const;
  /// The block of the array formula whose top-left cell is `anchor`; nullopt when none starts there.
  std::optional<host::Block> ArrayBlockAt(host::CellRef anchor) const;
  void SetCellStyle(host::CellRef ref, StyleId style);
  /// A cell a file reader stores in a row at once (AppendCells): its value (none when null)
  /// and its style of its own (none when 0, unless `own_style`: a cell of a row formatted as a
  /// whole has a format of its own, General too). A text longer than seven bytes comes with
  /// its TextHash, worked out wherever the reader made the value.
  struct AppendedCell {
    int32_t column = 1;
    StyleId style = 0;
    const host::Value* value = nullptr;
    uint32_t text_hash = 0;
    bool own_style = false;
  };
  /// Stores the cells of one row, in their order, as SetCellValue and then SetCellStyle (when
  /// the style is not 0, or `own_style`) would store each of them, with the row and its columns
  /// looked up once per cell rather than per call.
  void AppendCells(int32_t row, const AppendedCell* cells, size_t count);
  /// The hash under which the workbook's text pool files a text (see AppendedCell).
  static uint32_t TextHash(std::string_view text);
  /// Typed input, as Range.Value = text does; drops the array formula of the cell's block.
  /// A leading apostrophe makes the rest a text, as it does when a user types it.
  void TypeInto(host::CellRef ref, std::string_view typed);
  /// Whether typing `text` into a cell of General format stores that very text: not a number,
  /// a logical, an error value or a formula, and no leading apostrophe that typing takes away.
  /// Writers of files that are read back by typing (.csv) mark the other texts.
  static bool TypesAsItself(std::string_view text);

  CellContent GetCell(host::CellRef ref) const;
  /// The value, computing a formula if needed.
  host::Value GetCellValue(host::CellRef ref) const;
  /// The displayed text, as Range.Text gives it.
  std::string GetCellText(host::CellRef ref) const;

  /// Last row and column that hold a value, a formula or a style; 0 when there is none.
  int32_t LastRow() const;
  int32_t LastColumn() const;
  int32_t FirstRow() const;
  /// Calls `visit` for every cell of the row that holds a value, a formula or a style,
  /// in column order; from `first_column` on, when the ones before it do not matter.
  void ForEachCellInRow(int32_t row, const std::function<void(int32_t column, const CellContent&)>& visit,
                        int32_t first_column = 1) const;

  void SetColumnInfo(int32_t column, const ColumnInfo& info);
  ColumnInfo GetColumnInfo(int32_t column) const;
  /// Columns that have a definition of their own, in order.
  std::vector<int32_t> DefinedColumns() const;

  /// An opaque number per row that moves with its row when rows are inserted (a reader keeps
  /// the file's other row attributes behind it); 0 when none was set. An inserted row has none.
  void SetRowTag(int32_t row, uint32_t tag);
  uint32_t GetRowTag(int32_t row) const;
  void SetRowInfo(int32_t row, const RowInfo& info);
  RowInfo GetRowInfo(int32_t row) const;

  /// The selection as the sheet last had it (A1 when nothing was selected).
  host::Block SelectedBlock() const;
  void SetSelectedBlock(const host::Block& block);

  const std::vector<StructuralChange>& Changes() const;

  /// Recomputes every formula of the sheet (what `calc` does); formulas that cannot be
  /// computed keep their stored values.
  void RecalculateAll();
  /// Computes every formula whose result is not current, in the order ForEachCellInRow walks
  /// the cells, so that each result is the one that walk would compute; afterwards the sheet
  /// can be read without computing anything (SheetCells), until it changes.
  void UpdateFormulaResults();

 private:
  friend class MemoryWorkbook;
  friend class MemoryApplication;
  friend class MemoryRange;
  friend class SheetCells;
  struct Impl;
  MemorySheet(MemoryWorkbook& workbook, std::string name, Kind kind);
  std::unique_ptr<Impl> impl_;
};

class MemoryWorkbook {
 public:
  MemoryWorkbook();
  ~MemoryWorkbook();
  MemoryWorkbook(const MemoryWorkbook&) = delete;
  MemoryWorkbook& operator=(const MemoryWorkbook&) = delete;

  MemorySheet& AddSheet(std::string name, MemorySheet::Kind kind = MemorySheet::Kind::Worksheet);
  int32_t SheetCount() const;
  MemorySheet& Sheet(int32_t index);  // 0-based
  MemorySheet* FindSheet(std::string_view name);
  int32_t ActiveSheetIndex() const;
  void SetActiveSheetIndex(int32_t index);

  StyleId InternStyle(const CellStyle& style);
  const CellStyle& Style(StyleId id) const;
  int32_t StyleCount() const;
  /// About how many bytes of memory the workbook's distinct formulas take (each stored once,
  /// however many cells hold it); readers refuse a file whose formulas would take more than
  /// kMaxFormulaStorageBytes.
  size_t FormulaStorageBytes() const;
  static constexpr size_t kMaxFormulaStorageBytes = size_t{1} << 30;
  /// How many distinct formulas the workbook holds.
  size_t FormulaCount() const;

  /// Functions the evaluator does not know are looked up here; none by default.
  void SetFunctionProvider(host::FunctionProvider* provider);

 private:
  friend class MemorySheet;
  friend class MemoryApplication;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The application object over an in-memory workbook.
class MemoryApplication : public host::Application {
 public:
  explicit MemoryApplication(MemoryWorkbook& workbook);
  ~MemoryApplication() override;

  host::Worksheet& ActiveSheet() override;
  void SetScreenUpdating(bool on) override;
  bool ScreenUpdating() const override;
  std::unique_ptr<host::Range> Selection() override;
  std::unique_ptr<host::Range> Caller() override;

  MemoryWorkbook& workbook() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumbrel::workbook
