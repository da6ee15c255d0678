#include "cli/commands.h"

namespace lumbrel::cli {

// Not built yet: its owner replaces this file.
void AddFnCommand(CLI::App&) {}

}  // namespace lumbrel::cli
