#pragma once
// Where the add-in's library lies: here, the folder of the running program.

#include <string>

namespace lumbrel::platform {

/// The folder of the running executable, from /proc/self/exe, without a trailing "/".
/// Throws std::runtime_error when it cannot be read.
std::string LibraryFolder();

}  // namespace lumbrel::platform
