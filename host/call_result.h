#pragma once
// What a call from the spreadsheet program into the add-in comes back with, for the add-in's
// callbacks and the worksheet functions alike: success (with the member's value, where it has
// one), or the kind of failure and what failed. Each platform turns a kind into its own status
// in one place (an HRESULT on Windows).

#include <cstdint>
#include <optional>
#include <utility>

#include "base/message.h"
#include "host/value.h"

namespace lumbrel::host {

/// Why a call failed.
enum class CallFailure : uint8_t {
  UnknownName,       // no member of that name or dispatch identifier
  BadParamCount,     // too few or too many arguments
  MissingArgument,   // a required argument left out
  TypeMismatch,      // an argument or a result that cannot become the declared type
  Overflow,          // a number beyond the declared type, or an arithmetic overflow
  DivideByZero,
  InvalidOperation,  // a floating-point operation without a result (infinity, NaN)
  HostOperation,     // a host operation the member relies on failed
  OutOfMemory,
  Failed,            // the member ran and failed otherwise; `message` says what failed
};

struct CallResult {
  std::optional<Value> value;          // the member's result, when it succeeded and has one
  std::optional<CallFailure> failure;  // why it failed; empty when it succeeded
  base::Message message;               // what failed, naming the member

  bool ok() const { return !failure.has_value(); }
  static CallResult Success(std::optional<Value> value = std::nullopt) { return {std::move(value), {}, {}}; }
  static CallResult Failure(CallFailure kind, base::Message message) { return {{}, kind, std::move(message)}; }
  friend bool operator==(const CallResult&, const CallResult&) = default;
};

}  // namespace lumbrel::host
