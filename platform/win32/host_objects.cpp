#include "platform/win32/host_objects.h"

#include <oleauto.h>

#include <limits>

#include "host/host_error.h"
#include "platform/win32/error_info.h"

namespace lumbrel::win32 {

namespace {

// The text of one formula entry; nullopt when the host gave something that is no text and
// does not become one by the automation conversion.
std::optional<std::string> FormulaText(const VARIANT& v) {
  if (v.vt == VT_BSTR) return Utf8Of(v.bstrVal);
  if (ObjectOf(v)) return std::nullopt;
  Variant text;
  if (FAILED(VariantChangeTypeEx(text.Put(), const_cast<VARIANT*>(&v), kHostLocale, 0, VT_BSTR))) return std::nullopt;
  return Utf8Of(text.get().bstrVal);
}

std::vector<std::string> ArrayTexts(SAFEARRAY* array) {
  std::vector<std::string> texts;
  if (!array) return texts;
  const UINT dimensions = SafeArrayGetDim(array);
  if (dimensions < 1 || dimensions > 2) return texts;
  LONG row_first = 0, row_last = -1, column_first = 1, column_last = 1;
  SafeArrayGetLBound(array, 1, &row_first);
  SafeArrayGetUBound(array, 1, &row_last);
  if (dimensions == 2) {
    SafeArrayGetLBound(array, 2, &column_first);
    SafeArrayGetUBound(array, 2, &column_last);
  }
  VARTYPE type = VT_EMPTY;
  if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_VARIANT) return texts;
  for (LONG r = row_first; r <= row_last; ++r) {
    for (LONG c = column_first; c <= column_last; ++c) {
      // The indices in the order of the dimensions, as array(row, column) reads them.
      LONG index[2] = {r, c};
      Variant cell;
      if (FAILED(SafeArrayGetElement(array, index, cell.Put()))) return {};
      std::optional<std::string> text = FormulaText(cell.get());
      if (!text) return {};
      texts.push_back(std::move(*text));
    }
  }
  return texts;
}

}  // namespace

std::string DispatchOutcome::Explain() const {
  if (hr != DISP_E_EXCEPTION) return HresultText(hr);
  // The object's own message says most; its code is kept for whoever looks it up.
  if (!description.empty()) return description + " (" + HresultText(exception_code) + ")";
  return HresultText(exception_code);
}

std::optional<DISPID> DispatchIdOf(IDispatch* object, std::string_view name, LCID locale) {
  if (!object) return std::nullopt;
  std::wstring wide = Widen(name);
  LPOLESTR names[1] = {wide.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, locale, &id))) return std::nullopt;
  return id;
}

DispatchOutcome InvokeMember(IDispatch* object, DISPID id, WORD flags, std::span<VARIANT> args, LCID locale) {
  DispatchOutcome outcome;
  if (!object) {
    outcome.hr = E_POINTER;
    return outcome;
  }
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    // A property put names its value, the last argument, as the property's new value.
    params.rgdispidNamedArgs = &put_id;
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT argument_error = 0;
  outcome.hr = object->Invoke(id, IID_NULL, locale, flags, &params, outcome.result.Put(), &exception, &argument_error);
  // Copies of the arguments' bits went in: by-reference targets are the caller's and stay valid.
  if (outcome.hr == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    outcome.exception_code = exception.scode ? exception.scode : static_cast<HRESULT>(exception.wCode);
    outcome.description = Utf8Of(exception.bstrDescription);
  }
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return outcome;
}

Variant CallHost(IDispatch* object, std::string_view name, std::span<VARIANT> args, std::string_view operation,
                 std::string_view address) {
  const std::optional<DISPID> id = DispatchIdOf(object, name);
  if (!id) {
    throw host::HostError(std::string(operation), std::string(address),
                          object ? "the object has no member " + std::string(name) : "there is no object");
  }
  DispatchOutcome outcome = InvokeMember(object, *id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), outcome.Explain());
  return std::move(outcome.result);
}

Variant GetHostProperty(IDispatch* object, DISPID id, std::string_view operation, std::string_view address) {
  if (!object) throw host::HostError(std::string(operation), std::string(address), "there is no object");
  DispatchOutcome outcome = InvokeMember(object, id, DISPATCH_PROPERTYGET, {});
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), outcome.Explain());
  return std::move(outcome.result);
}

std::string DispatchRange::Address() const {
  Variant address = CallHost(range_.Get(), "Address", {}, "Address", "");
  std::optional<host::Value> value = ValueOf(address.get());
  if (!value || !value->IsText()) throw host::HostError("Address", "", "the host gave no text");
  return value->Text();
}

int32_t DispatchRange::CountOf(std::string_view part) const {
  const std::string operation = std::string(part) + ".Count";
  Variant collection = CallHost(range_.Get(), part, {}, operation, "");
  IDispatch* object = ObjectOf(collection.get());
  if (!object) throw host::HostError(operation, "", std::string(part) + " gave no object");
  Variant count = CallHost(object, "Count", {}, operation, "");
  std::optional<host::Value> value = ValueOf(count.get());
  if (!value || !value->IsNumber() || value->Number() < 0 ||
      value->Number() > std::numeric_limits<int32_t>::max()) {
    throw host::HostError(operation, "", "the host gave no count");
  }
  return static_cast<int32_t>(value->Number());
}

int32_t DispatchRange::RowCount() const { return CountOf("Rows"); }
int32_t DispatchRange::ColumnCount() const { return CountOf("Columns"); }

std::vector<std::string> DispatchRange::GetFormula() const {
  Variant formula = GetHostProperty(range_.Get(), kFormulaDispatchId, "Formula", "");
  const VARIANT& v = formula.get();
  if (v.vt == (VT_ARRAY | VT_VARIANT)) return ArrayTexts(v.parray);
  if (v.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) return ArrayTexts(v.pparray ? *v.pparray : nullptr);
  if (v.vt & VT_ARRAY) return {};
  std::optional<std::string> text = FormulaText(v);
  if (!text) return {};
  return {std::move(*text)};
}

void DispatchRange::NotOffered(std::string_view operation) const {
  throw host::HostError(std::string(operation), "", "not offered by this build of the library");
}

host::Value DispatchRange::GetValue() const { NotOffered("Value"); }
std::string DispatchRange::GetText() const { NotOffered("Text"); }
void DispatchRange::SetValue(const host::Value&) { NotOffered("Value"); }
void DispatchRange::SetValueFrom(const host::Range&) { NotOffered("Value"); }
void DispatchRange::ClearContents() { NotOffered("ClearContents"); }
void DispatchRange::Select() { NotOffered("Select"); }
void DispatchRange::Insert(host::InsertShift) { NotOffered("Insert"); }
void DispatchRange::Sort(const host::Range&, const host::SortOptions&) { NotOffered("Sort"); }
void DispatchRange::SetNumberFormatLocal(const std::string&) { NotOffered("NumberFormatLocal"); }
std::string DispatchRange::GetNumberFormatLocal() const { NotOffered("NumberFormatLocal"); }
void DispatchRange::SetFontSize(double) { NotOffered("Font.Size"); }
void DispatchRange::SetFontColor(int32_t) { NotOffered("Font.Color"); }
void DispatchRange::AutoFitColumns() { NotOffered("EntireColumn.AutoFit"); }
void DispatchRange::SetColumnsHidden(bool) { NotOffered("EntireColumn.Hidden"); }

std::unique_ptr<host::Range> DispatchApplication::Caller() {
  Variant caller = CallHost(application_.Get(), "Caller", {}, "Caller", "");
  IDispatch* range = ObjectOf(caller.get());
  if (!range) {
    const std::optional<host::Value> value = ValueOf(caller.get());
    throw host::HostError("Caller", "",
                          "the caller is no range but " + (value ? host::Describe(*value) : std::string("no value")) +
                              ": no cell formula is being computed");
  }
  return std::make_unique<DispatchRange>(ComPtr<IDispatch>::Share(range));
}

host::Worksheet& DispatchApplication::ActiveSheet() {
  throw host::HostError("ActiveSheet", "", "not offered by this build of the library");
}
void DispatchApplication::SetScreenUpdating(bool) {
  throw host::HostError("ScreenUpdating", "", "not offered by this build of the library");
}
bool DispatchApplication::ScreenUpdating() const {
  throw host::HostError("ScreenUpdating", "", "not offered by this build of the library");
}
std::unique_ptr<host::Range> DispatchApplication::Selection() {
  throw host::HostError("Selection", "", "not offered by this build of the library");
}

}  // namespace lumbrel::win32
