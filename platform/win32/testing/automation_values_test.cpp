#include "platform/win32/automation_values.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace lumbrel::win32 {
namespace {

using namespace std::string_literals;

// A do-nothing automation object, to see objects pass through.
class Inert final : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ULONG references = 1;
};

struct TextCase {
  std::string_view name;
  std::string utf8;
  UINT utf16_units;
};

TEST(AutomationText, CrossesAsUtf16CountingCodeUnitsAndKeepingEmbeddedNuls) {
  const TextCase cases[] = {
      {"empty", "", 0},
      {"ascii", "X=1 Y=2 Z=3", 11},
      {"chinese", "数据整理", 4},
      {"outside the basic plane", "\xF0\xA0\x80\x80x", 3},  // U+20000 takes two code units
      {"embedded nul", "a\0b"s, 3},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bstr text(c.utf8);
    EXPECT_EQ(SysStringLen(text.Get()), c.utf16_units);
    EXPECT_EQ(text.Utf8(), c.utf8);
  }
}

TEST(AutomationText, ReadsANullBstrAsEmptyKeepsLoneSurrogatesAndReplacesBrokenUtf8) {
  EXPECT_EQ(Utf8Of(nullptr), "");
  const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b', 0};
  EXPECT_EQ(Narrow(lone_surrogate), "a\xED\xA0\x80" "b");
  EXPECT_EQ(Widen(Narrow(lone_surrogate)), lone_surrogate);
  const wchar_t reversed_pair[] = {0xDC00, 0xD800, 0};
  Bstr text(Narrow(reversed_pair));
  EXPECT_EQ(std::wstring(text.Get(), SysStringLen(text.Get())), reversed_pair);
  EXPECT_EQ(Widen("\xFF"), std::wstring(1, wchar_t{0xFFFD}));
}

TEST(AutomationValues, CellValuesBecomeTheirAutomationKindsAndComeBack) {
  struct Case {
    host::Value value;
    VARTYPE vt;
  };
  const Case cases[] = {
      {host::Value(), VT_EMPTY},         {host::Value(12.5), VT_R8},    {host::Value(-0.0), VT_R8},
      {host::Value("K1+240 北"), VT_BSTR}, {host::Value(true), VT_BOOL},  {host::Value(false), VT_BOOL},
      {host::Value(host::CellError::Div0), VT_ERROR}, {host::Value(host::CellError::NA), VT_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(host::Describe(c.value));
    Variant v(c.value);
    EXPECT_EQ(v.get().vt, c.vt);
    EXPECT_EQ(ValueOf(v.get()), c.value);
  }
  // The host's own numbers, as VBA's CVErr makes them.
  EXPECT_EQ(Variant(host::Value(host::CellError::Null)).get().scode, static_cast<SCODE>(0x800A07D0));  // 2000
  EXPECT_EQ(Variant(host::Value(host::CellError::NA)).get().scode, static_cast<SCODE>(0x800A07FA));    // 2042
  EXPECT_EQ(Variant(host::Value(true)).get().boolVal, VARIANT_TRUE);
}

TEST(AutomationValues, ReadsEveryNumericKindAndReferencesAndRefusesWhatIsNoValue) {
  Variant i4;
  i4.get().vt = VT_I4;
  i4.get().lVal = -7;
  EXPECT_EQ(ValueOf(i4.get()), host::Value(-7));

  Variant date;
  date.get().vt = VT_DATE;
  date.get().date = 45000.5;
  EXPECT_EQ(ValueOf(date.get()), host::Value(45000.5));

  Variant currency;
  currency.get().vt = VT_CY;
  currency.get().cyVal.int64 = 123456;  // 12.3456, in units of 1/10000
  EXPECT_EQ(ValueOf(currency.get()), host::Value(12.3456));

  Variant null;
  null.get().vt = VT_NULL;
  EXPECT_EQ(ValueOf(null.get()), host::Value());

  double number = 3.5;
  VARIANT by_reference;
  by_reference.vt = VT_R8 | VT_BYREF;
  by_reference.pdblVal = &number;
  EXPECT_EQ(ValueOf(by_reference), host::Value(3.5));

  Variant text(host::Value("abc"));
  VARIANT variant_reference;
  variant_reference.vt = VT_VARIANT | VT_BYREF;
  variant_reference.pvarVal = &text.get();
  EXPECT_EQ(ValueOf(variant_reference), host::Value("abc"));

  Inert object;
  EXPECT_EQ(ValueOf(Variant::Object(&object).get()), std::nullopt);
  EXPECT_EQ(ValueOf(Variant::Missing().get()), std::nullopt);
  Variant other_error;
  other_error.get().vt = VT_ERROR;
  other_error.get().scode = E_FAIL;
  EXPECT_EQ(ValueOf(other_error.get()), std::nullopt);
  Variant array;
  array.get().vt = VT_ARRAY | VT_VARIANT;
  SAFEARRAYBOUND bound{2, 0};
  array.get().parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  EXPECT_EQ(ValueOf(array.get()), std::nullopt);
  EXPECT_EQ(object.references, 1u);
}

TEST(AutomationValues, FindsTheObjectInsideReferencesAndKeepsItsReferenceCount) {
  Inert object;
  {
    Variant held = Variant::Object(&object);
    EXPECT_EQ(object.references, 2u);
    EXPECT_EQ(ObjectOf(held.get()), &object);

    IDispatch* slot = &object;
    VARIANT dispatch_reference;
    dispatch_reference.vt = VT_DISPATCH | VT_BYREF;
    dispatch_reference.ppdispVal = &slot;
    EXPECT_EQ(ObjectOf(dispatch_reference), &object);

    VARIANT variant_reference;
    variant_reference.vt = VT_VARIANT | VT_BYREF;
    variant_reference.pvarVal = &held.get();
    EXPECT_EQ(ObjectOf(variant_reference), &object);

    EXPECT_EQ(ObjectOf(Variant(host::Value(1.0)).get()), nullptr);
    EXPECT_EQ(object.references, 2u);
  }
  EXPECT_EQ(object.references, 1u);
}

}  // namespace
}  // namespace lumbrel::win32
