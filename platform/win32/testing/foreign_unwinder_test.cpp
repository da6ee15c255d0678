// The library in a process where another module built with MinGW has loaded MinGW's shared
// runtime (libgcc_s_dw2-1.dll on 32-bit Windows, libgcc_s_seh-1.dll on 64-bit) before it, as
// other add-ins of the spreadsheet program do: every member whose work throws inside the library
// (a point text that GetPoint cannot cut, a bound Rand0 refuses, a command with no spreadsheet
// connected) answers as it does anywhere else, many times over, and the process goes on.
// LUMBREL_LIBGCC names the shared runtime, which is loaded first; the library is loaded after
// it, without registration.

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/testing/windows_test_support.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {
namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

class AfterTheSharedRuntime : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t path[32768];
    const DWORD length = GetEnvironmentVariableW(L"LUMBREL_LIBGCC", path, 32768);
    ASSERT_GT(length, 0u) << "LUMBREL_LIBGCC names no shared runtime";
    runtime_ = LoadLibraryW(path);
    ASSERT_NE(runtime_, nullptr) << "cannot load " << Narrow(path) << ": error " << GetLastError();
    // The module that decides where a library's frame tables go looks for it by this name.
    ASSERT_NE(GetProcAddress(runtime_, "_Unwind_RaiseException"), nullptr);
    library_ = LoadLibraryW(testing_support::LibraryPath().c_str());
    ASSERT_NE(library_, nullptr) << "cannot load the library: error " << GetLastError();
  }

  static ComPtr<IDispatch> Create(const resources::ComClass& c) {
    const auto get = testing_support::ExportOf<GetClassObjectFunction>(library_, "DllGetClassObject");
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(get(GuidOf(c.clsid), IID_IClassFactory, factory.PutVoid()), S_OK);
    ComPtr<IDispatch> object;
    if (factory) {
      EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.PutVoid()), S_OK);
    }
    return object;
  }

  // A call by name with the cell values as arguments, or with one object.
  static DispatchOutcome Call(IDispatch* object, std::string_view member, const std::vector<host::Value>& values,
                              IDispatch* argument = nullptr) {
    std::vector<Variant> owned;
    for (const host::Value& v : values) owned.emplace_back(v);
    if (argument) owned.push_back(Variant::Object(argument));
    std::vector<VARIANT> raw;
    for (Variant& v : owned) raw.push_back(v.get());
    const std::optional<DISPID> id = DispatchIdOf(object, member);
    EXPECT_TRUE(id) << member;
    return InvokeMember(object, id.value_or(DISPID_UNKNOWN), DISPATCH_METHOD, raw);
  }

  static inline HMODULE runtime_ = nullptr;
  static inline HMODULE library_ = nullptr;
};

host::Value Text(std::string_view text) { return host::Value(text); }
host::Value Number(double number) { return host::Value(number); }

TEST_F(AfterTheSharedRuntime, FailuresInsideTheWorksheetFunctionsAnswerAsEverywhereElse) {
  ComPtr<IDispatch> functions = Create(resources::kClsFunctionClass);
  ASSERT_TRUE(functions);
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    // The Y count is negative: the cut throws, and GetPoint answers with its text.
    DispatchOutcome point = Call(functions.Get(), "GetPoint", {Text("X=1 Y=2"), Text("y")});
    ASSERT_EQ(point.hr, S_OK) << point.Explain();
    ASSERT_EQ(Utf8Of(point.result.get().bstrVal), "#ERROR!");
    // The bounds overflow: the call fails with the member's description.
    DispatchOutcome random = Call(functions.Get(), "Rand0", {Number(-2147483648.0), Number(2147483647.0)});
    ASSERT_EQ(random.hr, DISP_E_EXCEPTION) << random.Explain();
    ASSERT_NE(random.description.find("Rand0"), std::string::npos) << random.description;
  }
  // And what does not fail still works.
  DispatchOutcome point = Call(functions.Get(), "GetPoint", {Text("X=1 Y=2 Z=3"), Text("x,y")});
  ASSERT_EQ(point.hr, S_OK);
  EXPECT_EQ(Utf8Of(point.result.get().bstrVal), "1,2");
}

TEST_F(AfterTheSharedRuntime, ACommandWithNoSpreadsheetFailsAndTheAddinGoesOn) {
  ComPtr<IDispatch> connect = Create(resources::kConnectClass);
  ASSERT_TRUE(connect);
  for (int i = 0; i < 100; ++i) {
    DispatchOutcome sort = Call(connect.Get(), "test1", {}, connect.Get());
    ASSERT_EQ(sort.hr, DISP_E_EXCEPTION) << sort.Explain();
    ASSERT_EQ(sort.description, "test1: the add-in is not connected to a spreadsheet application");
  }
  DispatchOutcome xml = Call(connect.Get(), "GetRibbonXML", {});
  EXPECT_TRUE(xml.ok()) << xml.Explain();
}

}  // namespace
}  // namespace lumbrel::win32
