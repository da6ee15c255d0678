// `lumbrel draw INPUT (-o OUTPUT | --in-place) [--sheet NAME] [settings] [--commands FILE]
// [--dxf FILE] [--svg FILE]`: the drawing command on a workbook file, with the settings typed
// into the settings dialog as a user would type them, and what the user takes to the CAD
// program written beside it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/sheet_job.h"
#include "dialogs/form_set.h"
#include "export/command_text.h"
#include "export/drawing.h"
#include "export/dxf.h"
#include "export/output_file.h"
#include "export/svg.h"
#include "host/drawing_settings.h"
#include "sections/draw_data.h"

namespace lumbrel::cli {
namespace {

/// One settings option: the text box it types into, and what the box is for.
struct SettingOption {
  std::string_view flag;
  std::string_view box;
  std::string_view meaning;
  std::string_view initial_text;
};

constexpr SettingOption kSettingOptions[] = {
    {"--col-spacing", "TextBoxCol", "column spacing", "200"},
    {"--row-spacing", "TextBoxRow", "row spacing", "200"},
    {"--label-x", "TextBoxZHX", "label X offset", "0"},
    {"--label-y", "TextBoxZHY", "label Y offset", "20"},
    {"--label-size", "TextBoxZHsize", "label size", "1"},
};
constexpr size_t kSettingCount = std::size(kSettingOptions);

struct DrawOptions {
  std::shared_ptr<SheetJobOptions> job;
  std::string texts[kSettingCount];
  CLI::Option* given[kSettingCount] = {};
  std::string commands;
  std::string dxf;
  std::string svg;
};

// The person at the settings dialog: the texts are in the boxes before it shows; this user
// clicks OK, and closes the window when the dialog refuses a text, noting which and why.
class ConfirmingUser : public dialogs::DialogUser {
 public:
  void Interact(dialogs::FormSet& form) override {
    form.ClickOK();
    if (form.state() == dialogs::FormSet::State::Shown) {
      refusal = form.LastFailure();
      if (!refusal) refusal = dialogs::BoxFailure{"CommandOK", "", "the dialog stayed open"};
      form.Close();
    }
  }

  std::optional<dialogs::BoxFailure> refusal;
};

std::string RefusalMessage(const dialogs::BoxFailure& refusal) {
  for (const SettingOption& option : kSettingOptions) {
    if (option.box == refusal.box) {
      return std::string(option.flag) + ": the " + std::string(option.meaning) + " (" + refusal.box +
             ") does not take \"" + refusal.text + "\": " + refusal.reason;
    }
  }
  return "the settings dialog (" + refusal.box + ") does not take \"" + refusal.text + "\": " + refusal.reason;
}

// What goes where: every output file has to be another file than the workbook files and the
// other outputs, or one would silently replace another.
struct Export {
  std::string_view flag;
  const std::string* path;
  std::string (*render)(const exports::Drawing& drawing);
};

void CheckExportPaths(const DrawOptions& options, const std::vector<Export>& exports) {
  namespace fs = std::filesystem;
  auto same = [](const std::string& a, const std::string& b) {
    std::error_code ec_a;
    std::error_code ec_b;
    const fs::path canonical_a = fs::weakly_canonical(a, ec_a);
    const fs::path canonical_b = fs::weakly_canonical(b, ec_b);
    return !ec_a && !ec_b ? canonical_a == canonical_b : a == b;
  };
  std::vector<std::pair<std::string, std::string>> taken = {{"INPUT", options.job->input}};
  if (!options.job->output.empty()) taken.emplace_back("-o", options.job->output);
  for (const Export& e : exports) {
    std::error_code ec;
    if (fs::is_directory(*e.path, ec)) {
      throw Exit{kExitUsage, std::string(e.flag) + " " + *e.path + ": is a folder, not a file"};
    }
    for (const auto& [flag, path] : taken) {
      if (same(*e.path, path)) {
        throw Exit{kExitUsage, std::string(e.flag) + " " + *e.path + ": is the same file as " + flag};
      }
    }
    taken.emplace_back(std::string(e.flag), *e.path);
  }
}

void RunDraw(const DrawOptions& options) {
  std::vector<Export> exports;
  if (!options.commands.empty()) exports.push_back({"--commands", &options.commands, exports::CommandText});
  if (!options.dxf.empty()) exports.push_back({"--dxf", &options.dxf, exports::Dxf});
  if (!options.svg.empty()) exports.push_back({"--svg", &options.svg, exports::Svg});
  CheckExportPaths(options, exports);

  // The texts go through the dialog's own OK click before any file is read, so that a text it
  // refuses is a usage error and nothing is written.
  host::DrawingSettings settings;
  dialogs::FormSet form(settings);
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (options.given[i]->count() > 0) form.TypeInto(kSettingOptions[i].box, options.texts[i]);
  }
  ConfirmingUser user;
  form.ShowModal(user);
  if (user.refusal) throw Exit{kExitUsage, RefusalMessage(*user.refusal)};

  // Every export is staged beside its target first, so that a folder that does not take it
  // shows before the drawing runs; it is put in place only once the workbook has been written
  // too, so that a failure anywhere leaves every target as it was.
  std::vector<exports::StagedFile> staged;
  try {
    for (const Export& e : exports) staged.emplace_back(*e.path);
  } catch (const exports::OutputError& error) {
    throw Exit{kExitFailed, error.what()};
  }

  // The drawing command shows the same dialog again; it holds the confirmed texts.
  dialogs::FormSetDialog dialog(form, user);
  SheetJob job;
  job.step = "drawing command";
  job.run = [&](host::MemoryApplication& app, io::WorkbookFile&) {
    sections::DrawData(app, dialog, settings);
    if (settings.Cancelled) throw Exit{kExitUsage, RefusalMessage(user.refusal.value_or(dialogs::BoxFailure{}))};
    if (exports.empty()) return;
    const exports::ReadResult read = exports::ReadDrawing(app.ActiveSheet());
    if (!read) throw Exit{kExitFailed, "cannot export the drawing: " + read.error};
    try {
      for (size_t i = 0; i < exports.size(); ++i) staged[i].Write(exports[i].render(read.drawing));
    } catch (const exports::OutputError& error) {
      throw Exit{kExitFailed, error.what()};
    }
  };
  RunSheetJob(*options.job, job);
  try {
    for (exports::StagedFile& file : staged) file.Commit();
  } catch (const exports::OutputError& error) {
    throw Exit{kExitFailed, error.what()};
  }
}

}  // namespace

void AddDrawCommand(CLI::App& app) {
  auto options = std::make_shared<DrawOptions>();
  CLI::App* command = app.add_subcommand(
      "draw",
      "Run the drawing command (\"绘制数据\") on a sorted survey sheet: centre-line elevations and the CAD "
      "command lines into columns I to P, and optionally the command lines, a DXF drawing and an SVG preview "
      "as files");
  options->job = AddSheetJobOptions(*command);
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingOption& setting = kSettingOptions[i];
    options->given[i] = command->add_option(
        std::string(setting.flag), options->texts[i],
        "the text typed into the " + std::string(setting.meaning) + " box (" + std::string(setting.box) +
            "), read as the dialog reads it; default \"" + std::string(setting.initial_text) + "\"");
  }
  command->add_option("--commands", options->commands,
                      "write the command lines (column K, then the labels of column O) to this file, CRLF line ends")
      ->type_name("FILE");
  command->add_option("--dxf", options->dxf, "write the drawing to this DXF file (AutoCAD 2000)")->type_name("FILE");
  command->add_option("--svg", options->svg, "write a preview of the drawing to this SVG file")->type_name("FILE");
  command->callback([options] { RunDraw(*options); });
}

}  // namespace lumbrel::cli
