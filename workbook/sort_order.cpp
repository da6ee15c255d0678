#include "workbook/sort_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace lumbrel::workbook {
namespace {

// The kinds of key in ascending order; empty keys are last in either order.
enum class Rank : uint8_t { Number, Text, Logical, Error, Empty };
constexpr size_t kRanks = 5;

struct SortKey {
  Rank rank = Rank::Empty;
  double number = 0;
  uint32_t text = 0;  // index into the collation keys
};

Rank RankOf(host::ValueKind kind) {
  switch (kind) {
    case host::ValueKind::Number: return Rank::Number;
    case host::ValueKind::Text: return Rank::Text;
    case host::ValueKind::Logical: return Rank::Logical;
    case host::ValueKind::Error: return Rank::Error;
    case host::ValueKind::Empty: return Rank::Empty;
  }
  return Rank::Empty;
}

// The bits of a double, flipped so that unsigned order is numeric order (-0 as 0).
uint64_t OrderedBits(double number) {
  if (number == 0) number = 0.0;
  uint64_t bits = 0;
  std::memcpy(&bits, &number, sizeof bits);
  return (bits & 0x8000'0000'0000'0000ull) ? ~bits : bits | 0x8000'0000'0000'0000ull;
}

}  // namespace

std::vector<uint32_t> SortPermutation(size_t n, const std::function<host::Value(size_t)>& key_of, host::SortOrder order,
                                      const TextCollator& collator) {
  std::vector<SortKey> keys(n);
  std::vector<std::string> text_keys;
  for (size_t k = 0; k < n; ++k) {
    const host::Value v = key_of(k);
    SortKey& key = keys[k];
    key.rank = RankOf(v.kind());
    switch (v.kind()) {
      case host::ValueKind::Number: key.number = v.Number(); break;
      case host::ValueKind::Text:
        key.text = static_cast<uint32_t>(text_keys.size());
        text_keys.push_back(collator.SortKey(v.Text()));
        break;
      case host::ValueKind::Logical: key.number = v.Logical() ? 1 : 0; break;
      case host::ValueKind::Error:
      case host::ValueKind::Empty:
        break;
    }
  }
  const bool descending = order == host::SortOrder::Descending;
  // Each kind of value is sorted on its own, on a 64-bit key whose plain order is the value
  // order, the row index breaking ties (which keeps the sort stable); the kinds then follow each
  // other: numbers, texts, logicals, error values (reversed when descending), empty cells last.
  std::vector<uint32_t> text_rank(text_keys.size());
  {
    std::vector<uint32_t> by_text(text_keys.size());
    for (uint32_t t = 0; t < by_text.size(); ++t) by_text[t] = t;
    std::stable_sort(by_text.begin(), by_text.end(),
                     [&](uint32_t a, uint32_t b) { return text_keys[a] < text_keys[b]; });
    uint32_t rank = 0;
    for (size_t t = 0; t < by_text.size(); ++t) {
      if (t > 0 && text_keys[by_text[t]] != text_keys[by_text[t - 1]]) ++rank;
      text_rank[by_text[t]] = rank;
    }
  }
  std::vector<std::pair<uint64_t, uint32_t>> kinds[kRanks];
  for (size_t k = 0; k < n; ++k) {
    const SortKey& key = keys[k];
    uint64_t order_key = 0;
    switch (key.rank) {
      case Rank::Number: order_key = OrderedBits(key.number); break;
      case Rank::Text: order_key = text_rank[key.text]; break;
      case Rank::Logical: order_key = static_cast<uint64_t>(key.number); break;
      case Rank::Error:
      case Rank::Empty:
        break;
    }
    if (descending && key.rank != Rank::Empty) order_key = ~order_key;
    kinds[static_cast<size_t>(key.rank)].emplace_back(order_key, static_cast<uint32_t>(k));
  }
  std::vector<SortKey>().swap(keys);
  std::vector<uint32_t> permutation;
  permutation.reserve(n);
  constexpr Rank kAscending[] = {Rank::Number, Rank::Text, Rank::Logical, Rank::Error, Rank::Empty};
  constexpr Rank kDescending[] = {Rank::Error, Rank::Logical, Rank::Text, Rank::Number, Rank::Empty};
  for (Rank rank : descending ? kDescending : kAscending) {
    auto& list = kinds[static_cast<size_t>(rank)];
    std::sort(list.begin(), list.end());
    for (const auto& entry : list) permutation.push_back(entry.second);
    std::vector<std::pair<uint64_t, uint32_t>>().swap(list);
  }
  return permutation;
}

}  // namespace lumbrel::workbook
