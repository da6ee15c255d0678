#include "cli/station_options.h"

#include <algorithm>
#include <cmath>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "cli/survey_checks.h"
#include "host/a1_address.h"
#include "survey/layout.h"
#include "host/number_text.h"
#include "host/typed_number.h"
#include "host/station_format.h"
#include "host/station_text.h"
#include "sections/cell_values.h"

namespace lumbrel::cli {
namespace {

namespace layout = survey::layout;

// The stations a failure names one by one; past them it counts the rest.
constexpr size_t kNamedStations = 100;
// The conversions the summary names; past them it counts the rest.
constexpr size_t kNamedConversions = 5;

constexpr double kLargestStepMetres = 1000;

std::optional<double> PlainNumber(std::string_view text) {
  const std::optional<double> number = host::ParseTypedNumber(text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return number;
}

}  // namespace

void AddSortStationOptions(CLI::App& command, StationOptions& options) {
  command
      .add_option("--group", options.group,
                  Tr("how stations become cross-sections: nearest:M takes each station to the nearest multiple of M "
                     "metres by a formula in F, as the add-in does (default nearest:10); gap:M starts a new section "
                     "wherever two stations, in station order, lie more than M metres apart, so that plus stations "
                     "stay sections of their own and a rod a few centimetres off the section line splits nothing "
                     "(gap:1 for most surveys); F then holds each section's station as a value, the median of its "
                     "stations rounded to --station-precision"))
      ->type_name(Tr("RULE:M"));
  command
      .add_option("--station-precision", options.precision,
                  Tr("with --group gap: the metres a section's station is rounded to, 1, 0.1, 0.01 or 0.001 "
                     "(default 0.1)"))
      ->type_name(Tr("M"));
  command.add_flag("--read-stations", options.read_stations,
                   Tr("read stations typed as text as surveyors write them (K1+240, K0+437.5, 1+240) as their metres "
                      "(1240, 437.5), writing the number into E with a format that shows it as typed; the summary "
                      "names what was read. Without it, such texts stop the sort before anything is written"));
  AddDrawStationOptions(command, options);
}

void AddDrawStationOptions(CLI::App& command, StationOptions& options) {
  command
      .add_option("--station-format", options.format,
                  Tr("how F shows the grouped stations, and with them the labels of the drawing: K as surveyors "
                     "write them (K1+240, K0+437.5: a plus station keeps its decimals), plain as numbers (1240, "
                     "437.5; the sort's default); the drawing command keeps F as it is unless this is given"))
      ->type_name(Tr("FORMAT"));
}

sections::Grouping GroupingFrom(const StationOptions& options) {
  sections::Grouping grouping;
  const std::optional<double> precision = PlainNumber(options.precision);
  int decimals = -1;
  for (int d = 0; d <= 3 && precision; ++d) {
    if (std::abs(*precision - std::pow(10.0, -d)) < 1e-12) decimals = d;
  }
  if (decimals < 0) {
    throw Exit{kExitUsage, TrFill("--station-precision \"%1$s\": give 1, 0.1, 0.01 or 0.001 (metres)",
                                  {options.precision})};
  }
  grouping.station_decimals = decimals;

  std::string_view text = options.group;
  const size_t colon = text.find(':');
  const std::string_view rule = text.substr(0, colon);
  std::optional<double> step;
  if (colon != std::string_view::npos) step = PlainNumber(text.substr(colon + 1));
  const auto refused = [&]() {
    return Exit{kExitUsage, TrFill("--group \"%1$s\": give nearest:M (each station to the nearest multiple of M "
                                   "metres, e.g. nearest:10) or gap:M (a new section where stations lie more than M "
                                   "metres apart, e.g. gap:1), M from %2$s to %3$s",
                                   {options.group, host::NumberText(std::pow(10.0, -decimals)),
                                    host::NumberText(kLargestStepMetres)})};
  };
  if (rule == "nearest") {
    grouping.rule = sections::GroupingRule::Nearest;
  } else if (rule == "gap") {
    grouping.rule = sections::GroupingRule::Gap;
  } else {
    throw refused();
  }
  // Gap: two sections' medians lie more than M apart, so a step no finer than the precision
  // keeps their rounded stations apart.
  const double smallest = grouping.rule == sections::GroupingRule::Gap ? std::pow(10.0, -decimals) : 0.001;
  const double metres = step.value_or(0);
  if (!(metres >= smallest - 1e-12) || metres > kLargestStepMetres) throw refused();
  grouping.step_metres = metres;
  return grouping;
}

StationFormat StationFormatFrom(const StationOptions& options) {
  if (options.format.empty()) return StationFormat::Unchanged;
  if (options.format == "K" || options.format == "k") return StationFormat::K;
  if (options.format == "plain") return StationFormat::Plain;
  throw Exit{kExitUsage, TrFill("--station-format \"%1$s\": give K (K1+240) or plain (1240)", {options.format})};
}

std::optional<double> ReadStationText(std::string_view text) {
  if (const std::optional<double> metres = host::ParseStationText(text)) return metres;
  // "1+240": the kilometre without its letter.
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
    return host::ParseStationText("K" + std::string(text));
  }
  return std::nullopt;
}

std::vector<UnreadStation> UnreadStations(const workbook::MemorySheet& sheet) {
  std::vector<UnreadStation> unread;
  const int32_t column = *host::ParseColumnLetters(layout::kStation);
  const int32_t rows = sheet.UsedRowCount();
  for (int32_t row = 1; row <= rows; ++row) {
    const host::Value value = sheet.GetCellValue({row, column});
    if (sections::IsEmptyText(value) == std::optional<bool>(true)) continue;
    // A logical reads as a number in a sum, but it is no station.
    if (!value.IsLogical() && sections::NumberOf(value)) continue;
    UnreadStation station{row, value, std::nullopt};
    if (value.IsText()) station.metres = ReadStationText(value.Text());
    unread.push_back(std::move(station));
  }
  return unread;
}

std::string UnreadStationsMessage(const std::vector<UnreadStation>& unread, bool read_stations,
                                  std::string_view heading_hint) {
  std::vector<const UnreadStation*> named;
  size_t texts = 0;
  for (const UnreadStation& station : unread) {
    if (station.metres) ++texts;
    if (read_stations && station.metres) continue;
    named.push_back(&station);
  }
  std::string message =
      TrNFill("initial sort not started, nothing written: %1$s station of column E is no number:",
              "initial sort not started, nothing written: %1$s stations of column E are no numbers:", named.size());
  for (size_t i = 0; i < named.size() && i < kNamedStations; ++i) {
    const UnreadStation& station = *named[i];
    const std::string cell = host::CellAddress(layout::kStation, station.row);
    message += "\n  ";
    if (station.metres) {
      message += TrFill("row %1$s: %2$s %3$s, a station text for %4$s m",
                        {std::to_string(station.row), cell, ValueShown(station.value),
                         host::NumberText(*station.metres)});
    } else {
      message += TrFill("row %1$s: %2$s %3$s", {std::to_string(station.row), cell, ValueShown(station.value)});
    }
  }
  if (named.size() > kNamedStations) {
    message += "\n  " + TrNFill("and %1$s more, up to row %2$s", "and %1$s more, up to row %2$s",
                                named.size() - kNamedStations, {std::to_string(named.back()->row)});
  }
  // A heading in row 1 is what the user has to remove; the other cells need their own advice.
  const bool heading = !heading_hint.empty() && !named.empty() && named.front()->row == 1;
  if (heading) message += "\n" + std::string(heading_hint);
  if (heading && named.size() == 1 && texts == 0) return message;
  message += "\n";
  if (!read_stations && texts == named.size()) {
    message += Tr("--read-stations reads station texts such as \"K1+240\" as their metres (1240)");
  } else if (!read_stations && texts > 0) {
    message += Tr("--read-stations reads the station texts such as \"K1+240\" as their metres (1240); correct the "
                  "others in INPUT");
  } else {
    message += Tr("correct them in INPUT (or empty them: rows without a station come last) and run the command "
                  "again");
  }
  return message;
}

std::string ConvertStationTexts(host::Worksheet& sheet, const std::vector<UnreadStation>& unread) {
  std::vector<std::string> named;
  uint64_t converted = 0;
  for (const UnreadStation& station : unread) {
    if (!station.metres) continue;
    sheet.SetValueAt(layout::kStation, station.row, host::Value(*station.metres));
    // The cell shows the station as it was typed, and holds the number the grouping reads.
    const int decimals = host::StationDecimalsShown(*station.metres, 6);
    sheet.GetRange(host::CellAddress(layout::kStation, station.row))
        ->SetNumberFormatLocal(host::StationNumberFormat(decimals));
    ++converted;
    if (named.size() < kNamedConversions) {
      named.push_back(TrFill("%1$s %2$s as %3$s", {host::CellAddress(layout::kStation, station.row),
                                                   ValueShown(station.value), host::NumberText(*station.metres)}));
    }
  }
  if (converted == 0) return {};
  std::string list;
  for (const std::string& one : named) {
    if (!list.empty()) list += Tr(", ");
    list += one;
  }
  if (converted > named.size()) {
    list += TrNFill(" and %1$s more", " and %1$s more", converted - named.size());
  }
  return TrNFill("%1$s station text of E read as metres (%2$s)", "%1$s station texts of E read as metres (%2$s)",
                 converted, {list});
}

void FormatGroupedStations(host::Worksheet& sheet, StationFormat format, int max_decimals) {
  if (format == StationFormat::Unchanged) return;
  const int32_t rows = sheet.UsedRowCount();
  // One call for each run of rows that take the same format; a row without a number in F
  // (a separator) joins the run it stands in.
  std::string run_format;
  int32_t run_first = 0;
  int32_t run_last = 0;
  auto flush = [&]() {
    if (run_first == 0) return;
    sheet
        .GetRange(host::CellAddress(layout::kGroupedStation, run_first) + ":" +
                  host::CellAddress(layout::kGroupedStation, run_last))
        ->SetNumberFormatLocal(run_format);
    run_first = 0;
  };
  for (int32_t row = 1; row <= rows; ++row) {
    const host::Value value = sheet.GetValueAt(layout::kGroupedStation, row);
    if (!value.IsNumber()) {
      if (run_first != 0) run_last = row;
      continue;
    }
    std::string wanted = "General";
    switch (format) {
      case StationFormat::K:
        wanted = host::StationNumberFormat(host::StationDecimalsShown(value.Number(), max_decimals));
        break;
      case StationFormat::Plain:
      case StationFormat::Unchanged:
        break;
    }
    if (run_first != 0 && wanted != run_format) flush();
    if (run_first == 0) {
      run_first = row;
      run_format = wanted;
    }
    run_last = row;
  }
  flush();
}

int GroupedStationDecimals(const sections::Grouping& grouping) {
  switch (grouping.rule) {
    case sections::GroupingRule::Gap:
      return grouping.station_decimals;
    case sections::GroupingRule::Nearest:
      return host::StationDecimalsShown(grouping.step_metres, 6);
  }
  return 0;
}

}  // namespace lumbrel::cli
