#pragma once
// What the command line tells the user about a survey sheet besides running the command: the
// counts of the summary, and warnings where the data may go wrong without the command failing.
// The checks only read the sheet; none changes what a command computes. Every warning is in the
// user's language and names the rows it concerns.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/a1_address.h"
#include "workbook/memory_workbook.h"
#include "sections/draw_data.h"

namespace lumbrel::cli {

/// The sections of the sheet, cut as the drawing command cuts them (at every row whose column A
/// is empty, empty sections included), and the point rows in them.
struct SectionCount {
  int32_t rows = 0;
  int32_t sections = 0;
  int32_t points = 0;
  int32_t empty_sections = 0;
};

/// The used row count of the sheet and its sections, cut as the drawing command cuts them: read
/// once, for the checks and the summary that follow one another on a sheet none of them
/// changes. Throws host::HostError for an error value in column A.
struct SheetSections {
  int32_t rows = 0;
  std::vector<sections::SectionSpan> spans;
};
SheetSections ReadSections(workbook::MemorySheet& sheet);

/// Counts rows 1 to the used row count; throws host::HostError for an error value in column A.
SectionCount CountSections(workbook::MemorySheet& sheet);
SectionCount CountSections(const SheetSections& read);

/// The summary of a command: `pattern` (a marked message such as "sorted %1$s, %2$s, %3$s; %4$s
/// written") in the user's language with the counts of the sheet as it says them: "36
/// sections", "396 points", "0 empty sections", "431 rows" (or "36 个断面", ...).
std::string Summary(const char* pattern, workbook::MemorySheet& sheet);
std::string Summary(const char* pattern, const SheetSections& read);
std::string Summary(const char* pattern, const SectionCount& count);

/// A cell value as messages show it: 12.5, "Station" (quoted), #VALUE!, (empty).
std::string ValueShown(const host::Value& value);

/// "rows 40-52" / "第 40–52 行", "row 7" for a single one.
std::string RowsText(int32_t first, int32_t last);

/// After a command: a sheet with no point row at all (column A empty throughout), which no
/// summary of sections would make plain.
std::vector<std::string> CheckHasPoints(const SheetSections& read);

/// A number the user entered: a number, or a text that reads as one. Empty cells and logicals
/// are none here, though the commands read them as numbers in a sum.
std::optional<double> EnteredNumber(const host::Value& value);

/// "rows 40-52 (section 5, station 437.5)": section `number` as warnings name it, with its
/// grouped station as F of its last row shows it.
std::string SectionName(const workbook::MemorySheet& sheet, const sections::SectionSpan& span, size_t number);

/// The first few of `named` (warnings of one kind, one a section) into `warnings`, then how
/// many more sections there are.
void AddNamedWarnings(std::vector<std::string>& warnings, const std::vector<std::string>& named);

/// Before the initial sort, on the raw list: F already holding grouped stations (a second sort
/// shifts the data), and cells right of H that the sort does not move with their rows.
std::vector<std::string> CheckBeforeSort(workbook::MemorySheet& sheet);
/// The first of them alone: F already holding grouped stations.
std::optional<std::string> CheckAlreadySorted(workbook::MemorySheet& sheet);

/// Which command a warning advises: the sort itself, or the drawing command on a sorted sheet.
enum class SpreadAdvice { Sort, Draw };

/// Sections that hold clearly distinct stations, each named with its rows: a plus station
/// merged into its neighbour by the grouping, exact ones (1255 beside 1260) included. The
/// points of one section scatter around its station without such a gap (DistinctStations).
/// At most a few are named, then how many more there are.
std::vector<std::string> CheckStationSpread(workbook::MemorySheet& sheet, SpreadAdvice advice);
std::vector<std::string> CheckStationSpread(workbook::MemorySheet& sheet, const SheetSections& read, SpreadAdvice advice);

/// Where stations in ascending order fall into distinct stations: the index of the first of
/// each. Split at the widest gap while it is wider than 2 m and more than twice as wide as the
/// stations on its two sides spread together; {0} for the scatter of one station.
std::vector<size_t> DistinctStations(const std::vector<double>& sorted);

/// Rows in ascending order as messages name them: "row 19", "rows 19-22, 27", the first few
/// runs and then how many rows more.
std::string RowListText(const std::vector<int32_t>& rows);

/// Before the drawing command: a sheet that shows no sign of the initial sort (no separator
/// rows, so one section holds everything; no offsets in G).
std::vector<std::string> CheckBeforeDraw(workbook::MemorySheet& sheet);

/// After the drawing command: the sections with points that got no centre-line elevation in
/// column N, and why.
std::vector<std::string> CheckCentreElevations(workbook::MemorySheet& sheet);
std::vector<std::string> CheckCentreElevations(workbook::MemorySheet& sheet, const SheetSections& read);

/// When row 1 looks like a heading (texts above numbers in D to G): what the user must do,
/// to go with the failure it causes; "" when row 1 looks like a point.
std::string HeadingHint(workbook::MemorySheet& sheet);

/// The cells of the drawing command's output block H1:P65536 that hold something before the
/// command runs.
class OutputBlockSnapshot {
 public:
  explicit OutputBlockSnapshot(const workbook::MemorySheet& sheet);

  /// The warning for those of them that the command left empty, column by column, with
  /// `still_there` saying where the user still finds them; "" when there are none.
  std::string ClearedWarning(const workbook::MemorySheet& sheet, std::string_view still_there) const;

 private:
  std::vector<host::CellRef> filled_;
};

}  // namespace lumbrel::cli
