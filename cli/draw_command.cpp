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
#include "cli/dialog_settings.h"
#include "cli/sheet_job.h"
#include "dialogs/form_set.h"
#include "export/command_text.h"
#include "export/drawing.h"
#include "export/dxf.h"
#include "export/svg.h"
#include "host/drawing_settings.h"
#include "platform/staged_file.h"
#include "sections/draw_data.h"

namespace lumbrel::cli {
namespace {

struct DrawOptions {
  std::shared_ptr<SheetJobOptions> job;
  SettingTexts settings;
  std::string commands;
  std::string dxf;
  std::string svg;
};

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
  options.settings.TypeInto(form);
  ConfirmingUser user;
  form.ShowModal(user);
  if (user.refusal) throw Exit{kExitUsage, RefusalMessage(*user.refusal)};

  // Every export is staged beside its target first, so that a folder that does not take it
  // shows before the drawing runs; it is put in place only once the workbook has been written
  // too, so that a failure anywhere leaves every target as it was.
  std::vector<platform::StagedFile> staged;
  try {
    for (const Export& e : exports) staged.emplace_back(*e.path);
  } catch (const platform::OutputError& error) {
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
    } catch (const platform::OutputError& error) {
      throw Exit{kExitFailed, error.what()};
    }
  };
  RunSheetJob(*options.job, job);
  try {
    for (platform::StagedFile& file : staged) file.Commit();
  } catch (const platform::OutputError& error) {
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
  options->settings.AddOptions(*command, "");
  command->add_option("--commands", options->commands,
                      "write the command lines (column K, then the labels of column O) to this file, CRLF line ends")
      ->type_name("FILE");
  command->add_option("--dxf", options->dxf, "write the drawing to this DXF file (AutoCAD 2000)")->type_name("FILE");
  command->add_option("--svg", options->svg, "write a preview of the drawing to this SVG file")->type_name("FILE");
  command->callback([options] { RunDraw(*options); });
}

}  // namespace lumbrel::cli
