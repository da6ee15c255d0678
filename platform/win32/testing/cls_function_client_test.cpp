// A client of the registered library, as the spreadsheet program is one: Verolan.ClsFunction
// created by its ProgID and every member called by name through IDispatch, with arguments of
// other types, omitted and surplus ones, so that the runtime's own conversions run before the
// members do. RangeAddress and ViewF meet the stand-in of the spreadsheet program's global
// object, which the test prefix registers under the real one's class.

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "lumbrel_idl.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/testing/windows_test_support.h"
#include "resources/com_identity.h"

namespace lumbrel::win32 {
namespace {

// One argument as a client passes it.
struct A {
  enum Kind { Text, R8, I4, I2, Bool, Empty, Missing } kind;
  std::string text;
  double number = 0;
};
A T(std::string text) { return {A::Text, std::move(text)}; }
A R8(double number) { return {A::R8, {}, number}; }
A I4(LONG number) { return {A::I4, {}, static_cast<double>(number)}; }
A I2(short number) { return {A::I2, {}, static_cast<double>(number)}; }
A Bool(bool value) { return {A::Bool, {}, value ? 1.0 : 0.0}; }
const A kEmpty{A::Empty, {}};
const A kMissing{A::Missing, {}};

Variant ToVariant(const A& a) {
  Variant v;
  switch (a.kind) {
    case A::Text: return Variant(host::Value(a.text));
    case A::R8: return Variant(host::Value(a.number));
    case A::I4:
      v.get().vt = VT_I4;
      v.get().lVal = static_cast<LONG>(a.number);
      return v;
    case A::I2:
      v.get().vt = VT_I2;
      v.get().iVal = static_cast<short>(a.number);
      return v;
    case A::Bool: return Variant(host::Value(a.number != 0));
    case A::Empty: return v;
    case A::Missing: return Variant::Missing();
  }
  return v;
}

// What a call should give: a result of the declared type, a failure of the dispatch layer
// before the member runs, or a failure inside the member (DISP_E_EXCEPTION with its code and
// the description naming the member and the reason).
struct Expect {
  enum Kind { Text, Number, Long, Refused, Raised } kind;
  std::string text;
  double number = 0;
  HRESULT hr = S_OK;
};
Expect Gives(std::string text) { return {Expect::Text, std::move(text)}; }
Expect GivesNumber(double number) { return {Expect::Number, {}, number}; }
Expect GivesLong(LONG number) { return {Expect::Long, {}, static_cast<double>(number)}; }
Expect Refused(HRESULT hr) { return {Expect::Refused, {}, 0, hr}; }
Expect Raises(HRESULT scode, std::string description) { return {Expect::Raised, std::move(description), 0, scode}; }

struct Case {
  std::string member;
  std::vector<A> args;
  Expect expect;
};

std::string Show(const Case& c) {
  std::string text = c.member + "(";
  for (size_t i = 0; i < c.args.size(); ++i) {
    if (i) text += ", ";
    const A& a = c.args[i];
    switch (a.kind) {
      case A::Text: text += "\"" + a.text + "\""; break;
      case A::R8: text += "R8 " + std::to_string(a.number); break;
      case A::I4: text += "I4 " + std::to_string(static_cast<long>(a.number)); break;
      case A::I2: text += "I2 " + std::to_string(static_cast<long>(a.number)); break;
      case A::Bool: text += a.number != 0 ? "True" : "False"; break;
      case A::Empty: text += "Empty"; break;
      case A::Missing: text += "missing"; break;
    }
  }
  return text + ")";
}

class ClsFunctionClient : public testing::Test {
 protected:
  void SetUp() override {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"Verolan.ClsFunction", &clsid), S_OK) << "Verolan.ClsFunction is not registered";
    ASSERT_EQ(TextOf(clsid), resources::kClsFunctionClass.clsid);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object_.PutVoid()), S_OK);
  }

  DispatchOutcome Call(std::string_view member, const std::vector<A>& args,
                       WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
    const std::optional<DISPID> id = DispatchIdOf(object_.Get(), member);
    EXPECT_TRUE(id) << member;
    std::vector<Variant> owned;
    for (const A& a : args) owned.push_back(ToVariant(a));
    std::vector<VARIANT> raw;
    for (Variant& v : owned) raw.push_back(v.get());
    return InvokeMember(object_.Get(), id.value_or(DISPID_UNKNOWN), flags, raw);
  }

  void Check(const Case& c) {
    SCOPED_TRACE(Show(c));
    DispatchOutcome got = Call(c.member, c.args);
    const VARIANT& r = got.result.get();
    switch (c.expect.kind) {
      case Expect::Text:
        ASSERT_EQ(got.hr, S_OK) << got.Explain();
        ASSERT_EQ(r.vt, VT_BSTR);
        EXPECT_EQ(Utf8Of(r.bstrVal), c.expect.text);
        return;
      case Expect::Number:
        ASSERT_EQ(got.hr, S_OK) << got.Explain();
        ASSERT_EQ(r.vt, VT_R8);
        // The stated results have twelve or thirteen significant digits.
        EXPECT_NEAR(r.dblVal, c.expect.number, 1e-12 * std::max(1.0, std::fabs(c.expect.number)));
        return;
      case Expect::Long:
        ASSERT_EQ(got.hr, S_OK) << got.Explain();
        ASSERT_EQ(r.vt, VT_I4);
        EXPECT_EQ(r.lVal, static_cast<LONG>(c.expect.number));
        return;
      case Expect::Refused:
        EXPECT_EQ(got.hr, c.expect.hr) << got.Explain();
        return;
      case Expect::Raised:
        EXPECT_EQ(got.hr, DISP_E_EXCEPTION) << got.Explain();
        EXPECT_EQ(got.exception_code, c.expect.hr) << got.Explain();
        EXPECT_EQ(got.description, c.expect.text);
        return;
    }
  }

  ComPtr<IDispatch> object_;
};

const std::string kPoint = "X=3521456.123 Y=512345.678 Z=45.6";

TEST_F(ClsFunctionClient, GetPointCutsTheValuesOfAPointTextAsTheExamplesSay) {
  const Case cases[] = {
      {"GetPoint", {T(kPoint), T("x")}, Gives("3521456.123")},
      {"GetPoint", {T(kPoint), T("y")}, Gives("512345.678")},
      {"GetPoint", {T(kPoint), T("z")}, Gives("45.6")},
      {"GetPoint", {T(kPoint), T("x,y")}, Gives("3521456.123,512345.678")},
      {"GetPoint", {T(kPoint), T("y,x")}, Gives("512345.678,3521456.123")},
      {"GetPoint", {T(kPoint), T("X")}, Gives("3521456.123")},
      {"GetPoint", {T(kPoint), T("Y,x")}, Gives("512345.678,3521456.123")},
      {"GetPoint", {T(kPoint), T("xy")}, Gives("")},
      {"GetPoint", {T(kPoint), T("x, y")}, Gives("")},
      {"GetPoint", {T(kPoint), T("")}, Gives("")},
      {"GetPoint", {T(""), T("nothing")}, Gives("")},
      {"GetPoint", {T("X= 12.5  Y= 8 Z=1"), T("x")}, Gives("12.5")},
      {"GetPoint", {T("X= 12.5  Y= 8 Z=1"), T("y")}, Gives("8")},
      {"GetPoint", {T("X=\t12.5 Y=8 Z=1"), T("x")}, Gives("\t12.5")},
      {"GetPoint", {T("X=1 Y=2"), T("x")}, Gives("1")},
      {"GetPoint", {T("X=1 Y=2"), T("y")}, Gives("#ERROR!")},
      {"GetPoint", {T("X=1 Y=2"), T("x,y")}, Gives("#ERROR!")},
      {"GetPoint", {T("X=1 Y=2"), T("z")}, Gives("=1 Y=2")},
      {"GetPoint", {T("Y=5 X=1 Z=2"), T("x")}, Gives("#ERROR!")},
      {"GetPoint", {T("Y=5 X=1 Z=2"), T("y")}, Gives("5 X=1")},
      {"GetPoint", {T("x=1 y=2 z=3"), T("z")}, Gives("=1 y=2 z=3")},
      {"GetPoint", {T("ABC Y=5"), T("x")}, Gives("BC")},
      {"GetPoint", {T("Z=7"), T("x")}, Gives("#ERROR!")},
      {"GetPoint", {T("Z=7"), T("z")}, Gives("7")},
      {"GetPoint", {T("X=Y=Z="), T("x,y")}, Gives(",")},
      {"GetPoint", {T("X=1 Y=2 Z=3 X=9"), T("z")}, Gives("3 X=9")},
      // Positions count UTF-16 code units: U+20000 takes two (the cut from position 2, which
      // keeps only its second half, is among the texts below).
      {"GetPoint", {T("X=北京 Y=上海 Z=广州"), T("y,x")}, Gives("上海,北京")},
      {"GetPoint", {T("X=\xF0\xA0\x80\x80 Y=2 Z=3"), T("x")}, Gives("\xF0\xA0\x80\x80")},
  };
  for (const Case& c : cases) Check(c);
}

// A BSTR of exactly these UTF-16 code units, and the units of one.
Variant Units(std::wstring_view units) {
  Variant v;
  v.get().vt = VT_BSTR;
  v.get().bstrVal = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  return v;
}
std::wstring UnitsOf(const VARIANT& v) {
  return v.vt == VT_BSTR ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : L"(no text)";
}

// The host's strings may hold a surrogate without its partner; whatever a member hands back of
// its texts comes back unit for unit, as the host's own string functions would give it.
struct SurrogateCase {
  std::string_view what;
  std::string_view member;
  std::wstring first, second;
  std::wstring expected;
};
const wchar_t kHigh = 0xD800, kLow = 0xDC00;
const SurrogateCase kSurrogateCases[] = {
    {"a high surrogate alone", "GetPoint", {L'X', L'=', kHigh, L' ', L'Y', L'=', L'2', L' ', L'Z', L'=', L'3'}, L"x",
     {kHigh}},
    {"a low surrogate alone, last", "GetPoint", {L'X', L'=', L'1', L' ', L'Y', L'=', L'2', L' ', L'Z', L'=', kLow}, L"z",
     {kLow}},
    {"a pair the wrong way round", "GetPoint", {L'X', L'=', kLow, kHigh, L'Y', L'=', L'Z', L'='}, L"x,y",
     {kLow, kHigh, L','}},
    {"half of a pair a cut leaves", "GetPoint", {0xD840, 0xDC00, L'B', L'C', L' ', L'Y', L'=', L'5'}, L"x",
     {0xDC00, L'B', L'C'}},
    {"both halves, joined by Pl", "Pl", {L'a', kHigh}, {kLow, L'b'}, {L'a', kHigh, L',', kLow, L'b'}},
    {"a selector with a surrogate matches nothing", "GetPoint", L"X=1 Y=2 Z=3", {L'x', kHigh}, L""},
};

TEST_F(ClsFunctionClient, TextsComeBackUnitForUnitLoneSurrogatesIncluded) {
  for (const SurrogateCase& c : kSurrogateCases) {
    SCOPED_TRACE(std::string(c.what));
    const std::optional<DISPID> id = DispatchIdOf(object_.Get(), c.member);
    ASSERT_TRUE(id);
    Variant first = Units(c.first), second = Units(c.second);
    std::vector<VARIANT> raw{first.get(), second.get()};
    DispatchOutcome got = InvokeMember(object_.Get(), *id, DISPATCH_METHOD, raw);
    ASSERT_EQ(got.hr, S_OK) << got.Explain();
    EXPECT_EQ(UnitsOf(got.result.get()), c.expected);
  }
}

TEST_F(ClsFunctionClient, ConvertsArgumentsAsAutomationDoesBeforeTheMembersRun) {
  const Case cases[] = {
      // Round: omitted takes 3, any fitting number is accepted and ignored, a text that reads
      // as a number is one; beyond a 16-bit integer the call fails before the member runs.
      {"GetPoint", {T(kPoint), T("x"), kMissing}, Gives("3521456.123")},
      {"GetPoint", {T(kPoint), T("x"), I2(0)}, Gives("3521456.123")},
      {"GetPoint", {T(kPoint), T("x"), I4(5)}, Gives("3521456.123")},
      {"GetPoint", {T(kPoint), T("x"), T("5")}, Gives("3521456.123")},
      {"GetPoint", {T(kPoint), T("x"), I4(40000)}, Refused(DISP_E_OVERFLOW)},
      {"GetPoint", {T(kPoint), T("x"), T("abc")}, Refused(DISP_E_TYPEMISMATCH)},
      // A number for a text parameter arrives as its text, in automation's own form.
      {"GetPoint", {R8(12.5), T("z")}, Gives("2.5")},
      {"Pl", {R8(12.5), R8(8)}, Gives("12.5,8")},
      {"Pl", {R8(0.00001), I4(1)}, Gives("1E-05,1")},
      {"Pl", {R8(1234567890123456789.0), I2(-3)}, Gives("1.23456789012346E+18,-3")},
      {"Pl", {kEmpty, T("北")}, Gives(",北")},
      // A logical for a text, as the runtime's conversion gives it: -1 and 0, not True and
      // False (it converts without VARIANT_ALPHABOOL).
      {"Pl", {Bool(true), Bool(false)}, Gives("-1,0")},
      // A text for a number, and halves rounded to even for an integer.
      {"FWJ", {T("100"), T("200"), T(" 103 "), T("204")}, GivesNumber(2.21375426475)},
      {"Rand0", {T("7"), T("7")}, GivesLong(7)},
      {"Rand0", {R8(2.5), R8(2.5)}, GivesLong(2)},
      {"Rand0", {R8(3.5), R8(3.5)}, GivesLong(4)},
      {"Rand0", {R8(1e10), I4(1)}, Refused(DISP_E_OVERFLOW)},
      {"FWJ", {T("abc"), R8(0), R8(0), R8(1)}, Refused(DISP_E_TYPEMISMATCH)},
      // Missing and surplus arguments.
      {"Pl", {T("a")}, Refused(DISP_E_BADPARAMCOUNT)},
      {"Pl", {T("a"), T("b"), T("c")}, Refused(DISP_E_BADPARAMCOUNT)},
      {"FWJ", {R8(0), R8(0), R8(0)}, Refused(DISP_E_BADPARAMCOUNT)},
      {"RangeAddress", {T("A1")}, Refused(DISP_E_BADPARAMCOUNT)},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(ClsFunctionClient, ARequiredArgumentPassedAsOmittedFailsBeforeTheMemberRuns) {
  // A client may pass an omitted argument in a required place; it never reaches the member,
  // which would then fail inside (DISP_E_EXCEPTION) or give a result.
  for (const std::string member : {"Pl", "JL"}) {
    SCOPED_TRACE(member);
    std::vector<A> args(member == "Pl" ? 2 : 4, R8(1));
    args[0] = kMissing;
    DispatchOutcome got = Call(member, args);
    EXPECT_TRUE(FAILED(got.hr));
    EXPECT_NE(got.hr, DISP_E_EXCEPTION) << got.Explain();
  }
}

TEST_F(ClsFunctionClient, GeometryAndJoiningGiveTheStatedResults) {
  const Case cases[] = {
      {"FWJ", {R8(0), R8(0), R8(0), R8(1)}, GivesNumber(3.75)},
      {"FWJ", {R8(0), R8(0), R8(0), R8(-1)}, GivesNumber(11.25)},
      {"FWJ", {R8(0), R8(0), R8(-1), R8(1)}, GivesNumber(5.625000000006)},
      {"FWJ", {R8(0), R8(0), R8(1), R8(1)}, GivesNumber(1.874999999994)},
      {"FWJ", {R8(100), R8(200), R8(103), R8(204)}, GivesNumber(2.21375426475)},
      {"FWJ", {R8(0), R8(0), R8(1), R8(0)}, GivesNumber(0)},
      {"FWJ", {R8(0), R8(0), R8(-1), R8(0)}, GivesNumber(7.5)},
      {"FWJ", {R8(5), R8(5), R8(5), R8(5)}, GivesNumber(7.5)},
      {"JL", {R8(0), R8(0), R8(3), R8(4)}, GivesNumber(5)},
      {"JL", {R8(100), R8(200), R8(103), R8(204)}, GivesNumber(5)},
      {"JL", {R8(3), R8(4), R8(3), R8(4)}, GivesNumber(0)},
      {"FWJ", {R8(-1e308), R8(0), R8(1e308), R8(1)}, Raises(DISP_E_OVERFLOW, "FWJ: X1 - X2 overflows (overflow)")},
      {"JL", {R8(1e200), R8(0), R8(0), R8(0)}, Raises(DISP_E_OVERFLOW, "JL: (X1 - X2)^2 overflows (overflow)")},
      {"Pl", {T("3521456.123"), T("512345.678")}, Gives("3521456.123,512345.678")},
      {"Pl", {T(""), T("")}, Gives(",")},
      {"Pl", {T(" 1 "), T(" 2 ")}, Gives(" 1 , 2 ")},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(ClsFunctionClient, Rand0DrawsWithinItsBoundsAndFailsWithAnOverflowBeyondThem) {
  const Case cases[] = {
      {"Rand0", {I4(7), I4(7)}, GivesLong(7)},
      {"Rand0", {I4(5), I4(4)}, GivesLong(5)},
      {"Rand0", {I4(0), I4(INT_MAX)},
       Raises(DISP_E_OVERFLOW, "Rand0: upperbound - lowerbound + 1 does not fit a 32-bit integer (overflow)")},
      {"Rand0", {I4(INT_MIN), I4(INT_MAX)},
       Raises(DISP_E_OVERFLOW, "Rand0: upperbound - lowerbound does not fit a 32-bit integer (overflow)")},
      {"Rand0", {I4(1), I4(INT_MIN)},
       Raises(DISP_E_OVERFLOW, "Rand0: upperbound - lowerbound does not fit a 32-bit integer (overflow)")},
  };
  for (const Case& c : cases) Check(c);

  struct Range {
    LONG lower, upper, low, high;
  };
  for (const Range& r : {Range{1, 6, 1, 6}, Range{-5, 5, -5, 5}, Range{10, 1, 2, 9}, Range{0, INT_MAX - 1, 0, INT_MAX - 1}}) {
    SCOPED_TRACE(std::to_string(r.lower) + ".." + std::to_string(r.upper));
    std::set<LONG> seen;
    for (int i = 0; i < 400; ++i) {
      DispatchOutcome got = Call("Rand0", {I4(r.lower), I4(r.upper)});
      ASSERT_EQ(got.hr, S_OK) << got.Explain();
      ASSERT_EQ(got.result.get().vt, VT_I4);
      const LONG v = got.result.get().lVal;
      ASSERT_GE(v, r.low);
      ASSERT_LE(v, r.high);
      seen.insert(v);
    }
    // Small ranges show every value, the lowest included (the rounding goes toward minus infinity).
    if (r.high - r.low < 12) {
      EXPECT_EQ(seen.size(), static_cast<size_t>(r.high - r.low + 1));
    }
  }
}

TEST_F(ClsFunctionClient, FindsMembersByNameInAnyCaseAndNoOthers) {
  EXPECT_EQ(DispatchIdOf(object_.Get(), "getpoint"), 0x60030000);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "PL"), 0x60030001);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "rand0"), 0x60030002);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "RangeAddress"), 0x60030003);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "fWj"), 0x60030004);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "jl"), 0x60030005);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "VIEWF"), 0x60030006);
  EXPECT_EQ(DispatchIdOf(object_.Get(), "GetPoints"), std::nullopt);
  // Called as a method alone, as a script host calls a function whose result it keeps.
  DispatchOutcome got = Call("Pl", {T("a"), T("b")}, DISPATCH_METHOD);
  ASSERT_EQ(got.hr, S_OK);
  EXPECT_EQ(Utf8Of(got.result.get().bstrVal), "a,b");
}

TEST_F(ClsFunctionClient, AnEarlyBoundCallerGetsTheSameResultsAndReadsFailuresFromTheErrorObject) {
  ComPtr<_ClsFunction> direct = object_.As<_ClsFunction>(GuidOf(resources::kClsFunctionClass.iid));
  ASSERT_TRUE(direct);
  double angle = 0;
  ASSERT_EQ(direct->FWJ(100, 200, 103, 204, &angle), S_OK);
  EXPECT_NEAR(angle, 2.21375426475, 1e-11);

  LONG drawn = 0;
  EXPECT_EQ(direct->Rand0(0, INT_MAX, &drawn), DISP_E_OVERFLOW);
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(GetErrorInfo(0, error.Put()), S_OK);
  BSTR description = nullptr, source = nullptr;
  error->GetDescription(&description);
  error->GetSource(&source);
  EXPECT_EQ(Bstr::Adopt(description).Utf8(),
            "Rand0: upperbound - lowerbound + 1 does not fit a 32-bit integer (overflow)");
  EXPECT_EQ(Bstr::Adopt(source).Utf8(), resources::kClsFunctionClass.prog_id);
  GUID guid{};
  error->GetGUID(&guid);
  EXPECT_EQ(TextOf(guid), resources::kClsFunctionClass.iid);

  // A null out pointer is refused, not written through.
  EXPECT_EQ(direct->JL(0, 0, 3, 4, nullptr), E_POINTER);
}

// The stand-in's application, reached as the library reaches it, and its test members.
class WithStandIn : public ClsFunctionClient {
 protected:
  void SetUp() override {
    ClsFunctionClient::SetUp();
    ComPtr<IDispatch> global;
    ASSERT_EQ(CoCreateInstance(GuidOf(kHostGlobalClsid), nullptr, CLSCTX_INPROC_SERVER, GuidOf(kHostGlobalIid),
                               global.PutVoid()),
              S_OK)
        << "the stand-in global object is not registered";
    Variant application = CallHost(global.Get(), "Application", {}, "Application", "");
    application_ = ComPtr<IDispatch>::Share(ObjectOf(application.get()));
    ASSERT_TRUE(application_);
  }
  void TearDown() override { SetCaller(nullptr); }

  Variant MakeRange(std::string_view address, LONG rows, LONG columns, std::string_view formulas, bool as_array = false) {
    std::vector<Variant> owned;
    owned.push_back(Variant(host::Value(address)));
    owned.push_back(Variant(host::Value(static_cast<double>(rows))));
    owned.push_back(Variant(host::Value(static_cast<double>(columns))));
    owned.push_back(Variant(host::Value(formulas)));
    owned.push_back(Variant(host::Value(as_array)));
    std::vector<VARIANT> raw;
    for (Variant& v : owned) raw.push_back(v.get());
    return CallHost(application_.Get(), "TestRange", raw, "TestRange", "");
  }
  void SetCaller(IDispatch* range) {
    std::vector<VARIANT> raw;
    Variant arg = range ? Variant::Object(range) : Variant();
    raw.push_back(arg.get());
    CallHost(application_.Get(), "TestSetCaller", raw, "TestSetCaller", "");
  }
  LONG State(std::string_view what) {
    Variant name{host::Value(what)};
    std::vector<VARIANT> raw{name.get()};
    Variant value = CallHost(application_.Get(), "TestState", raw, "TestState", "");
    return value.get().lVal;
  }
  DispatchOutcome ViewF(VARIANT rng) {
    std::vector<VARIANT> raw{rng};
    return InvokeMember(object_.Get(), 0x60030006, DISPATCH_METHOD | DISPATCH_PROPERTYGET, raw);
  }

  ComPtr<IDispatch> application_;
};

TEST_F(WithStandIn, RangeAddressGivesTheCallersAddressWithoutDollarsAskingInLocale1033) {
  struct AddressCase {
    std::string_view address;
    LONG rows, columns;
    std::string_view expected;
  };
  for (const AddressCase& c : {AddressCase{"$B$3", 1, 1, "B3"}, AddressCase{"$B$3:$C$5", 3, 2, "B3:C5"},
                               AddressCase{"$AA$100", 1, 1, "AA100"}}) {
    SCOPED_TRACE(std::string(c.address));
    Variant range = MakeRange(c.address, c.rows, c.columns, "=RangeAddress()");
    SetCaller(ObjectOf(range.get()));
    DispatchOutcome got = Call("RangeAddress", {});
    ASSERT_EQ(got.hr, S_OK) << got.Explain();
    ASSERT_EQ(got.result.get().vt, VT_BSTR);
    EXPECT_EQ(Utf8Of(got.result.get().bstrVal), c.expected);
    EXPECT_EQ(State("CallerLocale"), 1033);
  }
}

TEST_F(WithStandIn, RangeAddressOutsideACellFormulaFailsNamingTheMemberAndTheCaller) {
  SetCaller(nullptr);
  DispatchOutcome got = Call("RangeAddress", {});
  EXPECT_EQ(got.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(got.exception_code, E_FAIL);
  EXPECT_EQ(got.description,
            "RangeAddress: Caller: the caller is no range but #REF!: no cell formula is being computed "
            "(host operation failed)");
}

TEST_F(WithStandIn, RangeAddressCreatesTheGlobalObjectOnceKeepsItAndLetsItGoWhenTheLibraryMayUnload) {
  Variant range = MakeRange("$D$4", 1, 1, "");
  SetCaller(ObjectOf(range.get()));
  ASSERT_EQ(Call("RangeAddress", {}).hr, S_OK);
  const LONG created = State("GlobalsCreated");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Call("RangeAddress", {}).hr, S_OK);
  EXPECT_EQ(State("GlobalsCreated"), created);

  // With no object of the library left, it may unload, and lets the global object go first.
  const LONG live = State("LiveObjects");
  object_.Reset();
  const auto can_unload = testing_support::ExportOf<HRESULT(STDAPICALLTYPE*)()>(GetModuleHandleW(L"Lumbrel.dll"),
                                                                             "DllCanUnloadNow");
  ASSERT_NE(can_unload, nullptr);
  EXPECT_EQ(can_unload(), S_OK);
  EXPECT_EQ(State("LiveObjects"), live - 1);
}

TEST_F(WithStandIn, ViewFReadsTheFormulaOfTheRangeItIsGiven) {
  for (std::string_view formula : {"=SUM(B1:B3)", "12.5", "", "=\"横断面\"&A1"}) {
    SCOPED_TRACE(std::string(formula));
    Variant range = MakeRange("$C$3", 1, 1, formula);
    const LONG reads = State("FormulaReads");
    DispatchOutcome got = ViewF(range.get());
    ASSERT_EQ(got.hr, S_OK) << got.Explain();
    ASSERT_EQ(got.result.get().vt, VT_BSTR);
    EXPECT_EQ(Utf8Of(got.result.get().bstrVal), formula);
    EXPECT_EQ(State("FormulaReads"), reads + 1);
  }
}

TEST_F(WithStandIn, ViewFGivesAFormulaWithALoneSurrogateUnitForUnit) {
  const std::wstring formula = {L'=', L'"', 0xDBFF, L'"', L'&', 0xDC00};
  Variant range = MakeRange("$C$3", 1, 1, Narrow(formula));
  DispatchOutcome got = ViewF(range.get());
  ASSERT_EQ(got.hr, S_OK) << got.Explain();
  EXPECT_EQ(UnitsOf(got.result.get()), formula);
}

TEST_F(WithStandIn, ViewFTakesTheRangeByReferenceAndNeverReplacesIt) {
  Variant range = MakeRange("$C$3", 1, 1, "=A1*2");
  Variant held;
  ASSERT_EQ(VariantCopy(held.Put(), &range.get()), S_OK);
  VARIANT by_reference;
  by_reference.vt = VT_VARIANT | VT_BYREF;
  by_reference.pvarVal = &held.get();
  DispatchOutcome got = ViewF(by_reference);
  ASSERT_EQ(got.hr, S_OK) << got.Explain();
  EXPECT_EQ(Utf8Of(got.result.get().bstrVal), "=A1*2");
  EXPECT_EQ(held.get().vt, VT_DISPATCH);
  EXPECT_EQ(held.get().pdispVal, range.get().pdispVal);
}

TEST_F(WithStandIn, ViewFOfSeveralCellsOrOfNoRangeFailsWithATypeMismatch) {
  Variant block = MakeRange("$B$3:$C$4", 2, 2, "1|2|3|=A1|");
  DispatchOutcome got = ViewF(block.get());
  EXPECT_EQ(got.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(got.exception_code, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(got.description, "ViewF: the formulas of the 4 cells of $B$3:$C$4 are no single text (type mismatch)");

  Variant number(host::Value(12.5));
  got = ViewF(number.get());
  EXPECT_EQ(got.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(got.exception_code, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(got.description, "ViewF: argument 1 (rng): 12.5 is no range (type mismatch)");
}

TEST_F(WithStandIn, ARangesFormulasComeAsTextsRowByRowAndItsSizeFromRowsAndColumns) {
  Variant block = MakeRange("$B$3:$D$4", 2, 3, "1|=A1|x|4|5|横");
  const DispatchRange range(ComPtr<IDispatch>::Share(ObjectOf(block.get())));
  EXPECT_EQ(range.Address(), "$B$3:$D$4");
  EXPECT_EQ(range.RowCount(), 2);
  EXPECT_EQ(range.ColumnCount(), 3);
  EXPECT_EQ(range.GetFormula(), (std::vector<std::string>{"1", "=A1", "x", "4", "5", "横"}));

  // One cell whose formula comes as an array of one.
  Variant odd = MakeRange("$B$3", 1, 1, "=A1", true);
  EXPECT_EQ(DispatchRange(ComPtr<IDispatch>::Share(ObjectOf(odd.get()))).GetFormula(),
            std::vector<std::string>{"=A1"});
  // A member the host's object lacks fails as a host operation, naming it and the range.
  try {
    range.GetValue();
    ADD_FAILURE() << "Value was read";
  } catch (const host::HostError& e) {
    EXPECT_EQ(std::string(e.what()), "Value $B$3:$D$4: the object has no member Value");
  }
}

TEST_F(WithStandIn, AFailedHostCallSaysWhichOperationAndGivesTheHostsOwnMessage) {
  try {
    CallHost(application_.Get(), "TestFail", {}, "TestFail", "$A$1");
    ADD_FAILURE() << "the call went through";
  } catch (const host::HostError& e) {
    EXPECT_EQ(std::string(e.what()),
              "TestFail $A$1: Unable to get the TestFail property of the Application class (0x800A03EC)");
  }
  try {
    CallHost(application_.Get(), "NoSuchMember", {}, "NoSuchMember", "");
    ADD_FAILURE() << "the call went through";
  } catch (const host::HostError& e) {
    EXPECT_EQ(std::string(e.what()), "NoSuchMember: the object has no member NoSuchMember");
  }
}

TEST_F(WithStandIn, EveryObjectObtainedFromTheHostIsReleased) {
  Variant caller = MakeRange("$E$5", 1, 1, "=RangeAddress()");
  SetCaller(ObjectOf(caller.get()));
  Variant block = MakeRange("$B$3:$C$4", 2, 2, "1|2|3|4");
  Variant cell = MakeRange("$C$3", 1, 1, "=1");
  ASSERT_EQ(Call("RangeAddress", {}).hr, S_OK);  // the global object exists from here on
  const LONG live = State("LiveObjects");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Call("RangeAddress", {}).hr, S_OK);
    EXPECT_EQ(ViewF(cell.get()).hr, S_OK);
    EXPECT_EQ(ViewF(block.get()).hr, DISP_E_EXCEPTION);
  }
  EXPECT_EQ(State("LiveObjects"), live);
}

// The user's locale decides how numbers and texts convert into each other. Run under the
// pinned locale and under Chinese (PRC); LUMBREL_EXPECT_LCID names the locale the runtime
// should then have, so that the run proves which one it was.
TEST_F(ClsFunctionClient, ConvertsTheSameUnderTheUsersLocale) {
  if (const char* expected = std::getenv("LUMBREL_EXPECT_LCID")) {
    ASSERT_EQ(GetUserDefaultLCID(), std::strtoul(expected, nullptr, 16));
  }
  const Case cases[] = {
      {"Pl", {R8(12.5), R8(-8.25)}, Gives("12.5,-8.25")},
      {"FWJ", {T("100"), T("200.0"), T("103"), T("2.04e2")}, GivesNumber(2.21375426475)},
      {"GetPoint", {T("X=3521456.123 Y=512345.678 Z=45.6"), T("y"), T("3")}, Gives("512345.678")},
      {"Rand0", {T("-4.5"), T("-4.5")}, GivesLong(-4)},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace lumbrel::win32
