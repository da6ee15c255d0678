#include "host/host_error.h"

#include <utility>

namespace lumbrel::host {
namespace {

// One readable line: "Sort A5:G9: key cell outside the block", or "Caller: ..." without an address.
std::string Message(const std::string& operation, const std::string& address, const std::string& reason) {
  std::string text = operation;
  if (!address.empty()) text += " " + address;
  text += ": " + reason;
  return text;
}

}  // namespace

HostError::HostError(std::string operation, std::string address, std::string reason)
    : std::runtime_error(Message(operation, address, reason)),
      operation_(std::move(operation)),
      address_(std::move(address)),
      reason_(std::move(reason)) {}

}  // namespace lumbrel::host
