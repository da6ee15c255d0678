// A stand-in of the spreadsheet program's global object, for the tests only. Registered in a
// test prefix under the class of the real one, so that RangeAddress creates it as it would
// create the real one. Its objects answer by late binding, with the object model's names and
// dispatch identifiers, what the worksheet functions ask:
//
//   Global.Application, Application.Caller (the Index omitted), Range.Address, Range.Formula
//   (dispatch id 261), Range.Rows.Count, Range.Columns.Count, Range.Count.
//
// The tests set it up through members of its own, which the real program does not have:
//   Application.TestRange(address, rows, columns, "formula|formula|...", as_array = False)
//   Application.TestSetCaller(range)        the range Caller gives; none: Caller gives #REF!
//   Application.TestState("LiveObjects" | "GlobalsCreated" | "CallerLocale" | "FormulaReads")
//   Application.TestFail()                  fails as the program does, with an EXCEPINFO

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/automation_values.h"
#include "platform/win32/com_object.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/testing/stand_in_object.h"
#include "platform/win32/testing/stand_in_server.h"

using namespace lumbrel;
using namespace lumbrel::win32;

namespace {

LONG g_globals_created = 0;
LONG g_caller_locale = -1;
LONG g_formula_reads = 0;

// The object model's own dispatch identifiers.
constexpr DISPID kApplication = 0x94;
constexpr DISPID kCaller = 0x171;
constexpr DISPID kAddress = 0xEC;
constexpr DISPID kFormula = kFormulaDispatchId;
constexpr DISPID kRows = 0x102;
constexpr DISPID kColumns = 0xF1;
constexpr DISPID kCount = 0x76;
// The tests' own members.
constexpr DISPID kTestRange = 0x10001;
constexpr DISPID kTestSetCaller = 0x10002;
constexpr DISPID kTestState = 0x10003;
constexpr DISPID kTestFail = 0x10004;

using stand_in::Arg;
using stand_in::Arguments;
using stand_in::Hand;
using stand_in::Name;
using stand_in::Object;

class CountObject final : public Object {
 public:
  explicit CountObject(int32_t count) : count_(count) {}

 private:
  std::vector<Name> Names() const override { return {{L"Count", kCount}}; }
  HRESULT Call(DISPID id, WORD, LCID, const Arguments&, Variant& out) override {
    if (id != kCount) return DISP_E_MEMBERNOTFOUND;
    out.get().vt = VT_I4;
    out.get().lVal = count_;
    return S_OK;
  }
  int32_t count_;
};

class RangeObject final : public Object {
 public:
  RangeObject(std::wstring address, int32_t rows, int32_t columns, std::vector<std::wstring> formulas, bool as_array)
      : address_(std::move(address)), rows_(rows), columns_(columns), formulas_(std::move(formulas)), as_array_(as_array) {}

 private:
  std::vector<Name> Names() const override {
    return {{L"Address", kAddress}, {L"Formula", kFormula}, {L"Rows", kRows}, {L"Columns", kColumns}, {L"Count", kCount}};
  }
  HRESULT Call(DISPID id, WORD, LCID, const Arguments&, Variant& out) override {
    switch (id) {
      case kAddress:
        out.get().bstrVal = SysAllocString(address_.c_str());
        out.get().vt = VT_BSTR;
        return S_OK;
      case kFormula:
        InterlockedIncrement(&g_formula_reads);
        return Formula(out);
      case kRows:
        out = Hand(new CountObject(rows_));
        return S_OK;
      case kColumns:
        out = Hand(new CountObject(columns_));
        return S_OK;
      case kCount:
        out.get().vt = VT_I4;
        out.get().lVal = rows_ * columns_;
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  std::wstring FormulaAt(size_t i) const { return i < formulas_.size() ? formulas_[i] : std::wstring(); }

  // One cell gives its text; several (or one asked to) an array of texts, rows by columns.
  HRESULT Formula(Variant& out) const {
    if (!as_array_ && rows_ == 1 && columns_ == 1) {
      out.get().bstrVal = SysAllocString(FormulaAt(0).c_str());
      out.get().vt = VT_BSTR;
      return S_OK;
    }
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows_), 1}, {static_cast<ULONG>(columns_), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return E_OUTOFMEMORY;
    for (int32_t r = 1; r <= rows_; ++r) {
      for (int32_t c = 1; c <= columns_; ++c) {
        LONG index[2] = {r, c};
        Variant cell;
        cell.get().bstrVal = SysAllocString(FormulaAt(static_cast<size_t>((r - 1) * columns_ + (c - 1))).c_str());
        cell.get().vt = VT_BSTR;
        SafeArrayPutElement(array, index, &cell.get());
      }
    }
    out.get().parray = array;
    out.get().vt = VT_ARRAY | VT_VARIANT;
    return S_OK;
  }

  std::wstring address_;
  int32_t rows_;
  int32_t columns_;
  std::vector<std::wstring> formulas_;
  bool as_array_;
};

// The one application of the stand-in, with the caller the tests set.
class ApplicationObject final : public Object {
 public:
  static ApplicationObject& Instance() {
    // Made on first use and kept while the library is loaded, as the program's application is.
    static ApplicationObject* application = new ApplicationObject();
    return *application;
  }
  void SetCaller(IDispatch* range) { caller_ = ComPtr<IDispatch>::Share(range); }

 private:
  std::vector<Name> Names() const override {
    return {{L"Caller", kCaller},         {L"TestRange", kTestRange}, {L"TestSetCaller", kTestSetCaller},
            {L"TestState", kTestState}, {L"TestFail", kTestFail}};
  }
  HRESULT Call(DISPID id, WORD, LCID locale, const Arguments& args, Variant& out) override {
    switch (id) {
      case kCaller:
        g_caller_locale = static_cast<LONG>(locale);
        if (caller_) {
          out = Variant::Object(caller_.Get());
        } else {
          // What the program gives when no cell formula is being computed.
          out = Variant(host::Value(host::CellError::Ref));
        }
        return S_OK;
      case kTestRange:
        return MakeRange(args, out);
      case kTestFail:
        throw stand_in::StandInFailure("Unable to get the TestFail property of the Application class");
      case kTestSetCaller:
        caller_ = ComPtr<IDispatch>::Share(args.empty() ? nullptr : ObjectOf(*args[0]));
        return S_OK;
      case kTestState: {
        const std::optional<host::Value> what = Arg(args, 0);
        if (!what || !what->IsText()) return DISP_E_TYPEMISMATCH;
        LONG value = 0;
        if (what->Text() == "LiveObjects") value = stand_in::g_live_objects;
        else if (what->Text() == "GlobalsCreated") value = g_globals_created;
        else if (what->Text() == "CallerLocale") value = g_caller_locale;
        else if (what->Text() == "FormulaReads") value = g_formula_reads;
        else return DISP_E_MEMBERNOTFOUND;
        out.get().vt = VT_I4;
        out.get().lVal = value;
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  static HRESULT MakeRange(const Arguments& args, Variant& out) {
    const std::optional<host::Value> address = Arg(args, 0), rows = Arg(args, 1), columns = Arg(args, 2),
                                     formulas = Arg(args, 3), as_array = Arg(args, 4);
    if (!address || !address->IsText() || !rows || !rows->IsNumber() || !columns || !columns->IsNumber() ||
        !formulas || !formulas->IsText()) {
      return DISP_E_TYPEMISMATCH;
    }
    std::vector<std::wstring> cells;
    const std::wstring all = Widen(formulas->Text());
    size_t start = 0;
    for (;;) {
      const size_t bar = all.find(L'|', start);
      cells.push_back(all.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
      if (bar == std::wstring::npos) break;
      start = bar + 1;
    }
    const bool array = as_array && as_array->IsLogical() && as_array->Logical();
    out = Hand(new RangeObject(Widen(address->Text()), static_cast<int32_t>(rows->Number()),
                               static_cast<int32_t>(columns->Number()), std::move(cells), array));
    return S_OK;
  }

  ApplicationObject() = default;
  ComPtr<IDispatch> caller_;
};

class GlobalObject final : public Object {
 public:
  GlobalObject() { InterlockedIncrement(&g_globals_created); }

 private:
  bool Offers(REFIID iid) const override { return IsEqualIID(iid, GuidOf(kHostGlobalIid)); }
  std::vector<Name> Names() const override { return {{L"Application", kApplication}}; }
  HRESULT Call(DISPID id, WORD, LCID, const Arguments&, Variant& out) override {
    if (id != kApplication) return DISP_E_MEMBERNOTFOUND;
    out = Variant::Object(&ApplicationObject::Instance());
    return S_OK;
  }
};

}  // namespace

namespace lumbrel::win32::stand_in {

const ServedClass& Served() {
  static constexpr ServedClass kServed = {kHostGlobalClsid, "",
                                           "Stand-in of the spreadsheet program's global object (tests only)"};
  return kServed;
}

IClassFactory& ServedFactory() {
  static Factory<GlobalObject> factory;
  return factory;
}

}  // namespace lumbrel::win32::stand_in
