#pragma once
#include <stdexcept>
#include <string>

namespace lumbrel::host {

/// A host operation that failed: which operation, on which address, and why.
/// The commands let it end the command, as the spreadsheet program would.
class HostError : public std::runtime_error {
 public:
  HostError(std::string operation, std::string address, std::string reason);

  const std::string& operation() const { return operation_; }
  const std::string& address() const { return address_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string operation_;
  std::string address_;
  std::string reason_;
};

}  // namespace lumbrel::host
