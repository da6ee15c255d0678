#include <cstdio>
#include <exception>
#include <string>

#include "cli/commands.h"
#include "resources/version_info.h"

int main(int argc, char** argv) {
  using namespace lumbrel::cli;
  CLI::App app{"lumbrel: road cross-sections from survey points, on .xlsx and .csv workbooks", "lumbrel"};
  // The library's own version record says which version this is.
  app.set_version_flag("--version", std::string(lumbrel::resources::VersionValue("FileVersion")));
  app.require_subcommand(1);
  AddSheetCommands(app);
  AddDrawCommand(app);
  AddFnCommand(app);
  AddDialogCommand(app);
  AddAddinCommands(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version come through here with exit code 0.
    int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  } catch (const Exit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "lumbrel: %s\n", e.message.c_str());
    return e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumbrel: %s\n", e.what());
    return kExitFailed;
  }
  return kExitOk;
}
