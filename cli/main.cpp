#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "cli/help_format.h"
#include "cli/i18n.h"
#include "platform/posix/program_files.h"
#include "resources/version_info.h"

namespace {

// The catalogs lie beside the program, in locale/, or where the program was installed; without
// a folder the messages stay English.
std::string CatalogFolder() {
  try {
    return lumbrel::platform::FindProgramFiles().catalog_folder;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumbrel::cli;
  SetUpLanguage(CatalogFolder());
  CLI::App app{Tr("lumbrel: road cross-sections from survey points, on .xlsx and .csv workbooks"), "lumbrel"};
  SetUpHelp(app);
  // The library's own version record says which version this is.
  app.set_version_flag("--version", std::string(lumbrel::resources::VersionValue("FileVersion")),
                       Tr("print the version and exit"));
  app.require_subcommand(1);
  AddSheetCommands(app);
  AddDrawCommand(app);
  AddFnCommand(app);
  AddDialogCommand(app);
  AddAddinCommands(app);
  for (CLI::App* command : app.get_subcommands({})) command->group(Tr("Commands"));
  app.footer(Tr("\"lumbrel COMMAND --help\" explains a command. Messages come in Chinese when the locale is Chinese "
                "(LANG=zh_CN.UTF-8, or LANGUAGE, LC_ALL, LC_MESSAGES), in English otherwise."));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version come through here with exit code 0.
    if (e.get_exit_code() == 0) return app.exit(e) == 0 ? kExitOk : kExitUsage;
    std::string command = "lumbrel";
    for (const CLI::App* parsed : app.get_subcommands()) command += " " + parsed->get_name();
    std::fprintf(stderr, "lumbrel: %s\n%s\n", TranslateKnown(e.what()).c_str(),
                 TrFill("(\"%1$s --help\" explains the options)", {command}).c_str());
    return kExitUsage;
  } catch (const Exit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "lumbrel: %s\n", e.message.c_str());
    return e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumbrel: %s\n", TranslateKnown(e.what()).c_str());
    return kExitFailed;
  }
  return kExitOk;
}
