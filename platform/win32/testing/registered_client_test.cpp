// A client of the registered library of its own bitness, as the spreadsheet program of that
// bitness is: what it finds by the ProgIDs, which library and which type library it gets, and the
// keys the program's Automation dialog lists automation add-ins by. side_by_side_test runs it,
// of each bitness, between registrations:
//   LUMBREL_EXPECT=own    both classes are there and come from LUMBREL_DLL, the library of
//                         this client's bitness, and so does the registered type library
//   LUMBREL_EXPECT=none   nothing of ours is registered for this bitness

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

std::wstring Expectation() {
  wchar_t buffer[16] = {};
  GetEnvironmentVariableW(L"LUMBREL_EXPECT", buffer, 16);
  return buffer;
}

// The file of the module that holds an object's code.
std::wstring ModuleOf(IUnknown* object) {
  HMODULE module = nullptr;
  const void* code = *reinterpret_cast<void* const*>(object);  // the object's table of methods
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(code), &module)) {
    return L"(no module)";
  }
  wchar_t path[32768];
  return std::wstring(path, GetModuleFileNameW(module, path, 32768));
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

bool KeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(RegisteredClient, GetsTheLibraryAndTypeLibraryOfItsOwnBitnessOrNone) {
  const std::wstring expectation = Expectation();
  ASSERT_TRUE(expectation == L"own" || expectation == L"none") << "LUMBREL_EXPECT is " << Narrow(expectation);
  const std::wstring library = testing_support::LibraryPath();
  for (const resources::ComClass& c : resources::kComClasses) {
    SCOPED_TRACE(c.prog_id);
    ComPtr<IDispatch> object;
    const HRESULT created =
        CoCreateInstance(GuidOf(c.clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.PutVoid());
    if (expectation == L"none") {
      EXPECT_EQ(created, REGDB_E_CLASSNOTREG);
      EXPECT_FALSE(KeyExists(L"CLSID\\" + Widen(c.clsid)));
      continue;
    }
    // The ProgIDs are one for both bitnesses; the class behind them is this bitness's.
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(Widen(c.prog_id).c_str(), &clsid), S_OK);
    EXPECT_EQ(TextOf(clsid), c.clsid);
    ASSERT_EQ(created, S_OK);
    EXPECT_TRUE(SamePath(ModuleOf(object.Get()), library)) << Narrow(ModuleOf(object.Get()));
  }
  if (expectation == L"none") return;

  // The type library as a client of this bitness finds it.
  BSTR path = nullptr;
  ASSERT_EQ(QueryPathOfRegTypeLib(GuidOf(resources::kTypeLibraryGuid), 1, 0, 0, &path), S_OK);
  const std::string registered = Bstr::Adopt(path).Utf8();
  EXPECT_TRUE(SamePath(Widen(registered), library)) << registered;
  ComPtr<ITypeLib> type_library;
  ASSERT_EQ(LoadRegTypeLib(GuidOf(resources::kTypeLibraryGuid), 1, 0, 0, type_library.Put()), S_OK);

  // What the Automation dialog lists: the worksheet functions are programmable, the add-in is not.
  EXPECT_TRUE(KeyExists(L"CLSID\\" + Widen(resources::kClsFunctionClass.clsid) + L"\\Programmable"));
  EXPECT_FALSE(KeyExists(L"CLSID\\" + Widen(resources::kConnectClass.clsid) + L"\\Programmable"));

  // A call that throws inside the library answers as it should.
  ComPtr<IDispatch> functions;
  ASSERT_EQ(CoCreateInstance(GuidOf(resources::kClsFunctionClass.clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             functions.PutVoid()),
            S_OK);
  Variant text(host::Value("X=1 Y=2")), selector(host::Value("y"));
  std::vector<VARIANT> args{text.get(), selector.get()};
  DispatchOutcome point = InvokeMember(functions.Get(), *DispatchIdOf(functions.Get(), "GetPoint"), DISPATCH_METHOD, args);
  ASSERT_EQ(point.hr, S_OK) << point.Explain();
  EXPECT_EQ(Utf8Of(point.result.get().bstrVal), "#ERROR!");
}

}  // namespace
}  // namespace lumbrel::win32
