// Inserting whole rows or columns: cells, formats and array formulas move along, every
// reference to a moved cell follows it, and the new lines take the formats of the line above
// (rows: the cells' formats, the row's own format and its height) or on the left (columns), as
// the spreadsheet's Insert does unless told otherwise.
#include "workbook/memory_workbook_impl.h"

namespace lumbrel::workbook {
namespace {

// The coordinate of a cell along the axis of the inserted lines.
int32_t& LineOf(host::CellRef& ref, host::Axis axis) { return axis == host::Axis::Rows ? ref.row : ref.column; }
int32_t LineOf(const host::CellRef& ref, host::Axis axis) { return axis == host::Axis::Rows ? ref.row : ref.column; }

int32_t LinesOfSheet(host::Axis axis) { return axis == host::Axis::Rows ? host::kMaxRows : host::kMaxColumns; }

// "cannot insert 2 row(s): <why>", the refusal of an insertion that would push `why` off the sheet.
base::Message CannotInsert(host::Axis axis, int32_t count, base::Message why) {
  return base::Message(axis == host::Axis::Rows ? base::N_("cannot insert %1$s row(s): %2$s")
                                          : base::N_("cannot insert %1$s column(s): %2$s"),
                       {count, std::move(why)});
}

}  // namespace

void MemorySheet::Impl::CheckNothingPushedOff(host::Axis axis, int32_t count, const std::string& address) const {
  const int32_t first_lost = LinesOfSheet(axis) - count + 1;
  switch (axis) {
    case host::Axis::Rows: {
      const auto cols = OrderedColumns();
      rows.ForRange(first_lost, host::kMaxRows, [&](int32_t row, uint32_t pr) {
        if (pr == 0) return;
        for (const auto& [c, pc] : cols) {
          const Cell* cell = columns[pc].cells.Get(pr);
          if (cell && cell->kind != CellKind::Empty) {
            throw host::HostError("Insert", address,
                            CannotInsert(axis, count,
                                         {base::N_("cell %1$s would be pushed off the sheet"), {host::ToA1({row, c})}}));
          }
        }
      });
      break;
    }
    case host::Axis::Columns:
      for (int32_t c = first_lost; c <= host::kMaxColumns; ++c) {
        const uint32_t pc = column_map[static_cast<size_t>(c)];
        if (pc == 0) continue;
        bool holds_data = false;
        columns[pc].cells.ForEach([&](uint32_t, const Cell& cell) { holds_data = holds_data || cell.kind != CellKind::Empty; });
        if (holds_data) {
          throw host::HostError("Insert", address,
                          CannotInsert(axis, count,
                                       {base::N_("column %1$s holds data that would be pushed off the sheet"),
                                        {host::ColumnLetters(c)}}));
        }
      }
      break;
  }
}

void MemorySheet::Impl::MoveLines(host::Axis axis, int32_t at, int32_t count) {
  const int32_t first_lost = LinesOfSheet(axis) - count + 1;
  switch (axis) {
    case host::Axis::Rows:
      if (at > rows.size()) return;  // nothing stored below: nothing moves
      // Rows pushed off the end lose their formats; forget their cells so they count as unused.
      rows.ForRange(first_lost, host::kMaxRows, [&](int32_t, uint32_t pr) {
        if (pr == 0) return;
        for (const auto& [c, pc] : OrderedColumns()) {
          if (Cell* cell = columns[pc].cells.GetMutable(pr)) *cell = Cell{};
        }
      });
      rows.Insert(at, count);
      rows.Truncate(host::kMaxRows);
      return;
    case host::Axis::Columns:
      for (int32_t c = first_lost; c <= host::kMaxColumns; ++c) {
        const uint32_t pc = column_map[static_cast<size_t>(c)];
        if (pc != 0) columns[pc] = Column{};
      }
      column_map.insert(column_map.begin() + at, static_cast<size_t>(count), 0);
      column_map.resize(static_cast<size_t>(host::kMaxColumns) + 1);
      ordered_dirty = true;
      return;
  }
}

void MemorySheet::Impl::CopyNeighbourFormats(host::Axis axis, int32_t at, int32_t count) {
  if (at <= 1) return;  // nothing above row 1 or left of column A
  const int32_t source = at - 1;
  switch (axis) {
    case host::Axis::Rows: {
      // The row's own format and its height, so that the new row's empty cells show the
      // row's format as the row above does; its hidden state and outline level stay with it.
      if (const RowInfo above = RowInfoOf(rows.Get(source)); above != RowInfo{}) {
        for (int32_t row = at; row < at + count; ++row) SetRowInfoOf(EnsureRow(row), above);
      }
      // Each cell of the new rows takes the format of the cell above; a cell that follows its
      // row's or column's format needs nothing.
      for (const auto& [c, pc] : OrderedColumns()) {
        const Cell* above = Find({source, c});
        if (above == nullptr || (above->flags & kOwnStyle) == 0) continue;
        const StyleId style = above->style;
        for (int32_t row = at; row < at + count; ++row) {
          Cell& cell = Ensure({row, c});
          cell.style = style;
          cell.flags |= kOwnStyle;
        }
      }
      return;
    }
    case host::Axis::Columns: {
      // A column formatted as text would turn the formulas later written into the new column
      // into texts (the initial sort's grouping formulas, which would then sort and separate
      // nothing): the new column takes General there, and the rest of the neighbour's format.
      std::map<StyleId, StyleId> without_text;
      auto copied = [&](StyleId id) {
        if (wb().styles[id].number_format != "@") return id;
        auto it = without_text.find(id);
        if (it != without_text.end()) return it->second;
        CellStyle general = wb().styles[id];
        general.number_format = "General";
        return without_text.emplace(id, book.InternStyle(general)).first->second;
      };
      const uint32_t source_pc = column_map[static_cast<size_t>(source)];
      if (source_pc != 0 && columns[source_pc].has_info) {
        // Width and format, not the hidden state.
        ColumnInfo info = columns[source_pc].info;
        info.hidden = false;
        info.style = copied(info.style);
        for (int32_t c = at; c < at + count; ++c) {
          const uint32_t pc = EnsureColumn(c);
          columns[pc].info = info;
          columns[pc].has_info = true;
        }
      }
      // The cells' own formats; where the cell on the left has none and its row is formatted
      // as text, the new cells take General the same way.
      std::vector<std::pair<int32_t, StyleId>> styled;
      if (source_pc != 0 || any_row_style) {
        rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
          const Cell* cell = pr == 0 || source_pc == 0 ? nullptr : columns[source_pc].cells.Get(pr);
          if (cell != nullptr && (cell->flags & kOwnStyle) != 0) {
            styled.emplace_back(row, cell->style);
          } else if (const RowInfo* info = RowStyleOf(pr); info && wb().styles[info->style].number_format == "@") {
            styled.emplace_back(row, info->style);
          }
        });
      }
      for (const auto& [row, style] : styled) {
        const StyleId id = copied(style);
        for (int32_t c = at; c < at + count; ++c) {
          Cell& cell = Ensure({row, c});
          cell.style = id;
          cell.flags |= kOwnStyle;
        }
      }
      return;
    }
  }
}

void MemorySheet::Impl::InsertLines(host::Axis axis, int32_t at, int32_t count, const std::string& address) {
  const int32_t limit = LinesOfSheet(axis);
  for (const auto& [anchor, entry] : arrays) {
    const host::Block& array = entry.block;
    if (LineOf(array.first, axis) < at && at <= LineOf(array.last, axis)) {
      throw host::HostError("Insert", address,
                      {axis == host::Axis::Rows ? base::N_("cannot insert rows inside the array formula over %1$s")
                                          : base::N_("cannot insert columns inside the array formula over %1$s"),
                       {host::AbsoluteAddress(array)}});
    }
    if (LineOf(array.first, axis) >= at && LineOf(array.last, axis) > limit - count) {
      throw host::HostError("Insert", address,
                      CannotInsert(axis, count,
                                   {base::N_("the array formula over %1$s would be pushed off the sheet"),
                                    {host::AbsoluteAddress(array)}}));
    }
  }
  // The host refuses an insertion that would push data off the sheet, and changes nothing.
  CheckNothingPushedOff(axis, count, address);
  MoveLines(axis, at, count);
  CopyNeighbourFormats(axis, at, count);

  // References follow the cells they name: a formula whose reference crosses the inserted lines,
  // or that moved while its reference did not, gets a new form.
  auto& book_impl = wb();
  for (const auto& [c, pc] : OrderedColumns()) {
    if (axis == host::Axis::Rows && !columns[pc].row_sensitive) continue;
    auto& cells = columns[pc].cells;
    const int32_t column = c;
    const uint32_t physical_column = pc;
    rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
      Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
      if (!cell || cell->kind != CellKind::Formula) return;
      const Formula& f = *book_impl.formulas[cell->formula];
      if (!f.DependsOnPosition(axis)) return;
      const host::CellRef now{row, column};
      host::CellRef before = now;
      if (LineOf(before, axis) >= at + count) LineOf(before, axis) -= count;
      auto tokens = f.AfterInsert(axis, at, count, before, now, name);
      if (!tokens) return;
      const uint32_t id = book_impl.InternFormula(Formula::FromTokens(std::move(*tokens)));
      SetFormulaId(*cell, physical_column, id);
    });
  }
  if (!arrays.empty()) {
    ArrayMap moved;
    for (const auto& [anchor, filed] : arrays) {
      ArrayBlock array = filed;
      if (LineOf(array.block.first, axis) >= at) {
        LineOf(array.block.first, axis) += count;
        LineOf(array.block.last, axis) += count;
      }
      FileArray(moved, array);
    }
    arrays = std::move(moved);
  }
  switch (axis) {
    case host::Axis::Rows:
      changes.push_back({StructuralChange::Kind::InsertRows, {{at, 1}, {at + count - 1, host::kMaxColumns}}});
      break;
    case host::Axis::Columns:
      changes.push_back({StructuralChange::Kind::InsertColumns, {{1, at}, {host::kMaxRows, at + count - 1}}});
      break;
  }
  book_impl.Touch(MemoryWorkbook::Impl::Change::Structure);
}

}  // namespace lumbrel::workbook
