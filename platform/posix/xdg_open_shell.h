#pragma once
// The shell of POSIX desktops: opens a document or a web page with the desktop's opener.

#include <string>

#include "addin/links.h"

namespace lumbrel::platform {

/// Starts `opener` (xdg-open by default, found on PATH) with the request's file as its one
/// argument, directly and never through a command interpreter, in the request's directory.
/// Does not wait for it: the opener runs on as an orphan, so no zombie is left behind. It
/// inherits no open file beyond standard streams on /dev/null. Nothing is reported when it
/// cannot be started or fails.
class XdgOpenShell : public addin::Shell {
 public:
  explicit XdgOpenShell(std::string opener = "xdg-open") : opener_(std::move(opener)) {}
  void Execute(const addin::ShellRequest& request) override;

 private:
  std::string opener_;
};

}  // namespace lumbrel::platform
