#include "cli/commands.h"

namespace lumbrel::cli {

// Not built yet: its owner replaces this file.
void AddAddinCommands(CLI::App&) {}

}  // namespace lumbrel::cli
