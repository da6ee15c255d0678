#include "cli/survey_checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "cli/i18n.h"
#include "host/host_error.h"
#include "survey/layout.h"
#include "host/number_text.h"
#include "host/value.h"
#include "sections/cell_values.h"
#include "sections/draw_data.h"
#include "sections/initial_sort.h"

namespace lumbrel::cli {
namespace {

namespace layout = survey::layout;

// How many sections a warning of one kind names before it only counts the rest.
constexpr size_t kNamedSections = 8;

// The last row of the output block the drawing command empties.
constexpr int32_t kOutputBlockLastRow = 65536;

int32_t Column(std::string_view letters) { return *host::ParseColumnLetters(letters); }

host::Value At(const workbook::MemorySheet& sheet, std::string_view column, int32_t row) {
  return sheet.GetCellValue({row, Column(column)});
}

std::string TextAt(const workbook::MemorySheet& sheet, std::string_view column, int32_t row) {
  return sheet.GetCellText({row, Column(column)});
}

std::optional<double> Entered(const host::Value& value) { return EnteredNumber(value); }

bool IsPointRow(const workbook::MemorySheet& sheet, int32_t row) {
  return sections::IsEmptyText(At(sheet, layout::kPointId, row)) == std::optional<bool>(false);
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += Tr(separator);
    out += part;
  }
  return out;
}

// The named warnings of one kind and, past the first few, how many more sections there are.
void AddNamed(std::vector<std::string>& warnings, const std::vector<std::string>& named) {
  for (size_t i = 0; i < named.size() && i < kNamedSections; ++i) warnings.push_back(named[i]);
  if (named.size() > kNamedSections) {
    const uint64_t more = named.size() - kNamedSections;
    warnings.push_back(TrNFill("and %1$s more section like these", "and %1$s more sections like these", more));
  }
}

std::string SpanRows(const sections::SectionSpan& span) { return RowsText(span.FirstRow, span.LastRow); }

// The stations two points must lie apart, at the least, to count as two stations.
constexpr double kDistinctStationsMetres = 2;

// "column H", "columns H-J".
std::string ColumnsText(int32_t first, int32_t last) {
  if (first == last) return TrFill("column %1$s", {host::ColumnLetters(first)});
  return TrFill("columns %1$s-%2$s", {host::ColumnLetters(first), host::ColumnLetters(last)});
}

// The grouped station of a section as its label shows it: F of its last row.
std::string GroupedStation(const workbook::MemorySheet& sheet, const sections::SectionSpan& span) {
  const std::string text = TextAt(sheet, layout::kGroupedStation, span.LastRow);
  return text.empty() ? TrFill("F%1$s is empty", {std::to_string(span.LastRow)}) : text;
}

// F holds what the initial sort puts there: on every row with a station, a multiple of the
// grouping step within half a step of it. The offsets of a raw list are never that.
std::optional<std::string> AlreadySorted(const workbook::MemorySheet& sheet, int32_t row_count) {
  constexpr double kStep = sections::kGroupingStepMetres;
  int32_t first = 0;
  int32_t last = 0;
  for (int32_t row = 1; row <= row_count; ++row) {
    const std::optional<double> station = Entered(At(sheet, layout::kStation, row));
    if (!station) continue;
    const std::optional<double> grouped = Entered(At(sheet, layout::kGroupedStation, row));
    if (!grouped || std::fmod(*grouped, kStep) != 0 || std::abs(*grouped - *station) > kStep / 2) return std::nullopt;
    if (first == 0) first = row;
    last = row;
  }
  if (first == 0) return std::nullopt;
  return TrFill(
      "%1$s: F already holds the grouped stations of E, as the initial sort leaves them; a second sort "
      "inserts another column at F and moves the grouped stations to G and the offsets to H, where the "
      "drawing command does not look for them; sort the raw list only once",
      {RowsText(first, last)});
}

// The sort moves A to H of each row; what stands right of H stays where it is.
std::optional<std::string> RightOfTheSortBlock(const workbook::MemorySheet& sheet, int32_t row_count) {
  const int32_t first_outside = Column(layout::kSortBlockLast);  // H before the new column F
  uint64_t cells = 0;
  host::CellRef low{host::kMaxRows, host::kMaxColumns};
  host::CellRef high{0, 0};
  for (int32_t row = 1; row <= row_count; ++row) {
    sheet.ForEachCellInRow(
        row,
        [&](int32_t column, const workbook::CellContent& cell) {
          if (cell.value.IsEmpty() && !cell.formula) return;
          ++cells;
          low = {std::min(low.row, row), std::min(low.column, column)};
          high = {std::max(high.row, row), std::max(high.column, column)};
        },
        first_outside);
  }
  // Cells in the sheet's last column cannot move right for the new column F: the sort fails and
  // says so, and there is no result to speak of.
  if (cells == 0 || high.column >= host::kMaxColumns) return std::nullopt;
  return TrNFill("%1$s cell right of the sorted columns does not move with its row (%2$s, %3$s of the input, "
                 "%4$s of the result): it now stands beside another point",
                 "%1$s cells right of the sorted columns do not move with their rows (%2$s, %3$s of the input, "
                 "%4$s of the result): they now stand beside other points",
                 cells,
                 {RowsText(low.row, high.row), ColumnsText(low.column, high.column),
                  ColumnsText(low.column + 1, high.column + 1)});
}

}  // namespace

SheetSections ReadSections(workbook::MemorySheet& sheet) {
  SheetSections read;
  read.rows = sheet.UsedRowCount();
  read.spans = sections::BuildSpans(sheet, read.rows);
  return read;
}

std::string Summary(const char* pattern, workbook::MemorySheet& sheet) { return Summary(pattern, ReadSections(sheet)); }

std::string Summary(const char* pattern, const SheetSections& read) { return Summary(pattern, CountSections(read)); }

std::string Summary(const char* pattern, const SectionCount& count) {
  const auto n = [](int32_t value) { return static_cast<uint64_t>(std::max(value, 0)); };
  return TrFill(pattern, {TrNFill("%1$s section", "%1$s sections", n(count.sections)),
                          TrNFill("%1$s point", "%1$s points", n(count.points)),
                          TrNFill("%1$s empty section", "%1$s empty sections", n(count.empty_sections)),
                          TrNFill("%1$s row", "%1$s rows", n(count.rows))});
}

std::string ValueShown(const host::Value& value) {
  return value.IsEmpty() ? std::string(Tr("(empty)")) : host::Describe(value);
}

std::string RowsText(int32_t first, int32_t last) {
  if (first == last) return TrFill("row %1$s", {std::to_string(first)});
  return TrFill("rows %1$s-%2$s", {std::to_string(first), std::to_string(last)});
}

std::optional<double> EnteredNumber(const host::Value& value) {
  if (value.IsNumber()) return value.Number();
  if (value.IsText() && !value.Text().empty()) return sections::NumberOf(value);
  return std::nullopt;
}

std::string SectionName(const workbook::MemorySheet& sheet, const sections::SectionSpan& span, size_t number) {
  return TrFill("%1$s (section %2$s, station %3$s)",
                {SpanRows(span), std::to_string(number), GroupedStation(sheet, span)});
}

void AddNamedWarnings(std::vector<std::string>& warnings, const std::vector<std::string>& named) {
  AddNamed(warnings, named);
}

std::string RowListText(const std::vector<int32_t>& rows) {
  constexpr size_t kRuns = 6;
  std::vector<std::string> runs;
  size_t listed = 0;
  for (size_t i = 0; i < rows.size() && runs.size() < kRuns;) {
    size_t end = i + 1;
    while (end < rows.size() && rows[end] == rows[end - 1] + 1) ++end;
    runs.push_back(end - i == 1 ? std::to_string(rows[i])
                                : TrFill("%1$s-%2$s", {std::to_string(rows[i]), std::to_string(rows[end - 1])}));
    listed = end;
    i = end;
  }
  if (rows.size() == 1) return TrFill("row %1$s", {runs.front()});
  std::string text = TrFill("rows %1$s", {Join(runs, TrMark(", "))});
  if (listed < rows.size()) text += TrNFill(" and %1$s more", " and %1$s more", rows.size() - listed);
  return text;
}

SectionCount CountSections(workbook::MemorySheet& sheet) { return CountSections(ReadSections(sheet)); }

SectionCount CountSections(const SheetSections& read) {
  SectionCount count;
  count.rows = read.rows;
  for (const sections::SectionSpan& span : read.spans) {
    ++count.sections;
    if (span.FirstRow > span.LastRow) {
      ++count.empty_sections;
    } else {
      count.points += span.LastRow - span.FirstRow + 1;
    }
  }
  // A sheet without a point (an empty file, blank lines, lines of commas) is cut into empty
  // sections before and after its empty rows; it has no cross-section, empty or not.
  if (count.points == 0) count.sections = count.empty_sections = 0;
  return count;
}

std::vector<std::string> CheckHasPoints(const SheetSections& read) {
  if (CountSections(read).points > 0) return {};
  return {Tr("the sheet holds no points: column A, the point ids, is empty in every row")};
}

std::optional<std::string> CheckAlreadySorted(workbook::MemorySheet& sheet) {
  return AlreadySorted(sheet, sheet.UsedRowCount());
}

std::vector<std::string> CheckBeforeSort(workbook::MemorySheet& sheet) {
  std::vector<std::string> warnings;
  const int32_t row_count = sheet.UsedRowCount();
  if (auto warning = AlreadySorted(sheet, row_count)) warnings.push_back(*warning);
  if (auto warning = RightOfTheSortBlock(sheet, row_count)) warnings.push_back(*warning);
  return warnings;
}

std::vector<std::string> CheckStationSpread(workbook::MemorySheet& sheet, SpreadAdvice advice) {
  return CheckStationSpread(sheet, ReadSections(sheet), advice);
}

std::vector<std::string> CheckStationSpread(workbook::MemorySheet& sheet, const SheetSections& read, SpreadAdvice advice) {
  std::vector<std::string> named;
  std::vector<std::pair<double, int32_t>> stations;  // station, row; sorted by station
  for (const sections::SectionSpan& span : read.spans) {
    stations.clear();
    for (int32_t row = span.FirstRow; row <= span.LastRow; ++row) {
      if (const std::optional<double> station = Entered(At(sheet, layout::kStation, row))) stations.emplace_back(*station, row);
    }
    if (stations.size() < 2) continue;
    std::sort(stations.begin(), stations.end());
    std::vector<double> sorted(stations.size());
    for (size_t i = 0; i < stations.size(); ++i) sorted[i] = stations[i].first;
    const std::vector<size_t> starts = DistinctStations(sorted);
    if (starts.size() < 2) continue;
    std::vector<std::string> groups;
    for (size_t g = 0; g < starts.size(); ++g) {
      const size_t first = starts[g];
      const size_t end = g + 1 < starts.size() ? starts[g + 1] : stations.size();
      std::vector<int32_t> rows;
      for (size_t i = first; i < end; ++i) rows.push_back(stations[i].second);
      std::sort(rows.begin(), rows.end());
      const std::string low = TextAt(sheet, layout::kStation, stations[first].second);
      const std::string high = TextAt(sheet, layout::kStation, stations[end - 1].second);
      const std::string station = low == high ? low : TrFill("%1$s to %2$s", {low, high});
      groups.push_back(TrFill("%1$s (%2$s)", {station, RowListText(rows)}));
    }
    named.push_back(TrNFill(
        "%2$s (grouped station %3$s): %1$s distinct station in one section: %4$s; a plus station was merged into "
        "its neighbour%5$s",
        "%2$s (grouped station %3$s): %1$s distinct stations in one section: %4$s; a plus station was merged into "
        "its neighbour%5$s",
        starts.size(),
        {SpanRows(span), GroupedStation(sheet, span), Join(groups, TrMark("; ")),
         advice == SpreadAdvice::Sort
             ? std::string(Tr(": --group gap:1 keeps each station a section of its own"))
             : std::string(Tr(": sorting the raw list with --group gap:1 keeps each station a section of its own"))}));
  }
  std::vector<std::string> warnings;
  AddNamed(warnings, named);
  return warnings;
}

std::vector<size_t> DistinctStations(const std::vector<double>& sorted) {
  std::vector<size_t> starts;
  // Split at the widest gap while it is clear: wider than 2 m, and more than twice as wide as
  // the stations on both sides of it spread together. The scatter of one section's points around its station has no such gap; exact
  // plus stations (1255 beside 1260) and rods a few centimetres off their lines have one.
  const auto split = [&](auto&& self, size_t first, size_t end) -> void {
    starts.push_back(first);
    if (end - first < 2) return;
    size_t gap = first + 1;
    for (size_t i = first + 2; i < end; ++i) {
      if (sorted[i] - sorted[i - 1] > sorted[gap] - sorted[gap - 1]) gap = i;
    }
    const double apart = sorted[gap] - sorted[gap - 1];
    const double widths = (sorted[gap - 1] - sorted[first]) + (sorted[end - 1] - sorted[gap]);
    // Decided on the decimal value: stations exactly 2 m apart are one.
    if (!(apart > kDistinctStationsMetres + 1e-9) || !(apart > 2 * widths)) return;
    starts.pop_back();
    self(self, first, gap);
    self(self, gap, end);
  };
  if (!sorted.empty()) split(split, 0, sorted.size());
  return starts;
}

std::vector<std::string> CheckBeforeDraw(workbook::MemorySheet& sheet) {
  const SheetSections read = ReadSections(sheet);
  const int32_t row_count = read.rows;
  const std::vector<sections::SectionSpan>& spans = read.spans;
  std::vector<std::string> signs;
  // One section for the whole sheet is what the sort leaves of a list with a single grouped
  // station, and a sign that it has not run when F holds more than one value.
  bool one_value_in_f = true;
  const host::Value first_f = At(sheet, layout::kGroupedStation, 1);
  for (int32_t row = 2; row <= row_count && one_value_in_f; ++row) {
    one_value_in_f = At(sheet, layout::kGroupedStation, row) == first_f;
  }
  if (spans.size() == 1 && row_count > 1 && !one_value_in_f) {
    signs.push_back(TrFill("no empty row separates the cross-sections, so all %1$s rows are one section",
                           {std::to_string(row_count)}));
  }
  bool any_offset = false;
  bool any_point = false;
  for (int32_t row = 1; row <= row_count && !any_offset; ++row) {
    if (!IsPointRow(sheet, row)) continue;
    any_point = true;
    any_offset = Entered(At(sheet, layout::kOffset, row)).has_value();
  }
  if (any_point && !any_offset) {
    signs.push_back(TrFill("column G holds no offsets (%1$s)", {RowsText(1, row_count)}));
  }
  if (signs.empty()) return {};
  return {TrFill("the sheet shows no sign of the initial sort: %1$s; run \"lumbrel sort\" on the raw list first",
                 {Join(signs, TrMark("; "))})};
}

std::vector<std::string> CheckCentreElevations(workbook::MemorySheet& sheet) {
  return CheckCentreElevations(sheet, ReadSections(sheet));
}

std::vector<std::string> CheckCentreElevations(workbook::MemorySheet& sheet, const SheetSections& read) {
  std::vector<std::string> named;
  const std::vector<sections::SectionSpan>& spans = read.spans;
  for (size_t k = 1; k <= spans.size(); ++k) {
    const sections::SectionSpan& span = spans[k - 1];
    const auto section = static_cast<int32_t>(k);
    if (span.FirstRow > span.LastRow || !At(sheet, layout::kCentreElevation, section).IsEmpty()) continue;
    int32_t negative = 0;
    int32_t positive = 0;
    int32_t points = 0;
    for (int32_t row = span.FirstRow; row <= span.LastRow; ++row) {
      ++points;
      // An empty offset reads 0, on the centre line, as the drawing command reads it.
      const std::optional<double> offset = sections::NumberOf(At(sheet, layout::kOffset, row));
      if (offset && *offset < 0) ++negative;
      if (offset && *offset > 0) ++positive;
    }
    std::string why;
    if (points == 1 && negative + positive == 1) {
      why = Tr("it has a single point, off the centre line");
    } else if (negative == points) {
      why = Tr("all its offsets are negative: it has no point on the positive side of the centre line");
    } else if (positive == points) {
      why = Tr("all its offsets are positive: it has no point on the negative side of the centre line");
    } else {
      why = Tr("its elevation at offset 0 is 0, or an offset or elevation next to the centre line is no number");
    }
    named.push_back(TrFill("%1$s (section %2$s, station %3$s): no centre-line elevation, N%2$s stays empty: %4$s",
                           {SpanRows(span), std::to_string(section),
                            GroupedStation(sheet, span), why}));
  }
  std::vector<std::string> warnings;
  AddNamed(warnings, named);
  return warnings;
}

std::string HeadingHint(workbook::MemorySheet& sheet) {
  if (sheet.UsedRowCount() < 2) return {};
  std::vector<std::string> headings;
  for (std::string_view column : {"D", "E", "F", "G"}) {
    const host::Value top = At(sheet, column, 1);
    const bool heading = top.IsText() && !top.Text().empty() && !sections::NumberOf(top);
    if (heading && Entered(At(sheet, column, 2))) headings.push_back(std::string(column) + "1 " + host::QuotedText(top.Text()));
  }
  if (headings.empty()) return {};
  return TrFill(
      "row 1 of the input looks like a heading (texts above numbers: %1$s): the list must start with the first "
      "point in row 1; delete the heading row (in a .csv file, its first line) and run the command again",
      {Join(headings, TrMark(", "))});
}

OutputBlockSnapshot::OutputBlockSnapshot(const workbook::MemorySheet& sheet) {
  const int32_t first_column = Column(layout::kSortBlockLast);  // H
  // P, or the last column that holds anything when it comes before: the sorted sheet ends at G.
  const int32_t last_column = std::min(Column(layout::kOriginText), sheet.LastColumn());
  const int32_t last_row = std::min(sheet.LastRow(), kOutputBlockLastRow);
  if (last_column < first_column) return;
  // Only the block's own columns are asked for: the formulas beside it need not be computed.
  for (int32_t row = std::max(sheet.FirstRow(), 1); row <= last_row; ++row) {
    for (int32_t column = first_column; column <= last_column; ++column) {
      const workbook::CellContent cell = sheet.GetCell({row, column});
      if (cell.value.IsEmpty() && !cell.formula) continue;
      filled_.push_back({row, column});
    }
  }
}

std::string OutputBlockSnapshot::ClearedWarning(const workbook::MemorySheet& sheet, std::string_view still_there) const {
  struct Cleared {
    uint64_t cells = 0;
    int32_t first_row = 0;
    int32_t last_row = 0;
  };
  std::map<int32_t, Cleared> by_column;
  uint64_t total = 0;
  for (const host::CellRef& ref : filled_) {
    const workbook::CellContent cell = sheet.GetCell(ref);
    if (!cell.value.IsEmpty() || cell.formula) continue;
    Cleared& cleared = by_column[ref.column];
    if (cleared.cells++ == 0) cleared.first_row = ref.row;
    cleared.first_row = std::min(cleared.first_row, ref.row);
    cleared.last_row = std::max(cleared.last_row, ref.row);
    ++total;
  }
  if (total == 0) return {};
  std::vector<std::string> columns;
  for (const auto& [column, cleared] : by_column) {
    columns.push_back(TrNFill("column %2$s: %1$s cell in %3$s", "column %2$s: %1$s cells in %3$s", cleared.cells,
                              {host::ColumnLetters(column), RowsText(cleared.first_row, cleared.last_row)}));
  }
  return TrNFill(
      "the drawing command emptied %1$s cell of H1:P65536 that it did not write again (%2$s); %3$s",
      "the drawing command emptied %1$s cells of H1:P65536 that it did not write again (%2$s); %3$s", total,
      {Join(columns, TrMark("; ")), still_there});
}

}  // namespace lumbrel::cli
