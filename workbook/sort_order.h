#pragma once
// The order the sort puts rows in, decided on their keys alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "host/host.h"
#include "workbook/text_order.h"
#include "host/value.h"

namespace lumbrel::workbook {

/// The rows' order after a sort by their keys, as the spreadsheet sorts: numbers ascending, then
/// texts in the collation's order, logicals (FALSE before TRUE), error values; descending
/// reverses all of that; rows with an empty key come last either way. Rows with equal keys keep
/// their order. Entry k is the index of the row that goes to place k. `key_of` is asked once per
/// row, in order.
std::vector<uint32_t> SortPermutation(size_t rows, const std::function<host::Value(size_t)>& key_of, host::SortOrder order,
                                      const TextCollator& collator);

}  // namespace lumbrel::workbook
