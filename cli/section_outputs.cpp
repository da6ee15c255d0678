#include "cli/section_outputs.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "picture/font_file.h"
#include "export/hdm.h"
#include "export/sheet_dxf.h"
#include "pdf/sheet_pdf.h"
#include "export/sheet_svg.h"
#include "host/ascii.h"
#include "host/number_text.h"
#include "host/typed_number.h"
#include "platform/posix/program_modules.h"

namespace lumbrel::cli {

exports::DrawingDxfWriter& DrawingDxf() {
  using Entry = exports::DrawingDxfWriter*();
  return *reinterpret_cast<Entry*>(platform::ModuleFunction("dxf", "lumbrel_drawing_dxf"))();
}

exports::SheetDxfWriter& SheetsDxf() {
  using Entry = exports::SheetDxfWriter*();
  return *reinterpret_cast<Entry*>(platform::ModuleFunction("dxf", "lumbrel_sheet_dxf"))();
}
namespace {

enum class SheetKind { Pdf, Dxf, Svg };

std::optional<SheetKind> SheetKindOf(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (host::EqualsIgnoringAsciiCase(extension, ".pdf")) return SheetKind::Pdf;
  if (host::EqualsIgnoringAsciiCase(extension, ".dxf")) return SheetKind::Dxf;
  if (host::EqualsIgnoringAsciiCase(extension, ".svg")) return SheetKind::Svg;
  return std::nullopt;
}

// The sheets' words in the user's language.
exports::SheetWords Words(SectionSource source) {
  exports::SheetWords words;
  words.drawing_title = Tr("Cross-sections");
  words.road = Tr("Road");
  words.drawing = Tr("Drawing");
  words.stations = Tr("Stations");
  words.scale = Tr("Scale");
  words.date = Tr("Date");
  words.offset = Tr("Offset");
  words.elevation = Tr("Elevation");
  words.exaggerated_scale = [](std::string_view h, std::string_view v) { return TrFill("H %1$s, V %2$s", {h, v}); };
  words.sheet_of = [](size_t sheet, size_t sheets) {
    return TrFill("Sheet %1$s of %2$s", {std::to_string(sheet), std::to_string(sheets)});
  };
  words.datum = [](std::string_view e) { return TrFill("Datum %1$s", {e}); };
  words.centre = [](std::string_view e) { return TrFill("CL %1$s", {e}); };
  if (source == SectionSource::SheetRows) {
    words.unnamed = [](int32_t row) { return TrFill("row %1$s", {std::to_string(row)}); };
  } else {
    words.unnamed = [](int32_t line) { return TrFill("line %1$s", {std::to_string(line)}); };
  }
  words.no_sections = Tr("No cross-section with points");
  return words;
}

// "1:200", "200" or "1:2.5" as the scale's denominator.
std::optional<double> ScaleFrom(std::string_view text) {
  if (text.starts_with("1:")) text.remove_prefix(2);
  const std::optional<double> scale = host::ParseTypedNumber(text);
  if (!scale || !(*scale >= 1) || !(*scale <= 1e6)) return std::nullopt;
  return scale;
}

// The moment the sheets are made: SOURCE_DATE_EPOCH when it is set, so that a build makes the
// same files every time; now otherwise.
std::time_t MadeAt() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (*end == '\0' && seconds >= 0) return static_cast<std::time_t>(seconds);
  }
  return std::time(nullptr);
}

std::string Formatted(const std::tm* time, const char* format) {
  char text[64];
  if (time == nullptr || std::strftime(text, sizeof text, format, time) == 0) return {};
  return text;
}

}  // namespace

void SectionOutputOptions::AddOptions(CLI::App& command) {
  command
      .add_option("--sheets", sheets,
                  Tr("write cross-section sheets at scale to this file, the kind by its ending: .pdf (a page per "
                     "sheet, to print), .dxf (every sheet a frame in model space, in metres, to plot at the scale) "
                     "or .svg; may be given more than once"))
      ->type_name(Tr("FILE"));
  command.add_option("--hdm", hdm,
                     Tr("write the sections to this .hdm file, the exchange file of the South survey software that "
                        "road-design programs read: BEGIN,<station>:<number>, then offset,elevation per point"))
      ->type_name(Tr("FILE"));
  command.add_option("--paper", paper,
                     Tr("the sheets' paper: A4, A3, A2 or A1 in landscape, or WIDTHxHEIGHT in mm, e.g. 297x420 "
                        "(default A3)"))
      ->type_name(Tr("SIZE"));
  command.add_option("--scale", scale, Tr("the sheets' scale of offsets and elevations, 200 or 1:200 (default 1:200)"))
      ->type_name(Tr("N"));
  command.add_option("--vertical-exaggeration", exaggeration,
                     Tr("how much larger the elevations are drawn than the offsets: 5 draws them at 1:40 with 1:200 "
                        "(default 1)"))
      ->type_name(Tr("N"));
  command.add_option("--fill", fill,
                     Tr("how the sections fill each column of a sheet, by station: bottom-up (the first at the "
                        "bottom, the default) or top-down"))
      ->type_name("bottom-up|top-down");
  road_name_given = command.add_option(
      "--road-name", road_name,
      Tr("the road's name in the sheets' title block (default: the workbook's title, else INPUT's file name)"));
  road_name_given->type_name(Tr("TEXT"));
  command.add_option("--date", date, Tr("the date in the sheets' title block (default: today, as YYYY-MM-DD)"))
      ->type_name(Tr("TEXT"));
}

SectionOutputs::SectionOutputs(const SectionOutputOptions& options, std::string layer_prefix, SectionSource source)
    : options_(options), layer_prefix_(std::move(layer_prefix)), source_(source) {
  for (const std::string& file : options.sheets) {
    if (!SheetKindOf(file)) throw Exit{kExitUsage, TrFill("--sheets %1$s: give a .pdf, .dxf or .svg file", {file})};
  }
  const std::optional<exports::Paper> paper = exports::PaperNamed(options.paper);
  if (!paper) {
    throw Exit{kExitUsage, TrFill("--paper \"%1$s\": give A4, A3, A2, A1 or a size in mm such as 420x297, each side "
                                  "from 148 to 5000",
                                  {options.paper})};
  }
  sheet_options_.paper = *paper;
  const std::optional<double> scale = ScaleFrom(options.scale);
  if (!scale) {
    throw Exit{kExitUsage, TrFill("--scale \"%1$s\": give the scale as 200 or 1:200, from 1 to 1000000", {options.scale})};
  }
  sheet_options_.scale = *scale;
  const std::optional<double> exaggeration = host::ParseTypedNumber(options.exaggeration);
  if (!exaggeration || !(*exaggeration >= 0.1) || !(*exaggeration <= 100)) {
    throw Exit{kExitUsage, TrFill("--vertical-exaggeration \"%1$s\": give a number from 0.1 to 100, 1 for none",
                                  {options.exaggeration})};
  }
  sheet_options_.vertical_exaggeration = *exaggeration;
  if (options.fill == "bottom-up") {
    sheet_options_.fill = exports::FillOrder::BottomUp;
  } else if (options.fill == "top-down") {
    sheet_options_.fill = exports::FillOrder::TopDown;
  } else {
    throw Exit{kExitUsage, TrFill("--fill \"%1$s\": give bottom-up or top-down", {options.fill})};
  }
  const std::time_t made = MadeAt();
  sheet_options_.date = options.date.empty() ? Formatted(std::localtime(&made), "%Y-%m-%d") : options.date;
  created_ = Formatted(std::gmtime(&made), "%Y-%m-%dT%H:%M:%SZ");
  sheet_options_.words = Words(source);
}

std::vector<NamedFile> SectionOutputs::Files() const {
  std::vector<NamedFile> files;
  for (const std::string& file : options_.sheets) files.push_back({"--sheets", file});
  if (!options_.hdm.empty()) files.push_back({"--hdm", options_.hdm});
  return files;
}

std::string SectionOutputs::RoadName(const std::string& title, const std::string& input) const {
  if (options_.road_name_given != nullptr && options_.road_name_given->count() > 0) return options_.road_name;
  if (!title.empty()) return title;
  return std::filesystem::path(input).stem().string();
}

std::vector<std::string> SectionOutputs::Render(const std::vector<exports::SurveySection>& sections,
                                                const std::string& road_name, std::vector<std::string>& warnings) const {
  std::vector<std::string> texts;
  const char* where = source_ == SectionSource::SheetRows ? TrMark("row %1$s") : TrMark("line %1$s");
  if (!options_.sheets.empty()) {
    exports::SheetOptions sheet_options = sheet_options_;
    sheet_options.road_name = road_name;
    const exports::SheetSet set = exports::LayOutSheets(sections, sheet_options);
    for (size_t index : set.left_out) {
      const exports::SurveySection& section = sections[index];
      warnings.push_back(TrFill("section %1$s (%2$s) has a point more than a million kilometres away and is left out of "
                                "the sheets",
                                {exports::StationCaption(section, sheet_options.words),
                                 TrFill(where, {std::to_string(section.first_line)})}));
    }
    for (const exports::SheetSet::Shrunk& shrunk : set.shrunk) {
      const exports::SurveySection& section = sections[shrunk.section];
      warnings.push_back(TrFill("section %1$s (%2$s) does not fit the paper at %3$s: its sheet is drawn at %4$s",
                                {exports::StationCaption(section, sheet_options.words),
                                 TrFill(where, {std::to_string(section.first_line)}),
                                 exports::ScaleText(sheet_options.scale), exports::ScaleText(shrunk.scale)}));
    }
    for (const std::string& file : options_.sheets) {
      switch (*SheetKindOf(file)) {
        case SheetKind::Pdf: {
          pdf::PdfFont font;
          try {
            const picture::FontFile found = picture::FindFontFile();
            font = {found.path, found.face_index};
            // Loaded now, not at the program's start: cairo's libraries cost every other command.
            using Entry = pdf::SheetPdfWriter*();
            pdf::SheetPdfWriter* pdf = reinterpret_cast<Entry*>(platform::ModuleFunction("pdf", "lumbrel_sheet_pdf"))();
            texts.push_back((*pdf)(set, font, {road_name + " " + sheet_options.words.drawing_title, created_}));
          } catch (const std::runtime_error& error) {
            throw Exit{kExitFailed, TrFill("--sheets %1$s: %2$s", {file, Tr(base::MessageOf(error))})};
          }
          break;
        }
        case SheetKind::Dxf:
          try {
            texts.push_back(SheetsDxf()(set, layer_prefix_));
          } catch (const platform::ModuleError& error) {
            throw Exit{kExitFailed, TrFill("--sheets %1$s: %2$s", {file, Tr(base::MessageOf(error))})};
          }
          break;
        case SheetKind::Svg: texts.push_back(exports::SheetSvg(set)); break;
      }
    }
  }
  if (!options_.hdm.empty()) {
    std::vector<exports::SurveySection> with_points;
    for (const exports::SurveySection& section : sections) {
      if (section.points.empty()) continue;
      if (!section.station) {
        throw Exit{kExitFailed,
                   TrFill("--hdm %1$s: the section at %2$s has no station that reads as a number (%3$s), which the "
                          "file needs",
                          {options_.hdm, TrFill(where, {std::to_string(section.first_line)}),
                           section.label.empty() ? std::string(Tr("(empty)")) : "\"" + section.label + "\""})};
      }
      with_points.push_back(section);
    }
    texts.push_back(exports::Hdm(with_points));
  }
  return texts;
}

}  // namespace lumbrel::cli
