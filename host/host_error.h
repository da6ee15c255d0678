#pragma once
#include <string>

#include "base/message.h"

namespace lumbrel::host {

/// A host operation that failed: which operation, on which address, and why ("Sort A5:G9:
/// the key column Q lies outside the block"). The commands let it end the command, as the
/// spreadsheet program would.
class HostError : public base::Error {
 public:
  HostError(std::string operation, std::string address, base::Message reason);

  const std::string& operation() const { return operation_; }
  const std::string& address() const { return address_; }
  const base::Message& reason() const { return reason_; }

 private:
  std::string operation_;
  std::string address_;
  base::Message reason_;
};

}  // namespace lumbrel::host
