#include "export/drawing.h"


#include <cmath>
#include <string_view>
#include <utility>

#include "survey/command_lines.h"
#include "survey/layout.h"
#include "host/number_patterns.h"
#include "host/value.h"

namespace lumbrel::exports {
namespace {

std::string Address(std::string_view column, int32_t row) {
  std::string address(column);
  address += std::to_string(row);
  return address;
}

host::Value ReadValue(host::Worksheet& sheet, std::string_view column, int32_t row) {
  return sheet.GetRange(Address(column, row))->GetValue();
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

// A cell that should hold a number: a number, a text that reads as one in full, or empty
// (an empty `number`); nullopt for anything else.
struct NumberCell {
  std::optional<double> number;
};
std::optional<NumberCell> ReadNumberCell(const host::Value& value) {
  switch (value.kind()) {
    case host::ValueKind::Empty: return NumberCell{};
    case host::ValueKind::Number:
      if (!std::isfinite(value.Number())) return std::nullopt;
      return NumberCell{value.Number()};
    case host::ValueKind::Text:
      if (const auto parsed = survey::ParseLineNumber(value.Text())) return NumberCell{*parsed};
      return std::nullopt;
    case host::ValueKind::Logical:
    case host::ValueKind::Error:
      return std::nullopt;
  }
  return std::nullopt;
}

class Reader {
 public:
  explicit Reader(host::Worksheet& sheet) : sheet_(sheet) {}

  ReadResult Read() {
    ReadResult result;
    const int32_t row_count = sheet_.UsedRowCount();
    if (!ReadOutlines(row_count, result)) return result;
    if (!ReadOrigins(result)) return result;
    if (!ReadCentreElevations(result)) return result;
    ReadLabels(result);
    return result;
  }

 private:
  // Column K: vertex lines, with a section break between two sections.
  bool ReadOutlines(int32_t row_count, ReadResult& result) {
    Drawing& drawing = result.drawing;
    drawing.outline_lines.reserve(static_cast<size_t>(row_count));
    drawing.sections.emplace_back().first_row = 1;
    first_point_rows_.push_back(0);
    for (int32_t row = 1; row <= row_count; ++row) {
      const host::Value value = ReadValue(sheet_, survey::layout::kCommandLine, row);
      std::optional<Point> vertex;
      if (value.IsText()) {
        if (value.Text() == survey::kSectionBreak) {
          if (row >= 2) ++breaks_after_row1_;
          drawing.outline_lines.push_back(value.Text());
          drawing.sections.emplace_back().first_row = row + 1;
          first_point_rows_.push_back(0);
          continue;
        }
        if (const auto point = survey::ParseVertexLine(value.Text())) vertex = Point{point->x, point->y};
      }
      if (!vertex) {
        result.error = {base::N_("%1$s: %2$s is neither a vertex line x,y nor the section break %3$s"),
                        {Address(survey::layout::kCommandLine, row), host::InMessage(value), Quoted(survey::kSectionBreak)}};
        return false;
      }
      Section& section = drawing.sections.back();
      if (section.outline.empty()) first_point_rows_.back() = row;
      section.outline.push_back(*vertex);
      drawing.outline_lines.push_back(value.Text());
    }
    row1_is_break_ = !drawing.outline_lines.empty() && drawing.outline_lines.front() == survey::kSectionBreak;
    label_count_ = row_count >= 2 ? breaks_after_row1_ + 1 : 0;
    return true;
  }

  // I and J of a section's first point row hold the origin of every row of the section.
  bool ReadOrigins(ReadResult& result) {
    for (size_t i = 0; i < result.drawing.sections.size(); ++i) {
      const int32_t row = first_point_rows_[i];
      if (row == 0) continue;
      Point origin;
      for (auto [column, coordinate] : {std::pair{survey::layout::kOriginX, &origin.x},
                                        std::pair{survey::layout::kOriginY, &origin.y}}) {
        const host::Value value = ReadValue(sheet_, column, row);
        const auto cell = ReadNumberCell(value);
        if (!cell) {
          result.error = {base::N_("%1$s: %2$s is not a section origin"), {Address(column, row), host::InMessage(value)}};
          return false;
        }
        *coordinate = cell->number.value_or(0);  // an empty cell counts as 0, as in the vertex lines
      }
      result.drawing.sections[i].origin = origin;
    }
    return true;
  }

  // Column N is numbered by section, empty sections included: row k belongs to section k.
  bool ReadCentreElevations(ReadResult& result) {
    auto& sections = result.drawing.sections;
    for (size_t i = 0; i < sections.size(); ++i) {
      const auto row = static_cast<int32_t>(i + 1);
      const host::Value value = ReadValue(sheet_, survey::layout::kCentreElevation, row);
      const auto cell = ReadNumberCell(value);
      if (!cell) {
        result.error = {base::N_("%1$s: %2$s is not a centre-line elevation"),
                        {Address(survey::layout::kCentreElevation, row), host::InMessage(value)}};
        return false;
      }
      sections[i].centre_elevation = cell->number;
    }
    return true;
  }

  // The generator counts its section entries from row 2, so when row 1 is a break the
  // empty section above it has no entry and entry 1 belongs to the second section.
  void ReadLabels(ReadResult& result) {
    Drawing& drawing = result.drawing;
    const size_t first_section = row1_is_break_ ? 1 : 0;
    drawing.label_lines.reserve(static_cast<size_t>(label_count_));
    for (int32_t entry = 1; entry <= label_count_; ++entry) {
      const host::Value value = ReadValue(sheet_, survey::layout::kLabelLine, entry);
      std::optional<Label> label;
      if (value.IsText()) {
        if (auto parts = survey::ParseLabelLine(value.Text())) {
          label = Label{{parts->at.x, parts->at.y}, parts->height, std::move(parts->text)};
        }
      }
      if (!label) {
        result.error = {base::N_("%1$s: %2$s is not a label line %3$s"),
                        {Address(survey::layout::kLabelLine, entry), host::InMessage(value),
                         Quoted(std::string(survey::kLabelPrefix) + "x,y height 0 text")}};
        return;
      }
      drawing.label_lines.push_back(value.Text());
      drawing.sections[first_section + static_cast<size_t>(entry - 1)].label = std::move(*label);
    }
  }

  host::Worksheet& sheet_;
  std::vector<int32_t> first_point_rows_;  // per section; 0 when it has no point row
  int32_t breaks_after_row1_ = 0;
  int32_t label_count_ = 0;
  bool row1_is_break_ = false;
};

}  // namespace

ReadResult ReadDrawing(host::Worksheet& sheet) { return Reader(sheet).Read(); }

std::optional<Point> CentreMark(const Section& section) {
  if (!section.centre_elevation || !section.origin) return std::nullopt;
  return Point{section.origin->x, section.origin->y + *section.centre_elevation};
}

std::string ElevationText(double elevation) { return host::FormatThreeDecimals(elevation); }

}  // namespace lumbrel::exports
