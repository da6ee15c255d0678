#pragma once
// Texts in the order the spreadsheet sorts and compares them: case ignored, an accented Latin
// letter after its plain one, Chinese in pinyin order (or by strokes), through ICU's collation,
// with the common characters under the readings GB 2312 gives them (长 under chang2, 地 di4).

#include <memory>
#include <string>
#include <string_view>

#include "host/host.h"

namespace lumbrel::workbook {

class TextCollator {
 public:
  /// The collation opens when it is first used, and that use fails with HostError when ICU
  /// has no collation for the order asked.
  TextCollator(host::SortMethod method, host::SortCase match_case);
  ~TextCollator();
  TextCollator(const TextCollator&) = delete;
  TextCollator& operator=(const TextCollator&) = delete;

  /// <0, 0 or >0; texts that are not valid UTF-8 compare by their bytes' replacement.
  int Compare(std::string_view a, std::string_view b) const;
  /// A byte string whose plain byte order is the collation order of the texts.
  std::string SortKey(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Width of a text in character cells: East Asian wide and full-width characters count two.
int DisplayWidth(std::string_view text);

}  // namespace lumbrel::workbook
