#pragma once
// Failures at the COM boundary. No C++ exception crosses it: every method ends in a catch that
// turns what was thrown into an HRESULT, and a failure that has a message puts it into the
// thread's error object, where automation's dispatch turns it into DISP_E_EXCEPTION with an
// EXCEPINFO, and where any client finds it with GetErrorInfo.

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "host/call_result.h"

namespace lumbrel::win32 {

/// A failed Windows or COM call inside the platform layer, with its HRESULT.
class ComError : public std::runtime_error {
 public:
  ComError(HRESULT hr, const std::string& message) : std::runtime_error(message), hr_(hr) {}
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

/// The system's text for an HRESULT, without the line end: "Access is denied." Empty when the
/// system has none.
std::string SystemMessage(HRESULT hr);
/// The HRESULT in hexadecimal with the system's text when it has one, for messages:
/// "0x80070005 Access is denied.", "0x80040154".
std::string HresultText(HRESULT hr);

/// The automation status of a failed call's kind, as clients and the host's error values know it
/// (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, ..., E_FAIL).
HRESULT HresultOf(host::CallFailure kind);

/// Puts a failure into the thread's error object and returns `hr`: `iid` the interface whose
/// member failed, `source` the class's ProgID ("Verolan.ClsFunction"), `description` what failed,
/// naming the member. Never throws; when even the error object cannot be made, `hr` still returns.
HRESULT ReportFailure(const IID& iid, std::string_view source, std::string_view description, HRESULT hr) noexcept;

/// Inside a catch block: the HRESULT of the exception being handled (a ComError's own,
/// E_OUTOFMEMORY for std::bad_alloc, E_FAIL otherwise), reported as ReportFailure does, with
/// `context` ("ClsFunction.GetPoint") in front of the exception's message.
HRESULT ReportCurrentException(const IID& iid, std::string_view source, std::string_view context) noexcept;

}  // namespace lumbrel::win32
