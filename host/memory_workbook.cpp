// The workbook, its sheets' lower-level access for readers, writers and fixtures, and the
// application object over it.
#include "host/memory_workbook_impl.h"

#include "host/number_format.h"

namespace lumbrel::host {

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

Application& MemoryWorkbook::Impl::App() {
  if (app != nullptr) return *app;
  if (!own_app) own_app = std::make_unique<MemoryApplication>(self);
  return *own_app;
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

std::unique_ptr<Range> MemorySheet::GetRange(std::string_view address) {
  auto block = ParseBlock(address);
  if (!block) throw HostError("Range", Shorten(address), "not a valid cell address");
  return std::make_unique<MemoryRange>(*this, *block);
}

namespace {
void CheckRef(std::string_view operation, CellRef ref) {
  if (!Inside(ref)) {
    throw HostError(std::string(operation), "R" + std::to_string(ref.row) + "C" + std::to_string(ref.column),
                    "the cell lies outside the sheet");
  }
}
}  // namespace

void MemorySheet::SetCellValue(CellRef ref, const Value& value) {
  CheckRef("SetCellValue", ref);
  if (auto it = impl_->arrays.find(ref); it != impl_->arrays.end()) impl_->DropArray(it);
  impl_->StoreValue(ref, value);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

void MemorySheet::SetCellFormula(CellRef ref, std::string_view a1_text, const Value& cached) {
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



void MemorySheet::SetCellStyle(CellRef ref, StyleId style) {
  CheckRef("SetCellStyle", ref);
  if (style >= impl_->wb().styles.size()) {
    throw HostError("SetCellStyle", ToA1(ref), "style " + std::to_string(style) + " does not exist");
  }
  Cell& c = impl_->Ensure(ref);
  c.style = style;
  c.flags |= kOwnStyle;
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

void MemorySheet::TypeInto(CellRef ref, std::string_view typed) {
  CheckRef("TypeInto", ref);
  impl_->DropArraysOverlapping({ref, ref});
  uint32_t formula_id = 0;
  if (Impl::IsFormulaText(typed)) formula_id = impl_->wb().InternFormulaText(typed, ref);
  impl_->StoreTyped(ref, typed, formula_id);
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Value);
}

CellContent MemorySheet::GetCell(CellRef ref) const {
  CellContent content;
  if (!Inside(ref)) return content;
  const Cell* c = impl_->Find(ref);
  content.style = impl_->EffectiveStyle(c, ref.column);
  if (!c) return content;
  content.value = GetCellValue(ref);
  if (c->kind == CellKind::Formula) content.formula = impl_->wb().formulas[c->formula]->ToA1(ref);
  return content;
}

Value MemorySheet::GetCellValue(CellRef ref) const {
  if (!Inside(ref)) return Value();
  return impl_->ValueAt(ref);
}

std::string MemorySheet::GetCellText(CellRef ref) const {
  if (!Inside(ref)) return "";
  const Cell* c = impl_->Find(ref);
  if (!c) return "";
  const std::string format = impl_->EffectiveCellStyle(c, ref.column).number_format;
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
  for (int32_t c = kMaxColumns; c >= 1; --c) {
    const uint32_t pc = impl_->column_map[static_cast<size_t>(c)];
    if (pc == 0) continue;
    const auto& cells = impl_->columns[pc].cells;
    bool used = false;
    impl_->rows.ForRange(1, impl_->rows.size(), [&](int32_t, uint32_t pr) {
      if (used || pr == 0) return;
      const Cell* cell = cells.Get(pr);
      used = cell && Used(*cell);
    });
    if (used) return c;
  }
  return 0;
}

void MemorySheet::ForEachCellInRow(int32_t row,
                                   const std::function<void(int32_t column, const CellContent&)>& visit) const {
  const uint32_t pr = impl_->rows.Get(row);
  if (pr == 0) return;
  // By index: a visitor that adds a column rebuilds the list, which must not pull it from
  // under this loop.
  for (size_t k = 0; k < impl_->AllColumns().size(); ++k) {
    const auto [c, pc] = impl_->AllColumns()[k];
    const Cell* cell = impl_->columns[pc].cells.Get(pr);
    if (!cell || !Used(*cell)) continue;
    visit(c, GetCell({row, c}));
  }
}

void MemorySheet::SetColumnInfo(int32_t column, const ColumnInfo& info) {
  if (column < 1 || column > kMaxColumns) {
    throw HostError("SetColumnInfo", std::to_string(column), "the column lies outside the sheet");
  }
  const uint32_t pc = impl_->EnsureColumn(column);
  impl_->columns[pc].info = info;
  impl_->columns[pc].has_info = true;
  impl_->wb().Touch(MemoryWorkbook::Impl::Change::Format);
}

ColumnInfo MemorySheet::GetColumnInfo(int32_t column) const {
  if (column < 1 || column > kMaxColumns) return {};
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
  if (row < 1 || row > kMaxRows) throw HostError("SetRowTag", std::to_string(row), "the row lies outside the sheet");
  const uint32_t pr = impl_->EnsureRow(row);
  if (impl_->row_tags.size() <= pr) impl_->row_tags.resize(static_cast<size_t>(pr) + 1, 0);
  impl_->row_tags[pr] = tag;
}

uint32_t MemorySheet::GetRowTag(int32_t row) const {
  const uint32_t pr = impl_->rows.Get(row);
  return pr < impl_->row_tags.size() ? impl_->row_tags[pr] : 0;
}

Block MemorySheet::SelectedBlock() const { return impl_->selection; }
void MemorySheet::SetSelectedBlock(const Block& block) { impl_->selection = block; }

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
    throw HostError("Sheets", std::to_string(index + 1), "the workbook has no such sheet");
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
    throw HostError("Activate", std::to_string(index + 1), "the workbook has no such sheet");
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
  if (id >= impl_->styles.size()) throw HostError("Style", std::to_string(id), "no such style");
  return impl_->styles[id];
}

int32_t MemoryWorkbook::StyleCount() const { return static_cast<int32_t>(impl_->styles.size()); }

void MemoryWorkbook::SetFunctionProvider(FunctionProvider* provider) {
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

Worksheet& MemoryApplication::ActiveSheet() {
  auto& book = impl_->book;
  if (book.SheetCount() == 0) throw HostError("ActiveSheet", "", "no workbook is open");
  MemorySheet& sheet = book.Sheet(book.ActiveSheetIndex());
  if (sheet.kind() != MemorySheet::Kind::Worksheet) {
    throw HostError("ActiveSheet", "", "the active sheet \"" + sheet.Name() + "\" is no worksheet");
  }
  return sheet;
}

void MemoryApplication::SetScreenUpdating(bool on) { impl_->screen_updating = on; }
bool MemoryApplication::ScreenUpdating() const { return impl_->screen_updating; }

std::unique_ptr<Range> MemoryApplication::Selection() {
  auto& sheet = static_cast<MemorySheet&>(ActiveSheet());
  return std::make_unique<MemoryRange>(sheet, sheet.SelectedBlock());
}

std::unique_ptr<Range> MemoryApplication::Caller() {
  const auto& callers = impl_->book.impl_->callers;
  if (callers.empty()) throw HostError("Caller", "", "no cell formula is being computed");
  const auto& frame = callers.back();
  return std::make_unique<MemoryRange>(*frame.sheet, frame.block);
}

MemoryWorkbook& MemoryApplication::workbook() const { return impl_->book; }

}  // namespace lumbrel::host
