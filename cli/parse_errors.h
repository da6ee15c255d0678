#pragma once
// The command-line parser's errors as messages. CLI11 writes its errors in English words of its
// own; this reads each error back by its kind, against the few forms that kind of error takes,
// so that the command line can show it in the user's language like every other message.

#include <CLI/CLI.hpp>

#include "base/message.h"

namespace lumbrel::cli {

/// The error as a message of one of CLI11's forms for its kind ("--output excludes
/// --in-place"), its names and values kept; the text as it stands when no form fits.
base::Message ParseErrorMessage(const CLI::Error& error);

}  // namespace lumbrel::cli
