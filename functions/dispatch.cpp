#include "functions/dispatch.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include "host/ascii.h"
#include "host/host_error.h"
#include "host/number_text.h"

namespace lumbrel::functions {

namespace {

using host::Value;

const std::string& TextArg(std::span<const Converted> args, size_t i) { return std::get<std::string>(args[i]); }
double DoubleArg(std::span<const Converted> args, size_t i) { return std::get<double>(args[i]); }
int16_t Int16Arg(std::span<const Converted> args, size_t i) { return std::get<int16_t>(args[i]); }
int32_t Int32Arg(std::span<const Converted> args, size_t i) { return std::get<int32_t>(args[i]); }
const host::Range& RangeArg(std::span<const Converted> args, size_t i) { return *std::get<const host::Range*>(args[i]); }

using Args = std::span<const Converted>;

constexpr Member kMembers[] = {
    {0x60030000, "GetPoint", {Arg::Text("SrcText"), Arg::Text("cs"), Arg::OptionalInt16("Round", 3)}, ResultType::Text,
     [](ClsFunction& f, Args a, host::Application&) -> Value {
       return f.GetPoint(TextArg(a, 0), TextArg(a, 1), Int16Arg(a, 2));
     }},
    {0x60030001, "Pl", {Arg::Text("X"), Arg::Text("Y")}, ResultType::Text,
     [](ClsFunction& f, Args a, host::Application&) -> Value { return f.Pl(TextArg(a, 0), TextArg(a, 1)); }},
    {0x60030002, "Rand0", {Arg::Int32("lowerbound"), Arg::Int32("upperbound")}, ResultType::Int32,
     [](ClsFunction& f, Args a, host::Application&) -> Value { return f.Rand0(Int32Arg(a, 0), Int32Arg(a, 1)); }},
    {0x60030003, "RangeAddress", {}, ResultType::Text,
     [](ClsFunction& f, Args, host::Application& app) -> Value { return f.RangeAddress(app); }},
    {0x60030004, "FWJ", {Arg::Double("X1"), Arg::Double("Y1"), Arg::Double("X2"), Arg::Double("Y2")},
     ResultType::Double,
     [](ClsFunction& f, Args a, host::Application&) -> Value {
       return f.FWJ(DoubleArg(a, 0), DoubleArg(a, 1), DoubleArg(a, 2), DoubleArg(a, 3));
     }},
    {0x60030005, "JL", {Arg::Double("X1"), Arg::Double("Y1"), Arg::Double("X2"), Arg::Double("Y2")},
     ResultType::Double,
     [](ClsFunction& f, Args a, host::Application&) -> Value {
       return f.JL(DoubleArg(a, 0), DoubleArg(a, 1), DoubleArg(a, 2), DoubleArg(a, 3));
     }},
    {0x60030006, "ViewF", {Arg::Range("rng")}, ResultType::Text,
     [](ClsFunction& f, Args a, host::Application&) -> Value { return f.ViewF(RangeArg(a, 0)); }},
};


// An argument that cannot be converted; the caller adds the member and the argument.
struct ConversionError {
  host::CallFailure kind;
  base::Message reason;
};

base::MessageId TypeName(ArgType type) {
  switch (type) {
    case ArgType::Text: return base::N_("a text");
    case ArgType::Double: return base::N_("a number");
    case ArgType::Int16: return base::N_("a 16-bit integer");
    case ArgType::Int32: return base::N_("a 32-bit integer");
    case ArgType::Range: return base::N_("a range");
  }
  return base::N_("the parameter's type");
}

// The argument as messages show it: 12.5, "abc", TRUE, #N/A, (empty).
base::Message Shown(const Value& value) {
  if (value.IsNumber()) return base::Message::Verbatim(host::NumberText(value.Number()));
  return host::InMessage(value);
}

double ToDouble(const Value& value, ArgType type) {
  if (value.IsEmpty()) return 0;
  if (value.IsNumber()) return value.Number();
  if (value.IsLogical()) return value.Logical() ? -1 : 0;
  if (value.IsText()) {
    std::optional<double> number;
    try {
      number = ReadAutomationNumber(value.Text());
    } catch (const CallError&) {
      throw ConversionError{host::CallFailure::Overflow, {base::N_("%1$s is beyond a double"), {Shown(value)}}};
    }
    if (number) return *number;
  }
  throw ConversionError{host::CallFailure::TypeMismatch, {base::N_("%1$s cannot become %2$s"), {Shown(value), TypeName(type)}}};
}

template <typename Int>
Int ToInteger(const Value& value, ArgType type) {
  const double number = ToDouble(value, type);
  // Halves go to the even neighbour, as the automation conversion rounds.
  const double rounded = std::nearbyint(number);
  if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
    throw ConversionError{host::CallFailure::Overflow, {base::N_("%1$s does not fit %2$s"), {Shown(value), TypeName(type)}}};
  }
  return static_cast<Int>(rounded);
}

std::string ToText(const Value& value) {
  if (value.IsEmpty()) return {};
  if (value.IsText()) return value.Text();
  // Automation's own number-to-text form: 0.00001 arrives as "1E-05".
  if (value.IsNumber()) return host::AutomationNumberText(value.Number());
  if (value.IsLogical()) return value.Logical() ? "True" : "False";
  throw ConversionError{host::CallFailure::TypeMismatch,
                        {base::N_("%1$s cannot become %2$s"), {Shown(value), TypeName(ArgType::Text)}}};
}

Converted Convert(const Arg& param, const host::FormulaArgument& arg) {
  if (param.type == ArgType::Range) {
    if (!arg.range) throw ConversionError{host::CallFailure::TypeMismatch, {base::N_("%1$s is no range"), {Shown(arg.value)}}};
    return arg.range.get();
  }
  // A block of several cells reaches a scalar parameter as an array of values, which no
  // scalar conversion accepts.
  if (arg.range && (arg.range->RowCount() != 1 || arg.range->ColumnCount() != 1)) {
    throw ConversionError{host::CallFailure::TypeMismatch,
                          {base::N_("the block %1$s cannot become %2$s"), {arg.range->Address(), TypeName(param.type)}}};
  }
  switch (param.type) {
    case ArgType::Text: return ToText(arg.value);
    case ArgType::Double: return ToDouble(arg.value, param.type);
    case ArgType::Int16: return ToInteger<int16_t>(arg.value, param.type);
    case ArgType::Int32: return ToInteger<int32_t>(arg.value, param.type);
    case ArgType::Range: break;  // handled above
  }
  throw ConversionError{host::CallFailure::TypeMismatch, base::N_("unknown parameter type")};
}

Converted DefaultOf(const Arg& param) {
  switch (param.type) {
    case ArgType::Int16: return static_cast<int16_t>(param.default_value);
    case ArgType::Int32: return param.default_value;
    case ArgType::Double: return static_cast<double>(param.default_value);
    case ArgType::Text: return std::string();
    case ArgType::Range: break;
  }
  return static_cast<const host::Range*>(nullptr);
}

host::CallResult Failed(std::string_view member, base::Message detail, host::CallFailure kind) {
  return host::CallResult::Failure(
      kind, {base::N_("%1$s: %2$s (%3$s)"), {member, std::move(detail), FailureKindText(kind)}});
}

// Skips spaces and tabs, as the automation conversion does around a number.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::span<const Member> Members() { return kMembers; }

const Member* FindMember(std::string_view name) {
  for (const Member& m : kMembers) {
    if (host::EqualsIgnoringAsciiCase(m.name, name)) return &m;
  }
  return nullptr;
}

const Member* FindMember(int32_t dispid) {
  for (const Member& m : kMembers) {
    if (m.dispid == dispid) return &m;
  }
  return nullptr;
}

std::optional<double> ReadAutomationNumber(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  std::string_view body = text.substr(begin, end - begin);

  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // Check the shape first: from_chars alone would also take "inf", "nan" and hexadecimal forms.
  size_t i = 0;
  int64_t integer_digits = 0;      // significant digits before the point
  int64_t leading_fraction_zeros = 0;
  bool any_digit = false, nonzero_seen = false;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
    any_digit = true;
    if (body[i] != '0') nonzero_seen = true;
    if (nonzero_seen) ++integer_digits;
    ++i;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      any_digit = true;
      if (body[i] != '0') nonzero_seen = true;
      if (!nonzero_seen) ++leading_fraction_zeros;
      ++i;
    }
  }
  if (!any_digit) return std::nullopt;
  int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      exponent_negative = body[i] == '-';
      ++i;
    }
    if (i >= body.size()) return std::nullopt;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      if (exponent < 100'000) exponent = exponent * 10 + (body[i] - '0');  // saturates far beyond any double
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
    if (i < body.size()) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  if (!nonzero_seen) return negative ? -0.0 : 0.0;

  double number = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), number);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double one way or the other: the decimal magnitude tells which.
    const int64_t magnitude = (integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1)) + exponent;
    if (magnitude > 0) throw CallError(host::CallFailure::Overflow, {base::N_("%1$s is beyond a double"), {text}});
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
  if (std::isinf(number)) throw CallError(host::CallFailure::Overflow, {base::N_("%1$s is beyond a double"), {text}});
  return negative ? -number : number;
}

host::CallResult Call(const Member& member, std::vector<host::FormulaArgument>& args, host::Application& app,
                RandomSource& random) {
  try {
    const std::span<const Arg> params = member.params.view();
    if (args.size() > params.size()) {
      return Failed(member.name,
                    params.size() == 1 ? base::Message(base::N_("takes 1 argument, got %1$s"), {args.size()})
                                       : base::Message(base::N_("takes %1$s arguments, got %2$s"),
                                                       {params.size(), args.size()}),
                    host::CallFailure::BadParamCount);
    }
    std::vector<Converted> converted;
    converted.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Arg& param = params[i];
      if (i >= args.size() || args[i].omitted) {
        if (!param.optional) {
          return Failed(member.name, {base::N_("argument %1$s (%2$s) is required"), {i + 1, param.name}},
                        host::CallFailure::MissingArgument);
        }
        converted.push_back(DefaultOf(param));
        continue;
      }
      try {
        converted.push_back(Convert(param, args[i]));
      } catch (const ConversionError& e) {
        return Failed(member.name, {base::N_("argument %1$s (%2$s): %3$s"), {i + 1, param.name, e.reason}}, e.kind);
      }
    }
    ClsFunction object(random);
    return host::CallResult::Success(member.invoke(object, converted, app));
  } catch (const CallError& e) {
    return Failed(member.name, e.message(), e.kind());
  } catch (const host::HostError& e) {
    return Failed(member.name, e.message(), host::CallFailure::HostOperation);
  } catch (const std::bad_alloc&) {
    return Failed(member.name, base::N_("not enough memory"), host::CallFailure::OutOfMemory);
  } catch (const std::exception& e) {
    return Failed(member.name, base::MessageOf(e), host::CallFailure::HostOperation);
  } catch (...) {
    return Failed(member.name, base::N_("failed"), host::CallFailure::HostOperation);
  }
}

host::CallResult Call(std::string_view name, std::vector<host::FormulaArgument>& args, host::Application& app,
                RandomSource& random) {
  if (const Member* member = FindMember(name)) return Call(*member, args, app, random);
  return Failed(name, base::N_("no such function"), host::CallFailure::UnknownName);
}

host::CallResult Call(int32_t dispid, std::vector<host::FormulaArgument>& args, host::Application& app,
                RandomSource& random) {
  if (const Member* member = FindMember(dispid)) return Call(*member, args, app, random);
  char hex[16];
  const auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(dispid), 16);
  return Failed("0x" + std::string(hex, ec == std::errc() ? end : hex), base::N_("no member with this dispatch identifier"),
                host::CallFailure::UnknownName);
}

}  // namespace lumbrel::functions
