#pragma once
// Cell values as the host hands them to the commands: a number, a text, a logical,
// an error value or nothing. Spreadsheet errors are values, not failures.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/message.h"

namespace lumbrel::host {

/// The host's error values, shown as "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A".
enum class CellError : uint8_t { Null, Div0, Value, Ref, Name, Num, NA };

/// Every error value with its text and the number the spreadsheet program's object model gives
/// it (its CVErr value, xlErrNull 2000 to xlErrNA 2042), the one table of them.
struct CellErrorEntry {
  CellError error;
  std::string_view text;
  int32_t number;
};
inline constexpr CellErrorEntry kCellErrors[] = {
    {CellError::Null, "#NULL!", 2000}, {CellError::Div0, "#DIV/0!", 2007}, {CellError::Value, "#VALUE!", 2015},
    {CellError::Ref, "#REF!", 2023},   {CellError::Name, "#NAME?", 2029},  {CellError::Num, "#NUM!", 2036},
    {CellError::NA, "#N/A", 2042},
};

/// "#VALUE!" for CellError::Value, and so on.
std::string_view ErrorText(CellError error);
/// The error value a text names ("#N/A" -> NA, case ignored); nullopt when it names none.
std::optional<CellError> ParseErrorText(std::string_view text);

/// What a Value holds; a switch over it names every kind.
enum class ValueKind : uint8_t { Empty, Number, Text, Logical, Error };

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

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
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
  // The kinds in the variant's order, so that kind() is its index.
  static_assert(std::is_same_v<std::variant_alternative_t<static_cast<size_t>(ValueKind::Error), Variant>, CellError>);
  friend bool operator==(const Value&, const Value&) = default;

 private:
  Variant v_;
};

/// The characters of a text that a message quotes; a longer one is cut after them.
inline constexpr size_t kQuotedTextChars = 64;

/// A text as a message quotes it: in double quotes, cut after kQuotedTextChars characters with
/// "…" where it was cut, so that a cell of megabytes makes a message of a line, its control
/// characters escaped (EscapeControls), a line feed as "\n".
std::string QuotedText(std::string_view text);

/// A readable form for messages and test output: 12.5, "Station", TRUE, #VALUE!, (empty); a
/// text as QuotedText quotes it.
std::string Describe(const Value& value);
/// The value as a message shows it: "(empty)" as a message of its own, which the catalog
/// translates; anything else as Describe writes it.
base::Message InMessage(const Value& value);
/// Writes Describe(value); lets test output show values.
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace lumbrel::host
