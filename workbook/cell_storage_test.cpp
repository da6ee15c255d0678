// The cell storage on its own: rows that move by chunks, column blocks, the workbook's texts.
#include "workbook/cell_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumbrel::workbook {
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

TEST(ColumnCells, ListsTheCellsOfASparseBlockAndVisitsThemInRowOrder) {
  ColumnCells cells;
  EXPECT_EQ(cells.Get(5), nullptr);
  for (uint32_t pr : {900u, 5u, 3 * ColumnCells::kBlock + 1, 17u}) cells.At(pr).payload.number = pr;
  EXPECT_EQ(cells.Get(6), nullptr);  // a row between them, in the same block, is not stored
  EXPECT_EQ(cells.Get(ColumnCells::kBlock + 1), nullptr);
  EXPECT_EQ(&cells.At(17), cells.Get(17));  // At finds a stored cell, it does not add another
  std::vector<uint32_t> visited;
  cells.ForEach([&](uint32_t pr, const Cell& cell) {
    EXPECT_EQ(cell.payload.number, pr);
    visited.push_back(pr);
  });
  EXPECT_EQ(visited, (std::vector<uint32_t>{5, 17, 900, 3 * ColumnCells::kBlock + 1}));
  EXPECT_EQ(cells.StoredCells(), 4u);
}

TEST(ColumnCells, TurnsAFullListIntoADenseBlockWithEveryCellKept) {
  // Rows written bottom up (each one goes before the others), past the list's limit, into one block.
  ColumnCells cells;
  const uint32_t n = static_cast<uint32_t>(ColumnCells::kListedCells) + 10;
  std::vector<uint32_t> rows;
  for (uint32_t k = 0; k < n; ++k) rows.push_back((k * 2654435761u) % ColumnCells::kBlock);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) cells.At(*it).payload.number = 1;
  EXPECT_EQ(cells.StoredCells(), ColumnCells::kBlock);  // dense now
  size_t written = 0;
  cells.ForEach([&](uint32_t, const Cell& cell) { written += cell.payload.number == 1; });
  EXPECT_EQ(written, rows.size());
}

TEST(ColumnCells, CostsMemoryInProportionToScatteredCells) {
  // One cell in each of 256 blocks: with a whole block per cell this took 24 MiB.
  ColumnCells cells;
  for (uint32_t b = 0; b < 256; ++b) cells.At(b * ColumnCells::kBlock + b).kind = CellKind::Number;
  EXPECT_LT(cells.StorageBytes(), 256u * 128);
  EXPECT_EQ(cells.Get(7 * ColumnCells::kBlock + 7)->kind, CellKind::Number);
  EXPECT_EQ(cells.Get(7 * ColumnCells::kBlock + 8), nullptr);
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
}  // namespace lumbrel::workbook
