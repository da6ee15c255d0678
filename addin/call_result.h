#pragma once
// What a call from the host into the add-in comes back with: success, or the kind of failure
// the dispatch layer reports (the Windows shell turns each kind into its HRESULT).

#include <string>

#include "base/message.h"

namespace lumbrel::addin {

enum class CallStatus {
  Ok,
  TypeMismatch,   // an argument of the wrong kind (DISP_E_TYPEMISMATCH)
  BadParamCount,  // too few or too many arguments (DISP_E_BADPARAMCOUNT)
  UnknownName,    // no member of that name (DISP_E_UNKNOWNNAME)
  Failed,         // the member ran and failed; `message` says what failed
};

struct CallResult {
  CallStatus status = CallStatus::Ok;
  base::Message message;

  bool ok() const { return status == CallStatus::Ok; }
  static CallResult Success() { return {}; }
  static CallResult Failure(CallStatus status, base::Message message) { return {status, std::move(message)}; }
  friend bool operator==(const CallResult&, const CallResult&) = default;
};

}  // namespace lumbrel::addin
