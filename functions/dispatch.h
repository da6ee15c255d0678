#pragma once
// The dispatch layer of ClsFunction: members found by name (without regard to case) or by
// dispatch identifier, and the formula's arguments converted to the declared parameter types
// by the standard automation conversions, in one place, driven by the member table:
//
//   to a text:    a number becomes its text (15 significant digits, general form), a logical
//                 "True" or "False", empty "";
//   to a number:  a text that reads as a number becomes it ("12.5", " 1e3 "), TRUE -1, FALSE 0,
//                 empty 0; any other text is a type mismatch;
//   to an integer: as to a number, then rounded half to even; beyond the type is an overflow;
//   to a range:   the reference itself; anything else is a type mismatch.
//
// An error value, or a block of several cells for a parameter that is no range, is a type
// mismatch. The layer is independent of the formula evaluator: the cell formulas
// (cls_function_provider.h), the command line and the Windows shell all call through it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "functions/cls_function.h"
#include "host/call_result.h"
#include "host/functions.h"
#include "host/host.h"
#include "host/value.h"

namespace lumbrel::functions {

/// A parameter's declared type: what the argument is converted to before the member runs.
enum class ArgType : uint8_t { Text, Double, Int16, Int32, Range };

/// One declared parameter: its name (for messages), its type, and its default when optional.
struct Arg {
  std::string_view name;
  ArgType type = ArgType::Text;
  bool optional = false;
  int32_t default_value = 0;

  static constexpr Arg Text(std::string_view name) { return {name, ArgType::Text}; }
  static constexpr Arg Double(std::string_view name) { return {name, ArgType::Double}; }
  static constexpr Arg Int32(std::string_view name) { return {name, ArgType::Int32}; }
  static constexpr Arg Range(std::string_view name) { return {name, ArgType::Range}; }
  static constexpr Arg OptionalInt16(std::string_view name, int16_t default_value) {
    return {name, ArgType::Int16, true, default_value};
  }
};

/// The declared parameters of a member, in order.
struct Params {
  static constexpr size_t kMax = 4;
  std::array<Arg, kMax> items{};
  size_t count = 0;

  constexpr Params(std::initializer_list<Arg> list) {
    for (const Arg& a : list) items[count++] = a;
  }
  constexpr std::span<const Arg> view() const { return {items.data(), count}; }
};

/// A member's declared result, as the automation interface describes it to the host.
enum class ResultType : uint8_t { Text, Double, Int32 };

/// An argument after conversion: text, double, int16, int32 or the range, as declared.
using Converted = std::variant<std::string, double, int16_t, int32_t, const host::Range*>;

/// One row of the member table: identifier, name, parameters, result and how to run it.
struct Member {
  int32_t dispid;
  std::string_view name;
  Params params;
  ResultType result;
  /// Runs the member on converted arguments (one per parameter, in order).
  host::Value (*invoke)(ClsFunction& object, std::span<const Converted> args, host::Application& app);
};

/// The seven members in dispatch order, 0x60030000 (GetPoint) to 0x60030006 (ViewF).
std::span<const Member> Members();
/// The member of that name, matched without regard to case; nullptr when there is none.
const Member* FindMember(std::string_view name);
/// The member with that dispatch identifier; nullptr when there is none.
const Member* FindMember(int32_t dispid);

/// A call's result is a host::CallResult. When it failed, its `message` names the member, the
/// argument where there is one, what was wrong and the kind: "Rand0: argument 2 (upperbound):
/// 40000000000 does not fit a 32-bit integer (overflow)"; when it succeeded, `value` holds the
/// member's result.

/// Converts the arguments and calls the member; the layer catches everything, so nothing is
/// thrown. An argument that is omitted, or lacking at the end, takes its parameter's default or
/// fails as a missing argument; more arguments than parameters fail the call.
host::CallResult Call(const Member& member, std::vector<host::FormulaArgument>& args, host::Application& app,
                RandomSource& random = ComponentRandom());
/// The same, by name (an unknown name fails the call).
host::CallResult Call(std::string_view name, std::vector<host::FormulaArgument>& args, host::Application& app,
                RandomSource& random = ComponentRandom());
/// The same, by dispatch identifier.
host::CallResult Call(int32_t dispid, std::vector<host::FormulaArgument>& args, host::Application& app,
                RandomSource& random = ComponentRandom());

/// How the automation conversion reads a text as a number: surrounding spaces and tabs, a sign,
/// digits with at most one decimal point, an optional exponent. Nullopt when the text is no
/// number; throws CallError (overflow) when it is beyond a double. A number too small for a
/// double reads as 0.
std::optional<double> ReadAutomationNumber(std::string_view text);

}  // namespace lumbrel::functions
