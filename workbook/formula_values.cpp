#include "workbook/formula_values.h"

#include <cmath>

#include "host/ascii.h"
#include "host/number_text.h"
#include "host/typed_number.h"

namespace lumbrel::workbook {

OrError<double> ToNumber(const host::Value& v) {
  switch (v.kind()) {
    case host::ValueKind::Empty: return 0.0;
    case host::ValueKind::Number: return v.Number();
    case host::ValueKind::Text:
      if (const auto number = host::ReadTypedNumber(v.Text())) return number->value;
      return host::CellError::Value;
    case host::ValueKind::Logical: return v.Logical() ? 1.0 : 0.0;
    case host::ValueKind::Error: return v.Error();
  }
  return host::CellError::Value;
}

OrError<std::string> ToText(const host::Value& v) {
  switch (v.kind()) {
    case host::ValueKind::Empty: return std::string();
    case host::ValueKind::Number: return host::NumberText(v.Number());
    case host::ValueKind::Text: return v.Text();
    case host::ValueKind::Logical: return std::string(v.Logical() ? "TRUE" : "FALSE");
    case host::ValueKind::Error: return v.Error();
  }
  return host::CellError::Value;
}

OrError<bool> ToLogical(const host::Value& v) {
  switch (v.kind()) {
    case host::ValueKind::Empty: return false;
    case host::ValueKind::Number: return v.Number() != 0;
    case host::ValueKind::Text:
      if (host::EqualsIgnoringAsciiCase(v.Text(), "TRUE")) return true;
      if (host::EqualsIgnoringAsciiCase(v.Text(), "FALSE")) return false;
      return host::CellError::Value;
    case host::ValueKind::Logical: return v.Logical();
    case host::ValueKind::Error: return v.Error();
  }
  return host::CellError::Value;
}

host::Value NumberResult(double number) {
  if (!std::isfinite(number)) return host::CellError::Num;
  return number;
}

}  // namespace lumbrel::workbook
