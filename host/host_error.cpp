#include "host/host_error.h"

#include <string_view>
#include <utility>

namespace lumbrel::host {
namespace {

using base::Message;
using base::N_;

// The operations whose name a translation puts in its own words, with the address.
struct NamedOperation {
  std::string_view operation;
  base::MessageId with_address;
};
constexpr NamedOperation kNamedOperations[] = {
    {"Sort", N_("Sort %1$s: %2$s")},
    {"Insert", N_("Insert %1$s: %2$s")},
    {"initial sort", N_("initial sort %1$s: %2$s")},
    {"draw data", N_("draw data %1$s: %2$s")},
};

// One readable line: "Sort A5:G9: key cell outside the block", or "Caller: ..." without an
// address.
Message Describe(const std::string& operation, const std::string& address, const Message& reason) {
  if (address.empty()) {
    if (operation == "Caller") return Message(N_("Caller: %1$s"), {reason});
    if (operation == "ActiveSheet") return Message(N_("ActiveSheet: %1$s"), {reason});
    return Message(N_("%1$s: %2$s"), {operation, reason});
  }
  for (const NamedOperation& named : kNamedOperations) {
    if (named.operation == operation) return Message(named.with_address, {address, reason});
  }
  return Message(N_("%1$s: %2$s"), {operation + " " + address, reason});
}

}  // namespace

HostError::HostError(std::string operation, std::string address, base::Message reason)
    : base::Error(Describe(operation, address, reason)),
      operation_(std::move(operation)),
      address_(std::move(address)),
      reason_(std::move(reason)) {}

}  // namespace lumbrel::host
