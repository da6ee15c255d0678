// Computing formulas: results kept until a change could affect them, cycles found, long chains
// of formulas computed without exhausting the stack.
#include "workbook/memory_workbook_impl.h"

namespace lumbrel::workbook {

host::Value MemorySheet::Impl::Evaluate(host::CellRef ref) {
  auto& book_impl = wb();
  if (book_impl.evaluation_depth > 0) return EvaluateOnce(ref);
  std::vector<TooDeep> deferred;
  for (;;) {
    try {
      if (deferred.empty()) return EvaluateOnce(ref);
      const TooDeep next = deferred.back();
      next.sheet->EvaluateOnce(next.cell);
      deferred.pop_back();
    } catch (const TooDeep& deep) {
      bool seen = false;
      for (const auto& d : deferred) seen = seen || (d.sheet == deep.sheet && d.cell == deep.cell);
      if (seen || deferred.size() > 1'000'000) {
        // Only a cycle longer than the stack limit comes back to a cell already waiting.
        Cell* c = deep.sheet->Find(deep.cell);
        c->result = CellKind::Error;
        c->payload.error = host::CellError::Ref;
        c->epoch = book_impl.epoch;
      } else {
        deferred.push_back(deep);
      }
    }
  }
}

host::Value MemorySheet::Impl::EvaluateOnce(host::CellRef ref) {
  Cell* c = Find(ref);
  auto& book_impl = wb();
  if (book_impl.CacheValid(*c) && (c->flags & kPending) == 0) return Decode(c->result, c->payload);
  // A formula that reads itself, directly or through others, gives an error value.
  if ((c->flags & kPending) != 0) return host::CellError::Ref;
  const Formula& formula = *book_impl.formulas[c->formula];
  // The stack holds a few frames per level of each formula's tree along the chain of cells
  // being computed; beyond the budget the outermost evaluation takes this cell first.
  if (book_impl.evaluation_depth > 0 && book_impl.evaluation_depth + formula.height() > kEvaluationBudget) {
    throw TooDeep{this, ref};
  }
  c->flags |= kPending;
  std::optional<host::Value> result;
  struct Unwind {
    MemorySheet::Impl& sheet;
    host::CellRef ref;
    int32_t height;
    ~Unwind() {
      sheet.wb().evaluation_depth -= height;
      if (Cell* cell = sheet.Find(ref)) cell->flags &= static_cast<uint8_t>(~kPending);
    }
  };
  {
    book_impl.evaluation_depth += formula.height();
    Unwind unwind{*this, ref, formula.height()};
    try {
      Context context(*this);
      result = formula.Evaluate(ref, context);
    } catch (const TooDeep&) {
      throw;
    } catch (...) {
      result = host::Value(host::CellError::Value);
    }
  }
  c = Find(ref);
  if (result) {
    Encode(*result, c->result, c->payload);
  } else if (c->result == CellKind::Empty) {
    // A formula this program cannot compute, without a value from its file, shows the error
    // the spreadsheet shows for a formula it cannot read, never an empty cell that reads as 0.
    Encode(host::Value(host::CellError::Name), c->result, c->payload);
  }
  c->epoch = book_impl.epoch;
  if (result && !arrays.empty()) {
    // One value fills the whole block, as the host shows a single result entered over a block.
    if (auto it = arrays.find(ref); it != arrays.end()) {
      const host::Value value = Decode(c->result, c->payload);
      FillArray(it->second, value);
      return value;
    }
  }
  return Decode(c->result, c->payload);
}


host::Value MemorySheet::Impl::Context::CallFunction(std::string_view name, std::vector<host::FormulaArgument>& args, host::CellRef at) {
  auto& book = sheet_.wb();
  if (book.provider == nullptr) return host::CellError::Name;
  host::Block caller{at, at};
  if (auto it = sheet_.arrays.find(at); it != sheet_.arrays.end()) caller = it->second.block;
  book.callers.push_back({&sheet_.self, caller});
  struct Pop {
    MemoryWorkbook::Impl& book;
    ~Pop() { book.callers.pop_back(); }
  } pop{book};
  try {
    return book.provider->Call(name, args, book.App());
  } catch (const TooDeep&) {
    throw;
  } catch (...) {
    // A failing worksheet function shows the host's error value in its cell.
    return host::CellError::Value;
  }
}

std::unique_ptr<host::Range> MemorySheet::Impl::Context::MakeRange(const host::Block& block) {
  return std::make_unique<MemoryRange>(sheet_.self, block);
}

void MemorySheet::RecalculateAll() {
  auto& i = *impl_;
  i.wb().Touch(MemoryWorkbook::Impl::Change::Value);
  std::vector<std::pair<int32_t, uint32_t>> cells;
  for (int32_t row = 1; row <= i.rows.size(); ++row) {
    i.UsedCellsOfRow(row, cells);
    const uint32_t pr = i.rows.Get(row);
    for (const auto& [c, pc] : cells) {
      const Cell* cell = i.columns[pc].cells.Get(pr);
      if (cell && cell->kind == CellKind::Formula) i.Evaluate({row, c});
    }
  }
}

void MemorySheet::UpdateFormulaResults() {
  auto& i = *impl_;
  auto visit = [&](host::CellRef ref, const Cell& cell) {
    if (cell.kind == CellKind::Formula) {
      if (!i.wb().CacheValid(cell)) i.Evaluate(ref);
    } else if ((cell.flags & kArrayPart) != 0) {
      i.ArrayPartValue(ref);
    }
  };
  std::vector<std::pair<int32_t, uint32_t>> cells;
  if (i.arrays.empty() && i.SparseRowIndex() == nullptr) {
    // Without array formulas only the columns that hold formulas have anything to compute;
    // row by row, in column order, as the walk over every cell would meet them.
    for (const auto& column : i.AllColumns()) {
      if (i.columns[column.second].has_formulas) cells.push_back(column);
    }
    if (cells.empty()) return;
    i.rows.ForRange(1, i.rows.size(), [&](int32_t row, uint32_t pr) {
      if (pr == 0) return;
      for (const auto& [c, pc] : cells) {
        if (const Cell* cell = i.columns[pc].cells.Get(pr)) visit({row, c}, *cell);
      }
    });
    return;
  }
  for (int32_t row = 1; row <= i.rows.size(); ++row) {
    i.UsedCellsOfRow(row, cells);
    if (cells.empty()) continue;
    const uint32_t pr = i.rows.Get(row);
    for (const auto& [c, pc] : cells) {
      // Computing a formula may store cells and move others: each is found anew.
      if (const Cell* cell = i.columns[pc].cells.Get(pr)) visit({row, c}, *cell);
    }
  }
}

}  // namespace lumbrel::workbook
