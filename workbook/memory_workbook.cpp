// The workbook, its sheets' lower-level access for readers, writers and fixtures, and the
// application object over it.
#include "workbook/memory_workbook_impl.h"

#include "workbook/number_format.h"

namespace lumbrel::workbook {

// ---------------------------------------------------------------------------------------------
// Structure

void MemoryWorkbook::Impl::Touch(Change change) {
  if (epoch >= 0xFFFF'FF00u) {
    // The counter is about to wrap: forget every stored result and start again.
    for (auto& sheet : sheets) {
      for (auto& column : sheet->impl_->columns) {
        column.cells.ForEach([](uint32_t, Cell& cell) { cell.epoch = 0; });
      }
    }
    epoch = last_value_change = last_structure_change = 1;
  }
  ++epoch;
  switch (change) {
    case Change::Value: last_value_change = epoch; break;
    case Change::Structure: last_structure_change = epoch; break;
    case Change::Format: break;
  }
}

host::Application& MemoryWorkbook::Impl::App() {
  if (app != nullptr) return *app;
  if (!own_app) own_app = std::make_unique<MemoryApplication>(self);
  return *own_app;
}

// ---------------------------------------------------------------------------------------------
// Walks over the stored cells

void MemorySheet::Impl::ComputeUsedRows() const {
  if (used_epoch == wb().epoch) return;
  used_first = used_last = used_last_column = 0;
  // Each physical row's logical row, so that every column is walked once, by its stored cells.
  std::vector<int32_t> logical(static_cast<size_t>(physical_rows) + 1, 0);
  rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
    if (pr != 0) logical[pr] = row;
  });
  for (const auto& [c, pc] : AllColumns()) {
    bool column_used = false;
    columns[pc].cells.ForEach([&](uint32_t pr, const Cell& cell) {
      if (!Used(cell) || pr >= logical.size() || logical[pr] == 0) return;
      const int32_t row = logical[pr];
      if (used_first == 0 || row < used_first) used_first = row;
      used_last = std::max(used_last, row);
      column_used = true;
    });
    if (column_used) used_last_column = c;
  }
  used_epoch = wb().epoch;
}

const MemorySheet::Impl::RowIndex* MemorySheet::Impl::SparseRowIndex() const {
  if (row_index.epoch == wb().epoch) return row_index.start.empty() ? nullptr : &row_index;
  const auto& cols = AllColumns();
  size_t stored = 0;
  for (const auto& [c, pc] : cols) stored += columns[pc].cells.StoredCells();
  const int64_t direct = static_cast<int64_t>(rows.size()) * static_cast<int64_t>(cols.size());
  if (direct <= 4 * static_cast<int64_t>(stored) + 65536) {
    row_index = RowIndex{};
    row_index.epoch = wb().epoch;
    return nullptr;
  }
  RowIndex index;
  index.epoch = wb().epoch;
  index.start.assign(static_cast<size_t>(physical_rows) + 2, 0);
  index.logical_column.assign(columns.size(), 0);
  for (const auto& [c, pc] : cols) {
    index.logical_column[pc] = c;
    columns[pc].cells.ForEach([&](uint32_t pr, const Cell& cell) {
      if (Used(cell) && pr <= physical_rows) ++index.start[pr + 1];
    });
  }
  for (size_t i = 1; i < index.start.size(); ++i) index.start[i] += index.start[i - 1];
  index.cells.resize(index.start.back());
  // Filled column by column in logical order, so each row's entries come out in that order;
  // `start` moves along as it fills and is moved back afterwards.
  for (const auto& column : cols) {
    const uint32_t pc = column.second;
    columns[pc].cells.ForEach([&](uint32_t pr, const Cell& cell) {
      if (Used(cell) && pr <= physical_rows) index.cells[index.start[pr]++] = pc;
    });
  }
  for (size_t i = index.start.size() - 1; i > 0; --i) index.start[i] = index.start[i - 1];
  index.start[0] = 0;
  row_index = std::move(index);
  return &row_index;
}

void MemorySheet::Impl::UsedCellsOfRow(int32_t row, std::vector<std::pair<int32_t, uint32_t>>& out) const {
  out.clear();
  const uint32_t pr = rows.Get(row);
  if (pr == 0) return;
  if (const RowIndex* index = SparseRowIndex()) {
    for (uint32_t k = index->start[pr]; k < index->start[pr + 1]; ++k) {
      const uint32_t pc = index->cells[k];
      out.emplace_back(index->logical_column[pc], pc);
    }
    return;
  }
  for (const auto& [c, pc] : AllColumns()) {
    const Cell* cell = columns[pc].cells.Get(pr);
    if (cell && Used(*cell)) out.emplace_back(c, pc);
  }
}

// ---------------------------------------------------------------------------------------------
// MemorySheet

MemorySheet::MemorySheet(MemoryWorkbook& workbook, std::string name, Kind kind)
    : impl_(std::make_unique<Impl>(*this, workbook, std::move(name), kind)) {}
MemorySheet::~MemorySheet() = default;

std::string MemorySheet::Name() const { return impl_->name; }
MemorySheet::Kind MemorySheet::kind() const { return impl_->kind; }
MemoryWorkbook& MemorySheet::workbook() const { return impl_->book; }

int32_t MemorySheet::UsedRowCount() const {
  impl_->ComputeUsedRows();
  if (impl_->used_last == 0) return 1;
  return impl_->used_last - impl_->used_first + 1;
}

std::unique_ptr<host::Range> MemorySheet::GetRange(std::string_view address) {
  auto block = host::ParseBlock(address);
  if (!block) throw host::HostError("Range", Shorten(address), base::N_("not a valid cell address"));
  return std::make_unique<MemoryRange>(*this, *block);
}

namespace {
void CheckRef(std::string_view operation, host::CellRef ref) {
  if (!Inside(ref)) {
    throw host::HostError(std::string(operation), "R" + std::to_string(ref.row) + "C" + std::to_string(ref.column),
                    base::N_("the cell lies outside the sheet"));
  }
}
}  // namespace

void MemorySheet::SetCellValue(host::CellRef ref, const host::Value& value) {
  CheckRef("SetCellValue", ref);
  if (auto it = impl_->arrays.find(ref); it != impl_->arrays.end()) impl_->DropArray(it);
  impl_->StoreValue(ref, value);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

void MemorySheet::SetCellFormula(host::CellRef ref, std::string_view a1_text, const host::Value& cached) {
  CheckRef("SetCellFormula", ref);
  impl_->DropArraysOverlapping({ref, ref});
  std::string text(a1_text);
  if (text.empty() || text[0] != '=') text.insert(text.begin(), '=');
  const uint32_t id = impl_->wb().InternFormulaText(text, ref);
  Cell& c = impl_->Ensure(ref);
  impl_->SetFormulaId(c, impl_->column_map[static_cast<size_t>(ref.column)], id);
  impl_->Encode(cached, c.result, c.payload);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}



void MemorySheet::SetCellStyle(host::CellRef ref, StyleId style) {
  CheckRef("SetCellStyle", ref);
  if (style >= impl_->wb().styles.size()) {
    throw host::HostError("SetCellStyle", host::ToA1(ref), {base::N_("style %1$s does not exist"), {style}});
  }
  Cell& c = impl_->Ensure(ref);
  c.style = style;
  c.flags |= kOwnStyle;
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

void MemorySheet::TypeInto(host::CellRef ref, std::string_view typed) {
  CheckRef("TypeInto", ref);
  impl_->DropArraysOverlapping({ref, ref});
  uint32_t formula_id = 0;
  if (Impl::IsFormulaText(typed)) formula_id = impl_->wb().InternFormulaText(typed, ref);
  impl_->StoreTyped(ref, typed, formula_id);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

bool MemorySheet::HoldsFormula(host::CellRef ref) const {
  if (!Inside(ref)) return false;
  const Cell* c = impl_->Find(ref);
  return c && (c->kind == CellKind::Formula || (c->flags & kArrayPart) != 0);
}

bool MemorySheet::NestsTooDeep(host::CellRef ref) const {
  if (!Inside(ref)) return false;
  const Cell* c = impl_->Find(ref);
  return c && c->kind == CellKind::Formula && impl_->wb().formulas[c->formula]->too_deep();
}

CellContent MemorySheet::GetCell(host::CellRef ref) const {
  CellContent content;
  if (!Inside(ref)) return content;
  const Cell* c = impl_->Find(ref);
  content.style = impl_->EffectiveStyle(c, ref);
  if (c) impl_->ReadContent(ref, *c, content);
  return content;
}

host::Value MemorySheet::GetCellValue(host::CellRef ref) const {
  if (!Inside(ref)) return host::Value();
  return impl_->ValueAt(ref);
}

std::string MemorySheet::GetCellText(host::CellRef ref) const {
  if (!Inside(ref)) return "";
  const Cell* c = impl_->Find(ref);
  if (!c) return "";
  const std::string format = impl_->EffectiveCellStyle(c, ref).number_format;
  return FormatValue(GetCellValue(ref), format);
}

int32_t MemorySheet::LastRow() const {
  impl_->ComputeUsedRows();
  return impl_->used_last;
}

int32_t MemorySheet::FirstRow() const {
  impl_->ComputeUsedRows();
  return impl_->used_first;
}

int32_t MemorySheet::LastColumn() const {
  impl_->ComputeUsedRows();
  return impl_->used_last_column;
}

void MemorySheet::ForEachCellInRow(int32_t row, const std::function<void(int32_t column, const CellContent&)>& visit,
                                   int32_t first_column) const {
  // The row's cells are listed first: a visitor that computes a formula must not change what
  // this loop walks.
  // The list's memory is kept for the next row of this thread; a visitor that walks another
  // row meanwhile finds none kept and makes its own.
  thread_local std::vector<std::pair<int32_t, uint32_t>> kept;
  std::vector<std::pair<int32_t, uint32_t>> cells = std::move(kept);
  impl_->UsedCellsOfRow(row, cells);
  // GetCell of each, from the physical row and column already known: one look-up a cell. One
  // content made anew for each cell would cost more in clearing it than the rest of the copy.
  const uint32_t pr = cells.empty() ? 0 : impl_->rows.Get(row);
  CellContent content;
  for (const auto& [c, pc] : cells) {
    if (c < first_column) continue;
    content.value = host::Value();
    content.formula.reset();
    const host::CellRef ref{row, c};
    const Cell* cell = impl_->columns[pc].cells.Get(pr);
    content.style = impl_->EffectiveStyleAt(cell, pr, c);
    if (cell) impl_->ReadContent(ref, *cell, content);
    visit(c, content);
  }
  kept = std::move(cells);
}

void MemorySheet::SetColumnInfo(int32_t column, const ColumnInfo& info) {
  if (column < 1 || column > host::kMaxColumns) {
    throw host::HostError("SetColumnInfo", std::to_string(column), base::N_("the column lies outside the sheet"));
  }
  const uint32_t pc = impl_->EnsureColumn(column);
  impl_->columns[pc].info = info;
  impl_->columns[pc].has_info = true;
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

ColumnInfo MemorySheet::GetColumnInfo(int32_t column) const {
  if (column < 1 || column > host::kMaxColumns) return {};
  const uint32_t pc = impl_->column_map[static_cast<size_t>(column)];
  if (pc == 0 || !impl_->columns[pc].has_info) return {};
  return impl_->columns[pc].info;
}

std::vector<int32_t> MemorySheet::DefinedColumns() const {
  std::vector<int32_t> list;
  for (const auto& [c, pc] : impl_->OrderedColumns()) {
    if (impl_->columns[pc].has_info) list.push_back(c);
  }
  return list;
}

void MemorySheet::SetRowTag(int32_t row, uint32_t tag) {
  if (row < 1 || row > host::kMaxRows) throw host::HostError("SetRowTag", std::to_string(row), base::N_("the row lies outside the sheet"));
  const uint32_t pr = impl_->EnsureRow(row);
  if (impl_->row_tags.size() <= pr) impl_->row_tags.resize(static_cast<size_t>(pr) + 1, 0);
  impl_->row_tags[pr] = tag;
}

uint32_t MemorySheet::GetRowTag(int32_t row) const {
  const uint32_t pr = impl_->rows.Get(row);
  return pr < impl_->row_tags.size() ? impl_->row_tags[pr] : 0;
}

void MemorySheet::SetRowInfo(int32_t row, const RowInfo& info) {
  if (row < 1 || row > host::kMaxRows) throw host::HostError("SetRowInfo", std::to_string(row), base::N_("the row lies outside the sheet"));
  if (info.has_style && info.style >= impl_->wb().styles.size()) {
    throw host::HostError("SetRowInfo", std::to_string(row), {base::N_("style %1$s does not exist"), {info.style}});
  }
  impl_->SetRowInfoOf(impl_->EnsureRow(row), info);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

RowInfo MemorySheet::GetRowInfo(int32_t row) const {
  if (row < 1 || row > host::kMaxRows) return {};
  return impl_->RowInfoOf(impl_->rows.Get(row));
}

host::Block MemorySheet::SelectedBlock() const { return impl_->selection; }
void MemorySheet::SetSelectedBlock(const host::Block& block) { impl_->selection = block; }

const std::vector<StructuralChange>& MemorySheet::Changes() const { return impl_->changes; }



// ---------------------------------------------------------------------------------------------
// MemoryWorkbook

MemoryWorkbook::MemoryWorkbook() : impl_(std::make_unique<Impl>(*this)) {}
MemoryWorkbook::~MemoryWorkbook() {
  // The workbook's own application object refers back to it; let it go first.
  impl_->own_app.reset();
}

MemorySheet& MemoryWorkbook::AddSheet(std::string name, MemorySheet::Kind kind) {
  impl_->sheets.push_back(std::unique_ptr<MemorySheet>(new MemorySheet(*this, std::move(name), kind)));
  return *impl_->sheets.back();
}

int32_t MemoryWorkbook::SheetCount() const { return static_cast<int32_t>(impl_->sheets.size()); }

MemorySheet& MemoryWorkbook::Sheet(int32_t index) {
  if (index < 0 || index >= SheetCount()) {
    throw host::HostError("Sheets", std::to_string(index + 1), base::N_("the workbook has no such sheet"));
  }
  return *impl_->sheets[static_cast<size_t>(index)];
}

MemorySheet* MemoryWorkbook::FindSheet(std::string_view name) {
  for (auto& sheet : impl_->sheets) {
    if (sheet->Name() == name) return sheet.get();
  }
  return nullptr;
}

int32_t MemoryWorkbook::ActiveSheetIndex() const { return impl_->active; }

void MemoryWorkbook::SetActiveSheetIndex(int32_t index) {
  if (index < 0 || index >= SheetCount()) {
    throw host::HostError("Activate", std::to_string(index + 1), base::N_("the workbook has no such sheet"));
  }
  impl_->active = index;
}

StyleId MemoryWorkbook::InternStyle(const CellStyle& style) {
  auto key = std::make_tuple(style.source_xf, style.number_format, style.font_size, style.font_color);
  auto it = impl_->style_ids.find(key);
  if (it != impl_->style_ids.end()) return it->second;
  if (style == CellStyle{}) return 0;
  impl_->styles.push_back(style);
  const auto id = static_cast<StyleId>(impl_->styles.size() - 1);
  impl_->style_ids.emplace(std::move(key), id);
  return id;
}

const CellStyle& MemoryWorkbook::Style(StyleId id) const {
  if (id >= impl_->styles.size()) throw host::HostError("Style", std::to_string(id), base::N_("no such style"));
  return impl_->styles[id];
}

int32_t MemoryWorkbook::StyleCount() const { return static_cast<int32_t>(impl_->styles.size()); }

size_t MemoryWorkbook::FormulaStorageBytes() const { return impl_->formula_bytes; }
size_t MemoryWorkbook::FormulaCount() const { return impl_->formulas.size() - 1; }

void MemoryWorkbook::SetFunctionProvider(host::FunctionProvider* provider) {
  impl_->provider = provider;
  impl_->Touch(Impl::Change::Value);
}

// ---------------------------------------------------------------------------------------------
// MemoryApplication

struct MemoryApplication::Impl {
  MemoryWorkbook& book;
  bool screen_updating = true;
};

MemoryApplication::MemoryApplication(MemoryWorkbook& workbook) : impl_(std::make_unique<Impl>(Impl{workbook})) {
  if (workbook.impl_->app == nullptr) workbook.impl_->app = this;
}

MemoryApplication::~MemoryApplication() {
  if (impl_->book.impl_->app == this) impl_->book.impl_->app = nullptr;
}

host::Worksheet& MemoryApplication::ActiveSheet() {
  auto& book = impl_->book;
  if (book.SheetCount() == 0) throw host::HostError("ActiveSheet", "", base::N_("no workbook is open"));
  MemorySheet& sheet = book.Sheet(book.ActiveSheetIndex());
  if (sheet.kind() != MemorySheet::Kind::Worksheet) {
    throw host::HostError("ActiveSheet", "", {base::N_("the active sheet \"%1$s\" is no worksheet"), {sheet.Name()}});
  }
  return sheet;
}

void MemoryApplication::SetScreenUpdating(bool on) { impl_->screen_updating = on; }
bool MemoryApplication::ScreenUpdating() const { return impl_->screen_updating; }

std::unique_ptr<host::Range> MemoryApplication::Selection() {
  auto& sheet = static_cast<MemorySheet&>(ActiveSheet());
  return std::make_unique<MemoryRange>(sheet, sheet.SelectedBlock());
}

std::unique_ptr<host::Range> MemoryApplication::Caller() {
  const auto& callers = impl_->book.impl_->callers;
  if (callers.empty()) throw host::HostError("Caller", "", base::N_("no cell formula is being computed"));
  const auto& frame = callers.back();
  return std::make_unique<MemoryRange>(*frame.sheet, frame.block);
}

MemoryWorkbook& MemoryApplication::workbook() const { return impl_->book; }

}  // namespace lumbrel::workbook
