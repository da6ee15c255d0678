#include "platform/win32/host_objects.h"

#include <oleauto.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "host/a1_address.h"
#include "host/host_error.h"
#include "platform/win32/error_info.h"
#include "platform/win32/guid.h"
#include "platform/win32/office_interfaces.h"

namespace lumbrel::win32 {

namespace {

// The text of one formula entry; nullopt when the host gave something that is no text and
// does not become one by the automation conversion.
std::optional<std::string> FormulaText(const VARIANT& v) {
  if (v.vt == VT_BSTR) return Utf8Of(v.bstrVal);
  // Objects are turned away before the conversion, which would otherwise ask the object for its
  // default property and pass that off as the formula.
  if (ObjectOf(v)) return std::nullopt;
  Variant text;
  // Numbers and logical values become text here under kHostLocale, and an empty cell becomes the
  // empty text; an error value has no text form, so the conversion fails.
  if (FAILED(VariantChangeTypeEx(text.Put(), const_cast<VARIANT*>(&v), kHostLocale, 0, VT_BSTR))) return std::nullopt;
  return Utf8Of(text.get().bstrVal);
}

// Flattens the array row by row: two rows of three columns give (1,1), (1,2), (1,3), (2,1) and so
// on. It is all or nothing: one element without a text empties the whole result, so a position in
// the list can be relied on to name its cell.
std::vector<std::string> ArrayTexts(SAFEARRAY* array) {
  std::vector<std::string> texts;
  if (!array) return texts;
  const UINT dimensions = SafeArrayGetDim(array);
  if (dimensions < 1 || dimensions > 2) return texts;
  // The starting bounds matter: rows begin as an empty range, so a failed bound query yields no
  // texts, while columns begin as 1 to 1, so a one-dimensional array gets exactly one pass of the
  // inner loop.
  LONG row_first = 0, row_last = -1, column_first = 1, column_last = 1;
  SafeArrayGetLBound(array, 1, &row_first);
  SafeArrayGetUBound(array, 1, &row_last);
  if (dimensions == 2) {
    SafeArrayGetLBound(array, 2, &column_first);
    SafeArrayGetUBound(array, 2, &column_last);
  }
  VARTYPE type = VT_EMPTY;
  // SafeArrayGetElement writes an element in the array's own type, so only an array of VARIANTs
  // may be read into a Variant; an array of doubles would overwrite its type tag with number bits.
  if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_VARIANT) return texts;
  for (LONG r = row_first; r <= row_last; ++r) {
    for (LONG c = column_first; c <= column_last; ++c) {
      // The indices in the order of the dimensions, as array(row, column) reads them.
      LONG index[2] = {r, c};
      // SafeArrayGetElement hands out a copy that the receiver must free, so each pass has a
      // Variant of its own.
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
  // Other failures come from the call mechanism itself, such as a wrong argument count, and have
  // no exception details to show.
  if (hr != DISP_E_EXCEPTION) return HresultText(hr);
  // The object's own message says most; its code is kept for whoever looks it up.
  if (!description.empty()) return description + " (" + HresultText(exception_code) + ")";
  return HresultText(exception_code);
}

// A null object and an unknown name both give nullopt; callers that need different messages test
// the object again.
std::optional<DISPID> DispatchIdOf(IDispatch* object, std::string_view name, LCID locale) {
  if (!object) return std::nullopt;
  std::wstring wide = Widen(name);
  // GetIDsOfNames wants a writable string, hence the local wide copy. Only the member is looked
  // up, so arguments can be passed by position but not by name.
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
  // The object model's members take at most fifteen arguments: no allocation for a call.
  VARIANT on_stack[16];
  std::vector<VARIANT> on_heap;
  VARIANT* reversed = on_stack;
  if (args.size() > std::size(on_stack)) {
    on_heap.resize(args.size());
    reversed = on_heap.data();
  }
  std::reverse_copy(args.begin(), args.end(), reversed);
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = args.empty() ? nullptr : reversed;
  params.cArgs = static_cast<UINT>(args.size());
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

std::optional<DISPID> KnownDispatchId(IDispatch* object, HostInterface kind, std::string_view name) {
  if (kind == HostInterface::Unknown) return DispatchIdOf(object, name);
  // One table for the process: the interfaces' identifiers are the same in every object of them.
  // An interface has a few dozen names at most that the adapter calls: a list each.
  static std::mutex mutex;
  static std::map<HostInterface, std::vector<std::pair<std::string, DISPID>>> known;
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [known_name, id] : known[kind]) {
      if (known_name == name) return id;
    }
  }
  const std::optional<DISPID> id = DispatchIdOf(object, name);
  if (id) {
    std::lock_guard<std::mutex> lock(mutex);
    known[kind].emplace_back(std::string(name), *id);
  }
  return id;
}

Variant CallHost(IDispatch* object, std::string_view name, std::span<VARIANT> args, std::string_view operation,
                 std::string_view address) {
  return CallHost(object, HostInterface::Unknown, name, args, operation, address);
}

Variant CallHost(IDispatch* object, HostInterface kind, std::string_view name, std::span<VARIANT> args,
                 std::string_view operation, std::string_view address) {
  const std::optional<DISPID> id = object ? KnownDispatchId(object, kind, name) : std::nullopt;
  if (!id) {
    throw host::HostError(std::string(operation), std::string(address),
                          object ? base::Message(base::N_("the object has no member %1$s"), {name})
                                 : base::Message(base::N_("there is no object")));
  }
  DispatchOutcome outcome = InvokeMember(object, *id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), base::Message::Verbatim(outcome.Explain()));
  return std::move(outcome.result);
}

Variant GetHostProperty(IDispatch* object, DISPID id, std::string_view operation, std::string_view address) {
  if (!object) throw host::HostError(std::string(operation), std::string(address), base::N_("there is no object"));
  DispatchOutcome outcome = InvokeMember(object, id, DISPATCH_PROPERTYGET, {});
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), base::Message::Verbatim(outcome.Explain()));
  return std::move(outcome.result);
}

void PutHostProperty(IDispatch* object, std::string_view name, Variant value, std::string_view operation,
                     std::string_view address) {
  PutHostProperty(object, HostInterface::Unknown, name, std::move(value), operation, address);
}

void PutHostProperty(IDispatch* object, HostInterface kind, std::string_view name, Variant value,
                     std::string_view operation, std::string_view address) {
  const std::optional<DISPID> id = object ? KnownDispatchId(object, kind, name) : std::nullopt;
  if (!id) {
    throw host::HostError(std::string(operation), std::string(address),
                          object ? base::Message(base::N_("the object has no member %1$s"), {name})
                                 : base::Message(base::N_("there is no object")));
  }
  DispatchOutcome outcome = InvokeMember(object, *id, DISPATCH_PROPERTYPUT, std::span<VARIANT>(&value.get(), 1));
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), base::Message::Verbatim(outcome.Explain()));
}

namespace {

// Makes a 32-bit integer VARIANT directly, for enumeration constants, indices and colours.
Variant Long(int32_t number) {
  Variant v;
  v.get().vt = VT_I4;
  v.get().lVal = number;
  return v;
}

// What a VARIANT holds, for a message about a value the host should not have given.
std::string KindOf(const VARIANT& v) {
  // The array flag is tested first because it is combined with the element type: an array of
  // VARIANTs has the type 0x2000 + 12 = 8204, which equals none of the plain types.
  if (v.vt & VT_ARRAY) return "an array";
  if (ObjectOf(v)) return "an object";
  if (v.vt == VT_ERROR) return "the status " + HresultText(v.scode);
  return "a value of type " + std::to_string(v.vt);
}

// The first element of the array a block's Value gives: its top-left cell.
Variant FirstElement(SAFEARRAY* array) {
  // Stays empty for a null array, for more than two dimensions and for elements that are not
  // VARIANTs.
  Variant first;
  if (!array) return first;
  const UINT dimensions = SafeArrayGetDim(array);
  VARTYPE type = VT_EMPTY;
  if (dimensions < 1 || dimensions > 2 || FAILED(SafeArrayGetVartype(array, &type)) || type != VT_VARIANT) return first;
  LONG index[2] = {0, 0};
  // Dimensions are counted from 1 and the index array from 0. Starting at the lower bounds finds
  // the first element whatever the base: an array counted from 1 is read at (1, 1).
  for (UINT d = 0; d < dimensions; ++d) SafeArrayGetLBound(array, d + 1, &index[d]);
  if (FAILED(SafeArrayGetElement(array, index, first.Put()))) return Variant();
  return first;
}

// A value as the host stores it unchanged: a text behind the apostrophe that keeps typed input
// a text (the host shows and gives the text without it), the empty text as no value.
Variant Exact(const host::Value& value) {
  // Without the apostrophe the host would parse the text as typed input: "007" would be stored as
  // the number 7, and "=A1" as a formula.
  if (value.IsText()) {
    if (value.Text().empty()) return Variant();
    return Variant(host::Value("'" + value.Text()));
  }
  return Variant(value);
}

}  // namespace

// Meant for error messages, so a failure to get the address yields an empty text instead of
// replacing the error being reported.
std::string DispatchRange::Where() const {
  if (!address_.empty()) return address_;
  try {
    return Address();
  } catch (const host::HostError&) {
    return "";
  }
}

// A range without an address of its own (the selection, the caller) asks the host for its
// Address only when a call fails, for the message: not once more for every call.
template <class HostCall>
auto DispatchRange::Placed(HostCall&& call) const {
  // The call is made once and never repeated, so a lambda may move its captured values into it.
  // The deduced return type lets the same wrapper serve calls that return nothing.
  try {
    return call(std::string_view(address_));
  } catch (const host::HostError& e) {
    // An error that already has a place, or a range that knows its own, needs nothing added;
    // rethrowing keeps the original exception object.
    if (!address_.empty() || !e.address().empty()) throw;
    throw host::HostError(e.operation(), Where(), e.reason());
  }
}

Variant DispatchRange::Get(std::string_view member, std::string_view operation) const {
  return Placed([&](std::string_view where) { return CallHost(range_.Get(), kind_, member, {}, operation, where); });
}

void DispatchRange::Put(std::string_view member, Variant value, std::string_view operation) {
  Placed([&](std::string_view where) { PutHostProperty(range_.Get(), kind_, member, std::move(value), operation, where); });
}

void DispatchRange::Call(std::string_view member, std::span<VARIANT> args, std::string_view operation) {
  Placed([&](std::string_view where) { CallHost(range_.Get(), kind_, member, args, operation, where); });
}

ComPtr<IDispatch> DispatchRange::Part(std::string_view member, std::span<VARIANT> args,
                                      std::string_view operation) const {
  Variant part =
      Placed([&](std::string_view where) { return CallHost(range_.Get(), kind_, member, args, operation, where); });
  IDispatch* object = ObjectOf(part.get());
  if (!object) throw host::HostError(std::string(operation), Where(), {base::N_("%1$s gave no object"), {member}});
  return ComPtr<IDispatch>::Share(object);
}

std::string DispatchRange::Address() const {
  Variant address = CallHost(range_.Get(), kind_, "Address", {}, "Address", address_);
  std::optional<host::Value> value = ValueOf(address.get());
  if (!value || !value->IsText()) throw host::HostError("Address", address_, base::N_("the host gave no text"));
  return value->Text();
}

int32_t DispatchRange::CountOf(std::string_view part) const {
  const std::string operation = std::string(part) + ".Count";
  const ComPtr<IDispatch> collection = Part(part, {}, operation);
  // Rows and Columns give ranges.
  Variant count = Placed(
      [&](std::string_view where) { return CallHost(collection.Get(), HostInterface::Range, "Count", {}, operation, where); });
  std::optional<host::Value> value = ValueOf(count.get());
  if (!value || !value->IsNumber() || value->Number() < 0 ||
      value->Number() > std::numeric_limits<int32_t>::max()) {
    throw host::HostError(operation, Where(), base::N_("the host gave no count"));
  }
  return static_cast<int32_t>(value->Number());
}

int32_t DispatchRange::RowCount() const { return CountOf("Rows"); }
int32_t DispatchRange::ColumnCount() const { return CountOf("Columns"); }

// One cell gives a list of one text, a block gives its cells row by row, and an empty list means
// the host gave nothing usable as formula texts.
std::vector<std::string> DispatchRange::GetFormula() const {
  Variant formula = GetHostProperty(range_.Get(), kFormulaDispatchId, "Formula", address_);
  const VARIANT& v = formula.get();
  if (v.vt == (VT_ARRAY | VT_VARIANT)) return ArrayTexts(v.parray);
  // With VT_BYREF the VARIANT holds a pointer to the array pointer, so there is one more step to
  // follow and one more null to check.
  if (v.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) return ArrayTexts(v.pparray ? *v.pparray : nullptr);
  if (v.vt & VT_ARRAY) return {};
  std::optional<std::string> text = FormulaText(v);
  if (!text) return {};
  return {std::move(*text)};
}

host::Value DispatchRange::GetValue() const {
  Variant value = Get("Value", "Value");
  if (value.get().vt == (VT_ARRAY | VT_VARIANT)) value = FirstElement(value.get().parray);
  std::optional<host::Value> cell = ValueOf(value.get());
  if (!cell) throw host::HostError("Value", Where(), {base::N_("the host gave %1$s, which is no cell value"), {KindOf(value.get())}});
  return *cell;
}

std::string DispatchRange::GetText() const {
  Variant text = Get("Text", "Text");
  if (text.get().vt == VT_NULL) {
    // The cells of the block show different texts: the top-left one is meant.
    Variant row = Long(1), column = Long(1);
    VARIANT index[2] = {row.get(), column.get()};
    const ComPtr<IDispatch> first = Part("Item", index, "Text");
    text = CallHost(first.Get(), HostInterface::Range, "Text", {}, "Text", Where());
  }
  if (text.get().vt != VT_BSTR) throw host::HostError("Text", Where(), {base::N_("the host gave %1$s, not a text"), {KindOf(text.get())}});
  return Utf8Of(text.get().bstrVal);
}

// A text goes in as if typed, so the host may turn "1/2" into a date; SetValueFrom is the way to
// keep a text a text.
void DispatchRange::SetValue(const host::Value& value) { Put("Value", Variant(value), "Value"); }

// Copies a value, not a formula. A block as source gives its top-left value, which the host then
// writes to every cell of this range.
void DispatchRange::SetValueFrom(const host::Range& other) { Put("Value", Exact(other.GetValue()), "Value"); }

void DispatchRange::ClearContents() { Call("ClearContents", {}, "ClearContents"); }

void DispatchRange::Select() { Call("Select", {}, "Select"); }

void DispatchRange::Insert(host::InsertShift shift) {
  // Cells inserted to the right take the formats of the cells on their left, a text format
  // ("@") too, and a formula written into a text cell stays a text: the initial sort's grouping
  // formulas in the new column F would then sort and separate nothing. Where the new cells took
  // text as a whole, they take General instead, the rest of the copied format staying (the
  // in-memory worksheet inserts so too). NumberFormat, not NumberFormatLocal: "@" and "General"
  // are the same names in every language of the program there.
  const bool to_right = shift == host::InsertShift::ToRight;
  const std::string address = to_right ? Address() : std::string();
  const ComPtr<IDispatch> sheet = to_right ? Part("Worksheet", {}, "Insert") : ComPtr<IDispatch>();
  Variant s = Long(static_cast<int32_t>(shift));
  Call("Insert", std::span<VARIANT>(&s.get(), 1), "Insert");
  if (!to_right) return;
  Variant text(host::Value{address});
  Variant inserted =
      CallHost(sheet.Get(), HostInterface::Worksheet, "Range", std::span<VARIANT>(&text.get(), 1), "Insert", address);
  IDispatch* cells = ObjectOf(inserted.get());
  if (!cells) throw host::HostError("Insert", address, base::N_("the host gave no range"));
  Variant format = CallHost(cells, HostInterface::Range, "NumberFormat", {}, "Insert", address);
  const std::optional<host::Value> value = ValueOf(format.get());
  // Cells of different formats give no single one, and are left as the program made them.
  if (value && value->IsText() && value->Text() == "@") {
    PutHostProperty(cells, HostInterface::Range, "NumberFormat", Variant(host::Value("General")), "Insert", address);
  }
}

void DispatchRange::Sort(const host::Range& key, const host::SortOptions& options) {
  const auto* key_range = dynamic_cast<const DispatchRange*>(&key);
  if (!key_range) throw host::HostError("Sort", Where(), base::N_("the key is no range of the spreadsheet program"));
  Variant args[] = {
      Variant::Object(key_range->object()),                       // Key1
      Long(static_cast<int32_t>(options.order)),                  // Order1
      Variant::Missing(),                                         // Key2
      Variant::Missing(),                                         // Type
      Variant::Missing(),                                         // Order2
      Variant::Missing(),                                         // Key3
      Variant::Missing(),                                         // Order3
      Long(static_cast<int32_t>(options.header)),                 // Header
      Long(options.order_custom),                                 // OrderCustom
      Variant(host::Value(options.match_case == host::SortCase::Match)),  // MatchCase
      Long(static_cast<int32_t>(options.orientation)),            // Orientation
      Long(static_cast<int32_t>(options.method)),                 // SortMethod
      Long(options.data_option),                                  // DataOption1
  };
  std::vector<VARIANT> raw;
  for (Variant& a : args) raw.push_back(a.get());
  Call("Sort", raw, "Sort");
}

void DispatchRange::SetNumberFormatLocal(const std::string& format) {
  Put("NumberFormatLocal", Variant(host::Value(format)), "NumberFormatLocal");
}

// An empty text therefore means that there is no single format, which callers must not write back
// as one.
std::string DispatchRange::GetNumberFormatLocal() const {
  Variant format = Get("NumberFormatLocal", "NumberFormatLocal");
  const std::optional<host::Value> value = ValueOf(format.get());
  // Cells of different formats give no single one.
  if (!value || !value->IsText()) return "";
  return value->Text();
}

void DispatchRange::SetFontSize(double points) {
  const ComPtr<IDispatch> font = Part("Font", {}, "Font.Size");
  PutHostProperty(font.Get(), HostInterface::Font, "Size", Variant(host::Value(points)), "Font.Size", Where());
}

void DispatchRange::SetFontColor(int32_t color) {
  const ComPtr<IDispatch> font = Part("Font", {}, "Font.Color");
  PutHostProperty(font.Get(), HostInterface::Font, "Color", Long(color), "Font.Color", Where());
}

void DispatchRange::AutoFitColumns() {
  const ComPtr<IDispatch> columns = Part("EntireColumn", {}, "EntireColumn.AutoFit");
  CallHost(columns.Get(), HostInterface::Range, "AutoFit", {}, "EntireColumn.AutoFit", Where());
}

void DispatchRange::SetColumnsHidden(bool hidden) {
  const ComPtr<IDispatch> columns = Part("EntireColumn", {}, "EntireColumn.Hidden");
  PutHostProperty(columns.Get(), HostInterface::Range, "Hidden", Variant(host::Value(hidden)), "EntireColumn.Hidden",
                  Where());
}

std::unique_ptr<DispatchRange> DispatchRange::OfObject(IDispatch* object) {
  ComPtr<IDispatch> range = ComPtr<IDispatch>::Share(object).As<IDispatch>(GuidOf(kRangeIid));
  if (range) return std::make_unique<DispatchRange>(std::move(range), "", HostInterface::Range);
  return std::make_unique<DispatchRange>(ComPtr<IDispatch>::Share(object));
}

std::string DispatchWorksheet::Name() const {
  Variant name = CallHost(sheet_.Get(), HostInterface::Worksheet, "Name", {}, "Name", "");
  const std::optional<host::Value> value = ValueOf(name.get());
  if (!value || !value->IsText()) throw host::HostError("Name", "", base::N_("the host gave no text"));
  return value->Text();
}

int32_t DispatchWorksheet::UsedRowCount() const {
  constexpr std::string_view kOperation = "UsedRange.Rows.Count";
  Variant used = CallHost(sheet_.Get(), HostInterface::Worksheet, "UsedRange", {}, kOperation, "");
  IDispatch* range = ObjectOf(used.get());
  if (!range) throw host::HostError(std::string(kOperation), "", base::N_("UsedRange gave no object"));
  Variant rows = CallHost(range, HostInterface::Range, "Rows", {}, kOperation, "");
  IDispatch* collection = ObjectOf(rows.get());
  if (!collection) throw host::HostError(std::string(kOperation), "", base::N_("Rows gave no object"));
  Variant count = CallHost(collection, HostInterface::Range, "Count", {}, kOperation, "");
  const std::optional<host::Value> value = ValueOf(count.get());
  if (!value || !value->IsNumber() || value->Number() < 0 ||
      value->Number() > std::numeric_limits<int32_t>::max()) {
    throw host::HostError(std::string(kOperation), "", base::N_("the host gave no count"));
  }
  return static_cast<int32_t>(value->Number());
}

ComPtr<IDispatch> DispatchWorksheet::RangeObject(std::string_view address, std::string_view operation) {
  Variant text(host::Value{address});
  Variant range =
      CallHost(sheet_.Get(), HostInterface::Worksheet, "Range", std::span<VARIANT>(&text.get(), 1), operation, address);
  IDispatch* object = ObjectOf(range.get());
  if (!object) throw host::HostError(std::string(operation), std::string(address), base::N_("the host gave no range"));
  return ComPtr<IDispatch>::Share(object);
}

std::unique_ptr<host::Range> DispatchWorksheet::GetRange(std::string_view address) {
  return std::make_unique<DispatchRange>(RangeObject(address, "Range"), std::string(address), HostInterface::Range);
}

std::unique_ptr<host::Range> DispatchApplication::Caller() {
  Variant caller = CallHost(application_.Get(), HostInterface::Application, "Caller", {}, "Caller", "");
  IDispatch* range = ObjectOf(caller.get());
  if (!range) {
    const std::optional<host::Value> value = ValueOf(caller.get());
    throw host::HostError("Caller", "",
                          value ? base::Message(base::N_("the caller is no range but %1$s: no cell formula is being "
                                                         "computed"),
                                                {host::InMessage(*value)})
                                : base::Message(base::N_("the caller is no range but no value: no cell formula is being "
                                                         "computed")));
  }
  return DispatchRange::OfObject(range);
}

host::Worksheet& DispatchApplication::ActiveSheet() {
  Variant active = CallHost(application_.Get(), HostInterface::Application, "ActiveSheet", {}, "ActiveSheet", "");
  IDispatch* object = ObjectOf(active.get());
  if (!object) throw host::HostError("ActiveSheet", "", base::N_("no sheet is active: no workbook is open"));
  ComPtr<IDispatch> sheet = ComPtr<IDispatch>::Share(object).As<IDispatch>(GuidOf(kWorksheetIid));
  if (!sheet) throw host::HostError("ActiveSheet", "", base::N_("the active sheet is no worksheet but a chart or another kind of sheet"));
  sheets_.push_back(std::make_unique<DispatchWorksheet>(std::move(sheet)));
  return *sheets_.back();
}

void DispatchApplication::SetScreenUpdating(bool on) {
  PutHostProperty(application_.Get(), HostInterface::Application, "ScreenUpdating", Variant(host::Value(on)),
                  "ScreenUpdating", "");
}

bool DispatchApplication::ScreenUpdating() const {
  Variant on = CallHost(application_.Get(), HostInterface::Application, "ScreenUpdating", {}, "ScreenUpdating", "");
  const std::optional<host::Value> value = ValueOf(on.get());
  if (!value || !value->IsLogical()) throw host::HostError("ScreenUpdating", "", base::N_("the host gave no logical value"));
  return value->Logical();
}

host::Calculation DispatchApplication::GetCalculation() const {
  Variant mode = CallHost(application_.Get(), HostInterface::Application, "Calculation", {}, "Calculation", "");
  const std::optional<host::Value> value = ValueOf(mode.get());
  if (!value || !value->IsNumber()) throw host::HostError("Calculation", "", base::N_("the host gave no calculation mode"));
  return static_cast<host::Calculation>(static_cast<int32_t>(value->Number()));
}

void DispatchApplication::SetCalculation(host::Calculation mode) {
  PutHostProperty(application_.Get(), HostInterface::Application, "Calculation", Long(static_cast<int32_t>(mode)),
                  "Calculation", "");
}

std::unique_ptr<host::Range> DispatchApplication::Selection() {
  Variant selection = CallHost(application_.Get(), HostInterface::Application, "Selection", {}, "Selection", "");
  IDispatch* object = ObjectOf(selection.get());
  if (!object) throw host::HostError("Selection", "", base::N_("nothing is selected"));
  return DispatchRange::OfObject(object);
}

HWND DispatchApplication::WindowHandle() const {
  try {
    Variant window = CallHost(application_.Get(), HostInterface::Application, "Hwnd", {}, "Hwnd", "");
    const std::optional<host::Value> value = ValueOf(window.get());
    if (!value || !value->IsNumber()) return nullptr;
    // A window handle is a 32-bit value on both bitnesses.
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int64_t>(value->Number())));
  } catch (const host::HostError&) {
    return nullptr;
  }
}

namespace {

// The rows of a block taken in pieces of at most kCellsAtOnce cells, each as its own address.
struct Piece {
  host::Block block;
  std::string address;
};
std::vector<Piece> PiecesOf(const host::Block& block) {
  const int32_t rows_at_once =
      static_cast<int32_t>(std::max<int64_t>(1, kCellsAtOnce / std::max<int64_t>(1, block.Columns())));
  std::vector<Piece> pieces;
  for (int32_t first = block.first.row; first <= block.last.row; first += rows_at_once) {
    const int32_t last = std::min(block.last.row, first + (rows_at_once - 1));
    const host::Block piece{{first, block.first.column}, {last, block.last.column}};
    pieces.push_back({piece, host::BlockA1(piece)});
  }
  return pieces;
}

// An array of VARIANTs of rows by columns, from 1 each way as the program makes them, filled
// row by row from `element(k)` counted from 0. The first dimension varies fastest in memory.
template <class Element>
Variant ArrayOf(int32_t rows, int32_t columns, Element&& element) {
  SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 1}, {static_cast<ULONG>(columns), 1}};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  if (!array) throw std::bad_alloc();
  Variant out;
  out.get().vt = VT_ARRAY | VT_VARIANT;
  out.get().parray = array;
  VARIANT* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) throw std::bad_alloc();
  size_t k = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      Variant value = element(k++);
      data[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)] = value.Detach();
    }
  }
  SafeArrayUnaccessData(array);
  return out;
}

// The cell values of a block's Value, row by row: the program gives an array of rows by
// columns for a block, one value for a single cell.
void AppendValues(const VARIANT& given, const Piece& piece, std::vector<host::Value>& out) {
  const int32_t rows = piece.block.Rows(), columns = piece.block.Columns();
  auto append = [&](const VARIANT& v) {
    std::optional<host::Value> value = ValueOf(v);
    if (!value) throw host::HostError("Value", piece.address, {base::N_("the host gave %1$s, which is no cell value"), {KindOf(v)}});
    out.push_back(std::move(*value));
  };
  SAFEARRAY* array = given.vt == (VT_ARRAY | VT_VARIANT) ? given.parray : nullptr;
  if (!array) {
    if (rows * columns != 1) throw host::HostError("Value", piece.address, {base::N_("the host gave %1$s, not an array"), {KindOf(given)}});
    return append(given);
  }
  LONG row_low = 0, row_high = -1, column_low = 0, column_high = -1;
  if (SafeArrayGetDim(array) != 2 || FAILED(SafeArrayGetLBound(array, 1, &row_low)) ||
      FAILED(SafeArrayGetUBound(array, 1, &row_high)) || FAILED(SafeArrayGetLBound(array, 2, &column_low)) ||
      FAILED(SafeArrayGetUBound(array, 2, &column_high)) || row_high - row_low + 1 != rows ||
      column_high - column_low + 1 != columns) {
    throw host::HostError("Value", piece.address, base::N_("the host gave an array of another size than the block's"));
  }
  VARIANT* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) {
    throw host::HostError("Value", piece.address, base::N_("the host's array cannot be read"));
  }
  try {
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c) append(data[static_cast<size_t>(c) * static_cast<size_t>(rows) + static_cast<size_t>(r)]);
    }
  } catch (...) {
    SafeArrayUnaccessData(array);
    throw;
  }
  SafeArrayUnaccessData(array);
}

}  // namespace

bool DispatchWorksheet::MayHoldFormulas(std::string_view column) {
  try {
    const std::string address = std::string(column) + ":" + std::string(column);
    const ComPtr<IDispatch> range = RangeObject(address, "HasFormula");
    Variant has = CallHost(range.Get(), HostInterface::Range, "HasFormula", {}, "HasFormula", address);
    return !(has.get().vt == VT_BOOL && has.get().boolVal == VARIANT_FALSE);
  } catch (const host::HostError&) {
    return true;
  }
}

std::vector<host::Value> DispatchWorksheet::GetValues(std::string_view address) {
  const std::optional<host::Block> block = host::ParseBlock(address);
  if (!block || block->IsWholeRows() || block->IsWholeColumns()) return host::Worksheet::GetValues(address);
  std::vector<host::Value> values;
  values.reserve(static_cast<size_t>(block->Rows()) * static_cast<size_t>(block->Columns()));
  for (const Piece& piece : PiecesOf(*block)) {
    const ComPtr<IDispatch> range = RangeObject(piece.address, "Value");
    Variant given = CallHost(range.Get(), HostInterface::Range, "Value", {}, "Value", piece.address);
    AppendValues(given.get(), piece, values);
  }
  return values;
}

void DispatchWorksheet::SetValues(std::string_view address, std::span<const host::Value> values) {
  const std::optional<host::Block> block = host::ParseBlock(address);
  if (!block || block->IsWholeRows() || block->IsWholeColumns() ||
      static_cast<int64_t>(values.size()) != static_cast<int64_t>(block->Rows()) * block->Columns()) {
    return host::Worksheet::SetValues(address, values);
  }
  size_t done = 0;
  for (const Piece& piece : PiecesOf(*block)) {
    const ComPtr<IDispatch> range = RangeObject(piece.address, "Value");
    Variant array = ArrayOf(piece.block.Rows(), piece.block.Columns(),
                            [&](size_t k) { return Variant(values[done + k]); });
    done += static_cast<size_t>(piece.block.Rows()) * static_cast<size_t>(piece.block.Columns());
    PutHostProperty(range.Get(), HostInterface::Range, "Value", std::move(array), "Value", piece.address);
  }
}

void DispatchWorksheet::CopyValues(std::string_view from_column, std::span<const int32_t> from_rows,
                                   std::string_view to_column, int32_t first_to_row) {
  if (from_rows.empty()) return;
  const auto bounds = std::minmax_element(from_rows.begin(), from_rows.end());
  const auto low = bounds.first, high = bounds.second;
  const std::optional<int32_t> from = host::ParseColumnLetters(from_column);
  const std::optional<int32_t> to = host::ParseColumnLetters(to_column);
  const int64_t last_to_row = static_cast<int64_t>(first_to_row) + static_cast<int64_t>(from_rows.size()) - 1;
  if (!from || !to || *low < 1 || *high > host::kMaxRows || first_to_row < 1 || last_to_row > host::kMaxRows) {
    return host::Worksheet::CopyValues(from_column, from_rows, to_column, first_to_row);
  }
  const std::vector<host::Value> sources =
      GetValues(host::CellAddress(from_column, *low) + ":" + host::CellAddress(from_column, *high));
  const host::Block targets{{first_to_row, *to}, {static_cast<int32_t>(last_to_row), *to}};
  size_t done = 0;
  for (const Piece& piece : PiecesOf(targets)) {
    const ComPtr<IDispatch> range = RangeObject(piece.address, "Value");
    Variant array = ArrayOf(piece.block.Rows(), 1, [&](size_t k) {
      return Exact(sources[static_cast<size_t>(from_rows[done + k] - *low)]);
    });
    done += static_cast<size_t>(piece.block.Rows());
    PutHostProperty(range.Get(), HostInterface::Range, "Value", std::move(array), "Value", piece.address);
  }
}

void DispatchWorksheet::InsertRows(std::span<const int32_t> rows) {
  // Each row's range keeps the absolute address the selection's would give, for messages.
  std::unique_ptr<host::Range> last;
  for (const int32_t row : rows) {
    const std::string number = std::to_string(row);
    std::string address = "$";
    address.append(number).append(":$").append(number);
    std::unique_ptr<host::Range> range = GetRange(address);
    try {
      range->Insert(host::InsertShift::Down);
    } catch (const host::HostError&) {
      try {
        range->Select();
      } catch (const host::HostError&) {
        // The failed insert is the one to report.
      }
      throw;
    }
    last = std::move(range);
  }
  if (last) last->Select();
}

}  // namespace lumbrel::win32
