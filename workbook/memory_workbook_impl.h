#pragma once
// Inside the in-memory workbook: the workbook's and the sheets' state, shared by the files that
// each do one of its jobs (memory_workbook.cpp the workbook, the sheets' lower-level access and
// the application; memory_typed_input.cpp typed input; memory_arrays.cpp formulas over blocks;
// memory_evaluation.cpp computing formulas; memory_range.cpp the host's range operations;
// memory_insert.cpp inserts; memory_sort.cpp sorting; memory_formats.cpp formats and widths;
// memory_append.cpp a reader's rows stored at once; memory_blocks.cpp the block operations).
// Only those files include it.

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "workbook/cell_storage.h"
#include "workbook/formula.h"
#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "workbook/number_format.h"
#include "host/number_text.h"
#include "workbook/text_order.h"

namespace lumbrel::workbook {

// An address as a message can show it: on one line and not too long.
inline std::string Shorten(std::string_view text) {
  std::string shown(text.substr(0, 40));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  if (text.size() > 40) shown += "...";
  return shown;
}

// Writing a value into more cells than this at once is refused rather than left to run for hours.
constexpr int64_t kMaxCellsWritten = 32LL * host::kMaxRows;

// The cell that column letters and a row name, or nullopt where GetRange of the address fails.
inline std::optional<host::CellRef> CellAt(std::string_view column, int32_t row) {
  if (row < 1 || row > host::kMaxRows) return std::nullopt;
  const auto number = host::ParseColumnLetters(column);
  if (!number) return std::nullopt;
  return host::CellRef{row, *number};
}

inline int64_t CellCount(const host::Block& block) { return static_cast<int64_t>(block.Rows()) * block.Columns(); }

inline bool Inside(host::CellRef ref) { return ref.row >= 1 && ref.row <= host::kMaxRows && ref.column >= 1 && ref.column <= host::kMaxColumns; }

inline bool Overlap(const host::Block& a, const host::Block& b) {
  return a.first.row <= b.last.row && b.first.row <= a.last.row && a.first.column <= b.last.column &&
         b.first.column <= a.last.column;
}
inline bool Contains(const host::Block& outer, const host::Block& inner) {
  return outer.first.row <= inner.first.row && inner.last.row <= outer.last.row &&
         outer.first.column <= inner.first.column && inner.last.column <= outer.last.column;
}
inline bool Contains(const host::Block& block, host::CellRef ref) { return Contains(block, host::Block{ref, ref}); }

// Visits every cell of `block` in row order, rows by rows.
template <typename Visit>
void ForEachCellOf(const host::Block& block, Visit&& visit) {
  for (int32_t r = block.first.row; r <= block.last.row; ++r) {
    for (int32_t c = block.first.column; c <= block.last.column; ++c) visit(host::CellRef{r, c});
  }
}

// Levels of formula trees that may be in computation at once (see EvaluateOnce).
constexpr int kEvaluationBudget = 2000;
// ---------------------------------------------------------------------------------------------

struct MemoryWorkbook::Impl {
  MemoryWorkbook& self;
  std::vector<std::unique_ptr<MemorySheet>> sheets;
  int32_t active = 0;

  std::vector<CellStyle> styles{CellStyle{}};
  std::map<std::tuple<int32_t, std::string, double, int32_t>, StyleId> style_ids;

  StringPool strings;
  std::vector<std::unique_ptr<Formula>> formulas;  // id 0 stands for none
  std::unordered_map<std::string, uint32_t> formula_ids;

  host::FunctionProvider* provider = nullptr;
  MemoryApplication* app = nullptr;
  std::unique_ptr<MemoryApplication> own_app;

  // Edit counters: a formula's stored result is valid when it was computed after the last
  // change of values and, unless the formula is insert_stable, after the last change of structure.
  uint32_t epoch = 1;
  uint32_t last_value_change = 1;
  uint32_t last_structure_change = 1;

  struct CallerFrame {
    MemorySheet* sheet;
    host::Block block;  // the formula's cell, or an array formula's whole block
  };
  std::vector<CallerFrame> callers;
  int evaluation_depth = 0;

  explicit Impl(MemoryWorkbook& book) : self(book) { formulas.emplace_back(); }

  enum class Change { Value, Structure, Format };
  void Touch(Change change);

  uint32_t InternFormula(std::unique_ptr<Formula> formula) {
    auto it = formula_ids.find(formula->key());
    if (it != formula_ids.end()) return it->second;
    formulas.push_back(std::move(formula));
    const auto id = static_cast<uint32_t>(formulas.size() - 1);
    formula_ids.emplace(formulas.back()->key(), id);
    // The formula, its entry in formula_ids and the key it is filed under there.
    formula_bytes += formulas.back()->StorageBytes() + 64 + formulas.back()->key().capacity();
    return id;
  }
  size_t formula_bytes = 0;
  uint32_t InternFormulaText(std::string_view text, host::CellRef at) {
    // Commands write the same formula into row after row; try the last one first.
    if (last_formula != 0 && formulas[last_formula]->MatchesA1(text, at)) return last_formula;
    auto it = formula_ids.find(Formula::KeyOf(text, at));
    last_formula = it != formula_ids.end() ? it->second : InternFormula(Formula::FromA1(text, at));
    return last_formula;
  }
  uint32_t last_formula = 0;

  bool CacheValid(const Cell& c) const { return CacheValidAt(c, last_value_change, last_structure_change); }
  // A stored result survives an insertion only when no formula anywhere could change with it,
  // since a formula may read another formula's cell.
  bool CacheValidAt(const Cell& c, uint32_t value_change, uint32_t structure_change) const {
    if (c.epoch == 0 || c.epoch < value_change) return false;
    return c.epoch >= structure_change || (!has_unstable_formulas && formulas[c.formula]->insert_stable());
  }
  bool has_unstable_formulas = false;

  TextCollator& Collator() { return SortCollator(host::SortMethod::PinYin, host::SortCase::Ignore); }
  // Opening a collation costs more than a small sort; keep each one asked for.
  TextCollator& SortCollator(host::SortMethod method, host::SortCase match_case) {
    auto& slot = collators[{static_cast<int>(method), static_cast<int>(match_case)}];
    if (!slot) slot = std::make_unique<TextCollator>(method, match_case);
    return *slot;
  }
  std::map<std::pair<int, int>, std::unique_ptr<TextCollator>> collators;

  host::Application& App();
};

struct MemorySheet::Impl {
  MemorySheet& self;
  MemoryWorkbook& book;
  std::string name;
  Kind kind;

  RowMap rows;
  uint32_t physical_rows = 0;                // ids 1..physical_rows are given out
  std::vector<uint32_t> column_map;          // logical column -> physical column, 0 = none
  std::vector<Column> columns;               // physical; [0] unused
  std::vector<uint32_t> row_tags;            // by physical row id
  std::vector<RowInfo> row_infos;            // by physical row id
  bool any_row_style = false;                // whether a row has ever had a format of its own

  host::Block selection{{1, 1}, {1, 1}};
  std::vector<StructuralChange> changes;

  // Array formulas by their top-left cell; inserts and sorts rebuild the map. The block's other
  // cells carry kArrayPart and, in place of a formula id, the array's id, which finds the
  // top-left cell through array_anchors wherever the block has moved.
  struct ArrayBlock {
    host::Block block;
    uint32_t id;
  };
  using ArrayMap = std::map<host::CellRef, ArrayBlock>;
  ArrayMap arrays;
  std::vector<host::CellRef> array_anchors{host::CellRef{}};  // by id; [0] unused
  std::vector<uint32_t> free_array_ids;

  // UsedRange is asked for once per command, but each answer scans; keep it per edit.
  mutable uint32_t used_epoch = 0;
  mutable int32_t used_first = 0, used_last = 0;

  Impl(MemorySheet& sheet, MemoryWorkbook& workbook, std::string sheet_name, Kind sheet_kind)
      : self(sheet), book(workbook), name(std::move(sheet_name)), kind(sheet_kind),
        column_map(static_cast<size_t>(host::kMaxColumns) + 1, 0), columns(1) {}

  MemoryWorkbook::Impl& wb() const { return *book.impl_; }

  const Cell* Find(host::CellRef ref) const {
    const uint32_t pr = rows.Get(ref.row);
    if (pr == 0 || ref.column < 1 || ref.column > host::kMaxColumns) return nullptr;
    const uint32_t pc = column_map[static_cast<size_t>(ref.column)];
    if (pc == 0) return nullptr;
    return columns[pc].cells.Get(pr);
  }
  Cell* Find(host::CellRef ref) { return const_cast<Cell*>(std::as_const(*this).Find(ref)); }

  uint32_t EnsureRow(int32_t row) {
    if (row > rows.size()) rows.Extend(row);
    uint32_t& id = rows.At(row);
    if (id == 0) id = ++physical_rows;
    return id;
  }
  uint32_t EnsureColumn(int32_t column) {
    uint32_t& pc = column_map[static_cast<size_t>(column)];
    if (pc == 0) {
      columns.emplace_back();
      pc = static_cast<uint32_t>(columns.size() - 1);
      ordered_dirty = true;
    }
    return pc;
  }
  Cell& Ensure(host::CellRef ref) {
    const uint32_t pr = EnsureRow(ref.row);
    const uint32_t pc = EnsureColumn(ref.column);
    return columns[pc].cells.At(pr);
  }

  // The physical columns in logical order, with their logical numbers; kept between changes
  // of the column map, since most operations walk them.
  const std::vector<std::pair<int32_t, uint32_t>>& AllColumns() const {
    if (ordered_dirty) {
      ordered.clear();
      for (int32_t c = 1; c <= host::kMaxColumns; ++c) {
        const uint32_t pc = column_map[static_cast<size_t>(c)];
        if (pc != 0) ordered.emplace_back(c, pc);
      }
      ordered_dirty = false;
    }
    return ordered;
  }
  std::vector<std::pair<int32_t, uint32_t>> OrderedColumns(int32_t first = 1, int32_t last = host::kMaxColumns) const {
    AllColumns();
    auto begin = std::lower_bound(ordered.begin(), ordered.end(), std::make_pair(first, uint32_t{0}));
    auto end = std::upper_bound(ordered.begin(), ordered.end(), std::make_pair(last, UINT32_MAX));
    if (end <= begin) return {};
    return {begin, end};
  }
  mutable std::vector<std::pair<int32_t, uint32_t>> ordered;
  mutable bool ordered_dirty = true;

  // The row's format, when it has one of its own; the row by its physical id.
  const RowInfo* RowStyleOf(uint32_t physical_row) const {
    if (!any_row_style || physical_row == 0 || physical_row >= row_infos.size()) return nullptr;
    const RowInfo& info = row_infos[physical_row];
    return info.has_style ? &info : nullptr;
  }
  RowInfo RowInfoOf(uint32_t physical_row) const {
    return physical_row != 0 && physical_row < row_infos.size() ? row_infos[physical_row] : RowInfo{};
  }
  void SetRowInfoOf(uint32_t physical_row, const RowInfo& info) {
    if (row_infos.size() <= physical_row) {
      if (info == RowInfo{}) return;
      row_infos.resize(static_cast<size_t>(physical_row) + 1);
    }
    row_infos[physical_row] = info;
    any_row_style = any_row_style || info.has_style;
  }

  // A cell without a format of its own shows its row's, else its column's; the row by its
  // physical id.
  StyleId EffectiveStyleAt(const Cell* cell, uint32_t physical_row, int32_t column) const {
    if (cell && (cell->flags & kOwnStyle)) return cell->style;
    if (const RowInfo* row = RowStyleOf(physical_row)) return row->style;
    const uint32_t pc = column_map[static_cast<size_t>(column)];
    if (pc != 0 && columns[pc].has_info) return columns[pc].info.style;
    return 0;
  }
  StyleId EffectiveStyle(const Cell* cell, host::CellRef ref) const {
    if (cell && (cell->flags & kOwnStyle)) return cell->style;
    return EffectiveStyleAt(nullptr, any_row_style ? rows.Get(ref.row) : 0, ref.column);
  }
  const CellStyle& EffectiveCellStyle(const Cell* cell, host::CellRef ref) const {
    return wb().styles[EffectiveStyle(cell, ref)];
  }

  // The text of a Text payload: in the payload itself or in the workbook's strings.
  std::string_view TextOf(const Payload& p) const {
    if (p.bytes[7] & 0x80) return {reinterpret_cast<const char*>(p.bytes), static_cast<size_t>(p.bytes[7] & 0x7F)};
    return wb().strings.Get(p.text);
  }
  host::Value Decode(CellKind kind, const Payload& p) const {
    switch (kind) {
      case CellKind::Empty: return host::Value();
      case CellKind::Number: return p.number;
      case CellKind::Text: return host::Value(TextOf(p));
      case CellKind::Logical: return p.logical;
      case CellKind::Error: return p.error;
      case CellKind::Formula: return host::Value();
    }
    return host::Value();
  }
  void Encode(const host::Value& v, CellKind& kind, Payload& p) {
    switch (v.kind()) {
      case host::ValueKind::Empty: kind = CellKind::Empty; p.number = 0; break;
      case host::ValueKind::Number: kind = CellKind::Number; p.number = v.Number(); break;
      case host::ValueKind::Text: {
        kind = CellKind::Text;
        const std::string& text = v.Text();
        std::memset(p.bytes, 0, sizeof p.bytes);
        if (text.size() <= kInlineText) {
          std::memcpy(p.bytes, text.data(), text.size());
          p.bytes[7] = static_cast<unsigned char>(0x80 | text.size());
        } else {
          p.text = wb().strings.Intern(text);
        }
        break;
      }
      case host::ValueKind::Logical: kind = CellKind::Logical; p.logical = v.Logical(); break;
      case host::ValueKind::Error: kind = CellKind::Error; p.error = v.Error(); break;
    }
  }

  void SetFormulaId(Cell& c, uint32_t column_pc, uint32_t formula_id) {
    c.kind = CellKind::Formula;
    c.formula = formula_id;
    c.epoch = 0;
    const Formula& formula = *wb().formulas[formula_id];
    columns[column_pc].has_formulas = true;
    if (formula.DependsOnPosition(host::Axis::Rows)) columns[column_pc].row_sensitive = true;
    if (!formula.insert_stable()) wb().has_unstable_formulas = true;
  }

  // Thrown when a chain of formulas gets too deep for the stack: the outermost evaluation
  // computes the cell named here first and then starts again, so long chains still compute.
  struct TooDeep {
    Impl* sheet;
    host::CellRef cell;
  };
  host::Value Evaluate(host::CellRef ref);
  host::Value EvaluateOnce(host::CellRef ref);
  host::Value ValueAt(host::CellRef ref) {
    const Cell* c = Find(ref);
    return c ? ValueOf(ref, *c) : host::Value();
  }
  // The value of `cell`, found at `ref` already. Computing a formula may store cells and move
  // this one: the caller takes what else it needs of the cell before.
  host::Value ValueOf(host::CellRef ref, const Cell& cell) {
    if (cell.kind == CellKind::Formula) return Evaluate(ref);
    if ((cell.flags & kArrayPart) != 0) return ArrayPartValue(ref);
    return Decode(cell.kind, cell.payload);
  }
  // GetCell's value and formula of `cell`, found at `ref` already, into `content`; its style,
  // and the clearing of a content used for another cell before, are the caller's.
  void ReadContent(host::CellRef ref, const Cell& cell, CellContent& content) {
    // Computing a formula may move the cell: what is needed of it is taken first.
    const bool formula = cell.kind == CellKind::Formula;
    const uint32_t formula_id = cell.formula;
    content.value = ValueOf(ref, cell);
    if (formula) content.formula = wb().formulas[formula_id]->ToA1(ref);
  }

  // The array formula whose block holds `ref`, or arrays.end().
  ArrayMap::const_iterator ArrayHolding(host::CellRef ref) const;

  // Sets a moved array formula's block and files it under its new top-left cell.
  void FileArray(ArrayMap& into, const ArrayBlock& array);

  // A cell of an array formula's block shows the formula's value: compute it first, which
  // fills the block when the value is not current.
  host::Value ArrayPartValue(host::CellRef ref);

  void FillArray(const ArrayBlock& array, const host::Value& value);

  // The block's other cells keep what they show, as constants.
  void DropArray(ArrayMap::const_iterator it);

  // A block of one cell needs no id: it has no other cells.
  uint32_t NewArrayId(host::CellRef anchor);

  // The array formulas whose blocks overlap `block`, found through the block's cells or by
  // going through all of them, whichever is fewer.
  std::vector<host::CellRef> ArraysOverlapping(const host::Block& block) const;
  void DropArraysOverlapping(const host::Block& block);

  // A write over part of an array formula's block fails; the ones it covers whole become
  // plain cells before it.
  void ReleaseArrays(std::string_view operation, const host::Block& block);

  void CheckWritable(std::string_view operation, const host::Block& block) const {
    if (wb().evaluation_depth > 0) {
      throw host::HostError(std::string(operation), host::AbsoluteAddress(block), base::N_("a cell formula cannot change the sheet"));
    }
  }

  // A cell of an array formula's block keeps the array's id.
  void StoreValue(host::CellRef ref, const host::Value& value);

  // Typed input into one cell, with the formula (if the text is one) already interned.
  void StoreTyped(host::CellRef ref, std::string_view typed, uint32_t formula_id);

  // Typed input that does not read as a number: a logical, an error value or the text itself.
  static host::Value TypedValue(std::string_view typed);
  static bool IsFormulaText(std::string_view typed) { return typed.size() > 1 && typed[0] == '='; }

  // The first and last used rows and the last used column, from the stored cells: a walk over
  // each column's cells costs the cells there are, however many rows and columns they spread over.
  void ComputeUsedRows() const;

  // The used cells of one row, (logical column, physical column) in column order.
  void UsedCellsOfRow(int32_t row, std::vector<std::pair<int32_t, uint32_t>>& out) const;

  // The used cells by physical row, each row's physical columns in logical order: a walk along
  // the rows of a sheet much wider than its cells are many (cells scattered over thousands of
  // columns) asks this instead of every column of every row. Kept per edit, like the used range.
  struct RowIndex {
    uint32_t epoch = 0;
    std::vector<uint32_t> start;          // by physical row id: its first entry in `cells`
    std::vector<uint32_t> cells;          // physical columns
    std::vector<int32_t> logical_column;  // by physical column
  };
  // The index, or nullptr when asking every column of a row costs less.
  const RowIndex* SparseRowIndex() const;
  mutable RowIndex row_index;
  mutable int32_t used_last_column = 0;

  // Whole rows or columns in before line `at` (memory_insert.cpp).
  void InsertLines(host::Axis axis, int32_t at, int32_t count, const std::string& address);
  void CheckNothingPushedOff(host::Axis axis, int32_t count, const std::string& address) const;
  void MoveLines(host::Axis axis, int32_t at, int32_t count);
  // The new lines at..at+count-1 take the formats of line at-1 (memory_insert.cpp).
  void CopyNeighbourFormats(host::Axis axis, int32_t at, int32_t count);
  void SortRows(const host::Block& block, int32_t key_column, const host::SortOptions& options, const std::string& address);
  void ClearBlock(const host::Block& block);
  // ClearBlock without telling the workbook: the caller touches once for a whole operation.
  void ClearCells(const host::Block& block);
  // Range.Value = value over the block, as typed input, after the checks and before the touch
  // of MemoryRange::SetValue: the one place of a write's rules for a range and a block write.
  void WriteTyped(const host::Block& block, const host::Value& value);
  void ApplyStyle(const host::Block& block, const std::function<void(CellStyle&)>& change);
  void AutoFit(int32_t first_column, int32_t last_column);

  void TouchValues() { wb().Touch(MemoryWorkbook::Impl::Change::Value); }

  class Context;
};
// ---------------------------------------------------------------------------------------------
// Formula context: what a formula on this sheet reads.

class MemorySheet::Impl::Context : public FormulaContext {
 public:
  explicit Context(MemorySheet::Impl& sheet) : sheet_(sheet) {}

  std::string_view SheetName() override { return sheet_.name; }
  host::Value CellValue(host::CellRef ref) override { return sheet_.ValueAt(ref); }

  void VisitValues(const host::Block& block, const std::function<void(const host::Value&)>& visit) override {
    const auto cols = sheet_.OrderedColumns(block.first.column, block.last.column);
    sheet_.rows.ForRange(block.first.row, block.last.row, [&](int32_t row, uint32_t pr) {
      if (pr == 0) return;
      for (const auto& [c, pc] : cols) {
        const Cell* cell = sheet_.columns[pc].cells.Get(pr);
        if (!cell || (cell->kind == CellKind::Empty && (cell->flags & kArrayPart) == 0)) continue;
        visit(sheet_.ValueAt({row, c}));
      }
    });
  }

  bool HasFunction(std::string_view name) override {
    auto* provider = sheet_.wb().provider;
    return provider != nullptr && provider->Has(name);
  }

  host::Value CallFunction(std::string_view name, std::vector<host::FormulaArgument>& args, host::CellRef at) override;

  std::unique_ptr<host::Range> MakeRange(const host::Block& block) override;

  int CompareTexts(std::string_view a, std::string_view b) override {
    return sheet_.wb().Collator().Compare(a, b);
  }

 private:
  MemorySheet::Impl& sheet_;
};
// ---------------------------------------------------------------------------------------------
// Ranges

class MemoryRange : public host::Range {
 public:
  MemoryRange(MemorySheet& sheet, const host::Block& block) : sheet_(sheet), block_(block) {}

  std::string Address() const override { return host::AbsoluteAddress(block_); }
  int32_t RowCount() const override { return block_.Rows(); }
  int32_t ColumnCount() const override { return block_.Columns(); }

  host::Value GetValue() const override { return sheet_.GetCellValue(block_.first); }
  std::string GetText() const override { return sheet_.GetCellText(block_.first); }
  std::vector<std::string> GetFormula() const override;

  void SetValue(const host::Value& value) override;
  void SetValueFrom(const host::Range& other) override;
  void ClearContents() override {
    impl().CheckWritable("ClearContents", block_);
    impl().ReleaseArrays("ClearContents", block_);
    impl().ClearBlock(block_);
  }
  void Select() override { impl().selection = block_; }
  void Insert(host::InsertShift shift) override;
  void Sort(const host::Range& key, const host::SortOptions& options) override;

  void SetNumberFormatLocal(const std::string& format) override {
    impl().CheckWritable("NumberFormatLocal", block_);
    impl().ApplyStyle(block_, [&](CellStyle& s) { s.number_format = format.empty() ? "General" : format; });
  }
  std::string GetNumberFormatLocal() const override {
    const auto& i = impl();
    return i.EffectiveCellStyle(i.Find(block_.first), block_.first).number_format;
  }
  void SetFontSize(double points) override {
    if (!(points >= 1 && points <= 409)) {
      throw host::HostError("Font.Size", Address(), {base::N_("font size %1$s is not between 1 and 409"), {host::NumberText(points)}});
    }
    impl().CheckWritable("Font.Size", block_);
    impl().ApplyStyle(block_, [&](CellStyle& s) { s.font_size = points; });
  }
  void SetFontColor(int32_t color) override {
    impl().CheckWritable("Font.Color", block_);
    impl().ApplyStyle(block_, [&](CellStyle& s) { s.font_color = color; });
  }
  void AutoFitColumns() override {
    impl().CheckWritable("AutoFit", block_);
    impl().AutoFit(block_.first.column, block_.last.column);
  }
  void SetColumnsHidden(bool hidden) override {
    impl().CheckWritable("Hidden", block_);
    for (int32_t c = block_.first.column; c <= block_.last.column; ++c) {
      ColumnInfo info = sheet_.GetColumnInfo(c);
      info.hidden = hidden;
      sheet_.SetColumnInfo(c, info);
    }
  }

  MemorySheet& sheet() const { return sheet_; }
  const host::Block& block() const { return block_; }

 private:
  MemorySheet::Impl& impl() const { return *sheet_.impl_; }

  MemorySheet& sheet_;
  host::Block block_;
};

}  // namespace lumbrel::workbook
