// The order the sort gives, from the keys alone.
#include "workbook/sort_order.h"

#include <gtest/gtest.h>

namespace lumbrel::workbook {
namespace {

TEST(SortPermutation, OrdersEachKindAndKeepsEqualKeysInTheirOrder) {
  const std::vector<host::Value> keys = {"b",   10.0,  true,  host::Value(), host::CellError::NA, "A",  -3.0, "",
                                   false, "中",  "文",  host::CellError::Div0, 10.0, "a",  "Z",  -0.0, 0.0};
  const struct {
    host::SortOrder order;
    std::vector<uint32_t> permutation;
  } kCases[] = {
      // Numbers (-0 equals 0, equal ones stable), texts with "" first, case ignored and stable,
      // Latin before Chinese in pinyin order (wen, zhong), FALSE before TRUE, errors in their
      // order, the empty key last.
      {host::SortOrder::Ascending, {6, 15, 16, 1, 12, 7, 5, 13, 0, 14, 10, 9, 8, 2, 4, 11, 3}},
      // All of it reversed, equal keys still in their order, the empty key still last.
      {host::SortOrder::Descending, {4, 11, 2, 8, 9, 10, 14, 0, 5, 13, 7, 1, 12, 15, 16, 6, 3}},
  };
  const TextCollator collator(host::SortMethod::PinYin, host::SortCase::Ignore);
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    EXPECT_EQ(SortPermutation(keys.size(), [&](size_t k) { return keys[k]; }, c.order, collator), c.permutation);
  }
}

TEST(SortPermutation, AsksForEachKeyOnceInOrder) {
  std::vector<size_t> asked;
  const TextCollator collator(host::SortMethod::PinYin, host::SortCase::Ignore);
  SortPermutation(
      4, [&](size_t k) {
        asked.push_back(k);
        return host::Value(static_cast<double>(4 - k));
      },
      host::SortOrder::Ascending, collator);
  EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace lumbrel::workbook
