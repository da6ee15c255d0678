#pragma once
// The program's own modules (lumbrel-NAME.so): pieces loaded only when a command needs them,
// so that every other command starts without the libraries they bring. In a build tree a module
// lies beside the program; once installed, in the library folder the install put it in, found
// relative to the program's own folder (for PREFIX/bin/lumbrel: PREFIX/lib/lumbrel).

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/message.h"

namespace lumbrel::platform {

/// A module that cannot be loaded, or lacks what is asked of it: names the file and the
/// system's reason.
class ModuleError : public base::Error {
 public:
  using base::Error::Error;
};

/// The address of `function` in the module `lumbrel-NAME.so`, loaded the first time it is asked
/// for and kept until the program ends. Throws ModuleError.
void* ModuleFunction(std::string_view name, std::string_view function);

}  // namespace lumbrel::platform
