#include "host/formula_values.h"

#include <cmath>

#include "host/ascii.h"
#include "host/number_text.h"

namespace lumbrel::host {

OrError<double> ToNumber(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return 0.0;
    case ValueKind::Number: return v.Number();
    case ValueKind::Text:
      if (const auto number = ReadTypedNumber(v.Text())) return number->value;
      return CellError::Value;
    case ValueKind::Logical: return v.Logical() ? 1.0 : 0.0;
    case ValueKind::Error: return v.Error();
  }
  return CellError::Value;
}

OrError<std::string> ToText(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return std::string();
    case ValueKind::Number: return NumberText(v.Number());
    case ValueKind::Text: return v.Text();
    case ValueKind::Logical: return std::string(v.Logical() ? "TRUE" : "FALSE");
    case ValueKind::Error: return v.Error();
  }
  return CellError::Value;
}

OrError<bool> ToLogical(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Empty: return false;
    case ValueKind::Number: return v.Number() != 0;
    case ValueKind::Text:
      if (EqualsIgnoringAsciiCase(v.Text(), "TRUE")) return true;
      if (EqualsIgnoringAsciiCase(v.Text(), "FALSE")) return false;
      return CellError::Value;
    case ValueKind::Logical: return v.Logical();
    case ValueKind::Error: return v.Error();
  }
  return CellError::Value;
}

Value NumberResult(double number) {
  if (!std::isfinite(number)) return CellError::Num;
  return number;
}

}  // namespace lumbrel::host
