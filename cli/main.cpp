#include <cstdio>
#include <exception>
#include <sstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/commands.h"
#include "cli/help_format.h"
#include "cli/i18n.h"
#include "cli/parse_errors.h"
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

// A command is one short run: it reads a sheet, works on it, writes it and ends. Its threads take
// and give back buffers of some hundred kilobytes for every piece of the sheet. By default glibc
// maps each such buffer on its own and grows and shrinks every thread's heap in small steps:
// a system call for each, fresh zeroed pages to fault in, and for each unmapping a flush of
// every core's address cache. Kept in a heap that grows by 4 MiB at a time, a freed buffer is
// ready for the next piece; the heap gives memory back once 64 MiB of it lie free at its top,
// and all of it at the end.
void KeepBuffersInTheHeap() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 4 << 20);  // the sheet's own text and the like still come and go mapped
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_TOP_PAD, 4 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  KeepBuffersInTheHeap();
  using namespace lumbrel::cli;
  namespace base = lumbrel::base;
  SetUpLanguage(CatalogFolder());
  KeepArguments(argc, argv);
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
  for (CLI::App* command : app.get_subcommands({})) {
    command->group(Tr("Commands"));
    // Each command's own help flag was made before the translated option group was the default.
    if (CLI::Option* help = command->get_help_ptr()) help->group(Tr("Options"));
  }
  app.footer(Tr("\"lumbrel COMMAND --help\" explains a command. Messages come in Chinese when the locale is Chinese "
                "(LANG=zh_CN.UTF-8, or LANGUAGE, LC_ALL, LC_MESSAGES), in English otherwise."));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version come through here with exit code 0, their text in the locale's
    // encoding.
    if (e.get_exit_code() == 0) {
      std::ostringstream out, err;
      const int status = app.exit(e, out, err);
      std::fputs(InTerminalEncoding(out.str()).c_str(), stdout);
      std::fputs(InTerminalEncoding(err.str()).c_str(), stderr);
      return status == 0 ? kExitOk : kExitUsage;
    }
    std::string command = "lumbrel";
    for (const CLI::App* parsed : app.get_subcommands()) command += " " + parsed->get_name();
    std::fprintf(stderr, "lumbrel: %s\n%s\n", ForTerminal(Tr(ParseErrorMessage(e))).c_str(),
                 ForTerminal(TrFill("(\"%1$s --help\" explains the options)", {command})).c_str());
    return kExitUsage;
  } catch (const Exit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "lumbrel: %s\n", ForTerminal(e.message).c_str());
    return e.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumbrel: %s\n", ForTerminal(Tr(base::MessageOf(e))).c_str());
    return kExitFailed;
  }
  return kExitOk;
}
