// The cell storage on its own: rows that move by chunks, column blocks, the workbook's texts.
#include "host/cell_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumbrel::host {
namespace {

// The ids of rows 1..size() in order.
std::vector<uint32_t> Ids(const RowMap& rows) {
  std::vector<uint32_t> ids;
  rows.ForRange(1, rows.size(), [&](int32_t, uint32_t id) { ids.push_back(id); });
  return ids;
}

TEST(RowMap, InsertsRowsWithoutIdsAndKeepsEveryOtherRowsId) {
  RowMap rows;
  rows.Extend(5);
  for (int32_t r = 1; r <= 5; ++r) rows.At(r) = static_cast<uint32_t>(r * 10);
  rows.Insert(2, 2);
  EXPECT_EQ(Ids(rows), (std::vector<uint32_t>{10, 0, 0, 20, 30, 40, 50}));
  EXPECT_EQ(rows.Get(4), 20u);
  EXPECT_EQ(rows.Get(8), 0u);  // beyond the end: no row
  rows.Truncate(3);
  EXPECT_EQ(Ids(rows), (std::vector<uint32_t>{10, 0, 0}));
}

TEST(RowMap, SplitsAChunkThatGrowsTooLargeAndStillFindsEveryRow) {
  // Rows inserted over and over into one place make that chunk outgrow its limit.
  RowMap rows;
  const int32_t kRows = 3 * static_cast<int32_t>(RowMap::kChunk);
  rows.Extend(kRows);
  for (int32_t r = 1; r <= kRows; ++r) rows.At(r) = static_cast<uint32_t>(r);
  for (int i = 0; i < 3; ++i) rows.Insert(10, static_cast<int32_t>(RowMap::kChunk));
  ASSERT_EQ(rows.size(), kRows + 3 * static_cast<int32_t>(RowMap::kChunk));
  const int32_t inserted = 3 * static_cast<int32_t>(RowMap::kChunk);
  for (int32_t r : {1, 9, 10, 9 + inserted, 10 + inserted, rows.size()}) {
    SCOPED_TRACE(r);
    const uint32_t expected = r < 10 ? static_cast<uint32_t>(r) : r < 10 + inserted ? 0 : static_cast<uint32_t>(r - inserted);
    EXPECT_EQ(rows.Get(r), expected);
  }
  // A walk over a range that crosses chunks visits each row once, in order.
  std::vector<int32_t> visited;
  rows.ForRange(5, 15 + inserted, [&](int32_t row, uint32_t) { visited.push_back(row); });
  ASSERT_EQ(visited.size(), static_cast<size_t>(11 + inserted));
  EXPECT_EQ(visited.front(), 5);
  EXPECT_EQ(visited.back(), 15 + inserted);
}

TEST(ColumnCells, AllocatesOnlyTheBlocksThatAreWritten) {
  ColumnCells cells;
  EXPECT_EQ(cells.Get(5), nullptr);
  cells.At(5).kind = CellKind::Number;
  cells.At(3 * ColumnCells::kBlock + 1).kind = CellKind::Text;
  EXPECT_EQ(cells.Get(5)->kind, CellKind::Number);
  EXPECT_EQ(cells.Get(ColumnCells::kBlock + 1), nullptr);  // a block between them stays unallocated
  size_t visited = 0;
  cells.ForEach([&](uint32_t, const Cell&) { ++visited; });
  EXPECT_EQ(visited, 2 * ColumnCells::kBlock);
}

TEST(StringPool, KeepsEachTextOnceAndFindsItAgainAfterGrowing) {
  StringPool pool;
  EXPECT_EQ(pool.Intern(""), 0u);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 5000; ++i) ids.push_back(pool.Intern("K" + std::to_string(i) + "+000 左幅"));
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(pool.Intern("K" + std::to_string(i) + "+000 左幅"), ids[static_cast<size_t>(i)]);
    EXPECT_EQ(pool.Get(ids[static_cast<size_t>(i)]), "K" + std::to_string(i) + "+000 左幅");
  }
  EXPECT_EQ(pool.Get(pool.Intern(std::string("a\0b", 3))), std::string_view("a\0b", 3));
}

}  // namespace
}  // namespace lumbrel::host
