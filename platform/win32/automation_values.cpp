#include "platform/win32/automation_values.h"

#include <new>
#include <utility>

#include "host/utf.h"

namespace lumbrel::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

namespace {

constexpr SCODE kHostErrorBase = static_cast<SCODE>(0x800A0000);

// A copy of `v` with every level of VT_BYREF taken away; the copy owns what it holds.
Variant Dereferenced(const VARIANT& v) {
  Variant copy;
  if (FAILED(VariantCopyInd(copy.Put(), const_cast<VARIANT*>(&v)))) return Variant();
  return copy;
}

}  // namespace

// A host's string may hold a surrogate without its partner; it crosses in its three-byte form
// and comes back as it was.
std::wstring Widen(std::string_view utf8) {
  const std::u16string units = host::Utf8ToUtf16(utf8, host::LoneSurrogates::Keep);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view utf16) {
  return host::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()),
                           host::LoneSurrogates::Keep);
}

std::string Utf8Of(BSTR text) {
  if (!text) return {};
  return Narrow(std::wstring_view(text, SysStringLen(text)));
}

Bstr::Bstr(std::string_view utf8) {
  const std::wstring units = Widen(utf8);
  text_ = SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
  if (!text_) throw std::bad_alloc();
}

Bstr::Bstr(Bstr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  if (this != &other) {
    SysFreeString(text_);
    text_ = std::exchange(other.text_, nullptr);
  }
  return *this;
}

Bstr::~Bstr() { SysFreeString(text_); }

BSTR* Bstr::Put() {
  SysFreeString(text_);
  text_ = nullptr;
  return &text_;
}

BSTR Bstr::Detach() { return std::exchange(text_, nullptr); }

SCODE ErrorCodeOf(host::CellError error) {
  for (const host::CellErrorEntry& e : host::kCellErrors) {
    if (e.error == error) return kHostErrorBase + e.number;
  }
  return kHostErrorBase + 2015;  // every error value is in the table
}

Variant::Variant(const host::Value& value) : Variant() {
  // An empty value stays VT_EMPTY, as initialised.
  if (value.IsNumber()) {
    v_.vt = VT_R8;
    v_.dblVal = value.Number();
  } else if (value.IsText()) {
    v_.bstrVal = Bstr(value.Text()).Detach();
    v_.vt = VT_BSTR;
  } else if (value.IsLogical()) {
    v_.vt = VT_BOOL;
    v_.boolVal = value.Logical() ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (value.IsError()) {
    v_.vt = VT_ERROR;
    v_.scode = ErrorCodeOf(value.Error());
  }
}

Variant::Variant(Variant&& other) noexcept : Variant() { std::swap(v_, other.v_); }

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

Variant Variant::Missing() {
  Variant m;
  m.v_.vt = VT_ERROR;
  m.v_.scode = DISP_E_PARAMNOTFOUND;
  return m;
}

Variant Variant::Object(IDispatch* object) {
  Variant o;
  o.v_.vt = VT_DISPATCH;
  o.v_.pdispVal = object;
  if (object) object->AddRef();
  return o;
}

VARIANT* Variant::Put() {
  VariantClear(&v_);
  return &v_;
}

VARIANT Variant::Detach() {
  VARIANT out = v_;
  VariantInit(&v_);
  return out;
}

std::optional<host::Value> ValueOf(const VARIANT& v) {
  if (v.vt & VT_BYREF) {
    Variant plain = Dereferenced(v);
    if (plain.get().vt & VT_BYREF) return std::nullopt;
    return ValueOf(plain.get());
  }
  if (v.vt & VT_ARRAY) return std::nullopt;
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return host::Value();
    case VT_BSTR:
      return host::Value(Utf8Of(v.bstrVal));
    case VT_BOOL:
      return host::Value(v.boolVal != VARIANT_FALSE);
    case VT_R8:
      return host::Value(v.dblVal);
    case VT_ERROR:
      for (const host::CellErrorEntry& e : host::kCellErrors) {
        if (v.scode == kHostErrorBase + e.number) return host::Value(e.error);
      }
      return std::nullopt;
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_VARIANT:
      return std::nullopt;
    default:
      break;
  }
  // Every other numeric kind (integers of each width, single, currency, decimal, date) as the
  // automation conversion makes a double of it; anything it refuses is no value.
  Variant number;
  if (FAILED(VariantChangeType(number.Put(), const_cast<VARIANT*>(&v), 0, VT_R8))) return std::nullopt;
  return host::Value(number.get().dblVal);
}

IDispatch* ObjectOf(const VARIANT& v) {
  if (v.vt == VT_DISPATCH) return v.pdispVal;
  if (v.vt == (VT_DISPATCH | VT_BYREF)) return v.ppdispVal ? *v.ppdispVal : nullptr;
  if (v.vt == (VT_VARIANT | VT_BYREF)) return v.pvarVal ? ObjectOf(*v.pvarVal) : nullptr;
  return nullptr;
}

}  // namespace lumbrel::win32
