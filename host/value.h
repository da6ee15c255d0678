#pragma once
// Cell values as the host hands them to the commands: a number, a text, a logical,
// an error value or nothing. Spreadsheet errors are values, not failures.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

namespace lumbrel::host {

/// The host's error values, shown as "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A".
enum class CellError : uint8_t { Null, Div0, Value, Ref, Name, Num, NA };

/// "#VALUE!" for CellError::Value, and so on.
std::string_view ErrorText(CellError error);
/// The error value a text names ("#N/A" -> NA); nullopt-like false when it names none.
bool ParseErrorText(std::string_view text, CellError& error);

struct Empty {
  friend bool operator==(Empty, Empty) = default;
};

/// A cell's value. Texts are UTF-8.
class Value {
 public:
  using Variant = std::variant<Empty, double, std::string, bool, CellError>;

  Value() = default;
  Value(Empty) {}
  Value(double number) : v_(number) {}
  Value(int number) : v_(static_cast<double>(number)) {}
  Value(std::string text) : v_(std::move(text)) {}
  Value(const char* text) : v_(std::string(text)) {}
  Value(std::string_view text) : v_(std::string(text)) {}
  Value(bool logical) : v_(logical) {}
  Value(CellError error) : v_(error) {}

  bool IsEmpty() const { return std::holds_alternative<Empty>(v_); }
  bool IsNumber() const { return std::holds_alternative<double>(v_); }
  bool IsText() const { return std::holds_alternative<std::string>(v_); }
  bool IsLogical() const { return std::holds_alternative<bool>(v_); }
  bool IsError() const { return std::holds_alternative<CellError>(v_); }

  double Number() const { return std::get<double>(v_); }
  const std::string& Text() const { return std::get<std::string>(v_); }
  bool Logical() const { return std::get<bool>(v_); }
  CellError Error() const { return std::get<CellError>(v_); }

  const Variant& variant() const { return v_; }
  friend bool operator==(const Value&, const Value&) = default;

 private:
  Variant v_;
};

/// A readable form for messages and test output: 12.5, "Station", TRUE, #VALUE!, (empty).
std::string Describe(const Value& value);
/// Writes Describe(value); lets test output show values.
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace lumbrel::host
