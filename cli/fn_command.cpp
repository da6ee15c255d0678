// `lumbrel fn NAME [ARG ...]`: one call of a worksheet function through the same dispatch layer
// that cell formulas use, with each ARG typed as cell input; the result on one line.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "functions/dispatch.h"
#include "cli/typed_call.h"

namespace lumbrel::cli {

namespace {

struct FnOptions {
  std::string name;
  std::vector<std::string> args;
};

std::string MemberList() {
  std::string list;
  for (const functions::Member& m : functions::Members()) {
    if (!list.empty()) list += ", ";
    list += m.name;
  }
  return list;
}

void RunFn(const FnOptions& options) {
  if (functions::FindMember(options.name) == nullptr) {
    throw Exit{kExitUsage,
               TrFill("fn: no worksheet function named \"%1$s\"; there are %2$s", {options.name, MemberList()})};
  }
  const host::CallResult result = cli::CallWithTypedArguments(options.name, options.args);
  if (!result.ok()) throw Exit{kExitFailed, Tr(result.message)};
  const std::string line = InTerminalEncoding(cli::ResultText(*result.value) + "\n");
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void AddFnCommand(CLI::App& app) {
  auto options = std::make_shared<FnOptions>();
  CLI::App* fn =
      app.add_subcommand("fn", Tr("Call one worksheet function (GetPoint, Pl, Rand0, RangeAddress, FWJ, JL, ViewF)"));
  fn->add_option("NAME", options->name, Tr("the function, in any mix of case"))->required();
  fn->add_option("ARG", options->args,
                 Tr("its arguments in order, each typed as into a cell: 12.5 is a number, abc a text, TRUE a "
                    "logical, \"\" an empty cell; a text that reads as a number becomes it (\" 12.50\" is 12.5); an "
                    "ARG beginning with = stays text. Trailing optional arguments may be left out."));
  fn->footer(Tr(
      "The result is printed on one line, numbers in general form with at most 15 significant digits. "
      "A failed call (an argument that does not convert, an overflow) prints what failed on stderr and exits 1; "
      "an unknown NAME exits 2.\n"
      "ViewF receives a one-cell range holding its typed ARG and prints that cell's formula text: a text "
      "as typed, a number in general form, nothing for an empty ARG. RangeAddress fails here: no cell formula is "
      "being computed.\n"
      "Put -- before ARGs that begin with - and are no numbers.\n"
      "Examples:\n"
      "  lumbrel fn GetPoint \"X=3521456.123 Y=512345.678 Z=45.6\" x   prints 3521456.123\n"
      "  lumbrel fn FWJ 100 200 103 204                              prints 2.21375426475171\n"
      "  lumbrel fn Rand0 1 6                                        the same number in every run"));
  fn->callback([options] { RunFn(*options); });
}

}  // namespace lumbrel::cli
