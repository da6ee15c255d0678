// Formats of cells and columns, and column widths from the displayed texts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "workbook/memory_workbook_impl.h"
#include "workbook/number_format.h"
#include "host/number_text.h"

namespace lumbrel::workbook {

void MemorySheet::Impl::ApplyStyle(const host::Block& block, const std::function<void(CellStyle&)>& change) {
  auto& book_impl = wb();
  std::map<StyleId, StyleId> restyled;
  auto restyle = [&](StyleId id) {
    auto it = restyled.find(id);
    if (it != restyled.end()) return it->second;
    CellStyle style = book_impl.styles[id];
    change(style);
    const StyleId new_id = book.InternStyle(style);
    restyled.emplace(id, new_id);
    return new_id;
  };
  if (block.IsWholeColumns() || block.IsWholeRows()) {
    if (block.IsWholeColumns()) {
      // Where a row has a format of its own, its cells there show that and not the column's:
      // as in the spreadsheet, they become cells of their own, which take the change.
      if (any_row_style) {
        rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
          if (RowStyleOf(pr) == nullptr) return;
          for (int32_t c = block.first.column; c <= block.last.column; ++c) {
            const Cell* cell = Find({row, c});
            if (cell && (cell->flags & kOwnStyle)) continue;  // taken below
            Cell& own = Ensure({row, c});
            own.style = EffectiveStyleAt(nullptr, pr, c);
            own.flags |= kOwnStyle;
          }
        });
      }
      for (int32_t c = block.first.column; c <= block.last.column; ++c) {
        const uint32_t pc = EnsureColumn(c);
        columns[pc].info.style = restyle(columns[pc].info.style);
        columns[pc].has_info = true;
      }
    } else {
      // Whole rows take the format as rows: their empty cells show it. A cell where a column
      // has a format of its own becomes a cell of its own first, keeping the column's format
      // beside the change, as the spreadsheet makes it.
      std::vector<int32_t> formatted_columns;
      for (const auto& [c, pc] : OrderedColumns()) {
        if (columns[pc].has_info && columns[pc].info.style != 0) formatted_columns.push_back(c);
      }
      for (int32_t row = block.first.row; row <= block.last.row; ++row) {
        const uint32_t pr = EnsureRow(row);
        for (int32_t c : formatted_columns) {
          const Cell* cell = Find({row, c});
          if (cell && (cell->flags & kOwnStyle)) continue;
          const StyleId shown = EffectiveStyleAt(nullptr, pr, c);
          Cell& own = Ensure({row, c});
          own.style = shown;
          own.flags |= kOwnStyle;
        }
        RowInfo info = RowInfoOf(pr);
        info.style = restyle(info.has_style ? info.style : 0);
        info.has_style = true;
        SetRowInfoOf(pr, info);
      }
    }
    // Cells with a style of their own take the change too; the others follow their row or column.
    for (const auto& [c, pc] : OrderedColumns(block.first.column, block.last.column)) {
      auto& cells = columns[pc].cells;
      // Most columns have no such cell: a look along the stored cells, which is cheap, spares
      // them the walk down the rows in their order, which the new styles' numbering follows.
      bool any_own = false;
      std::as_const(cells).ForEach([&](uint32_t, const Cell& cell) { any_own = any_own || (cell.flags & kOwnStyle) != 0; });
      if (!any_own) continue;
      rows.ForRange(block.first.row, block.last.row, [&](int32_t, uint32_t pr) {
        Cell* cell = pr == 0 ? nullptr : cells.GetMutable(pr);
        if (!cell || (cell->flags & kOwnStyle) == 0) return;
        cell->style = restyle(cell->style);
      });
    }
  } else {
    if (CellCount(block) > kMaxCellsWritten) {
      throw host::HostError("Format", host::AbsoluteAddress(block), base::N_("the block has too many cells to format one by one"));
    }
    ForEachCellOf(block, [&](host::CellRef ref) {
      const StyleId current = EffectiveStyle(Find(ref), ref);
      Cell& cell = Ensure(ref);
      cell.style = restyle(current);
      cell.flags |= kOwnStyle;
    });
  }
  book_impl.Touch(MemoryWorkbook::Impl::Change::Format);
}

void MemorySheet::Impl::AutoFit(int32_t first_column, int32_t last_column) {
  // What fitting asks of a cell's style, worked out once for each style met: whether its
  // constants show as they are (General or text), and its font's size.
  struct StyleLook {
    bool known = false;
    bool plain = false;
    double font_size = 11;
  };
  std::vector<StyleLook> looks;
  const auto look_of = [&](StyleId id) -> const StyleLook& {
    if (looks.size() <= id) looks.resize(static_cast<size_t>(id) + 1);
    StyleLook& look = looks[id];
    if (!look.known) {
      const CellStyle& style = wb().styles[id];
      look = {true, style.number_format == "General" || style.number_format == "@", style.font_size};
    }
    return look;
  };
  // Each stored cell is visited where it is kept rather than looked up row by row, which a
  // column of few cells would pay for every row of the sheet; a cell counts when a row of the
  // sheet holds it.
  std::vector<int32_t> row_of;  // by physical row id: the sheet row, 0 for none
  rows.ForRange(1, rows.size(), [&](int32_t row, uint32_t pr) {
    if (pr == 0) return;
    if (row_of.size() <= pr) row_of.resize(static_cast<size_t>(pr) + 1, 0);
    row_of[pr] = row;
  });
  std::vector<std::pair<int32_t, uint32_t>> shown_later;  // (row, physical row) of one column
  for (int32_t c = first_column; c <= last_column; ++c) {
    double widest = 0;
    const uint32_t pc = column_map[static_cast<size_t>(c)];
    if (pc != 0) {
      // A column often holds the same number row after row (a section's origin): its text is
      // measured once for the run.
      bool have_last = false;
      double last_number = 0;
      int last_shown = 0;
      std::as_const(columns[pc].cells).ForEach([&](uint32_t pr, const Cell& stored) {
        const Cell* cell = &stored;
        if (cell->kind == CellKind::Empty || pr >= row_of.size() || row_of[pr] == 0) return;
        const int32_t row = row_of[pr];
        const StyleId style_id = EffectiveStyleAt(cell, pr, c);
        const StyleLook& look = look_of(style_id);
        // Character cells of the default 11-point font, scaled by the cell's own size.
        // The text as the cell shows it, from the cell found here rather than looked up again.
        // A constant text or number in the General or text format shows as it is, or as its
        // number text: measured without a copy of the value (what FormatValue gives them).
        int shown = 0;
        const bool plain = (cell->flags & kArrayPart) == 0 && look.plain;
        if (plain && cell->kind == CellKind::Text) {
          shown = DisplayWidth(TextOf(cell->payload));
        } else if (plain && cell->kind == CellKind::Number) {
          const double number = cell->payload.number;
          // Compared by their bits: 0 and -0 show differently.
          if (!have_last || std::memcmp(&number, &last_number, sizeof number) != 0) {
            last_shown = DisplayWidth(host::NumberText(number));
            last_number = number;
            have_last = true;
          }
          shown = last_shown;
        } else {
          // Formatted or computed: measured below, in the order of the rows.
          shown_later.push_back({row, pr});
          return;
        }
        const double width = shown * look.font_size / 11.0;
        widest = std::max(widest, width);
      });
      // A formula is computed when its text is asked for, in the order of the rows as a walk
      // down the column asks.
      std::sort(shown_later.begin(), shown_later.end());
      for (const auto& [row, pr] : shown_later) {
        const Cell* cell = columns[pc].cells.Get(pr);
        if (cell == nullptr) continue;
        const CellStyle& style = wb().styles[EffectiveStyleAt(cell, pr, c)];
        const int shown = DisplayWidth(FormatValue(ValueOf({row, c}, *cell), style.number_format));
        widest = std::max(widest, shown * style.font_size / 11.0);
      }
      shown_later.clear();
    }
    ColumnInfo info = self.GetColumnInfo(c);
    if (widest > 0) {
      // Room for the cell's margins, as the host leaves it.
      info.width = std::min(255.0, std::ceil((widest + 0.7) * 100) / 100);
      info.custom_width = true;
    } else {
      info.width = 0;
      info.custom_width = false;
    }
    self.SetColumnInfo(c, info);
  }
}

}  // namespace lumbrel::workbook
