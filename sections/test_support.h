#pragma once
// Test helpers shared by the section tests: reading columns of the in-memory sheet, an
// application that records the screen-updating switches, and a scripted settings dialog.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/a1_address.h"
#include "survey/drawing_settings.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::sections::fixtures {

inline host::CellRef Ref(std::string_view column, int32_t row) {
  return {row, *host::ParseColumnLetters(column)};
}

using Rows = std::vector<std::vector<host::Value>>;

/// A raw list as the field gives it: id, easting, northing, elevation, station, offset, the rows
/// shuffled; the stations scatter up to 3 m around each section's own, 20 m apart. The same rows
/// on every machine for the same arguments.
inline Rows RawSurvey(int sections, int points, uint32_t seed) {
  uint32_t state = seed;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
  };
  Rows rows;
  for (int s = 0; s < sections; ++s) {
    const double station = 1000 + 20.0 * s;
    for (int p = 0; p < points; ++p) {
      const double offset = -10 + 20.0 * p / std::max(points - 1, 1) + (next() - 0.5) / 10;
      const double elevation = 100 + 0.01 * s - 0.02 * std::abs(offset) + next() / 100;
      std::string id = "P";
      id += std::to_string(rows.size() + 1);
      rows.push_back({id, 512000 + next(), 3456000 + next(), elevation, station + (next() - 0.5) * 6, offset});
    }
  }
  for (size_t i = rows.size(); i > 1; --i) std::swap(rows[i - 1], rows[static_cast<size_t>(next() * i) % i]);
  return rows;
}

/// A point row of the sorted sheet: id in A, elevation in D, grouped station in E and F (the
/// station it was grouped from), offset in G.
inline std::vector<host::Value> Point(std::string_view id, host::Value elevation, host::Value offset,
                                      host::Value station = 1000) {
  return {std::string(id), "", "", elevation, station, station, offset};
}

/// The values of rows 1..rows of one column.
inline std::vector<host::Value> Column(const workbook::MemorySheet& sheet, std::string_view column, int32_t rows) {
  std::vector<host::Value> out;
  for (int32_t r = 1; r <= rows; ++r) out.push_back(sheet.GetCellValue(Ref(column, r)));
  return out;
}

/// The displayed texts of rows 1..rows of one column.
inline std::vector<std::string> Texts(const workbook::MemorySheet& sheet, std::string_view column, int32_t rows) {
  std::vector<std::string> out;
  for (int32_t r = 1; r <= rows; ++r) out.push_back(sheet.GetCellText(Ref(column, r)));
  return out;
}

/// The application over a workbook, with a log of the screen-updating switches and of the
/// state screen updating was in while the dialog showed.
class RecordingApplication : public host::Application {
 public:
  explicit RecordingApplication(workbook::MemoryWorkbook& book) : inner_(book) {}
  host::Worksheet& ActiveSheet() override { return inner_.ActiveSheet(); }
  void SetScreenUpdating(bool on) override {
    switches.push_back(on);
    inner_.SetScreenUpdating(on);
  }
  bool ScreenUpdating() const override { return inner_.ScreenUpdating(); }
  std::unique_ptr<host::Range> Selection() override { return inner_.Selection(); }
  std::unique_ptr<host::Range> Caller() override { return inner_.Caller(); }

  std::vector<bool> switches;

 private:
  workbook::MemoryApplication inner_;
};

/// Stands in for the settings dialog: on each showing it fills the bound record with the
/// scripted values (Cancelled included).
class ScriptedDialog : public survey::ModalDialog {
 public:
  ScriptedDialog(survey::DrawingSettings& bound, survey::DrawingSettings script) : bound_(bound), script_(script) {}
  void ShowModal() override {
    ++showings;
    bound_ = script_;
  }
  int showings = 0;

 private:
  survey::DrawingSettings& bound_;
  survey::DrawingSettings script_;
};

/// The defaults of the settings dialog, confirmed.
inline survey::DrawingSettings DefaultSettings() {
  survey::DrawingSettings s;
  s.ColSpacing = 200;
  s.RowSpacing = 200;
  s.LabelOffsetX = 0;
  s.LabelOffsetY = 20;
  s.LabelSize = 1;
  s.Cancelled = false;
  return s;
}

}  // namespace lumbrel::sections::fixtures
