// The built library, loaded as the spreadsheet program loads it, without registration: its four
// exports, the class table behind DllGetClassObject, the module count behind DllCanUnloadNow,
// and its resources read back and compared with what the core embeds.

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "addin/connect.h"
#include "functions/dispatch.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/office_interfaces.h"
#include "platform/win32/testing/windows_test_support.h"
#include "resources/com_identity.h"
#include "resources/embedded_resources.h"
#include "resources/version_info.h"

namespace lumbrel::win32 {
namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFunction = HRESULT(STDAPICALLTYPE*)();

class Library : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryW(testing_support::LibraryPath().c_str());
    ASSERT_NE(module_, nullptr) << "cannot load " << Narrow(testing_support::LibraryPath()) << ": error "
                                << GetLastError();
    get_class_object_ = testing_support::ExportOf<GetClassObjectFunction>(module_, "DllGetClassObject");
    can_unload_ = testing_support::ExportOf<CanUnloadFunction>(module_, "DllCanUnloadNow");
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }

  static ComPtr<IClassFactory> Factory(std::string_view clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(get_class_object_(GuidOf(clsid), IID_IClassFactory, factory.PutVoid()), S_OK) << clsid;
    return factory;
  }

  static HMODULE module_;
  static GetClassObjectFunction get_class_object_;
  static CanUnloadFunction can_unload_;
};

HMODULE Library::module_ = nullptr;
GetClassObjectFunction Library::get_class_object_ = nullptr;
CanUnloadFunction Library::can_unload_ = nullptr;

TEST_F(Library, ExportsTheFourEntryPointsByTheirPlainNames) {
  for (const char* name : {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"}) {
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  }
}

TEST_F(Library, ServesAFactoryForEachClassOfTheTableAndNoOther) {
  for (const resources::ComClass& c : resources::kComClasses) {
    SCOPED_TRACE(c.name);
    ComPtr<IClassFactory> factory = Factory(c.clsid);
    ASSERT_TRUE(factory);
    ComPtr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.PutVoid()), S_OK);
    // The default interface, the error interface, and nothing the class does not have.
    EXPECT_TRUE(object.As<IUnknown>(GuidOf(c.iid)));
    ComPtr<ISupportErrorInfo> errors = object.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(GuidOf(c.iid)), S_OK);
    EXPECT_FALSE(object.As<IUnknown>(IID_IClassFactory));

    ComPtr<IUnknown> aggregated;
    EXPECT_EQ(factory->CreateInstance(object.Get(), IID_IUnknown, aggregated.PutVoid()), CLASS_E_NOAGGREGATION);
  }
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_class_object_(GuidOf("{00000000-0000-0000-0000-000000000001}"), IID_IClassFactory, &out),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get_class_object_(GuidOf(resources::kClsFunctionClass.clsid), IID_IDispatch, &out), E_NOINTERFACE);
}

TEST_F(Library, MayUnloadOnlyWhenNoObjectFactoryOrLockIsLeft) {
  ASSERT_EQ(can_unload_(), S_OK);
  {
    ComPtr<IClassFactory> factory = Factory(resources::kClsFunctionClass.clsid);
    EXPECT_EQ(can_unload_(), S_FALSE);
    ComPtr<IDispatch> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.PutVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(can_unload_(), S_FALSE);  // the object and the lock
    object.Reset();
    EXPECT_EQ(can_unload_(), S_FALSE);  // the lock
    ComPtr<IClassFactory> again = Factory(resources::kClsFunctionClass.clsid);
    ASSERT_EQ(again->LockServer(FALSE), S_OK);
  }
  EXPECT_EQ(can_unload_(), S_OK);
}

TEST_F(Library, ConnectAnswersWithoutAHostAndLetsTheLibraryGoOnceReleased) {
  {
    ComPtr<IDispatch> connect;
    ASSERT_EQ(Factory(resources::kConnectClass.clsid)->CreateInstance(nullptr, IID_IDispatch, connect.PutVoid()), S_OK);
    EXPECT_TRUE(connect.As<IUnknown>(GuidOf(kDTExtensibility2Iid)));
    EXPECT_TRUE(connect.As<IUnknown>(GuidOf(kRibbonExtensibilityIid)));

    DispatchOutcome xml = InvokeMember(connect.Get(), *DispatchIdOf(connect.Get(), "GetRibbonXML"), DISPATCH_METHOD, {});
    ASSERT_TRUE(xml.ok()) << xml.Explain();
    const auto ribbon = resources::FindEmbedded(resources::ResourceKind::String, resources::kRibbonXmlId);
    ASSERT_TRUE(ribbon);
    EXPECT_EQ(Utf8Of(xml.result.get().bstrVal),
              std::string_view(reinterpret_cast<const char*>(ribbon->bytes.data()), ribbon->bytes.size()));

    // No host has connected: a command has nothing to work on and says so.
    Variant control = Variant::Object(connect.Get());
    DispatchOutcome sort = InvokeMember(connect.Get(), *DispatchIdOf(connect.Get(), "test1"), DISPATCH_METHOD,
                                        std::span<VARIANT>(&control.get(), 1));
    EXPECT_EQ(sort.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(sort.description, "test1: the add-in is not connected to a spreadsheet application");
    EXPECT_EQ(can_unload_(), S_FALSE);
  }
  EXPECT_EQ(can_unload_(), S_OK);
}

std::span<const uint8_t> Resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceExW(module, type, name, resources::kResourceLanguage);
  if (!found) return {};
  const void* bytes = LockResource(LoadResource(module, found));
  return {static_cast<const uint8_t*>(bytes), SizeofResource(module, found)};
}

TEST_F(Library, CarriesTheCoresBitmapsByteForByteInChinesePrc) {
  for (int32_t id : {resources::kCubesBitmapId, resources::kGlobeBitmapId}) {
    SCOPED_TRACE(id);
    const std::span<const uint8_t> in_library = Resource(module_, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(id));
    const std::optional<resources::EmbeddedResource> in_core = resources::FindEmbedded(resources::ResourceKind::Bitmap, id);
    ASSERT_TRUE(in_core);
    ASSERT_EQ(in_library.size(), 16424u);
    EXPECT_TRUE(std::equal(in_library.begin(), in_library.end(), in_core->bytes.begin(), in_core->bytes.end()));
  }
}

TEST_F(Library, CarriesTheRibbonDefinitionAsString101CodeUnitForCodeUnit) {
  const std::optional<resources::EmbeddedResource> in_core =
      resources::FindEmbedded(resources::ResourceKind::String, resources::kRibbonXmlId);
  ASSERT_TRUE(in_core);
  const std::wstring expected =
      Widen(std::string_view(reinterpret_cast<const char*>(in_core->bytes.data()), in_core->bytes.size()));

  // The string table block that holds string 101, in the language the table is declared in.
  const int32_t id = resources::kRibbonXmlId;
  const std::span<const uint8_t> block = Resource(module_, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1));
  ASSERT_FALSE(block.empty());
  const auto* units = reinterpret_cast<const wchar_t*>(block.data());
  for (int32_t i = 0; i < id % 16; ++i) units += 1 + *units;  // each entry: its length, then its code units
  EXPECT_EQ(std::wstring(units + 1, *units), expected);

  // As the add-in will load it.
  const wchar_t* loaded = nullptr;
  const int length = LoadStringW(module_, id, reinterpret_cast<LPWSTR>(&loaded), 0);
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::wstring(loaded, length), expected);
}

TEST_F(Library, GivesTheAddinItsResourcesAsTheCoreHasThem) {
  const ModuleResourceTable table(module_);
  const auto ribbon = resources::FindEmbedded(resources::ResourceKind::String, resources::kRibbonXmlId);
  ASSERT_TRUE(ribbon);
  EXPECT_EQ(table.String(resources::kRibbonXmlId),
            std::string_view(reinterpret_cast<const char*>(ribbon->bytes.data()), ribbon->bytes.size()));
  for (int32_t id : {resources::kCubesBitmapId, resources::kGlobeBitmapId}) {
    const auto bitmap = resources::FindEmbedded(resources::ResourceKind::Bitmap, id);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(table.Bitmap(id), std::vector<uint8_t>(bitmap->bytes.begin(), bitmap->bytes.end())) << id;
  }
  EXPECT_THROW(table.String(102), addin::ResourceError);
  EXPECT_THROW(table.Bitmap(103), addin::ResourceError);
}

TEST_F(Library, CarriesTheVersionRecordOfTheCore) {
  const std::wstring path = testing_support::LibraryPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, data.data()));

  const resources::VersionRecord& want = resources::kVersionRecord;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, (uint32_t{want.file_version[0]} << 16) | want.file_version[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, (uint32_t{want.file_version[2]} << 16) | want.file_version[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, (uint32_t{want.product_version[0]} << 16) | want.product_version[1]);
  EXPECT_EQ(fixed->dwProductVersionLS, (uint32_t{want.product_version[2]} << 16) | want.product_version[3]);
  EXPECT_EQ(fixed->dwFileOS, want.file_os);
  EXPECT_EQ(fixed->dwFileType, want.file_type);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], want.language);
  EXPECT_EQ(translation[1], want.code_page);

  wchar_t block[40];
  swprintf(block, 40, L"\\StringFileInfo\\%04x%04x\\", want.language, want.code_page);
  for (const resources::VersionString& s : want.strings) {
    SCOPED_TRACE(std::string(s.key));
    wchar_t* value = nullptr;
    ASSERT_TRUE(VerQueryValueW(data.data(), (block + Widen(s.key)).c_str(), reinterpret_cast<void**>(&value), &length));
    // The length counts the terminating NUL; "OLESelfRegister" is there and empty.
    EXPECT_EQ(Narrow(std::wstring(value, length > 0 ? length - 1 : 0)), s.value);
  }
}

// The type library, TYPELIB 1, against the identities and member tables of the core.
class TypeLibrary : public Library {
 protected:
  void SetUp() override {
    ASSERT_EQ(Resource(module_, L"TYPELIB", MAKEINTRESOURCEW(1)).empty(), false);
    ASSERT_EQ(LoadTypeLibEx(testing_support::LibraryPath().c_str(), REGKIND_NONE, library_.Put()), S_OK);
  }
  ComPtr<ITypeInfo> Info(std::string_view guid) {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(library_->GetTypeInfoOfGuid(GuidOf(guid), info.Put()), S_OK) << guid;
    return info;
  }
  static std::string NameOf(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    info->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    Bstr owned = Bstr::Adopt(name);
    return owned.Utf8();
  }
  ComPtr<ITypeLib> library_;
};

TEST_F(TypeLibrary, IsVerolanOneZeroLocaleNeutralForTheLibrarysBitness) {
  TLIBATTR* attributes = nullptr;
  ASSERT_EQ(library_->GetLibAttr(&attributes), S_OK);
  EXPECT_EQ(TextOf(attributes->guid), resources::kTypeLibraryGuid);
  EXPECT_EQ(attributes->wMajorVerNum, 1);
  EXPECT_EQ(attributes->wMinorVerNum, 0);
  EXPECT_EQ(attributes->lcid, 0u);
  EXPECT_EQ(attributes->syskind, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
  library_->ReleaseTLibAttr(attributes);
  BSTR name = nullptr;
  library_->GetDocumentation(-1, &name, nullptr, nullptr, nullptr);
  EXPECT_EQ(Bstr::Adopt(name).Utf8(), resources::kTypeLibraryName);
}

TEST_F(TypeLibrary, DescribesBothClassesAsCreatableWithTheirDefaultDualInterface) {
  for (const resources::ComClass& c : resources::kComClasses) {
    SCOPED_TRACE(c.name);
    ComPtr<ITypeInfo> coclass = Info(c.clsid);
    ASSERT_TRUE(coclass);
    EXPECT_EQ(NameOf(coclass.Get(), MEMBERID_NIL), c.name);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
    EXPECT_EQ(attributes->cImplTypes, 1);
    coclass->ReleaseTypeAttr(attributes);

    INT flags = 0;
    ASSERT_EQ(coclass->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE reference = 0;
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &reference), S_OK);
    ComPtr<ITypeInfo> interface_info;
    ASSERT_EQ(coclass->GetRefTypeInfo(reference, interface_info.Put()), S_OK);
    ASSERT_EQ(interface_info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(TextOf(attributes->guid), c.iid);
    const WORD wanted = TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE;
    EXPECT_EQ(attributes->wTypeFlags & wanted, wanted);
    interface_info->ReleaseTypeAttr(attributes);
    EXPECT_EQ(NameOf(interface_info.Get(), MEMBERID_NIL), c.interface_name);

    // The vtable half of the dual interface: automation-compatible, so that the system's
    // automation marshaller can carry it between apartments.
    ASSERT_EQ(interface_info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference), S_OK);
    ComPtr<ITypeInfo> vtable;
    ASSERT_EQ(interface_info->GetRefTypeInfo(reference, vtable.Put()), S_OK);
    ASSERT_EQ(vtable->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FOLEAUTOMATION) << attributes->wTypeFlags;
    vtable->ReleaseTypeAttr(attributes);
  }
}

// A declared type as the dispatch view of the interface shows it.
VARTYPE VarTypeOf(functions::ArgType type) {
  switch (type) {
    case functions::ArgType::Text: return VT_BSTR;
    case functions::ArgType::Double: return VT_R8;
    case functions::ArgType::Int16: return VT_I2;
    case functions::ArgType::Int32: return VT_I4;
    case functions::ArgType::Range: return VT_PTR;  // to a VARIANT, in and out
  }
  return VT_EMPTY;
}

VARTYPE VarTypeOf(functions::ResultType type) {
  switch (type) {
    case functions::ResultType::Text: return VT_BSTR;
    case functions::ResultType::Double: return VT_R8;
    case functions::ResultType::Int32: return VT_I4;
  }
  return VT_EMPTY;
}

TEST_F(TypeLibrary, DeclaresTheWorksheetFunctionsAsTheCoresMemberTableDoes) {
  ComPtr<ITypeInfo> info = Info(resources::kClsFunctionClass.iid);
  ASSERT_TRUE(info);
  const std::span<const functions::Member> members = functions::Members();
  for (UINT index = 0; index < members.size(); ++index) {
    const functions::Member& m = members[index];
    SCOPED_TRACE(std::string(m.name));
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(index + 7, &f), S_OK);  // after IUnknown's three and IDispatch's four
    EXPECT_EQ(f->memid, m.dispid);
    EXPECT_EQ(NameOf(info.Get(), f->memid), m.name);
    EXPECT_EQ(f->invkind, INVOKE_FUNC);
    EXPECT_EQ(f->elemdescFunc.tdesc.vt, VarTypeOf(m.result));
    const std::span<const functions::Arg> params = m.params.view();
    ASSERT_EQ(static_cast<size_t>(f->cParams), params.size());
    for (size_t p = 0; p < params.size(); ++p) {
      SCOPED_TRACE(std::string(params[p].name));
      const ELEMDESC& e = f->lprgelemdescParam[p];
      EXPECT_EQ(e.tdesc.vt, VarTypeOf(params[p].type));
      if (params[p].type == functions::ArgType::Range) {
        EXPECT_EQ(e.tdesc.lptdesc->vt, VT_VARIANT);
        EXPECT_EQ(e.paramdesc.wParamFlags & (PARAMFLAG_FIN | PARAMFLAG_FOUT), PARAMFLAG_FIN | PARAMFLAG_FOUT);
      }
      const bool has_default = e.paramdesc.wParamFlags & PARAMFLAG_FHASDEFAULT;
      EXPECT_EQ(has_default, params[p].optional);
      if (has_default) {
        Variant value;
        ASSERT_EQ(VariantChangeType(value.Put(), &e.paramdesc.pparamdescex->varDefaultValue, 0, VT_I4), S_OK);
        EXPECT_EQ(value.get().lVal, params[p].default_value);
      }
    }
    info->ReleaseFuncDesc(f);
  }
}

TEST_F(TypeLibrary, DeclaresTheAddinsMembersInTheOrderTheCoreRoutesThem) {
  ComPtr<ITypeInfo> info = Info(resources::kConnectClass.iid);
  ASSERT_TRUE(info);
  const std::span<const addin::ConnectMember> members = addin::ConnectMembers();
  for (UINT index = 0; index < members.size(); ++index) {
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(index + 7, &f), S_OK);
    EXPECT_EQ(f->memid, members[index].dispatch_id);
    EXPECT_EQ(NameOf(info.Get(), f->memid), members[index].name);
    info->ReleaseFuncDesc(f);
  }
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  EXPECT_EQ(static_cast<size_t>(attributes->cFuncs), 7 + members.size());
  info->ReleaseTypeAttr(attributes);
}

}  // namespace
}  // namespace lumbrel::win32
