#pragma once
// What `lumbrel draw` makes of the sections beyond the drawing's own files: section sheets at
// scale (--sheets FILE.pdf|.dxf|.svg, with the paper, the scale and the title block's texts)
// and the exchange file of the South survey software (--hdm FILE). The same for the sections
// of a drawn sheet and for those of a .hdm INPUT.

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/sheet_job.h"
#include "export/dxf.h"
#include "export/sheet_dxf.h"
#include "export/sheet_layout.h"
#include "export/survey_section.h"

namespace lumbrel::cli {

struct SectionOutputOptions {
  std::vector<std::string> sheets;  // --sheets, repeatable
  std::string hdm;
  std::string paper = "A3";
  std::string scale = "200";
  std::string exaggeration = "1";
  std::string fill = "bottom-up";
  std::string road_name;
  std::string date;
  CLI::Option* road_name_given = nullptr;

  /// Adds --sheets, --hdm, --paper, --scale, --vertical-exaggeration, --fill, --road-name and
  /// --date to `command`.
  void AddOptions(CLI::App& command);
  bool Any() const { return !sheets.empty() || !hdm.empty(); }
};

/// The DXF writers of the drawing and of the sheets, from the program's module lumbrel-dxf.so,
/// loaded the first time one is asked for, so that no other command starts with dxflib.
/// Throw platform::ModuleError when the module cannot be loaded.
exports::DrawingDxfWriter& DrawingDxf();
exports::SheetDxfWriter& SheetsDxf();

/// Where the sections came from, for the messages that name one: a sheet row or a file line.
enum class SectionSource { SheetRows, FileLines };

class SectionOutputs {
 public:
  /// Checks the options (a paper, a scale, an exaggeration, a fill order and a kind of sheet
  /// file the command knows) before anything is read: Exit 2 naming the option otherwise.
  /// `layer_prefix` names the layers of a sheets' DXF.
  SectionOutputs(const SectionOutputOptions& options, std::string layer_prefix, SectionSource source);

  /// The files, with the options that name them, in the order Render gives their texts.
  std::vector<NamedFile> Files() const;

  /// The texts of the files for `sections`; the title block names `road_name`. Adds a warning
  /// for each section drawn at a smaller scale than the stated one. Exit 1 for a section that
  /// the .hdm file cannot hold (no station number) and for a PDF without a font.
  std::vector<std::string> Render(const std::vector<exports::SurveySection>& sections, const std::string& road_name,
                                  std::vector<std::string>& warnings) const;

  /// The road's name for the title block: --road-name, else `title` (the workbook's), else the
  /// input file's name without its extension.
  std::string RoadName(const std::string& title, const std::string& input) const;

 private:
  const SectionOutputOptions& options_;
  std::string layer_prefix_;
  SectionSource source_;
  exports::SheetOptions sheet_options_;
  std::string created_;  // the PDF's creation date, ISO
};

}  // namespace lumbrel::cli
