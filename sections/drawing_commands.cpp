#include "sections/drawing_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_lines.h"
#include "host/host_error.h"
#include "host/layout.h"
#include "host/number_text.h"
#include "sections/cell_values.h"

namespace lumbrel::sections {
namespace {

namespace layout = host::layout;

constexpr std::string_view kOperation = "draw data";
constexpr int32_t kOutlineColor = -10477568;  // red 0, green 32, blue 96
constexpr double kOutlineFontSize = 9;

class Generator {
 public:
  Generator(host::Worksheet& sheet, const host::DrawingSettings& settings)
      : sheet_(sheet), settings_(settings) {}

  void Run() {
    const int32_t row_count = sheet_.UsedRowCount();
    // The loops below ask every row of A again. Where no formula in A can change with what they
    // write, each row is read once.
    keep_separators_ = !sheet_.MayHoldFormulas(layout::kPointId);
    separators_.assign(static_cast<size_t>(std::max(row_count, 0)) + 1, kUnread);

    // Typed input: the host stores both as the number 0.
    sheet_.SetValueAt(layout::kOriginX, 1, "0");
    sheet_.SetValueAt(layout::kOriginY, 1, "0");

    // Every point row holds its section's origin; row 1 is not tested, so a separator in
    // row 1 does not move the sections below it. The origins are kept as written, numbers
    // stored as they are, for the vertex lines.
    std::vector<Origins> origins(separators_.size());
    int32_t section = 0;
    for (int32_t r = 2; r <= row_count; ++r) {
      if (IsSeparator(r)) {
        ++section;
        continue;
      }
      const host::Value x = Origin(settings_.ColSpacing, section, layout::kOriginX, r);
      sheet_.SetValueAt(layout::kOriginX, r, x);
      const host::Value y = Origin(settings_.RowSpacing, section, layout::kOriginY, r);
      sheet_.SetValueAt(layout::kOriginY, r, y);
      origins[static_cast<size_t>(r)] = {x.Number(), y.Number(), true};
    }

    // Text format first, so that the lines stay text instead of being read as numbers.
    sheet_.GetRange(layout::kCommandColumn)->SetNumberFormatLocal("@");

    for (int32_t r = 1; r <= row_count; ++r) {
      if (IsSeparator(r)) {
        sheet_.SetValueAt(layout::kCommandLine, r, std::string(host::kSectionBreak));
        continue;
      }
      const double offset = Number(layout::kOffset, r);
      // Row 1's origins were typed, and a row that a formula in A turned into a point row since
      // has none written: those are read as the sheet holds them.
      const Origins& origin = origins[static_cast<size_t>(r)];
      const double origin_x = origin.written ? origin.x : Number(layout::kOriginX, r);
      const double elevation = Number(layout::kElevation, r);
      const double origin_y = origin.written ? origin.y : Number(layout::kOriginY, r);
      sheet_.SetValueAt(layout::kCommandLine, r, host::VertexLine({offset + origin_x, elevation + origin_y}));
    }

    // Each separator closes the section above it and the last row closes the last one. Both
    // tests apply to the last row, so a separator there closes the section above it and then
    // one more, built from the separator row itself.
    int32_t k = 0;
    for (int32_t r = 2; r <= row_count; ++r) {
      if (IsSeparator(r)) WriteSectionEntry(++k, r - 1);
      if (r == row_count) WriteSectionEntry(++k, r);
    }

    auto output = sheet_.GetRange(layout::kOutputColumns);
    output->SetFontSize(kOutlineFontSize);
    output->SetFontColor(kOutlineColor);
    output->AutoFitColumns();
    sheet_.GetRange(layout::kHiddenColumns)->SetColumnsHidden(true);
    sheet_.GetRange(layout::kFirstCommandCell)->Select();
  }

 private:
  std::unique_ptr<host::Range> Cell(std::string_view column, int32_t row) {
    return sheet_.GetRange(CellAddress(column, row));
  }

  bool IsSeparator(int32_t row) {
    int8_t& kept = separators_[static_cast<size_t>(row)];
    if (kept != kUnread) return kept == kSeparator;
    const bool separator = ReadSeparator(row);
    if (keep_separators_) kept = separator ? kSeparator : kPointRow;
    return separator;
  }

  bool ReadSeparator(int32_t row) {
    const host::Value value = sheet_.GetValueAt(layout::kPointId, row);
    const std::optional<bool> empty = IsEmptyText(value);
    if (!empty) {
      const std::string address = CellAddress(layout::kPointId, row);
      throw host::HostError(std::string(kOperation), address,
                            address + " holds " + host::Describe(value) +
                                ", which tells neither a point row nor a separator row");
    }
    return *empty;
  }

  double Number(std::string_view column, int32_t row) {
    return NumberIn(column, row, sheet_.GetValueAt(column, row));
  }

  static double NumberIn(std::string_view column, int32_t row, const host::Value& value) {
    const std::optional<double> number = NumberOf(value);
    if (!number) {
      const std::string address = CellAddress(column, row);
      throw host::HostError(std::string(kOperation), address, NoNumberReason(address, value));
    }
    return *number;
  }

  // spacing * section as a 32-bit origin; a product beyond that range ends the command.
  static host::Value Origin(int32_t spacing, int32_t section, std::string_view column, int32_t row) {
    const int64_t product = static_cast<int64_t>(spacing) * section;
    if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max()) {
      const std::string address = CellAddress(column, row);
      throw host::HostError(std::string(kOperation), address,
                            "the origin of row " + std::to_string(row) + ", " + std::to_string(spacing) +
                                " x " + std::to_string(section) + " = " + std::to_string(product) +
                                ", is outside the 32-bit range");
    }
    return host::Value(static_cast<double>(product));
  }

  // An origin as it joins the text of the origin formula: an empty cell as the empty text, a
  // number as its number text. Anything else is refused rather than spliced into a formula.
  static std::string OriginText(const std::string& address, const host::Value& value) {
    if (value.IsEmpty()) return "";
    if (value.IsNumber()) return host::NumberText(value.Number());
    throw host::HostError(std::string(kOperation), address, NoNumberReason(address, value));
  }

  // L(k), O(k) and P(k) of section k, whose last row is q.
  void WriteSectionEntry(int32_t k, int32_t q) {
    auto station = Cell(layout::kGroupedStation, q);
    Cell(layout::kSectionStation, k)->SetValueFrom(*station);

    const host::Value x = sheet_.GetValueAt(layout::kOriginX, q);
    const host::Value y = sheet_.GetValueAt(layout::kOriginY, q);
    // In the sums an empty origin (a separator row) reads as 0.
    const double label_x = NumberIn(layout::kOriginX, q, x) + settings_.LabelOffsetX;
    const double label_y = NumberIn(layout::kOriginY, q, y) + settings_.LabelOffsetY;
    const std::string x_address = CellAddress(layout::kOriginX, q);
    const std::string y_address = CellAddress(layout::kOriginY, q);
    Cell(layout::kLabelLine, k)->SetValue(host::LabelLine({{label_x, label_y}, settings_.LabelSize, station->GetText()}));

    // ="200," & 200+M2: the origin as text, with the user's lift from M added to y.
    Cell(layout::kOriginText, k)
        ->SetValue("=\"" + OriginText(x_address, x) + ",\" & " + OriginText(y_address, y) + "+" +
                   std::string(layout::kUserLift) + std::to_string(k));
  }

  struct Origins {
    double x = 0;
    double y = 0;
    bool written = false;
  };
  static constexpr int8_t kUnread = 0, kSeparator = 1, kPointRow = 2;

  host::Worksheet& sheet_;
  const host::DrawingSettings& settings_;
  bool keep_separators_ = false;
  std::vector<int8_t> separators_;  // by row: what A told, once read
};

}  // namespace

void WriteDrawingCommands(host::Worksheet& sheet, const host::DrawingSettings& settings) {
  Generator(sheet, settings).Run();
}

}  // namespace lumbrel::sections
