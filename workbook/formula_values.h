#pragma once
// How formulas take values: as numbers for arithmetic, as texts for "&", as logicals for IF,
// and how two values compare. An error value passes through as the result.

#include <string>
#include <variant>

#include "host/value.h"

namespace lumbrel::workbook {

/// A value taken as a `T`, or the error value the formula gives instead.
template <typename T>
class OrError {
 public:
  OrError(T value) : v_(std::move(value)) {}
  OrError(host::CellError error) : v_(error) {}
  explicit operator bool() const { return std::holds_alternative<T>(v_); }
  const T& operator*() const { return std::get<T>(v_); }
  host::CellError error() const { return std::get<host::CellError>(v_); }

 private:
  std::variant<T, host::CellError> v_;
};

/// Empty 0, logical 1 or 0, a text as typed input reads it ("1,234", "12%", "2024-01-15"); any
/// other text #VALUE!.
OrError<double> ToNumber(const host::Value& v);
/// Empty "", a number in its general form, a logical "TRUE" or "FALSE".
OrError<std::string> ToText(const host::Value& v);
/// Numbers non-zero, the texts "TRUE" and "FALSE" in any case, empty FALSE; other texts #VALUE!.
OrError<bool> ToLogical(const host::Value& v);

/// A number as a formula's result: not finite gives #NUM!.
host::Value NumberResult(double number);

/// Compares as the sheet does: numbers < texts < logicals; an empty cell takes the other side's
/// kind (0, "", FALSE); texts through `compare_texts` (case ignored). Errors are the caller's.
/// <0, 0 or >0.
template <typename CompareTexts>
int CompareValues(const host::Value& a, const host::Value& b, CompareTexts&& compare_texts) {
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  auto rank = [](const host::Value& v, const host::Value& other) {
    const host::Value& kind = v.IsEmpty() ? other : v;
    return kind.IsNumber() ? 0 : kind.IsText() ? 1 : 2;
  };
  const int ra = rank(a, b), rb = rank(b, a);
  if (ra != rb) return ra < rb ? -1 : 1;
  auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (ra == 0) return sign(a.IsEmpty() ? 0.0 : a.Number(), b.IsEmpty() ? 0.0 : b.Number());
  if (ra == 1) {
    if (a.IsEmpty()) return b.Text().empty() ? 0 : -1;
    if (b.IsEmpty()) return a.Text().empty() ? 0 : 1;
    const int c = compare_texts(a.Text(), b.Text());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return sign(a.IsEmpty() ? false : a.Logical(), b.IsEmpty() ? false : b.Logical());
}

}  // namespace lumbrel::workbook
