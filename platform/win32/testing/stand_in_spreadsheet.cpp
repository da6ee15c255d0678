// A stand-in of the spreadsheet program, for the tests only: its application object over the
// in-memory workbook, through IDispatch with the member names, argument orders and optional
// arguments of the real object model, so that the add-in's adapter is driven exactly as the
// real program drives it. Registered in a test prefix under a class of its own
// (ProgID Lumbrel.StandInSpreadsheet); every CreateInstance makes a new application.
//
//   Application  ActiveSheet, Selection, ScreenUpdating (get, put), Calculation (get, put), Caller,
//                Hwnd; offers the program's _Application interface
//   Worksheet    Name, UsedRange, Range(Cell1, [Cell2]); offers _Worksheet
//   Range        Address, Value ([RangeValueDataType]; get, put, both with an array of the
//                block's rows by columns), Text, Formula, HasFormula, Item(Row, [Column]),
//                ClearContents, Select, Insert([Shift], [CopyOrigin]), Sort(Key1, Order1, Key2,
//                Type, Order2, Key3, Order3, Header, OrderCustom, MatchCase, Orientation,
//                SortMethod, DataOption1, DataOption2, DataOption3), NumberFormatLocal (get, put),
//                NumberFormat (get, put), Font, EntireColumn, AutoFit, Hidden (get, put), Rows,
//                Columns, Count, Worksheet; offers Range
//   Font         Size, Color (get, put)
//   a chart sheet, which offers no _Worksheet
//
// Where the program itself would fail, the member fails with DISP_E_EXCEPTION and a message of
// the program's kind ("AutoFit method of Range class failed"). Value put stores typed input
// as the program does, a text behind an apostrophe as text. The tests set the stand-in up through
// members of its own, which the real program does not have:
//
//   Application.TestLoad(snapshot)           a new workbook of one sheet from a sheet snapshot
//   Application.TestSnapshot()               the active worksheet as a sheet snapshot
//   Application.TestActivate("worksheet" | "chart" | "none")   what ActiveSheet gives
//   Application.TestRefuse(member, allowed)  `member` of Range fails after `allowed` more calls
//                                            (-1: never again)
//   Application.TestSetHwnd(handle)          what Hwnd gives
//   Application.TestState("LiveObjects" | "ScreenUpdatingLog" | "CalculationLog" | "LastSort" |
//                         "ForeignLocaleCalls" | "Calls" | "NameLookups")
//
// Calls and NameLookups count every Invoke and GetIDsOfNames of the object model's members that
// any object of the stand-in received, in the process (the tests' own members left out).

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/a1_address.h"
#include "host/host_error.h"
#include "workbook/memory_workbook.h"
#include "platform/win32/automation_values.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/guid.h"
#include "platform/win32/host_objects.h"
#include "platform/win32/office_interfaces.h"
#include "testbed/sheet_snapshot.h"
#include "platform/win32/testing/stand_in_object.h"
#include "platform/win32/testing/stand_in_server.h"

using namespace lumbrel;
using namespace lumbrel::win32;
using namespace lumbrel::win32::stand_in;

namespace {


constexpr std::string_view kClsid = "{3C6F1C2E-5B0D-4E8A-9A51-7D2E4B8F0A13}";
constexpr std::string_view kProgId = "Lumbrel.StandInSpreadsheet";
constexpr LCID kObjectModelLocale = 1033;

// The members, with the object model's dispatch identifiers; the tests' own from 0x10000.
enum : DISPID {
  kValue = 6,
  kColor = 0x63,
  kSize = 0x68,
  kName = 0x6E,
  kClearContents = 0x71,
  kCount = 0x76,
  kText = 0x8A,
  kFont = 0x92,
  kSelection = 0x93,
  kNumberFormat = 0xC1,
  kHasFormula = 0xCB,
  kRange = 0xC5,
  kItem = 0xAA,
  kAddress = 0xEC,
  kAutoFit = 0xED,
  kSelect = 0xEB,
  kColumns = 0xF1,
  kEntireColumn = 0xF6,
  kInsert = 0xFC,
  kRows = 0x102,
  kFormula = kFormulaDispatchId,
  kHidden = 0x10C,
  kActiveSheet = 0x133,
  kCaller = 0x171,
  kScreenUpdating = 0x17E,
  kUsedRange = 0x19C,
  kWorksheet = 0x15C,
  kCalculation = 0x13C,
  kSort = 0x370,
  kNumberFormatLocal = 0x449,
  kHwnd = 0x7F2,
  kTestLoad = 0x10001,
  kTestSnapshot,
  kTestActivate,
  kTestRefuse,
  kTestSetHwnd,
  kTestState,
};

bool IsPut(WORD flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

// The workbook behind one application, shared by every object handed out, so that an object a
// client keeps stays usable after the application went.
struct Book {
  std::unique_ptr<workbook::MemoryWorkbook> workbook = std::make_unique<workbook::MemoryWorkbook>();
  std::unique_ptr<workbook::MemoryApplication> application = std::make_unique<workbook::MemoryApplication>(*workbook);
  std::string active = "worksheet";        // what ActiveSheet gives
  std::map<std::string, int32_t> allowed;  // member -> calls it still succeeds
  std::string screen_updating_log;         // "off,on"
  LONG calculation = -4105;                // xlCalculationAutomatic
  std::string calculation_log;             // "manual,automatic"
  std::string last_sort;
  LONG foreign_locale_calls = 0;
  LONG hwnd = 0;

  workbook::MemorySheet* Sheet() {
    if (workbook->SheetCount() == 0) return nullptr;
    return &workbook->Sheet(workbook->ActiveSheetIndex());
  }
  // Counts a call of `member`; fails it when the tests said so.
  void Check(const std::string& member, const std::string& object) {
    auto it = allowed.find(member);
    if (it == allowed.end()) return;
    if (it->second == 0) throw StandInFailure(member + " method of " + object + " class failed");
    if (it->second > 0) --it->second;
  }
};
using BookPtr = std::shared_ptr<Book>;

// A host failure of the in-memory workbook, as the program reports its own.
template <typename F>
auto AsProgram(const std::string& what, F f) {
  try {
    return f();
  } catch (const host::HostError& e) {
    throw StandInFailure(what + ": " + e.what());
  }
}

Variant Long(LONG value) {
  Variant v;
  v.get().vt = VT_I4;
  v.get().lVal = value;
  return v;
}

// An argument converted as the object model's type library converts it.
std::optional<LONG> LongArg(const Arguments& args, size_t i) {
  if (!Given(args, i)) return std::nullopt;
  Variant v;
  if (FAILED(VariantChangeType(v.Put(), const_cast<VARIANT*>(args[i]), 0, VT_I4))) {
    throw StandInFailure("argument " + std::to_string(i + 1) + " is no number", DISP_E_TYPEMISMATCH);
  }
  return v.get().lVal;
}
std::optional<bool> BoolArg(const Arguments& args, size_t i) {
  if (!Given(args, i)) return std::nullopt;
  Variant v;
  if (FAILED(VariantChangeType(v.Put(), const_cast<VARIANT*>(args[i]), 0, VT_BOOL))) {
    throw StandInFailure("argument " + std::to_string(i + 1) + " is no logical value", DISP_E_TYPEMISMATCH);
  }
  return v.get().boolVal != VARIANT_FALSE;
}
std::optional<std::string> TextArg(const Arguments& args, size_t i) {
  if (!Given(args, i)) return std::nullopt;
  Variant v;
  if (ObjectOf(*args[i]) || FAILED(VariantChangeType(v.Put(), const_cast<VARIANT*>(args[i]), 0, VT_BSTR))) {
    throw StandInFailure("argument " + std::to_string(i + 1) + " is no text", DISP_E_TYPEMISMATCH);
  }
  return Utf8Of(v.get().bstrVal);
}

// The kind of an argument as the stand-in saw it, for LastSort.
std::string KindOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return "I2";
    case VT_I4: return "I4";
    case VT_R8: return "R8";
    case VT_BOOL: return "BOOL";
    case VT_BSTR: return "BSTR";
    case VT_DISPATCH: return "DISPATCH";
    case VT_ERROR: return v.scode == DISP_E_PARAMNOTFOUND ? "missing" : "ERROR";
    default: return "vt" + std::to_string(v.vt);
  }
}

class CountObject final : public Object {
 public:
  explicit CountObject(LONG count) : count_(count) {}

 private:
  std::vector<Name> Names() const override { return {{L"Count", kCount}}; }
  HRESULT Call(DISPID id, WORD, LCID, const Arguments&, Variant& out) override {
    if (id != kCount) return DISP_E_MEMBERNOTFOUND;
    out = Long(count_);
    return S_OK;
  }
  LONG count_;
};

class ChartObject final : public Object {
 private:
  std::vector<Name> Names() const override { return {{L"Name", kName}}; }
  HRESULT Call(DISPID id, WORD, LCID, const Arguments&, Variant& out) override {
    if (id != kName) return DISP_E_MEMBERNOTFOUND;
    out = Variant(host::Value("Chart1"));
    return S_OK;
  }
};

class RangeObject;
// Range.Worksheet: the sheet object of the range (defined with the worksheet's class below).
Variant WorksheetOf(BookPtr book, workbook::MemorySheet& sheet);

class FontObject final : public Object {
 public:
  FontObject(BookPtr book, workbook::MemorySheet& sheet, host::Block block) : book_(std::move(book)), sheet_(sheet), block_(block) {}

 private:
  std::vector<Name> Names() const override { return {{L"Size", kSize}, {L"Color", kColor}}; }
  HRESULT Call(DISPID id, WORD flags, LCID, const Arguments& args, Variant& out) override {
    auto range = sheet_.GetRange(host::AbsoluteAddress(block_));
    const workbook::CellStyle& style =
        sheet_.workbook().Style(sheet_.GetCell(block_.first).style);
    switch (id) {
      case kSize:
        if (!IsPut(flags)) {
          out = Variant(host::Value(style.font_size));
          return S_OK;
        }
        {
          Variant size;
          if (args.empty() || FAILED(VariantChangeType(size.Put(), const_cast<VARIANT*>(args.back()), 0, VT_R8))) {
            return DISP_E_TYPEMISMATCH;
          }
          AsProgram("Unable to set the Size property of the Font class", [&] { range->SetFontSize(size.get().dblVal); });
        }
        return S_OK;
      case kColor:
        if (!IsPut(flags)) {
          out = Long(style.font_color);
          return S_OK;
        }
        {
          Variant color;
          if (args.empty() || FAILED(VariantChangeType(color.Put(), const_cast<VARIANT*>(args.back()), 0, VT_I4))) {
            return DISP_E_TYPEMISMATCH;
          }
          AsProgram("Unable to set the Color property of the Font class", [&] { range->SetFontColor(color.get().lVal); });
        }
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  BookPtr book_;
  workbook::MemorySheet& sheet_;
  host::Block block_;
};

class RangeObject final : public Object {
 public:
  RangeObject(BookPtr book, workbook::MemorySheet& sheet, host::Block block)
      : book_(std::move(book)), sheet_(sheet), block_(block), range_(sheet.GetRange(host::AbsoluteAddress(block))) {}

  workbook::MemorySheet& sheet() const { return sheet_; }
  const host::Range& range() const { return *range_; }

 private:
  bool Offers(REFIID iid) const override { return IsEqualIID(iid, GuidOf(kRangeIid)); }
  std::vector<Name> Names() const override {
    return {{L"Address", kAddress},   {L"Value", kValue},
            {L"Text", kText},         {L"Formula", kFormula},
            {L"Item", kItem},         {L"ClearContents", kClearContents},
            {L"Select", kSelect},     {L"Insert", kInsert},
            {L"Sort", kSort},         {L"NumberFormatLocal", kNumberFormatLocal},
            {L"Font", kFont},         {L"EntireColumn", kEntireColumn},
            {L"AutoFit", kAutoFit},   {L"Hidden", kHidden},
            {L"Rows", kRows},         {L"Columns", kColumns},
            {L"Count", kCount},       {L"NumberFormat", kNumberFormat},
            {L"Worksheet", kWorksheet}, {L"HasFormula", kHasFormula}};
  }

  HRESULT Call(DISPID id, WORD flags, LCID locale, const Arguments& args, Variant& out) override {
    if (locale != kObjectModelLocale) ++book_->foreign_locale_calls;
    switch (id) {
      case kWorksheet:
        out = WorksheetOf(book_, sheet_);
        return S_OK;
      case kAddress:
        out = Variant(host::Value(range_->Address()));
        return S_OK;
      case kValue:
        return IsPut(flags) ? PutValue(args) : GetValue(out);
      case kText:
        return GetText(out);
      case kFormula:
        return GetFormula(out);
      case kHasFormula:
        return HasFormula(out);
      case kItem:
        return Item(args, out);
      case kClearContents:
        book_->Check("ClearContents", "Range");
        AsProgram("ClearContents method of Range class failed", [&] { range_->ClearContents(); });
        return S_OK;
      case kSelect:
        book_->Check("Select", "Range");
        range_->Select();
        return S_OK;
      case kInsert:
        return Insert(args);
      case kSort:
        return Sort(args);
      case kNumberFormatLocal:
      case kNumberFormat:  // the same names here: the stand-in's language is the object model's
        if (!IsPut(flags)) {
          out = Variant(host::Value(range_->GetNumberFormatLocal()));
          return S_OK;
        }
        if (const std::optional<std::string> format = TextArg(args, args.empty() ? 0 : args.size() - 1)) {
          AsProgram("Unable to set the NumberFormatLocal property of the Range class",
                    [&] { range_->SetNumberFormatLocal(*format); });
          return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
      case kFont:
        out = Hand(new FontObject(book_, sheet_, block_));
        return S_OK;
      case kEntireColumn:
        out = Hand(new RangeObject(book_, sheet_, {{1, block_.first.column}, {host::kMaxRows, block_.last.column}}));
        return S_OK;
      case kAutoFit:
        book_->Check("AutoFit", "Range");
        if (!block_.IsWholeColumns()) throw StandInFailure("AutoFit method of Range class failed");
        range_->AutoFitColumns();
        return S_OK;
      case kHidden:
        return Hidden(flags, args, out);
      case kRows:
        out = Hand(new CountObject(block_.Rows()));
        return S_OK;
      case kColumns:
        out = Hand(new CountObject(block_.Columns()));
        return S_OK;
      case kCount:
        out = Long(static_cast<LONG>(static_cast<int64_t>(block_.Rows()) * block_.Columns()));
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  int64_t Cells() const { return static_cast<int64_t>(block_.Rows()) * block_.Columns(); }

  // The block's array as the program gives it, rows by columns from 1, each element from
  // `element(row, column)` counted from 0.
  template <typename Element>
  HRESULT BlockArray(Element element, Variant& out) const {
    if (Cells() > 100'000) throw StandInFailure("the stand-in gives no arrays of more than 100,000 cells");
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(block_.Rows()), 1}, {static_cast<ULONG>(block_.Columns()), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return E_OUTOFMEMORY;
    for (int32_t r = 0; r < block_.Rows(); ++r) {
      for (int32_t c = 0; c < block_.Columns(); ++c) {
        LONG index[2] = {r + 1, c + 1};
        Variant cell(element(r, c));
        SafeArrayPutElement(array, index, &cell.get());
      }
    }
    out.get().vt = VT_ARRAY | VT_VARIANT;
    out.get().parray = array;
    return S_OK;
  }

  // One cell gives its value; a block the array of its values, rows by columns.
  HRESULT GetValue(Variant& out) const {
    if (block_.IsSingleCell()) {
      out = Variant(sheet_.GetCellValue(block_.first));
      return S_OK;
    }
    return BlockArray([&](int32_t r, int32_t c) { return sheet_.GetCellValue({block_.first.row + r, block_.first.column + c}); },
                      out);
  }

  // Value = v: a number, logical, error or empty as it is; a text as typed input, or, behind an
  // apostrophe, as the text after it. An array of the block's rows by columns gives each cell
  // its element, row by row, each taken as a single value is.
  HRESULT PutValue(const Arguments& args) {
    if (args.empty() || args.size() > 2) return DISP_E_BADPARAMCOUNT;
    book_->Check("Value", "Range");
    const VARIANT& given = *args.back();
    if (ObjectOf(given)) throw StandInFailure("the stand-in takes no object as a value", DISP_E_TYPEMISMATCH);
    if (given.vt == (VT_ARRAY | VT_VARIANT)) return PutArray(given.parray);
    const std::optional<host::Value> value = ValueOf(given);
    if (!value) return DISP_E_TYPEMISMATCH;
    AsProgram("Application-defined or object-defined error", [&] {
      if (const std::optional<host::Value> text = BehindApostrophe(*value)) {
        for (int32_t r = block_.first.row; r <= block_.last.row; ++r) {
          for (int32_t c = block_.first.column; c <= block_.last.column; ++c) sheet_.SetCellValue({r, c}, *text);
        }
      } else {
        range_->SetValue(*value);
      }
    });
    return S_OK;
  }

  // The text after an apostrophe, which a cell takes as it is.
  static std::optional<host::Value> BehindApostrophe(const host::Value& value) {
    if (!value.IsText() || value.Text().empty() || value.Text()[0] != '\'') return std::nullopt;
    return host::Value(value.Text().substr(1));
  }

  HRESULT PutArray(SAFEARRAY* array) {
    LONG bounds[4] = {};
    if (!array || SafeArrayGetDim(array) != 2 || FAILED(SafeArrayGetLBound(array, 1, &bounds[0])) ||
        FAILED(SafeArrayGetUBound(array, 1, &bounds[1])) || FAILED(SafeArrayGetLBound(array, 2, &bounds[2])) ||
        FAILED(SafeArrayGetUBound(array, 2, &bounds[3])) || bounds[1] - bounds[0] + 1 != block_.Rows() ||
        bounds[3] - bounds[2] + 1 != block_.Columns()) {
      throw StandInFailure("the stand-in takes an array of the block's rows by columns", DISP_E_TYPEMISMATCH);
    }
    // Every element is a value before any cell is written, as the program takes the array whole.
    std::vector<host::Value> values;
    for (LONG r = bounds[0]; r <= bounds[1]; ++r) {
      for (LONG c = bounds[2]; c <= bounds[3]; ++c) {
        LONG index[2] = {r, c};
        Variant element;
        if (FAILED(SafeArrayGetElement(array, index, element.Put()))) return DISP_E_BADINDEX;
        std::optional<host::Value> value = ValueOf(element.get());
        if (!value || ObjectOf(element.get())) return DISP_E_TYPEMISMATCH;
        values.push_back(std::move(*value));
      }
    }
    AsProgram("Application-defined or object-defined error", [&] {
      size_t k = 0;
      for (int32_t r = block_.first.row; r <= block_.last.row; ++r) {
        for (int32_t c = block_.first.column; c <= block_.last.column; ++c) {
          const host::Value& value = values[k++];
          if (const std::optional<host::Value> text = BehindApostrophe(value)) {
            sheet_.SetCellValue({r, c}, *text);
          } else {
            sheet_.SetValueAt(host::ColumnLetters(c), r, value);
          }
        }
      }
    });
    return S_OK;
  }

  // True when every cell of the block holds a formula (one over a block included), False when
  // none does, Null otherwise; a whole column counts its cells down to the last used row.
  HRESULT HasFormula(Variant& out) const {
    const int32_t last_row = block_.IsWholeColumns() ? std::max(sheet_.LastRow(), 1) : block_.last.row;
    bool some = false, all = true;
    for (int32_t r = block_.first.row; r <= last_row; ++r) {
      for (int32_t c = block_.first.column; c <= block_.last.column; ++c) {
        const bool formula = sheet_.HoldsFormula({r, c});
        some = some || formula;
        all = all && formula;
      }
    }
    if (some && !all) {
      out.get().vt = VT_NULL;
    } else {
      out = Variant(host::Value(some));
    }
    return S_OK;
  }


  // A block whose cells show different texts gives Null, as the program gives it.
  HRESULT GetText(Variant& out) const {
    const std::string first = sheet_.GetCellText(block_.first);
    if (!block_.IsSingleCell()) {
      if (Cells() > 100'000) throw StandInFailure("the stand-in compares no more than 100,000 cells");
      for (int32_t r = block_.first.row; r <= block_.last.row; ++r) {
        for (int32_t c = block_.first.column; c <= block_.last.column; ++c) {
          if (sheet_.GetCellText({r, c}) != first) {
            out.get().vt = VT_NULL;
            return S_OK;
          }
        }
      }
    }
    out = Variant(host::Value(first));
    return S_OK;
  }

  HRESULT GetFormula(Variant& out) const {
    const std::vector<std::string> formulas = AsProgram("Unable to get the Formula property of the Range class",
                                                        [&] { return range_->GetFormula(); });
    if (formulas.size() == 1) {
      out = Variant(host::Value(formulas[0]));
      return S_OK;
    }
    return BlockArray(
        [&](int32_t r, int32_t c) { return host::Value(formulas[static_cast<size_t>(r) * block_.Columns() + c]); }, out);
  }

  // Item(Row, [Column]): the cell at that place counted from the block's top-left cell.
  HRESULT Item(const Arguments& args, Variant& out) {
    const std::optional<LONG> row = LongArg(args, 0);
    const LONG column = LongArg(args, 1).value_or(1);
    if (!row) return DISP_E_PARAMNOTOPTIONAL;
    const host::CellRef ref{block_.first.row + *row - 1, block_.first.column + column - 1};
    if (ref.row < 1 || ref.row > host::kMaxRows || ref.column < 1 || ref.column > host::kMaxColumns) {
      throw StandInFailure("Application-defined or object-defined error");
    }
    out = Hand(new RangeObject(book_, sheet_, {ref, ref}));
    return S_OK;
  }

  HRESULT Insert(const Arguments& args) {
    if (args.size() > 2) return DISP_E_BADPARAMCOUNT;
    book_->Check("Insert", "Range");
    const LONG shift = LongArg(args, 0).value_or(static_cast<LONG>(host::InsertShift::Down));
    if (shift != static_cast<LONG>(host::InsertShift::Down) && shift != static_cast<LONG>(host::InsertShift::ToRight)) {
      throw StandInFailure("Insert method of Range class failed");
    }
    if (const std::optional<LONG> origin = LongArg(args, 1); origin && *origin != 0 && *origin != 1) {
      throw StandInFailure("Insert method of Range class failed");
    }
    AsProgram("Insert method of Range class failed", [&] { range_->Insert(static_cast<host::InsertShift>(shift)); });
    // The program gives whole columns inserted beside a text-formatted column that text format
    // as well (the in-memory worksheet gives them General).
    const int32_t left = block_.first.column - 1;
    if (shift == static_cast<LONG>(host::InsertShift::ToRight) && block_.IsWholeColumns() && left >= 1 &&
        book_->workbook->Style(sheet_.GetColumnInfo(left).style).number_format == "@") {
      range_->SetNumberFormatLocal("@");
    }
    return S_OK;
  }

  // The fifteen arguments in the object model's order; this stand-in sorts by one key, so Key2,
  // Type, Order2, Key3 and Order3 must be left out, as must DataOption2 and DataOption3 (or be
  // the normal 0). The kinds that arrived are noted for the tests.
  HRESULT Sort(const Arguments& args) {
    static const char* const kParameters[] = {"Key1",       "Order1",      "Key2",        "Type",
                                              "Order2",     "Key3",        "Order3",      "Header",
                                              "OrderCustom", "MatchCase",  "Orientation", "SortMethod",
                                              "DataOption1", "DataOption2", "DataOption3"};
    if (args.size() > std::size(kParameters)) return DISP_E_BADPARAMCOUNT;
    book_->Check("Sort", "Range");
    std::string seen;
    for (size_t i = 0; i < args.size(); ++i) {
      if (!seen.empty()) seen += ' ';
      seen += kParameters[i];
      seen += '=';
      seen += KindOf(*args[i]);
      if (args[i]->vt == VT_I4) {
        seen += ':';
        seen += std::to_string(args[i]->lVal);
      }
      if (args[i]->vt == VT_BOOL) seen += args[i]->boolVal ? ":True" : ":False";
    }
    book_->last_sort = seen;

    for (size_t i : {2, 3, 4, 5, 6}) {
      if (Given(args, i)) throw StandInFailure("the stand-in sorts by one key: " + std::string(kParameters[i]) + " was given");
    }
    for (size_t i : {13, 14}) {
      if (LongArg(args, i).value_or(0) != 0) throw StandInFailure("Sort method of Range class failed");
    }
    // Key1: a range of this sheet, or its address as text.
    std::unique_ptr<host::Range> key_by_address;
    const host::Range* key = nullptr;
    if (!Given(args, 0)) throw StandInFailure("Sort method of Range class failed: no Key1");
    if (IDispatch* object = ObjectOf(*args[0])) {
      const auto* key_object = dynamic_cast<RangeObject*>(object);
      if (!key_object || &key_object->sheet() != &sheet_) throw StandInFailure("Sort method of Range class failed");
      key = &key_object->range();
    } else {
      const std::string address = *TextArg(args, 0);
      key_by_address = AsProgram("Sort method of Range class failed", [&] { return sheet_.GetRange(address); });
      key = key_by_address.get();
    }
    host::SortOptions options;
    options.order = static_cast<host::SortOrder>(LongArg(args, 1).value_or(1));
    // The program's own defaults where an argument is left out: no heading, the normal order,
    // case ignored, top to bottom, pinyin, normal data.
    options.header = static_cast<host::SortHeader>(LongArg(args, 7).value_or(2));
    options.order_custom = LongArg(args, 8).value_or(1);
    options.match_case = BoolArg(args, 9).value_or(false) ? host::SortCase::Match : host::SortCase::Ignore;
    options.orientation = static_cast<host::SortOrientation>(LongArg(args, 10).value_or(1));
    options.method = static_cast<host::SortMethod>(LongArg(args, 11).value_or(1));
    options.data_option = LongArg(args, 12).value_or(0);
    AsProgram("Sort method of Range class failed", [&] { range_->Sort(*key, options); });
    return S_OK;
  }

  HRESULT Hidden(WORD flags, const Arguments& args, Variant& out) {
    if (!block_.IsWholeColumns()) {
      throw StandInFailure(std::string(IsPut(flags) ? "Unable to set" : "Unable to get") +
                           " the Hidden property of the Range class");
    }
    if (!IsPut(flags)) {
      out = Variant(host::Value(sheet_.GetColumnInfo(block_.first.column).hidden));
      return S_OK;
    }
    book_->Check("Hidden", "Range");
    const std::optional<bool> hidden = BoolArg(args, args.empty() ? 0 : args.size() - 1);
    if (!hidden) return DISP_E_TYPEMISMATCH;
    range_->SetColumnsHidden(*hidden);
    return S_OK;
  }

  BookPtr book_;
  workbook::MemorySheet& sheet_;
  host::Block block_;
  std::unique_ptr<host::Range> range_;
};

class WorksheetObject final : public Object {
 public:
  WorksheetObject(BookPtr book, workbook::MemorySheet& sheet) : book_(std::move(book)), sheet_(sheet) {}

 private:
  bool Offers(REFIID iid) const override { return IsEqualIID(iid, GuidOf(kWorksheetIid)); }
  std::vector<Name> Names() const override {
    return {{L"Name", kName}, {L"UsedRange", kUsedRange}, {L"Range", kRange}};
  }
  HRESULT Call(DISPID id, WORD, LCID locale, const Arguments& args, Variant& out) override {
    if (locale != kObjectModelLocale) ++book_->foreign_locale_calls;
    switch (id) {
      case kName:
        out = Variant(host::Value(sheet_.Name()));
        return S_OK;
      case kUsedRange: {
        // From the first used row to the last, as the program counts them; A1 for an empty sheet.
        const int32_t first = sheet_.FirstRow(), last = sheet_.LastRow();
        const host::Block used = last == 0 ? host::Block{{1, 1}, {1, 1}}
                                           : host::Block{{first, 1}, {last, std::max(sheet_.LastColumn(), 1)}};
        out = Hand(new RangeObject(book_, sheet_, used));
        return S_OK;
      }
      case kRange: {
        if (args.empty() || args.size() > 2) return DISP_E_BADPARAMCOUNT;
        const std::optional<std::string> cell1 = TextArg(args, 0);
        const std::optional<std::string> cell2 = TextArg(args, 1);
        if (!cell1) return DISP_E_PARAMNOTOPTIONAL;
        const std::string address = cell2 ? *cell1 + ":" + *cell2 : *cell1;
        const std::optional<host::Block> block = host::ParseBlock(address);
        if (!block) throw StandInFailure("Method 'Range' of object '_Worksheet' failed");
        out = Hand(new RangeObject(book_, sheet_, *block));
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  BookPtr book_;
  workbook::MemorySheet& sheet_;
};

Variant WorksheetOf(BookPtr book, workbook::MemorySheet& sheet) {
  return Hand(new WorksheetObject(std::move(book), sheet));
}

class ApplicationObject final : public Object {
 public:
  ApplicationObject() : book_(std::make_shared<Book>()) {}

 private:
  bool Offers(REFIID iid) const override { return IsEqualIID(iid, GuidOf(kSpreadsheetApplicationIid)); }
  std::vector<Name> Names() const override {
    return {{L"ActiveSheet", kActiveSheet},   {L"Selection", kSelection},
            {L"ScreenUpdating", kScreenUpdating}, {L"Caller", kCaller},
            {L"Calculation", kCalculation},
            {L"Hwnd", kHwnd},                 {L"TestLoad", kTestLoad},
            {L"TestSnapshot", kTestSnapshot}, {L"TestActivate", kTestActivate},
            {L"TestRefuse", kTestRefuse},     {L"TestSetHwnd", kTestSetHwnd},
            {L"TestState", kTestState}};
  }

  HRESULT Call(DISPID id, WORD flags, LCID locale, const Arguments& args, Variant& out) override {
    if (locale != kObjectModelLocale && id < kTestLoad) ++book_->foreign_locale_calls;
    switch (id) {
      case kActiveSheet: {
        workbook::MemorySheet* sheet = book_->Sheet();
        if (book_->active == "none" || !sheet) {
          out.get().vt = VT_DISPATCH;
          out.get().pdispVal = nullptr;
        } else if (book_->active == "chart") {
          out = Hand(new ChartObject());
        } else {
          out = Hand(new WorksheetObject(book_, *sheet));
        }
        return S_OK;
      }
      case kSelection: {
        workbook::MemorySheet* sheet = book_->Sheet();
        if (!sheet) {
          out.get().vt = VT_DISPATCH;
          out.get().pdispVal = nullptr;
          return S_OK;
        }
        out = Hand(new RangeObject(book_, *sheet, sheet->SelectedBlock()));
        return S_OK;
      }
      case kScreenUpdating:
        if (IsPut(flags)) {
          const std::optional<bool> on = BoolArg(args, args.empty() ? 0 : args.size() - 1);
          if (!on) return DISP_E_TYPEMISMATCH;
          book_->application->SetScreenUpdating(*on);
          if (!book_->screen_updating_log.empty()) book_->screen_updating_log += ',';
          book_->screen_updating_log += *on ? "on" : "off";
          return S_OK;
        }
        out = Variant(host::Value(book_->application->ScreenUpdating()));
        return S_OK;
      case kCalculation:
        if (IsPut(flags)) {
          const std::optional<LONG> mode = LongArg(args, args.empty() ? 0 : args.size() - 1);
          if (!mode) return DISP_E_TYPEMISMATCH;
          if (*mode != -4105 && *mode != -4135 && *mode != 2) {
            throw StandInFailure("Unable to set the Calculation property of the Application class");
          }
          book_->calculation = *mode;
          if (!book_->calculation_log.empty()) book_->calculation_log += ',';
          book_->calculation_log += *mode == -4135 ? "manual" : *mode == 2 ? "semiautomatic" : "automatic";
          return S_OK;
        }
        out = Long(book_->calculation);
        return S_OK;
      case kCaller:
        // Outside a cell formula the program gives an error value, not a range.
        out = Variant(host::Value(host::CellError::Ref));
        return S_OK;
      case kHwnd:
        out = Long(book_->hwnd);
        return S_OK;
      case kTestLoad: {
        const std::optional<std::string> snapshot = TextArg(args, 0);
        if (!snapshot) return DISP_E_PARAMNOTOPTIONAL;
        // Objects handed out before keep the workbook they came from.
        auto book = std::make_shared<Book>();
        try {
          testbed::LoadSheetSnapshot(*snapshot, *book->workbook);
        } catch (const testbed::SnapshotError& e) {
          throw StandInFailure(std::string("TestLoad: ") + e.what());
        }
        book->allowed = book_->allowed;
        book->hwnd = book_->hwnd;
        book_ = std::move(book);
        return S_OK;
      }
      case kTestSnapshot: {
        workbook::MemorySheet* sheet = book_->Sheet();
        if (!sheet) throw StandInFailure("TestSnapshot: no workbook is loaded");
        out = Variant(host::Value(testbed::SheetSnapshot(*sheet)));
        return S_OK;
      }
      case kTestActivate: {
        const std::optional<std::string> kind = TextArg(args, 0);
        if (!kind || (*kind != "worksheet" && *kind != "chart" && *kind != "none")) return DISP_E_TYPEMISMATCH;
        book_->active = *kind;
        return S_OK;
      }
      case kTestRefuse: {
        const std::optional<std::string> member = TextArg(args, 0);
        const std::optional<LONG> allowed = LongArg(args, 1);
        if (!member || !allowed) return DISP_E_PARAMNOTOPTIONAL;
        if (*allowed < 0) {
          book_->allowed.erase(*member);
        } else {
          book_->allowed[*member] = *allowed;
        }
        return S_OK;
      }
      case kTestSetHwnd: {
        const std::optional<LONG> handle = LongArg(args, 0);
        if (!handle) return DISP_E_PARAMNOTOPTIONAL;
        book_->hwnd = *handle;
        return S_OK;
      }
      case kTestState: {
        const std::optional<std::string> what = TextArg(args, 0);
        if (!what) return DISP_E_PARAMNOTOPTIONAL;
        if (*what == "LiveObjects") {
          out = Long(g_live_objects);
        } else if (*what == "ScreenUpdatingLog") {
          out = Variant(host::Value(book_->screen_updating_log));
        } else if (*what == "LastSort") {
          out = Variant(host::Value(book_->last_sort));
        } else if (*what == "ForeignLocaleCalls") {
          out = Long(book_->foreign_locale_calls);
        } else if (*what == "CalculationLog") {
          out = Variant(host::Value(book_->calculation_log));
        } else if (*what == "Calls") {
          out = Long(g_calls);
        } else if (*what == "NameLookups") {
          out = Long(g_name_lookups);
        } else {
          return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  BookPtr book_;
};

}  // namespace

namespace lumbrel::win32::stand_in {

const ServedClass& Served() {
  static constexpr ServedClass kServed = {kClsid, kProgId, "Stand-in of the spreadsheet program (tests only)"};
  return kServed;
}

IClassFactory& ServedFactory() {
  static Factory<ApplicationObject> factory;
  return factory;
}

}  // namespace lumbrel::win32::stand_in
