#include "platform/win32/error_info.h"

#include <oleauto.h>

#include <cstdio>
#include <exception>
#include <new>

#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"

namespace lumbrel::win32 {

std::string SystemMessage(HRESULT hr) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", length);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return Narrow(message);
}

std::string HresultText(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  const std::string message = SystemMessage(hr);
  return message.empty() ? std::string(code) : std::string(code) + " " + message;
}

HRESULT HresultOf(host::CallFailure kind) {
  switch (kind) {
    case host::CallFailure::UnknownName: return DISP_E_UNKNOWNNAME;
    case host::CallFailure::BadParamCount: return DISP_E_BADPARAMCOUNT;
    case host::CallFailure::MissingArgument: return DISP_E_PARAMNOTOPTIONAL;
    case host::CallFailure::TypeMismatch: return DISP_E_TYPEMISMATCH;
    case host::CallFailure::Overflow: return DISP_E_OVERFLOW;
    case host::CallFailure::DivideByZero: return DISP_E_DIVBYZERO;
    case host::CallFailure::InvalidOperation: return E_INVALIDARG;
    case host::CallFailure::HostOperation: return E_FAIL;
    case host::CallFailure::OutOfMemory: return E_OUTOFMEMORY;
    case host::CallFailure::Failed: return E_FAIL;
  }
  return E_FAIL;
}

HRESULT ReportFailure(const IID& iid, std::string_view source, std::string_view description, HRESULT hr) noexcept {
  try {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Put()))) return hr;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(Widen(source).c_str()));
    create->SetDescription(const_cast<LPOLESTR>(Widen(description).c_str()));
    ComPtr<IErrorInfo> info = create.As<IErrorInfo>(IID_IErrorInfo);
    if (info) SetErrorInfo(0, info.Get());
  } catch (...) {
    // Out of memory while describing the failure: the HRESULT alone still says what went wrong.
  }
  return hr;
}

HRESULT ReportCurrentException(const IID& iid, std::string_view source, std::string_view context) noexcept {
  HRESULT hr = E_FAIL;
  std::string what = "failed";
  try {
    throw;
  } catch (const ComError& e) {
    hr = e.hr();
    what = e.what();
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
    what = "not enough memory";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  try {
    return ReportFailure(iid, source, std::string(context) + ": " + what, hr);
  } catch (...) {
    return hr;
  }
}

}  // namespace lumbrel::win32
