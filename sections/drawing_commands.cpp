#include "sections/drawing_commands.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "survey/command_lines.h"
#include "host/host_error.h"
#include "survey/layout.h"
#include "host/number_text.h"
#include "sections/cell_blocks.h"
#include "sections/cell_values.h"

namespace lumbrel::sections {
namespace {

namespace layout = survey::layout;

constexpr std::string_view kOperation = "draw data";
constexpr int32_t kOutlineColor = -10477568;  // red 0, green 32, blue 96
constexpr double kOutlineFontSize = 9;

// The rules both ways of the generator share, each failure with the message that names the cell.

// A value in A that is neither empty nor anything else: an error value.
host::HostError NeitherPointNorSeparator(int32_t row, const host::Value& value) {
  const std::string address = CellAddress(layout::kPointId, row);
  return host::HostError(std::string(kOperation), address,
                         {base::N_("%1$s holds %2$s, which tells neither a point row nor a separator row"),
                          {address, host::InMessage(value)}});
}

host::HostError NoNumber(std::string_view column, int32_t row, const host::Value& value) {
  const std::string address = CellAddress(column, row);
  return host::HostError(std::string(kOperation), address, NoNumberReason(address, value));
}

// spacing * section as a 32-bit origin; nullopt beyond that range, which ends the command.
std::optional<host::Value> Origin(int32_t spacing, int32_t section) {
  const int64_t product = static_cast<int64_t>(spacing) * section;
  if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return host::Value(static_cast<double>(product));
}

host::HostError OriginOverflow(int32_t spacing, int32_t section, std::string_view column, int32_t row) {
  const int64_t product = static_cast<int64_t>(spacing) * section;
  return host::HostError(std::string(kOperation), CellAddress(column, row),
                         {base::N_("the origin of row %1$s, %2$s x %3$s = %4$s, is outside the 32-bit range"),
                          {row, spacing, section, product}});
}

// An origin as it joins the text of the origin formula: an empty cell as the empty text, a
// number as its number text. Anything else (nullopt) is refused rather than spliced into a formula.
std::optional<std::string> OriginText(const host::Value& value) {
  if (value.IsEmpty()) return std::string();
  if (value.IsNumber()) return host::NumberText(value.Number());
  return std::nullopt;
}

// ="200," & 200+M2: the origin of section k as text, with the user's lift from M added to y.
std::string OriginFormula(const std::string& x, const std::string& y, int32_t k) {
  return "=\"" + x + ",\" & " + y + "+" + std::string(layout::kUserLift) + std::to_string(k);
}

// Step 7: the look of the output columns, and K1 selected.
void FormatOutput(host::Worksheet& sheet) {
  auto output = sheet.GetRange(layout::kOutputColumns);
  output->SetFontSize(kOutlineFontSize);
  output->SetFontColor(kOutlineColor);
  output->AutoFitColumns();
  sheet.GetRange(layout::kHiddenColumns)->SetColumnsHidden(true);
  sheet.GetRange(layout::kFirstCommandCell)->Select();
}

// The generator cell by cell, as the steps read: for a sheet whose values in A:G may change with
// what the generator writes, each cell is read when a step needs it.
class Generator {
 public:
  Generator(host::Worksheet& sheet, const survey::DrawingSettings& settings, int32_t row_count)
      : sheet_(sheet), settings_(settings), row_count_(row_count) {}

  void Run() {
    const int32_t row_count = row_count_;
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
      const std::optional<host::Value> x = Origin(settings_.ColSpacing, section);
      if (!x) throw OriginOverflow(settings_.ColSpacing, section, layout::kOriginX, r);
      sheet_.SetValueAt(layout::kOriginX, r, *x);
      const std::optional<host::Value> y = Origin(settings_.RowSpacing, section);
      if (!y) throw OriginOverflow(settings_.RowSpacing, section, layout::kOriginY, r);
      sheet_.SetValueAt(layout::kOriginY, r, *y);
      origins[static_cast<size_t>(r)] = {x->Number(), y->Number(), true};
    }

    // Text format first, so that the lines stay text instead of being read as numbers.
    sheet_.GetRange(layout::kCommandColumn)->SetNumberFormatLocal("@");

    for (int32_t r = 1; r <= row_count; ++r) {
      if (IsSeparator(r)) {
        sheet_.SetValueAt(layout::kCommandLine, r, std::string(survey::kSectionBreak));
        continue;
      }
      const double offset = Number(layout::kOffset, r);
      // Row 1's origins were typed, and a row that a formula in A turned into a point row since
      // has none written: those are read as the sheet holds them.
      const Origins& origin = origins[static_cast<size_t>(r)];
      const double origin_x = origin.written ? origin.x : Number(layout::kOriginX, r);
      const double elevation = Number(layout::kElevation, r);
      const double origin_y = origin.written ? origin.y : Number(layout::kOriginY, r);
      sheet_.SetValueAt(layout::kCommandLine, r, survey::VertexLine({offset + origin_x, elevation + origin_y}));
    }

    // Each separator closes the section above it and the last row closes the last one. Both
    // tests apply to the last row, so a separator there closes the section above it and then
    // one more, built from the separator row itself.
    int32_t k = 0;
    for (int32_t r = 2; r <= row_count; ++r) {
      if (IsSeparator(r)) WriteSectionEntry(++k, r - 1);
      if (r == row_count) WriteSectionEntry(++k, r);
    }

    FormatOutput(sheet_);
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
    if (!empty) throw NeitherPointNorSeparator(row, value);
    return *empty;
  }

  double Number(std::string_view column, int32_t row) {
    return NumberIn(column, row, sheet_.GetValueAt(column, row));
  }

  static double NumberIn(std::string_view column, int32_t row, const host::Value& value) {
    const std::optional<double> number = NumberOf(value);
    if (!number) throw NoNumber(column, row, value);
    return *number;
  }

  static std::string TextOfOrigin(std::string_view column, int32_t row, const host::Value& value) {
    std::optional<std::string> text = OriginText(value);
    if (!text) throw NoNumber(column, row, value);
    return std::move(*text);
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
    Cell(layout::kLabelLine, k)->SetValue(survey::LabelLine({{label_x, label_y}, settings_.LabelSize, station->GetText()}));

    // x before y: a formula with neither names x.
    const std::string x_text = TextOfOrigin(layout::kOriginX, q, x);
    const std::string y_text = TextOfOrigin(layout::kOriginY, q, y);
    Cell(layout::kOriginText, k)->SetValue(OriginFormula(x_text, y_text, k));
  }

  struct Origins {
    double x = 0;
    double y = 0;
    bool written = false;
  };
  static constexpr int8_t kUnread = 0, kSeparator = 1, kPointRow = 2;

  host::Worksheet& sheet_;
  const survey::DrawingSettings& settings_;
  int32_t row_count_;
  bool keep_separators_ = false;
  std::vector<int8_t> separators_;  // by row: what A told, once read
};

// The generator over columns read at once, for a sheet whose values in A:G follow their rows:
// nothing it writes can change them, so every step is planned from the values read before, up
// to the cell where it fails, and each column is then written as the steps would leave it.
class AheadGenerator {
 public:
  AheadGenerator(host::Worksheet& sheet, const survey::DrawingSettings& settings, int32_t row_count,
                 const SheetReading* reading, int32_t cleared_through, ManualCalculation* calculation)
      : sheet_(sheet), settings_(settings), n_(row_count), cleared_through_(cleared_through),
        calculation_(calculation) {
    if (reading != nullptr && reading->row_count == row_count) {
      separator_ = reading->separator;
      columns_ = reading;
    } else {
      ReadSheet();
      columns_ = &read_;
    }
  }

  void Run() {
    ReadOriginsLeftAlone();
    WriteOrigins();
    // Text format first, so that the lines stay text instead of being read as numbers.
    sheet_.GetRange(layout::kCommandColumn)->SetNumberFormatLocal("@");
    ReadBackFirstOrigins();
    WriteLines();
    WriteSectionEntries();
    if (calculation_ != nullptr) calculation_->Restore();
    FormatOutput(sheet_);
  }

 private:
  void ReadSheet() {
    const std::vector<host::Value> ids = sheet_.GetValues("A1:" + CellAddress(layout::kPointId, n_));
    separator_.assign(static_cast<size_t>(n_) + 1, false);
    for (int32_t r = 1; r <= n_; ++r) {
      const host::Value& id = ids[static_cast<size_t>(r - 1)];
      const std::optional<bool> empty = IsEmptyText(id);
      if (!empty) {
        errors_.emplace(r, id);
        continue;
      }
      separator_[static_cast<size_t>(r)] = *empty;
    }
    read_.row_count = n_;
    ReadElevationsAndOffsets(sheet_, read_);
  }

  // A failure that the A cell of `row` gives when a step tests it.
  const host::Value* ErrorIn(int32_t row) const {
    auto it = errors_.find(row);
    return it == errors_.end() ? nullptr : &it->second;
  }
  bool IsSeparator(int32_t row) const { return separator_[static_cast<size_t>(row)]; }
  // D and G of a row, as read.
  const host::Value& Elevation(int32_t row) const { return columns_->elevations[static_cast<size_t>(row - 1)]; }
  const host::Value& Offset(int32_t row) const { return columns_->offsets[static_cast<size_t>(row - 1)]; }

  // Steps 2 and 3: "0" typed into I1 and J1, then each point row's origin from row 2, up to the
  // first A that tells nothing or the first origin beyond 32 bits. I and J go in together, row
  // by row, as the steps write them.
  void WriteOrigins() {
    std::vector<std::optional<host::Value>> cells = {host::Value("0"), host::Value("0")};
    std::optional<host::HostError> failure;
    int32_t section = 0;
    written_.assign(static_cast<size_t>(n_) + 1, {});
    for (int32_t r = 2; r <= n_ && !failure; ++r) {
      if (const host::Value* error = ErrorIn(r)) {
        failure = NeitherPointNorSeparator(r, *error);
        break;
      }
      if (IsSeparator(r)) {
        ++section;
        cells.insert(cells.end(), 2, std::nullopt);
        continue;
      }
      const std::optional<host::Value> x = Origin(settings_.ColSpacing, section);
      if (!x) {
        failure = OriginOverflow(settings_.ColSpacing, section, layout::kOriginX, r);
        break;
      }
      cells.push_back(x);
      const std::optional<host::Value> y = Origin(settings_.RowSpacing, section);
      if (!y) {
        cells.push_back(std::nullopt);
        failure = OriginOverflow(settings_.RowSpacing, section, layout::kOriginY, r);
        break;
      }
      cells.push_back(y);
      written_[static_cast<size_t>(r)] = {x->Number(), y->Number(), true};
    }
    // A separator row whose I and J hold nothing may be written empty, which joins the blocks
    // around it.
    WriteCells(sheet_, kOriginXColumn, 2, 1, cells, [&](int32_t row) {
      if (row <= cleared_through_) return true;
      auto it = held_.find(row);
      return it != held_.end() && it->second.first.IsEmpty() && it->second.second.IsEmpty();
    });
    if (failure) throw *failure;
  }

  // I and J of the separator rows the command did not empty, which step 3 leaves as they are and
  // step 6 reads: read once, before anything is written.
  void ReadOriginsLeftAlone() {
    std::vector<int32_t> rows;
    for (int32_t r = std::max(2, cleared_through_ + 1); r <= n_; ++r) {
      if (IsSeparator(r)) rows.push_back(r);
    }
    if (rows.empty()) return;
    const std::vector<host::Value> held =
        sheet_.GetValues(CellAddress(layout::kOriginX, rows.front()) + ":" + CellAddress(layout::kOriginY, rows.back()));
    for (const int32_t r : rows) {
      const size_t at = static_cast<size_t>(r - rows.front()) * 2;
      held_.emplace(r, std::make_pair(held[at], held[at + 1]));
    }
  }

  // What the host made of the "0" typed into I1 and J1.
  void ReadBackFirstOrigins() {
    const std::vector<host::Value> first = sheet_.GetValues("I1:J1");
    held_.insert_or_assign(1, std::make_pair(first[0], first[1]));
  }
  // What I and J of a row hold after step 3, as steps 5 and 6 read them: what it wrote there,
  // what the host made of the "0" in row 1, nothing in a separator row the command emptied, and
  // what the sheet held before in any other.
  std::pair<host::Value, host::Value> OriginsHeld(int32_t row) const {
    const Written& w = written_[static_cast<size_t>(row)];
    if (w.done) return {host::Value(w.x), host::Value(w.y)};
    if (auto it = held_.find(row); it != held_.end()) return it->second;
    return {host::Value(), host::Value()};
  }

  static double NumberIn(std::string_view column, int32_t row, const host::Value& value) {
    const std::optional<double> number = NumberOf(value);
    if (!number) throw NoNumber(column, row, value);
    return *number;
  }

  // Step 5: a vertex line for each point row and the section break for each separator, up to
  // the first cell that holds no number (G, I, D, J in the order the line reads them).
  void WriteLines() {
    std::vector<host::Value> lines;
    lines.reserve(static_cast<size_t>(n_));
    std::optional<host::HostError> failure;
    for (int32_t r = 1; r <= n_ && !failure; ++r) {
      try {
        if (const host::Value* error = ErrorIn(r)) throw NeitherPointNorSeparator(r, *error);
        if (IsSeparator(r)) {
          lines.emplace_back(std::string(survey::kSectionBreak));
          continue;
        }
        const double offset = NumberIn(layout::kOffset, r, Offset(r));
        const Written& w = written_[static_cast<size_t>(r)];
        const auto held = OriginsHeld(r);
        const double origin_x = w.done ? w.x : NumberIn(layout::kOriginX, r, held.first);
        const double elevation = NumberIn(layout::kElevation, r, Elevation(r));
        const double origin_y = w.done ? w.y : NumberIn(layout::kOriginY, r, held.second);
        lines.emplace_back(survey::VertexLine({offset + origin_x, elevation + origin_y}));
      } catch (const host::HostError& e) {
        failure = e;
      }
    }
    if (!lines.empty()) {
      sheet_.SetValues(CellAddress(layout::kCommandLine, 1) + ":" +
                           CellAddress(layout::kCommandLine, static_cast<int32_t>(lines.size())),
                       lines);
    }
    if (failure) throw *failure;
  }

  // Step 6: L, O and P of each section. L(k) takes F(q) as it is; the label and the origin
  // formula read I(q) and J(q), which may end the step: at a value that is no number after L(k),
  // at one that is no origin after O(k).
  void WriteSectionEntries() {
    std::vector<int32_t> last_rows;
    for (int32_t r = 2; r <= n_; ++r) {
      if (IsSeparator(r)) last_rows.push_back(r - 1);
      if (r == n_) last_rows.push_back(r);
    }
    struct Entry {
      double label_x, label_y;
      std::string formula;
    };
    std::vector<Entry> entries;
    std::optional<host::HostError> failure;
    size_t stations = last_rows.size(), labels = last_rows.size();
    for (size_t i = 0; i < last_rows.size(); ++i) {
      const int32_t q = last_rows[i];
      const int32_t k = static_cast<int32_t>(i + 1);
      const auto [x, y] = OriginsHeld(q);
      Entry entry;
      try {
        entry.label_x = NumberIn(layout::kOriginX, q, x) + settings_.LabelOffsetX;
        entry.label_y = NumberIn(layout::kOriginY, q, y) + settings_.LabelOffsetY;
      } catch (const host::HostError& e) {
        failure = e;
        stations = i + 1;
        labels = i;
        break;
      }
      const std::optional<std::string> x_text = OriginText(x);
      const std::optional<std::string> y_text = OriginText(y);
      if (!x_text || !y_text) {
        failure = !x_text ? NoNumber(layout::kOriginX, q, x) : NoNumber(layout::kOriginY, q, y);
        stations = labels = i + 1;
        entries.push_back(std::move(entry));
        break;
      }
      entry.formula = OriginFormula(*x_text, *y_text, k);
      entries.push_back(std::move(entry));
    }
    const size_t formulas = failure ? stations - 1 : last_rows.size();

    if (stations > 0) {
      sheet_.CopyValues(layout::kGroupedStation, std::span(last_rows.data(), stations), layout::kSectionStation, 1);
    }
    if (labels > 0) {
      const std::vector<std::string> texts =
          sheet_.GetTexts(layout::kGroupedStation, std::span(last_rows.data(), labels));
      std::vector<host::Value> lines;
      for (size_t i = 0; i < labels; ++i) {
        lines.emplace_back(survey::LabelLine({{entries[i].label_x, entries[i].label_y}, settings_.LabelSize, texts[i]}));
      }
      sheet_.SetValues(ColumnBlock(layout::kLabelLine, labels), lines);
    }
    if (formulas > 0) {
      std::vector<host::Value> cells;
      for (size_t i = 0; i < formulas; ++i) cells.emplace_back(entries[i].formula);
      sheet_.SetValues(ColumnBlock(layout::kOriginText, formulas), cells);
    }
    if (failure) throw *failure;
  }

  static std::string ColumnBlock(std::string_view column, size_t rows) {
    return CellAddress(column, 1) + ":" + CellAddress(column, static_cast<int32_t>(rows));
  }

  struct Written {
    double x = 0;
    double y = 0;
    bool done = false;
  };
  static constexpr int32_t kOriginXColumn = 9;  // I

  host::Worksheet& sheet_;
  const survey::DrawingSettings& settings_;
  int32_t n_;
  int32_t cleared_through_;
  ManualCalculation* calculation_;
  std::vector<bool> separator_;                 // by row
  std::map<int32_t, host::Value> errors_;       // A cells that tell nothing, by row
  SheetReading read_;                           // D and G, where they were not read before
  const SheetReading* columns_ = nullptr;       // D and G, read before or here
  std::vector<Written> written_;                // the origins step 3 wrote, by row
  std::map<int32_t, std::pair<host::Value, host::Value>> held_;  // I and J read back, by row
};

// Where the generator reads the sheet at once: A:G of its rows follow their rows.
bool FollowRows(host::Worksheet& sheet, int32_t row_count) {
  return row_count >= 1 && sheet.ValuesFollowRows("A1:" + CellAddress(layout::kOffset, row_count));
}

}  // namespace

void ReadElevationsAndOffsets(host::Worksheet& sheet, SheetReading& reading) {
  const int32_t n = reading.row_count;
  reading.elevations = sheet.GetValues(CellAddress(layout::kElevation, 1) + ":" + CellAddress(layout::kElevation, n));
  reading.offsets = sheet.GetValues(CellAddress(layout::kOffset, 1) + ":" + CellAddress(layout::kOffset, n));
}

void WriteDrawingCommands(host::Worksheet& sheet, const survey::DrawingSettings& settings) {
  const int32_t row_count = sheet.UsedRowCount();
  if (FollowRows(sheet, row_count)) {
    AheadGenerator(sheet, settings, row_count, nullptr, 0, nullptr).Run();
  } else {
    Generator(sheet, settings, row_count).Run();
  }
}

void WriteDrawingCommands(host::Worksheet& sheet, const survey::DrawingSettings& settings, const SheetReading& reading,
                          ManualCalculation& calculation) {
  // Read again: the centre-line elevations written into N may have made the used range longer.
  const int32_t row_count = sheet.UsedRowCount();
  if (row_count == reading.row_count || FollowRows(sheet, row_count)) {
    AheadGenerator(sheet, settings, row_count, &reading, reading.cleared_through, &calculation).Run();
  } else {
    calculation.Restore();
    Generator(sheet, settings, row_count).Run();
  }
}

}  // namespace lumbrel::sections
