// The block operations' defaults: each made of the per-cell operations a command would call,
// in the order it would call them, so that a host that answers only those works unchanged.
#include "host/host.h"

#include <algorithm>

#include "host/a1_address.h"
#include "host/formula_references.h"
#include "host/host_error.h"

namespace lumbrel::host {
namespace {

// The block an address names, as GetRange would take it; a malformed one fails as GetRange
// fails, by asking it.
Block BlockOf(Worksheet& sheet, std::string_view address) {
  if (const std::optional<Block> block = ParseBlock(address)) return *block;
  sheet.GetRange(address);
  throw HostError("Range", std::string(address), base::N_("not a valid cell address"));
}

// Formulas read in pieces of this many rows, so that no host is asked for an array of a whole
// column at once.
constexpr int32_t kFormulaRowsAtOnce = 65'536;

}  // namespace

std::vector<Value> Worksheet::GetValues(std::string_view address) {
  const Block block = BlockOf(*this, address);
  std::vector<Value> values;
  values.reserve(static_cast<size_t>(block.Rows()) * static_cast<size_t>(block.Columns()));
  std::vector<std::string> letters;
  for (int32_t c = block.first.column; c <= block.last.column; ++c) letters.push_back(ColumnLetters(c));
  for (int32_t r = block.first.row; r <= block.last.row; ++r) {
    for (const std::string& column : letters) values.push_back(GetValueAt(column, r));
  }
  return values;
}

void Worksheet::SetValues(std::string_view address, std::span<const Value> values) {
  const Block block = BlockOf(*this, address);
  const int64_t cells = static_cast<int64_t>(block.Rows()) * block.Columns();
  if (static_cast<int64_t>(values.size()) != cells) {
    throw HostError("Value", std::string(address),
                    {base::N_("%1$s values for a block of %2$s cells"), {values.size(), cells}});
  }
  std::vector<std::string> letters;
  for (int32_t c = block.first.column; c <= block.last.column; ++c) letters.push_back(ColumnLetters(c));
  size_t k = 0;
  for (int32_t r = block.first.row; r <= block.last.row; ++r) {
    for (const std::string& column : letters) SetValueAt(column, r, values[k++]);
  }
}

void Worksheet::CopyValues(std::string_view from_column, std::span<const int32_t> from_rows, std::string_view to_column,
                           int32_t first_to_row) {
  int32_t to_row = first_to_row;
  for (const int32_t from_row : from_rows) {
    const std::unique_ptr<Range> source = GetRange(CellAddress(from_column, from_row));
    GetRange(CellAddress(to_column, to_row++))->SetValueFrom(*source);
  }
}

std::vector<std::string> Worksheet::GetTexts(std::string_view column, std::span<const int32_t> rows) {
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const int32_t row : rows) texts.push_back(GetRange(CellAddress(column, row))->GetText());
  return texts;
}

void Worksheet::InsertRows(std::span<const int32_t> rows) {
  for (const int32_t row : rows) {
    const std::string line = std::to_string(row);
    const std::unique_ptr<Range> range = GetRange(line + ":" + line);
    range->Select();
    range->Insert(InsertShift::Down);
  }
}

std::vector<bool> Worksheet::SortRowBlocks(std::string_view first_column, std::string_view last_column,
                                           std::span<const RowSort> blocks, std::string_view key_column,
                                           const SortOptions& options) {
  std::vector<bool> sorted;
  sorted.reserve(blocks.size());
  for (const RowSort& block : blocks) {
    // Any failure of one block's sort is that block's; the others still sort.
    try {
      GetRange(CellAddress(first_column, block.first_row) + ":" + CellAddress(last_column, block.last_row))
          ->Sort(*GetRange(CellAddress(key_column, block.key_row)), options);
      sorted.push_back(true);
    } catch (...) {
      sorted.push_back(false);
    }
  }
  return sorted;
}

bool Worksheet::ValuesFollowRows(std::string_view address) {
  const std::optional<Block> block = ParseBlock(address);
  if (!block) return false;
  for (int32_t c = block->first.column; c <= block->last.column; ++c) {
    const std::string column = ColumnLetters(c);
    if (!MayHoldFormulas(column)) continue;
    for (int32_t first = block->first.row; first <= block->last.row; first += kFormulaRowsAtOnce) {
      const int32_t last = std::min(block->last.row, first + (kFormulaRowsAtOnce - 1));
      const std::vector<std::string> formulas =
          GetRange(CellAddress(column, first) + ":" + CellAddress(column, last))->GetFormula();
      // A host that gives no formula text for every cell tells nothing.
      if (formulas.size() != static_cast<size_t>(last - first + 1)) return false;
      for (int32_t r = first; r <= last; ++r) {
        const std::string& text = formulas[static_cast<size_t>(r - first)];
        if (text.size() > 1 && text[0] == '=' &&
            !ReadsOnlyOwnRow(FormulaBody(text), {r, c}, block->first.column, block->last.column)) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace lumbrel::host
