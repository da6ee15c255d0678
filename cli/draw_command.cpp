// `lumbrel draw INPUT (-o OUTPUT | --in-place) [--sheet NAME] [settings] [--commands FILE]
// [--dxf FILE] [--svg FILE] [--script FILE] [--sheets FILE ...] [--hdm FILE]`: the drawing
// command on a workbook file, with the settings typed into the settings dialog as a user would
// type them, and what the user takes to the CAD program written beside it. `lumbrel draw
// FILE.hdm --sheets OUT.pdf` draws the sections of an exchange file on sheets instead.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/dialog_settings.h"
#include "cli/i18n.h"
#include "cli/section_checks.h"
#include "cli/section_outputs.h"
#include "cli/sheet_job.h"
#include "cli/station_options.h"
#include "cli/survey_checks.h"
#include "dialogs/form_set.h"
#include "export/command_text.h"
#include "export/drawing.h"
#include "export/dxf.h"
#include "export/hdm.h"
#include "export/sheet_dxf.h"
#include "export/survey_section.h"
#include "export/svg.h"
#include "platform/posix/program_modules.h"
#include "host/ascii.h"
#include "survey/drawing_settings.h"
#include "base/staged_file.h"
#include "sections/draw_data.h"

namespace lumbrel::cli {
namespace {

constexpr const char* kDrawStep = TrMark("drawing command");

struct DrawOptions {
  std::shared_ptr<SheetJobOptions> job;
  SettingTexts settings;
  std::string commands;
  std::string dxf;
  std::string svg;
  std::string script;
  std::string layer_prefix{exports::kDefaultLayerPrefix};
  std::string layer_names;  // "" = PREFIX_SECTIONS, PREFIX_LABELS, PREFIX_CENTRE
  std::string layer_colours = "7,3,1";
  StationOptions stations;
  SectionTolerances tolerances;
  SectionOutputOptions sections;
  /// The options that work on a workbook only: a .hdm INPUT refuses them.
  std::vector<CLI::Option*> workbook_only;
};

// An export: the option that names it, its file, and how the drawing becomes its text.
struct Export {
  std::string_view flag;
  const std::string* path;
  std::function<std::string(const exports::Drawing& drawing)> render;
};

// "a,b,c" -> {"a", "b", "c"}.
std::vector<std::string_view> CommaParts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (bool more = true; more;) {
    const size_t comma = text.find(',');
    more = comma != std::string_view::npos;
    parts.push_back(text.substr(0, comma));
    text.remove_prefix(more ? comma + 1 : text.size());
  }
  return parts;
}

// --layer-prefix (or --layer-names) and --layer-colours as the DXF's layers; a name or colour a
// CAD program would refuse is a usage error before anything is read.
exports::DxfLayers LayersFrom(const DrawOptions& options) {
  exports::DxfLayers layers = exports::DxfLayers::WithPrefix(options.layer_prefix);
  std::string option = "--layer-prefix";
  std::string given = options.layer_prefix;
  if (!options.layer_names.empty()) {
    option = "--layer-names";
    given = options.layer_names;
    const std::vector<std::string_view> names = CommaParts(options.layer_names);
    const bool different = names.size() == 3 && names[0] != names[1] && names[1] != names[2] && names[0] != names[2];
    if (!different) {
      throw Exit{kExitUsage, TrFill("--layer-names \"%1$s\": give three different layer names, for the sections, "
                                    "the labels and the centre-line marks, e.g. 断面线,桩号,中桩",
                                    {options.layer_names})};
    }
    layers.sections.name = names[0];
    layers.labels.name = names[1];
    layers.centre.name = names[2];
  }
  // The sheets' longest layer name too, from the prefix: a prefix that fits the drawing's may
  // not fit it.
  const struct {
    std::string_view option;
    std::string_view given;
    std::string name;
  } checked[] = {{option, given, layers.sections.name},
                 {option, given, layers.labels.name},
                 {option, given, layers.centre.name},
                 {"--layer-prefix", options.layer_prefix,
                  exports::SheetLayerName(options.layer_prefix, exports::SheetLayer::CentreLine)}};
  for (const auto& layer : checked) {
    if (const std::optional<base::Message> fault = exports::LayerNameFault(layer.name)) {
      throw Exit{kExitUsage, TrFill("%1$s \"%2$s\": the layer name %3$s cannot be used: %4$s",
                                    {layer.option, layer.given, layer.name, Tr(*fault)})};
    }
  }
  std::vector<int> colours;
  for (const std::string_view part : CommaParts(options.layer_colours)) {
    int colour = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), colour);
    const bool fits = ec == std::errc() && end == part.data() + part.size() && colour >= 1 && colour <= 255;
    colours.push_back(fits ? colour : 0);
  }
  if (std::find(colours.begin(), colours.end(), 0) != colours.end()) colours.clear();
  if (colours.size() != 3) {
    throw Exit{kExitUsage, TrFill("--layer-colours \"%1$s\": give three colour numbers from 1 to 255, for the "
                                  "sections, the labels and the centre-line marks, e.g. 7,3,1",
                                  {options.layer_colours})};
  }
  layers.sections.colour = colours[0];
  layers.labels.colour = colours[1];
  layers.centre.colour = colours[2];
  return layers;
}

// The preview's words in the user's language.
exports::SvgCaptions Captions() {
  exports::SvgCaptions captions;
  captions.title = [](size_t drawn) { return TrNFill("%1$s cross-section", "%1$s cross-sections", drawn); };
  captions.texts_shown = [](size_t shown, size_t all) {
    return TrFill("; labels and centre-line elevations shown where there is room (%1$s of %2$s), every section's "
                  "in its panel",
                  {std::to_string(shown), std::to_string(all)});
  };
  captions.scales_left_out =
      Tr("; grid or scales left out where the coordinates are too large to number at their steps");
  captions.panels = Tr("Each section with points at one scale, centre line in the middle; offsets and elevations in m");
  captions.row = [](int32_t row) { return TrFill("row %1$s", {std::to_string(row)}); };
  return captions;
}

// "drawing command stopped at row 12: G12 holds the text "abc", which is no number"
std::string DrawFailure(const host::HostError& error, workbook::MemorySheet&) {
  if (const std::optional<host::CellRef> at = host::ParseA1(error.address())) {
    return TrFill("drawing command stopped at row %1$s: %2$s",
                  {std::to_string(at->row), Tr(error.reason())});
  }
  return TrFill("drawing command stopped: %1$s", {Tr(base::MessageOf(error))});
}

bool IsHdmFile(const std::string& path) {
  return host::EqualsIgnoringAsciiCase(std::filesystem::path(path).extension().string(), ".hdm");
}

// "read 36 sections, 396 points, 0 empty sections"
std::string HdmSummary(const std::vector<exports::SurveySection>& sections) {
  SectionCount count;
  for (const exports::SurveySection& section : sections) {
    ++count.sections;
    count.points += static_cast<int32_t>(section.points.size());
    if (section.points.empty()) ++count.empty_sections;
  }
  return Summary(kHdmSummary, count);
}

// The sections of a .hdm INPUT on sheets, or in another .hdm file: no workbook is read or
// written, so that sections from the survey software get sheets too.
void RunDrawFromHdm(const DrawOptions& options) {
  for (const CLI::Option* option : options.workbook_only) {
    if (option->count() > 0) {
      throw Exit{kExitUsage, TrFill("%1$s does not go with a .hdm INPUT, which holds sections, not a workbook",
                                    {option->get_name()})};
    }
  }
  const std::string& input = options.job->input;
  if (!options.sections.Any()) {
    throw Exit{kExitUsage, TrFill("%1$s: a .hdm INPUT needs --sheets FILE or --hdm FILE", {input})};
  }
  LayersFrom(options);
  const SectionOutputs outputs(options.sections, options.layer_prefix, SectionSource::FileLines);
  const std::vector<NamedFile> files = outputs.Files();
  CheckOutputs(input, files);

  std::ifstream in(input, std::ios::binary);
  if (!in) throw Exit{kExitUsage, TrFill("%1$s: cannot open it (%2$s)", {input, std::strerror(errno)})};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Exit{kExitUsage, TrFill("cannot read %1$s: %2$s", {input, std::strerror(errno)})};
  const exports::HdmReadResult read = exports::ReadHdm(text);
  if (!read) throw Exit{kExitUsage, input + ": " + Tr(read.error)};

  Report report;
  for (const exports::HdmSkippedSurface& skipped : read.skipped) {
    report.warnings.push_back(TrFill("line %1$s: NEXT starts a second surface of the section (%2$s points), which is "
                                     "left out: the sheets draw the first",
                                     {std::to_string(skipped.line), std::to_string(skipped.points)}));
  }
  std::vector<base::StagedFile> staged;
  try {
    for (const NamedFile& file : files) staged.emplace_back(file.path);
    const std::vector<std::string> texts = outputs.Render(read.sections, outputs.RoadName("", input), report.warnings);
    for (size_t i = 0; i < staged.size(); ++i) staged[i].Write(texts[i]);
    for (size_t i = 0; i < staged.size(); ++i) {
      staged[i].Commit();
      report.files.push_back(files[i].path);
      if (!staged[i].notice().empty()) report.warnings.push_back(Tr(staged[i].notice()));
    }
  } catch (const base::OutputError& error) {
    report.Print(options.job->quiet);
    throw Exit{kExitFailed, Tr(base::MessageOf(error))};
  }
  report.summary = HdmSummary(read.sections);
  report.Print(options.job->quiet);
}

void RunDraw(const DrawOptions& options) {
  if (IsHdmFile(options.job->input)) return RunDrawFromHdm(options);
  const exports::DxfLayers layers = LayersFrom(options);
  const StationFormat station_format = StationFormatFrom(options.stations);
  const exports::SvgCaptions captions = Captions();
  const SectionOutputs section_outputs(options.sections, options.layer_prefix, SectionSource::SheetRows);
  std::vector<Export> exports;
  if (!options.commands.empty()) exports.push_back({"--commands", &options.commands, exports::CommandText});
  if (!options.dxf.empty()) {
    exports.push_back({"--dxf", &options.dxf, [&layers, &options](const exports::Drawing& d) {
                         try {
                           return DrawingDxf()(d, layers);
                         } catch (const platform::ModuleError& error) {
                           throw Exit{kExitFailed, TrFill("--dxf %1$s: %2$s", {options.dxf, Tr(base::MessageOf(error))})};
                         }
                       }});
  }
  if (!options.svg.empty()) {
    exports.push_back({"--svg", &options.svg, [&captions](const exports::Drawing& d) { return exports::Svg(d, captions); }});
  }
  if (!options.script.empty()) exports.push_back({"--script", &options.script, exports::CadScript});
  // Every output has to be another file than the workbook files and the other outputs, or one
  // would silently replace another.
  std::vector<NamedFile> named;
  for (const Export& e : exports) named.push_back({std::string(e.flag), *e.path});
  const std::vector<NamedFile> section_files = section_outputs.Files();
  named.insert(named.end(), section_files.begin(), section_files.end());
  CheckSheetJob(*options.job, named);

  // The texts go through the dialog's own OK click before any file is read, so that a text it
  // refuses is a usage error and nothing is written.
  survey::DrawingSettings settings;
  dialogs::FormSet form(settings);
  options.settings.TypeInto(form);
  ConfirmingUser user;
  form.ShowModal(user);
  if (user.refusal) throw Exit{kExitUsage, RefusalMessage(*user.refusal)};
  const std::vector<std::string> setting_warnings = options.settings.Warnings(settings);

  // Every export is staged beside its target first, so that a folder that does not take it
  // shows before the drawing runs; it is put in place only once the workbook has been written
  // too, so that a failure anywhere leaves every target as it was.
  std::vector<base::StagedFile> staged;
  try {
    for (const Export& e : exports) staged.emplace_back(*e.path);
    for (const NamedFile& file : section_files) staged.emplace_back(file.path);
  } catch (const base::OutputError& error) {
    throw Exit{kExitFailed, Tr(base::MessageOf(error))};
  }

  // The drawing command shows the same dialog again; it holds the confirmed texts.
  dialogs::FormSetDialog dialog(form, user);
  std::optional<OutputBlockSnapshot> before_drawing;
  bool sorted_sheet = true;
  std::string road_name;
  std::vector<std::string> section_warnings;
  SheetJob job;
  job.step = kDrawStep;
  job.failure_text = DrawFailure;
  job.before = [&](io::WorkbookFile& file, Report& report) {
    report.warnings = setting_warnings;
    report.failure_hint = HeadingHint(file.sheet());
    road_name = section_outputs.RoadName(file.title(), options.job->input);
    before_drawing.emplace(file.sheet());
    const std::vector<std::string> unsorted = CheckBeforeDraw(file.sheet());
    sorted_sheet = unsorted.empty();
    report.warnings.insert(report.warnings.end(), unsorted.begin(), unsorted.end());
    // The order the crew measured in is there only before the drawing sorts each section.
    if (sorted_sheet && !options.job->quiet) {
      const SheetSections read = ReadSections(file.sheet());
      for (std::string& w : CheckOffsetOrder(file.sheet(), read, ReadSectionPoints(file.sheet(), read),
                                             options.tolerances, CheckedBy::Draw)) {
        report.warnings.push_back(std::move(w));
      }
    }
  };
  job.run = [&](workbook::MemoryApplication& app, io::WorkbookFile&) {
    // The labels show F as its number format does.
    FormatGroupedStations(app.ActiveSheet(), station_format, 3);
    sections::DrawData(app, dialog, settings);
    if (settings.Cancelled) throw Exit{kExitUsage, RefusalMessage(user.refusal.value_or(dialogs::BoxFailure{}))};
    if (staged.empty()) return;
    const exports::ReadResult read = exports::ReadDrawing(app.ActiveSheet());
    if (!read) throw Exit{kExitFailed, TrFill("cannot export the drawing: %1$s", {Tr(read.error)})};
    try {
      for (size_t i = 0; i < exports.size(); ++i) staged[i].Write(exports[i].render(read.drawing));
      if (section_files.empty()) return;
      const std::vector<std::string> texts =
          section_outputs.Render(exports::SurveySectionsOf(read.drawing), road_name, section_warnings);
      for (size_t i = 0; i < texts.size(); ++i) staged[exports.size() + i].Write(texts[i]);
    } catch (const base::OutputError& error) {
      throw Exit{kExitFailed, Tr(base::MessageOf(error))};
    }
  };
  job.after = [&](io::WorkbookFile& file, Report& report) {
    report.warnings.insert(report.warnings.end(), section_warnings.begin(), section_warnings.end());
    if (before_drawing) {
      const std::string cleared = before_drawing->ClearedWarning(file.sheet(), WhereTheInputStays(*options.job));
      if (!cleared.empty()) report.warnings.push_back(cleared);
    }
    // The sections are read once for the checks and the summary, where the first of them needs them.
    std::optional<SheetSections> read;
    const auto sections = [&]() -> const SheetSections& {
      if (!read) read = ReadSections(file.sheet());
      return *read;
    };
    // On a sheet that was never sorted the sections are no cross-sections: what they hold says
    // nothing more than that warning did.
    if (sorted_sheet) {
      const auto add = [&](std::vector<std::string> warnings) {
        for (std::string& w : warnings) report.warnings.push_back(std::move(w));
      };
      add(CheckStationSpread(file.sheet(), sections(), SpreadAdvice::Draw));
      add(CheckCentreElevations(file.sheet(), sections()));
      const auto points = ReadSectionPoints(file.sheet(), sections());
      add(CheckInterpolatedCentres(file.sheet(), sections(), points, options.tolerances));
      add(CheckSides(file.sheet(), sections(), points, options.tolerances, CheckedBy::Draw));
      add(CheckRepeatedPoints(file.sheet(), sections(), points, options.tolerances));
      add(CheckElevationJumps(file.sheet(), sections(), points, options.tolerances));
    }
    for (std::string& w : CheckHasPoints(sections())) report.warnings.push_back(std::move(w));
    report.summary = Summary(kDrawSummary, sections());
  };
  Report report = RunSheetJob(*options.job, job);
  try {
    for (base::StagedFile& file : staged) {
      file.Commit();
      const auto i = static_cast<size_t>(&file - staged.data());
      report.files.push_back(i < exports.size() ? *exports[i].path : section_files[i - exports.size()].path);
      if (!file.notice().empty()) report.warnings.push_back(Tr(file.notice()));
    }
  } catch (const base::OutputError& error) {
    report.Print(options.job->quiet);
    throw Exit{kExitFailed, Tr(base::MessageOf(error))};
  }
  report.Print(options.job->quiet);
}

}  // namespace

void AddDrawCommand(CLI::App& app) {
  auto options = std::make_shared<DrawOptions>();
  CLI::App* command = app.add_subcommand(
      "draw",
      Tr("The drawing command (绘制数据) on a sorted survey sheet. Each section is sorted by offset, its "
         "centre-line elevation goes into N and the CAD command lines into I to P; as files, it writes the command "
         "lines, a DXF drawing and an SVG preview. The settings are the texts typed into the settings dialog, read as it reads them. "
         "Offsets, elevations and spacings are metres, and the drawing's units are metres too: one drawing unit "
         "is one metre. Cross-section sheets at scale (PDF, DXF, SVG) and a .hdm exchange file come from the same "
         "sections; a .hdm INPUT (from the South survey software) gives them without a workbook: lumbrel draw "
         "FILE.hdm --sheets OUT.pdf."));
  command->footer(std::string(Tr(kSummaryFooter)) + "\n" + Tr(kExitFooter));
  options->job = AddSheetJobOptions(*command);
  command->get_option("INPUT")->description(
      Tr("the sorted survey to draw, .xlsx or .csv; or a .hdm file of sections, for --sheets and --hdm"));
  options->settings.AddOptions(*command, "");
  command->add_option("--commands", options->commands,
                      Tr("write the command lines (column K, then the labels of column O) to this file, CRLF line "
                         "ends, UTF-8: what is pasted into the CAD program's command line"))
      ->type_name(Tr("FILE"));
  command->add_option("--dxf", options->dxf,
                      Tr("write the drawing to this DXF file (AutoCAD 2000, in metres): the outlines, the station "
                         "labels, and a cross with the value of each centre-line elevation, each on a layer of its "
                         "own"))
      ->type_name(Tr("FILE"));
  CLI::Option* prefix =
      command->add_option("--layer-prefix", options->layer_prefix,
                          Tr("the start of the DXF's layer names: PREFIX_SECTIONS, PREFIX_LABELS, PREFIX_CENTRE "
                             "(default LUMBREL; Chinese too: the drawing is in code page 936, GBK)"))
          ->type_name(Tr("PREFIX"));
  command->add_option("--layer-names", options->layer_names,
                      Tr("the DXF's three layer names instead, for the sections, the labels and the centre-line "
                         "marks, e.g. 断面线,桩号,中桩"))
      ->type_name(Tr("S,L,C"))
      ->excludes(prefix);
  command->add_option("--layer-colours", options->layer_colours,
                      Tr("the colours of those three layers as AutoCAD colour numbers 1 to 255 (1 red, 3 green, "
                         "5 blue, 7 white or black; default 7,3,1)"))
      ->type_name(Tr("S,L,C"));
  command->add_option("--svg", options->svg,
                      Tr("write a preview of the drawing to this SVG file: the whole drawing, then a panel per "
                         "section with scales of offset and elevation in metres"))
      ->type_name(Tr("FILE"));
  command->add_option("--script", options->script,
                      Tr("write a script for the CAD program's SCRIPT command (.scr) that draws every polyline and "
                         "label in one run: the polyline command, column K's lines, then column O's; CRLF line ends, "
                         "UTF-8. Turn running object snaps off (F3) before running it, as before pasting the lines"))
      ->type_name(Tr("FILE"));
  AddDrawStationOptions(*command, options->stations);
  AddToleranceOptions(*command, options->tolerances);
  options->sections.AddOptions(*command);
  // A .hdm INPUT takes the sheets' and the exchange file's options; every other one is for a
  // workbook (its outputs, the dialog's settings, its stations, its checks).
  const std::vector<std::string> for_sections = {"INPUT", "--quiet", "--help", "--sheets", "--hdm", "--paper", "--scale",
                                                 "--vertical-exaggeration", "--fill", "--road-name", "--date",
                                                 "--layer-prefix"};
  for (CLI::Option* option : command->get_options()) {
    const bool takes = std::any_of(for_sections.begin(), for_sections.end(),
                                   [&](const std::string& name) { return option->check_name(name); });
    if (!takes) options->workbook_only.push_back(option);
  }
  command->callback([options] { RunDraw(*options); });
}

}  // namespace lumbrel::cli
