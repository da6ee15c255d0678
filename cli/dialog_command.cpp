// `lumbrel dialog --png FILE`: a picture of the drawing settings dialog as it opens, at 96 dpi,
// so that a person can look at it; --text BOX=TEXT shows a box with another text in it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "picture/dialog_picture.h"
#include "picture/font_file.h"
#include "dialogs/form_set.h"
#include "survey/drawing_settings.h"
#include "base/staged_file.h"
#include "platform/posix/program_modules.h"

namespace lumbrel::cli {

namespace {

struct DialogOptions {
  std::string png;
  std::vector<std::string> texts;  // BOX=TEXT
  bool inner_only = false;
  bool overwrite = false;
};

// The picture's writers, loaded now, not at the program's start: FreeType and libpng cost every
// other command.
const picture::PictureWriters& Picture() {
  using Entry = const picture::PictureWriters*();
  try {
    return *reinterpret_cast<Entry*>(platform::ModuleFunction("picture", "lumbrel_dialog_picture"))();
  } catch (const platform::ModuleError& e) {
    throw Exit{kExitFailed, Tr(base::MessageOf(e))};
  }
}

// The user of this showing takes the picture as the dialog opens and closes the window.
class PictureTaker : public dialogs::DialogUser {
 public:
  explicit PictureTaker(picture::WindowFrame frame) : frame_(frame) {}

  void Interact(dialogs::FormSet& form) override {
    picture = Picture().render(form, frame_);
    form.Close();
  }

  dialogs::PixelSurface picture;

 private:
  picture::WindowFrame frame_;
};

// The picture replaces the target whole or not at all (a temporary file beside it, renamed over
// it); a folder or a missing folder is named before anything is written.
// A file that is there already is replaced only when it is a PNG picture (the one an earlier
// run wrote) or when the user asked for it: `--png survey.xlsx` is a slip of the hand.
void WriteAtomically(const std::filesystem::path& target, const std::string& bytes, bool overwrite) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    throw Exit{kExitFailed, TrFill("cannot write %1$s: it is a directory", {target.string()})};
  }
  const fs::path folder = target.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    throw Exit{kExitFailed, TrFill("cannot write %1$s: there is no folder %2$s", {target.string(), folder.string()})};
  }
  try {
    base::OutputIdentity(target);
  } catch (const base::OutputError& e) {
    throw Exit{kExitUsage, Tr(base::MessageOf(e))};
  }
  if (!overwrite && fs::exists(target, ec)) {
    std::ifstream existing(target, std::ios::binary);
    char signature[8] = {};
    existing.read(signature, sizeof signature);
    if (existing.gcount() != sizeof signature || std::string_view(signature, 8) != "\x89PNG\r\n\x1a\n") {
      throw Exit{kExitUsage, TrFill("%1$s is there and is no PNG picture; give --overwrite to replace it", {target.string()})};
    }
  }
  try {
    base::StagedFile staged(target);
    staged.Write(bytes);
    staged.Commit();
    if (!staged.notice().empty()) {
      std::fprintf(stderr, "lumbrel: %s\n", ForTerminal(Tr("warning: ") + Tr(staged.notice())).c_str());
    }
  } catch (const base::OutputError& e) {
    throw Exit{kExitFailed, Tr(base::MessageOf(e))};
  }
}

void RunDialog(const DialogOptions& options) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const std::string& setting : options.texts) {
    const auto equals = setting.find('=');
    if (equals == std::string::npos) {
      throw Exit{kExitUsage, TrFill("--text \"%1$s\": expected BOX=TEXT, e.g. TextBoxCol=150", {setting})};
    }
    texts.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
  }

  // The texts go into the boxes before the showing, so the picture has the focus where the
  // dialog puts it when it opens.
  survey::DrawingSettings settings;
  dialogs::FormSet form(settings, Picture().caption_painter());
  for (const auto& [box, text] : texts) {
    try {
      form.TypeInto(box, text);
    } catch (const std::invalid_argument&) {
      throw Exit{kExitUsage, TrFill("--text: the settings dialog has no text box \"%1$s\" (boxes: TextBoxCol, "
                                    "TextBoxRow, TextBoxZHX, TextBoxZHY, TextBoxZHsize, Text5)",
                                    {box})};
    }
  }

  PictureTaker user(options.inner_only ? picture::WindowFrame::InnerAreaOnly
                                       : picture::WindowFrame::Included);
  std::string png;
  try {
    form.ShowModal(user);
    png = Picture().encode_png(user.picture, {});
  } catch (const picture::FontError& e) {
    throw Exit{kExitFailed, Tr(base::MessageOf(e))};
  }
  WriteAtomically(options.png, png, options.overwrite);
}

}  // namespace

void AddDialogCommand(CLI::App& app) {
  auto options = std::make_shared<DialogOptions>();
  CLI::App* command = app.add_subcommand(
      "dialog", Tr("Draw the drawing settings dialog as it opens, at 96 dpi, into a PNG picture"));
  command->add_option("--png", options->png, Tr("the PNG file to write (replaced whole or not at all)"))
      ->required()
      ->type_name(Tr("FILE"));
  command->add_option("--text", options->texts,
                      Tr("show a text box with this text instead of its initial one: BOX=TEXT, e.g. --text "
                         "TextBoxCol=150; may be repeated"))
      ->type_name(Tr("BOX=TEXT"));
  command->add_flag("--inner", options->inner_only, Tr("only the dialog's inner area, without the window frame"));
  command->add_flag("--overwrite", options->overwrite,
                    Tr("replace FILE even when it is there and is no PNG picture (without it, such a file is left alone)"));
  command->callback([options] { RunDialog(*options); });
}

}  // namespace lumbrel::cli
