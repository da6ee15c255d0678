#pragma once
// What the Windows test programs use of the stand-in spreadsheet (stand_in_spreadsheet.cpp,
// registered in the test prefix): a new application, and its test members by name.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/host_objects.h"

namespace lumbrel::win32::testing_support {

class StandInSpreadsheet {
 public:
  /// A new application of the registered stand-in; an empty one when it is not registered,
  /// with a test failure.
  StandInSpreadsheet() {
    CLSID clsid{};
    const HRESULT found = CLSIDFromProgID(L"Lumbrel.StandInSpreadsheet", &clsid);
    EXPECT_EQ(found, S_OK) << "the stand-in spreadsheet is not registered";
    if (FAILED(found)) return;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, application_.PutVoid()), S_OK);
  }

  IDispatch* application() const { return application_.Get(); }

  /// Calls a member by name with the given arguments; a failure fails the test.
  Variant Call(std::string_view member, std::vector<Variant> args = {}) const {
    std::vector<VARIANT> raw;
    for (Variant& a : args) raw.push_back(a.get());
    const std::optional<DISPID> id = DispatchIdOf(application_.Get(), member);
    EXPECT_TRUE(id) << member;
    if (!id) return Variant();
    DispatchOutcome outcome = InvokeMember(application_.Get(), *id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, raw);
    EXPECT_TRUE(outcome.ok()) << member << ": " << outcome.Explain();
    return std::move(outcome.result);
  }

  /// A new workbook of one sheet from a sheet snapshot.
  void Load(const std::string& snapshot) const { Call("TestLoad", Args(host::Value(snapshot))); }
  /// The active worksheet as a sheet snapshot.
  std::string Snapshot() const { return Utf8Of(Call("TestSnapshot").get().bstrVal); }
  /// "worksheet", "chart" or "none": what ActiveSheet gives.
  void Activate(std::string_view kind) const { Call("TestActivate", Args(host::Value(kind))); }
  /// `member` of Range fails after `allowed` more calls; -1 lifts it.
  void Refuse(std::string_view member, int allowed) const {
    Call("TestRefuse", Args(host::Value(member), host::Value(allowed)));
  }
  void SetHwnd(LONG handle) const { Call("TestSetHwnd", Args(host::Value(static_cast<double>(handle)))); }
  /// The objects of the stand-in alive now, the application included.
  LONG LiveObjects() const { return Number("LiveObjects"); }
  /// Calls of the object model that came with another locale than 1033.
  LONG ForeignLocaleCalls() const { return Number("ForeignLocaleCalls"); }
  /// "off,on": the ScreenUpdating switches, in order.
  std::string ScreenUpdatingLog() const { return Text("ScreenUpdatingLog"); }
  /// The kinds of Sort's arguments as they arrived: "Key1=DISPATCH Order1=I4:1 Key2=missing ...".
  std::string LastSort() const { return Text("LastSort"); }
  /// "manual,automatic": the Calculation modes put, in order.
  std::string CalculationLog() const { return Text("CalculationLog"); }
  /// Every Invoke of the object model's members the stand-in's objects received in this process,
  /// and every GetIDsOfNames they were asked.
  LONG Calls() const { return Number("Calls"); }
  LONG NameLookups() const { return Number("NameLookups"); }

 private:
  template <typename... V>
  static std::vector<Variant> Args(V... values) {
    std::vector<Variant> args;
    (args.emplace_back(values), ...);
    return args;
  }
  LONG Number(std::string_view what) const {
    Variant v = Call("TestState", Args(host::Value(what)));
    return v.get().vt == VT_I4 ? v.get().lVal : -1;
  }
  std::string Text(std::string_view what) const {
    Variant v = Call("TestState", Args(host::Value(what)));
    return v.get().vt == VT_BSTR ? Utf8Of(v.get().bstrVal) : "";
  }

  ComPtr<IDispatch> application_;
};

}  // namespace lumbrel::win32::testing_support
