/*
 * Drives the spreadsheet program through late-bound automation: ranges, worksheets and the
 * application each wrap one IDispatch. A call by name first looks up the member's dispatch id,
 * then goes through InvokeMember, which lays out the arguments and gathers the outcome. A failed
 * outcome becomes a host::HostError carrying the operation and the address. Results come back as a
 * Variant that owns them, so an object found inside one is only borrowed until a ComPtr shares it.
 * Range members mostly run inside Placed, which adds the address to an error when the range was
 * made without one.
 */
#include "platform/win32/host_objects.h"

#include <oleauto.h>

#include <limits>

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

// Takes the arguments in reading order and reports failure in the outcome rather than by throwing.
// The caller keeps ownership of the arguments and must keep them alive until this returns.
DispatchOutcome InvokeMember(IDispatch* object, DISPID id, WORD flags, std::span<VARIANT> args, LCID locale) {
  DispatchOutcome outcome;
  if (!object) {
    outcome.hr = E_POINTER;
    return outcome;
  }
  // DISPPARAMS holds arguments last first: a call written (row, column) goes in as {column, row}.
  // The vector holds plain VARIANTs and clears none of them, so nothing is freed twice.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID put_id = DISPID_PROPERTYPUT;
  DISPPARAMS params{};
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    // A property put names its value, the last argument, as the property's new value.
    params.rgdispidNamedArgs = &put_id;
    // Named arguments come first in rgvarg. The reversal has put the new value, last in args, at
    // index 0, where this one name applies to it.
    params.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT argument_error = 0;
  outcome.hr = object->Invoke(id, IID_NULL, locale, flags, &params, outcome.result.Put(), &exception, &argument_error);
  // Copies of the arguments' bits went in: by-reference targets are the caller's and stay valid.
  if (outcome.hr == DISP_E_EXCEPTION) {
    // An object may postpone filling in its error details; without this call the code and
    // description could still be blank when they are read below.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    // An object reports either scode or wCode and leaves the other zero, so wCode counts only when
    // scode is empty.
    outcome.exception_code = exception.scode ? exception.scode : static_cast<HRESULT>(exception.wCode);
    outcome.description = Utf8Of(exception.bstrDescription);
  }
  // The strings in EXCEPINFO belong to whoever called Invoke. They are freed after the description
  // has been copied, and those never filled in are still null, which SysFreeString accepts.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return outcome;
}

// Calls a method or reads a property by name; a missing object, a missing member and a failed call
// all end as HostError.
Variant CallHost(IDispatch* object, std::string_view name, std::span<VARIANT> args, std::string_view operation,
                 std::string_view address) {
  const std::optional<DISPID> id = DispatchIdOf(object, name);
  if (!id) {
    throw host::HostError(std::string(operation), std::string(address),
                          object ? "the object has no member " + std::string(name) : "there is no object");
  }
  // Both flags go together because automation callers cannot always tell a method from a property
  // with arguments, such as Range or Item; the object picks what fits.
  DispatchOutcome outcome = InvokeMember(object, *id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), outcome.Explain());
  // The result is a member of a local, which a plain return would copy, so it is moved out
  // explicitly.
  return std::move(outcome.result);
}

// For members whose dispatch id is known beforehand: there is no name lookup, so an unknown member
// shows up as a failed Invoke.
Variant GetHostProperty(IDispatch* object, DISPID id, std::string_view operation, std::string_view address) {
  if (!object) throw host::HostError(std::string(operation), std::string(address), "there is no object");
  DispatchOutcome outcome = InvokeMember(object, id, DISPATCH_PROPERTYGET, {});
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), outcome.Explain());
  return std::move(outcome.result);
}

void PutHostProperty(IDispatch* object, std::string_view name, Variant value, std::string_view operation,
                     std::string_view address) {
  const std::optional<DISPID> id = DispatchIdOf(object, name);
  if (!id) {
    throw host::HostError(std::string(operation), std::string(address),
                          object ? "the object has no member " + std::string(name) : "there is no object");
  }
  // The span only lends the VARIANT; `value` still owns its contents and releases them when this
  // function ends, also when it throws.
  DispatchOutcome outcome = InvokeMember(object, *id, DISPATCH_PROPERTYPUT, std::span<VARIANT>(&value.get(), 1));
  if (!outcome.ok()) throw host::HostError(std::string(operation), std::string(address), outcome.Explain());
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
  return Placed([&](std::string_view where) { return CallHost(range_.Get(), member, {}, operation, where); });
}

void DispatchRange::Put(std::string_view member, Variant value, std::string_view operation) {
  Placed([&](std::string_view where) { PutHostProperty(range_.Get(), member, std::move(value), operation, where); });
}

void DispatchRange::Call(std::string_view member, std::span<VARIANT> args, std::string_view operation) {
  Placed([&](std::string_view where) { CallHost(range_.Get(), member, args, operation, where); });
}

// Fetches an object reached from the range, such as its Font or Rows; a member that answers with
// something other than an object is an error.
ComPtr<IDispatch> DispatchRange::Part(std::string_view member, std::span<VARIANT> args,
                                      std::string_view operation) const {
  Variant part = Placed([&](std::string_view where) { return CallHost(range_.Get(), member, args, operation, where); });
  IDispatch* object = ObjectOf(part.get());
  if (!object) throw host::HostError(std::string(operation), Where(), std::string(member) + " gave no object");
  // The pointer belongs to `part`, which lets go of it on return, so the ComPtr must hold a
  // reference of its own.
  return ComPtr<IDispatch>::Share(object);
}

std::string DispatchRange::Address() const {
  // Calls the host directly rather than through Get: Get uses Placed, whose error path comes back
  // here through Where, and a failing Address would then recurse.
  Variant address = CallHost(range_.Get(), "Address", {}, "Address", address_);
  std::optional<host::Value> value = ValueOf(address.get());
  if (!value || !value->IsText()) throw host::HostError("Address", address_, "the host gave no text");
  return value->Text();
}

int32_t DispatchRange::CountOf(std::string_view part) const {
  const std::string operation = std::string(part) + ".Count";
  const ComPtr<IDispatch> collection = Part(part, {}, operation);
  Variant count = Placed([&](std::string_view where) { return CallHost(collection.Get(), "Count", {}, operation, where); });
  std::optional<host::Value> value = ValueOf(count.get());
  // The count arrives as a floating-point number, and casting one outside the target range is
  // undefined, so negatives and values above 2147483647 are refused first.
  if (!value || !value->IsNumber() || value->Number() < 0 ||
      value->Number() > std::numeric_limits<int32_t>::max()) {
    throw host::HostError(operation, Where(), "the host gave no count");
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
  // A block is reduced to its top-left cell. The element is copied out before the assignment
  // releases the array it came from.
  if (value.get().vt == (VT_ARRAY | VT_VARIANT)) value = FirstElement(value.get().parray);
  std::optional<host::Value> cell = ValueOf(value.get());
  if (!cell) throw host::HostError("Value", Where(), "the host gave " + KindOf(value.get()) + ", which is no cell value");
  return *cell;
}

std::string DispatchRange::GetText() const {
  Variant text = Get("Text", "Text");
  // The host answers Null, not an error, when it has no single text for the whole block.
  if (text.get().vt == VT_NULL) {
    // The cells of the block show different texts: the top-left one is meant.
    Variant row = Long(1), column = Long(1);
    // These are bit copies of two integers, which own nothing. Item counts from the range's own
    // corner, so (1, 1) of C5:D9 is C5.
    VARIANT index[2] = {row.get(), column.get()};
    const ComPtr<IDispatch> first = Part("Item", index, "Text");
    text = CallHost(first.Get(), "Text", {}, "Text", Where());
  }
  if (text.get().vt != VT_BSTR) throw host::HostError("Text", Where(), "the host gave " + KindOf(text.get()) + ", not a text");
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
  // Address and sheet are read before inserting, because the range object moves along with its
  // cells: after a shift to the right, F1:F10 has become G1:G10, and only the old address still
  // names the new cells.
  const std::string address = to_right ? Address() : std::string();
  const ComPtr<IDispatch> sheet = to_right ? Part("Worksheet", {}, "Insert") : ComPtr<IDispatch>();
  Variant s = Long(static_cast<int32_t>(shift));
  Call("Insert", std::span<VARIANT>(&s.get(), 1), "Insert");
  if (!to_right) return;
  Variant text(host::Value{address});
  // Asking the sheet again by the old address gives the inserted cells, not the ones that were
  // pushed aside.
  Variant inserted = CallHost(sheet.Get(), "Range", std::span<VARIANT>(&text.get(), 1), "Insert", address);
  IDispatch* cells = ObjectOf(inserted.get());
  if (!cells) throw host::HostError("Insert", address, "the host gave no range");
  Variant format = CallHost(cells, "NumberFormat", {}, "Insert", address);
  const std::optional<host::Value> value = ValueOf(format.get());
  // Cells of different formats give no single one, and are left as the program made them.
  if (value && value->IsText() && value->Text() == "@") {
    PutHostProperty(cells, "NumberFormat", Variant(host::Value("General")), "Insert", address);
  }
}

void DispatchRange::Sort(const host::Range& key, const host::SortOptions& options) {
  // The host needs the key as one of its own objects, so a range of another implementation cannot
  // serve and is refused before anything is sorted.
  const auto* key_range = dynamic_cast<const DispatchRange*>(&key);
  if (!key_range) throw host::HostError("Sort", Where(), "the key is no range of the spreadsheet program");
  // The arguments are matched by position, so a gap must be filled with Missing; leaving an entry
  // out would shift all that follow, and the header setting would be read as Order3.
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
  // The span needs VARIANTs side by side, so their bits are copied here; `args` remains the owner
  // and has to outlive the call.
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

// The size belongs to the range's Font object, so it takes two steps; both report the operation as
// "Font.Size".
void DispatchRange::SetFontSize(double points) {
  const ComPtr<IDispatch> font = Part("Font", {}, "Font.Size");
  PutHostProperty(font.Get(), "Size", Variant(host::Value(points)), "Font.Size", Where());
}

void DispatchRange::SetFontColor(int32_t color) {
  const ComPtr<IDispatch> font = Part("Font", {}, "Font.Color");
  // The number is passed unchanged; the host keeps red in the lowest byte, so 255 is pure red.
  PutHostProperty(font.Get(), "Color", Long(color), "Font.Color", Where());
}

void DispatchRange::AutoFitColumns() {
  // Fitting is done on whole columns: for B2:C3, all of B and C are measured, not just the four
  // cells.
  const ComPtr<IDispatch> columns = Part("EntireColumn", {}, "EntireColumn.AutoFit");
  CallHost(columns.Get(), "AutoFit", {}, "EntireColumn.AutoFit", Where());
}

void DispatchRange::SetColumnsHidden(bool hidden) {
  // The host hides only whole rows or columns, so the range is widened first; hiding B2 hides
  // column B.
  const ComPtr<IDispatch> columns = Part("EntireColumn", {}, "EntireColumn.Hidden");
  PutHostProperty(columns.Get(), "Hidden", Variant(host::Value(hidden)), "EntireColumn.Hidden", Where());
}

std::string DispatchWorksheet::Name() const {
  // A worksheet has no cell address, so its errors carry an empty one.
  Variant name = CallHost(sheet_.Get(), "Name", {}, "Name", "");
  const std::optional<host::Value> value = ValueOf(name.get());
  if (!value || !value->IsText()) throw host::HostError("Name", "", "the host gave no text");
  return value->Text();
}

// Counts the rows of the used block, which is not the number of its last row: data in rows 3 to 10
// gives 8.
int32_t DispatchWorksheet::UsedRowCount() const {
  constexpr std::string_view kOperation = "UsedRange.Rows.Count";
  Variant used = CallHost(sheet_.Get(), "UsedRange", {}, kOperation, "");
  // `range` and `collection` are borrowed from `used` and `rows`, so those Variants must stay
  // alive until the count has been read.
  IDispatch* range = ObjectOf(used.get());
  if (!range) throw host::HostError(std::string(kOperation), "", "UsedRange gave no object");
  Variant rows = CallHost(range, "Rows", {}, kOperation, "");
  IDispatch* collection = ObjectOf(rows.get());
  if (!collection) throw host::HostError(std::string(kOperation), "", "Rows gave no object");
  Variant count = CallHost(collection, "Count", {}, kOperation, "");
  const std::optional<host::Value> value = ValueOf(count.get());
  if (!value || !value->IsNumber() || value->Number() < 0 ||
      value->Number() > std::numeric_limits<int32_t>::max()) {
    throw host::HostError(std::string(kOperation), "", "the host gave no count");
  }
  return static_cast<int32_t>(value->Number());
}

std::unique_ptr<host::Range> DispatchWorksheet::GetRange(std::string_view address) {
  // The braces are needed: with parentheses the line would declare a function named text that
  // takes a parameter called address.
  Variant text(host::Value{address});
  Variant range = CallHost(sheet_.Get(), "Range", std::span<VARIANT>(&text.get(), 1), "Range", address);
  IDispatch* object = ObjectOf(range.get());
  if (!object) throw host::HostError("Range", std::string(address), "the host gave no range");
  // The address as asked for stays with the range, so its later errors can name the place without
  // another call to the host.
  return std::make_unique<DispatchRange>(ComPtr<IDispatch>::Share(object), std::string(address));
}

// The host gives a range only while a cell formula is being computed; otherwise the answer may be
// a text or an error value, which the message describes.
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
  Variant active = CallHost(application_.Get(), "ActiveSheet", {}, "ActiveSheet", "");
  IDispatch* object = ObjectOf(active.get());
  if (!object) throw host::HostError("ActiveSheet", "", "no sheet is active: no workbook is open");
  // Charts and other sheets answer to IDispatch too, so the object is asked for the worksheet
  // interface, and a null result tells them apart.
  ComPtr<IDispatch> sheet = ComPtr<IDispatch>::Share(object).As<IDispatch>(GuidOf(kWorksheetIid));
  if (!sheet) throw host::HostError("ActiveSheet", "", "the active sheet is no worksheet but a chart or another kind of sheet");
  // The reference handed out stays good while sheets_ keeps the entry: the vector holds pointers,
  // so growing it does not move the worksheets. Each call adds an entry, even for the same sheet.
  sheets_.push_back(std::make_unique<DispatchWorksheet>(std::move(sheet)));
  return *sheets_.back();
}

void DispatchApplication::SetScreenUpdating(bool on) {
  PutHostProperty(application_.Get(), "ScreenUpdating", Variant(host::Value(on)), "ScreenUpdating", "");
}

bool DispatchApplication::ScreenUpdating() const {
  Variant on = CallHost(application_.Get(), "ScreenUpdating", {}, "ScreenUpdating", "");
  const std::optional<host::Value> value = ValueOf(on.get());
  // A value of another type is refused rather than read as off.
  if (!value || !value->IsLogical()) throw host::HostError("ScreenUpdating", "", "the host gave no logical value");
  return value->Logical();
}

// Whatever object is selected gets wrapped, a shape included; one that lacks a range's members
// fails at the first such call.
std::unique_ptr<host::Range> DispatchApplication::Selection() {
  Variant selection = CallHost(application_.Get(), "Selection", {}, "Selection", "");
  IDispatch* object = ObjectOf(selection.get());
  if (!object) throw host::HostError("Selection", "", "nothing is selected");
  return std::make_unique<DispatchRange>(ComPtr<IDispatch>::Share(object));
}

// A missing window is an ordinary answer here: a failed call and a value that is no number both
// give nullptr, so callers must be ready for it.
HWND DispatchApplication::WindowHandle() const {
  try {
    Variant window = CallHost(application_.Get(), "Hwnd", {}, "Hwnd", "");
    const std::optional<host::Value> value = ValueOf(window.get());
    if (!value || !value->IsNumber()) return nullptr;
    // A window handle is a 32-bit value on both bitnesses.
    return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int64_t>(value->Number())));
  } catch (const host::HostError&) {
    return nullptr;
  }
}

}  // namespace lumbrel::win32
