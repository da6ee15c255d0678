#pragma once
// The stations of column E on the command line: how the sort groups them into sections
// (--group, --station-precision), stations the crew typed as text (--read-stations), and how F
// shows them (--station-format).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/host.h"
#include "workbook/memory_workbook.h"
#include "host/value.h"
#include "sections/initial_sort.h"

namespace lumbrel::cli {

/// How F shows the grouped stations.
enum class StationFormat {
  Unchanged,  // as the sheet has it: General after the sort
  Plain,      // 1240, 437.5
  K,          // K1+240, K0+437.5
};

struct StationOptions {
  std::string group = "nearest:10";
  std::string precision = "0.1";
  std::string format;       // "", "K" or "plain"
  bool read_stations = false;
};

/// Adds --group, --station-precision, --read-stations and --station-format to the sort.
void AddSortStationOptions(CLI::App& command, StationOptions& options);
/// Adds --station-format to the drawing command.
void AddDrawStationOptions(CLI::App& command, StationOptions& options);

/// The grouping the options ask for; throws Exit 2 naming the option for a text it cannot
/// read: "nearest:M" (M from 0.001 to 1000 m), "gap:M" (M no finer than the station
/// precision), a precision of 1, 0.1, 0.01 or 0.001.
sections::Grouping GroupingFrom(const StationOptions& options);
/// The format of --station-format; throws Exit 2 for another text than "K" or "plain".
StationFormat StationFormatFrom(const StationOptions& options);

/// A station text as surveyors write it read as metres: "K1+240" -> 1240, "1+240" -> 1240,
/// "DK0+437.5" -> 437.5; nullopt for any other text.
std::optional<double> ReadStationText(std::string_view text);

/// A cell of E whose station reads as no number: a station text (with its metres) or anything
/// else.
struct UnreadStation {
  int32_t row = 0;
  host::Value value;
  std::optional<double> metres;  // what it reads as a station text
};

/// Every station of rows 1 to the used row count that the grouping cannot read as a number
/// (empty cells are none).
std::vector<UnreadStation> UnreadStations(const workbook::MemorySheet& sheet);

/// The failure when stations cannot be read: each one named with its row, cell and text, the
/// station texts with what they read as, and what to do; `read_stations` says whether
/// --read-stations was given (which leaves only those that are no station texts);
/// `heading_hint` (HeadingHint) is said when row 1 is among them.
std::string UnreadStationsMessage(const std::vector<UnreadStation>& unread, bool read_stations,
                                  std::string_view heading_hint);

/// Writes the metres of every station text into its cell of E, shown as the surveyor typed it
/// (the station number format), and returns the part of the summary that says so:
/// "3 station texts of E read as metres: E12 "K1+240" as 1240, ...".
std::string ConvertStationTexts(host::Worksheet& sheet, const std::vector<UnreadStation>& unread);

/// Gives every numeric grouped station in F of rows 1 to the used row count the number format
/// `format` asks for: K shows it as surveyors write it with the decimals it has (at most
/// `max_decimals`), so that a plus station keeps its fraction in the label; Plain is General.
void FormatGroupedStations(host::Worksheet& sheet, StationFormat format, int max_decimals);

/// The decimals of a grouped station the grouping can give: the station precision for gap,
/// the step's for nearest (0 for 10 m, 1 for 2.5 m).
int GroupedStationDecimals(const sections::Grouping& grouping);

}  // namespace lumbrel::cli
