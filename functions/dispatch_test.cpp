#include "functions/dispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/memory_workbook.h"
#include "host/value.h"

namespace lumbrel::functions {
namespace {

using host::CellError;
using host::Empty;
using host::Value;

// A left-out argument, as in =GetPoint(A1,"x",).
struct Omitted {};

struct Input {
  Input(Value v) : value(std::move(v)) {}
  Input(double v) : value(v) {}
  Input(int v) : value(v) {}
  Input(const char* v) : value(v) {}
  Input(bool v) : value(v) {}
  Input(CellError v) : value(v) {}
  Input(Omitted) : omitted(true) {}
  Value value;
  bool omitted = false;
};

std::vector<host::FormulaArgument> Arguments(const std::vector<Input>& inputs) {
  std::vector<host::FormulaArgument> args;
  for (const Input& in : inputs) {
    host::FormulaArgument arg;
    arg.value = in.value;
    arg.omitted = in.omitted;
    args.push_back(std::move(arg));
  }
  return args;
}

// Hands out one fixed draw and counts the draws.
class CountingRandom : public RandomSource {
 public:
  float Next() override {
    ++count;
    return 0.5f;
  }
  int count = 0;
};

class DispatchTest : public testing::Test {
 protected:
  host::CallResult CallWith(std::string_view name, const std::vector<Input>& inputs) {
    std::vector<host::FormulaArgument> args = Arguments(inputs);
    return Call(name, args, app_, random_);
  }

  workbook::MemoryWorkbook book_;
  workbook::MemorySheet& sheet_ = book_.AddSheet("Sheet1");
  workbook::MemoryApplication app_{book_};
  CountingRandom random_;
};

TEST(Members, AreTheSevenInDispatchOrderAndFoundByNameInAnyCaseOrByIdentifier) {
  const std::string_view names[] = {"GetPoint", "Pl", "Rand0", "RangeAddress", "FWJ", "JL", "ViewF"};
  ASSERT_EQ(Members().size(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) {
    const Member& m = Members()[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.name, names[i]);
    EXPECT_EQ(m.dispid, 0x60030000 + static_cast<int32_t>(i));
    EXPECT_EQ(FindMember(m.dispid), &m);
    EXPECT_EQ(FindMember(m.name), &m);
  }
  const struct {
    std::string_view name;
    std::string_view found;  // "" for none
  } lookups[] = {{"getpoint", "GetPoint"}, {"GETPOINT", "GetPoint"}, {"fwj", "FWJ"}, {"rangeaddress", "RangeAddress"},
                 {"viewf", "ViewF"},       {"RAND0", "Rand0"},        {"GetPoints", ""}, {"", ""},
                 {"Get Point", ""},        {"JL ", ""}};
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.name);
    const Member* m = FindMember(l.name);
    EXPECT_EQ(m ? m->name : std::string_view(), l.found);
  }
  EXPECT_EQ(FindMember(0x60030007), nullptr);
  EXPECT_EQ(FindMember(0x5FFFFFFF), nullptr);
}

struct ConversionCase {
  std::string_view member;
  std::vector<Input> args;
  Value result;  // when the call succeeds
  std::optional<host::CallFailure> failure;
};

// Result values of the cases that succeed, and the kind of the ones that fail.
std::vector<ConversionCase> ConversionCases() {
  const char* point = "X=3521456.123 Y=512345.678 Z=45.6";
  const Value fails;
  return {
      // Texts: numbers in general form with 15 significant digits, logicals as True/False.
      {"Pl", {12.5, 8}, "12.5,8", {}},
      {"Pl", {0.1 + 0.2, 1e15}, "0.3,1E+15", {}},
      {"Pl", {1.0 / 3, -2.5e-10}, "0.333333333333333,-2.5E-10", {}},
      {"Pl", {true, false}, "True,False", {}},
      {"Pl", {Value(), Value()}, ",", {}},
      {"Pl", {"a", CellError::NA}, fails, host::CallFailure::TypeMismatch},
      {"GetPoint", {1234.5, "z"}, "234.5", {}},
      // Round: optional with 3, converted although unused.
      {"GetPoint", {point, "x"}, "3521456.123", {}},
      {"GetPoint", {point, "x", Omitted{}}, "3521456.123", {}},
      {"GetPoint", {point, "x", 0}, "3521456.123", {}},
      {"GetPoint", {point, "x", 5}, "3521456.123", {}},
      {"GetPoint", {point, "x", "5"}, "3521456.123", {}},
      {"GetPoint", {point, "x", 32767.4}, "3521456.123", {}},
      {"GetPoint", {point, "x", -32768.5}, "3521456.123", {}},  // halves to even: -32768
      {"GetPoint", {point, "x", 40000}, fails, host::CallFailure::Overflow},
      {"GetPoint", {point, "x", 32767.5}, fails, host::CallFailure::Overflow},  // halves to even: 32768
      {"GetPoint", {point, "x", "abc"}, fails, host::CallFailure::TypeMismatch},
      {"GetPoint", {point, "x", CellError::Div0}, fails, host::CallFailure::TypeMismatch},
      {"GetPoint", {point}, fails, host::CallFailure::MissingArgument},
      {"GetPoint", {Omitted{}, "x"}, fails, host::CallFailure::MissingArgument},
      {"GetPoint", {point, "x", 3, 4}, fails, host::CallFailure::BadParamCount},
      // Numbers: texts that read as numbers, logicals, empty.
      {"FWJ", {"100", " 200 ", "1.03e2", "+204"}, 2.21375426475171, {}},
      {"FWJ", {Value(), Value(), Value(), 1}, 3.75, {}},
      {"FWJ", {true, 0, false, 0}, 0, {}},  // TRUE is -1: the second point lies toward +X
      {"FWJ", {"abc", 0, 0, 1}, fails, host::CallFailure::TypeMismatch},
      {"FWJ", {"", 0, 0, 1}, fails, host::CallFailure::TypeMismatch},
      {"FWJ", {"1,5", 0, 0, 1}, fails, host::CallFailure::TypeMismatch},
      {"FWJ", {"1e400", 0, 0, 1}, fails, host::CallFailure::Overflow},
      {"FWJ", {"1e-400", 0, 0, 1}, 3.75, {}},
      {"FWJ", {CellError::Value, 0, 0, 1}, fails, host::CallFailure::TypeMismatch},
      {"FWJ", {0, 0, 0}, fails, host::CallFailure::MissingArgument},
      {"JL", {0, 0, 3, 4}, 5, {}},
      {"JL", {0, 0, 1e200, 0}, fails, host::CallFailure::Overflow},  // inside the member
      // 32-bit integers: rounded half to even, overflow beyond.
      {"Rand0", {7, 7}, 7, {}},
      {"Rand0", {"7", 7.4}, 7, {}},
      {"Rand0", {6.5, 6.5}, 6, {}},
      {"Rand0", {7.5, "7.5"}, 8, {}},
      {"Rand0", {-2147483648.5, -2147483648.0}, -2147483648.0, {}},
      {"Rand0", {0, 40000000000.0}, fails, host::CallFailure::Overflow},
      {"Rand0", {2147483647.5, 0}, fails, host::CallFailure::Overflow},
      {"Rand0", {0, 2147483647}, fails, host::CallFailure::Overflow},  // inside the member
      {"Rand0", {"seven", 7}, fails, host::CallFailure::TypeMismatch},
      {"Rand0", {1}, fails, host::CallFailure::MissingArgument},
      // No parameters; a range parameter takes nothing but a reference.
      {"RangeAddress", {1}, fails, host::CallFailure::BadParamCount},
      {"RangeAddress", {}, fails, host::CallFailure::HostOperation},  // no calling cell
      {"ViewF", {12.5}, fails, host::CallFailure::TypeMismatch},
      {"ViewF", {"C3"}, fails, host::CallFailure::TypeMismatch},
      {"ViewF", {}, fails, host::CallFailure::MissingArgument},
      {"NoSuchFunction", {}, fails, host::CallFailure::UnknownName},
  };
}

TEST_F(DispatchTest, ConvertsArgumentsToTheDeclaredTypesOrFailsWithTheKind) {
  for (const ConversionCase& c : ConversionCases()) {
    SCOPED_TRACE(testing::Message() << c.member << " with " << c.args.size() << " arguments, first "
                                    << (c.args.empty() ? std::string("-") : host::Describe(c.args[0].value)));
    const host::CallResult result = CallWith(c.member, c.args);
    if (c.failure) {
      ASSERT_FALSE(result.ok()) << host::Describe(*result.value);
      EXPECT_EQ(result.failure, *c.failure) << result.message;
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.message;
    if (c.result.IsNumber()) {
      ASSERT_TRUE(result.value->IsNumber()) << host::Describe(*result.value);
      EXPECT_NEAR(result.value->Number(), c.result.Number(), 1e-12);
    } else {
      EXPECT_EQ(*result.value, c.result);
    }
  }
}

TEST_F(DispatchTest, FailureMessagesNameTheMemberTheArgumentAndTheKind) {
  const struct {
    std::string_view member;
    std::vector<Input> args;
    std::string_view message;
  } cases[] = {
      {"Rand0", {0, 40000000000.0}, "Rand0: argument 2 (upperbound): 40000000000 does not fit a 32-bit integer (overflow)"},
      {"GetPoint", {"X=1", "x", 40000}, "GetPoint: argument 3 (Round): 40000 does not fit a 16-bit integer (overflow)"},
      {"FWJ", {0, "abc", 0, 1}, "FWJ: argument 2 (Y1): \"abc\" cannot become a number (type mismatch)"},
      {"Pl", {"a"}, "Pl: argument 2 (Y) is required (missing argument)"},
      {"JL", {1, 2, 3, 4, 5}, "JL: takes 4 arguments, got 5 (bad parameter count)"},
      {"Rand0", {0, 2147483647}, "Rand0: upperbound - lowerbound + 1 does not fit a 32-bit integer (overflow)"},
      {"JL", {0, 0, 1e200, 0}, "JL: (X1 - X2)^2 overflows (overflow)"},
      {"ViewF", {12.5}, "ViewF: argument 1 (rng): 12.5 is no range (type mismatch)"},
      {"Nope", {}, "Nope: no such function (unknown name)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const host::CallResult result = CallWith(c.member, c.args);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message, c.message);
  }
}

TEST_F(DispatchTest, CallsByIdentifierAsByName) {
  std::vector<host::FormulaArgument> args = Arguments({100, 200, 103, 204});
  const host::CallResult by_id = Call(0x60030005, args, app_, random_);
  ASSERT_TRUE(by_id.ok()) << by_id.message;
  EXPECT_EQ(*by_id.value, Value(5));

  args = Arguments({"1", "2"});
  const host::CallResult pl = Call(0x60030001, args, app_, random_);
  ASSERT_TRUE(pl.ok());
  EXPECT_EQ(*pl.value, Value("1,2"));

  args.clear();
  const host::CallResult unknown = Call(0x60030007, args, app_, random_);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure, host::CallFailure::UnknownName);
  EXPECT_EQ(unknown.message, "0x60030007: no member with this dispatch identifier (unknown name)");
}

TEST_F(DispatchTest, AFailedConversionNeverReachesTheMember) {
  // Rand0 draws before it checks its bounds, so a draw shows that the member ran.
  EXPECT_FALSE(CallWith("Rand0", {0, 40000000000.0}).ok());
  EXPECT_FALSE(CallWith("Rand0", {"x", 1}).ok());
  EXPECT_FALSE(CallWith("Rand0", {1}).ok());
  EXPECT_EQ(random_.count, 0);
  EXPECT_FALSE(CallWith("Rand0", {0, 2147483647}).ok());
  EXPECT_EQ(random_.count, 1);
}

TEST_F(DispatchTest, PassesReferencesAsTheirValuesExceptToTheRangeParameter) {
  sheet_.SetCellValue({1, 1}, Value("X=1 Y=2 Z=3"));
  sheet_.SetCellValue({2, 1}, Value(12.5));
  sheet_.SetCellValue({3, 1}, Value("x"));
  const auto reference = [&](std::string_view address) {
    host::FormulaArgument arg;
    arg.range = sheet_.GetRange(address);
    arg.value = arg.range->GetValue();
    return arg;
  };

  std::vector<host::FormulaArgument> args;
  args.push_back(reference("A1"));
  args.push_back(reference("A3"));
  host::CallResult result = Call("GetPoint", args, app_, random_);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(*result.value, Value("1"));

  args.clear();
  args.push_back(reference("A2"));
  result = Call("ViewF", args, app_, random_);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(*result.value, Value("12.5"));

  // A block reaches a scalar parameter as an array, which no scalar conversion takes.
  args.clear();
  args.push_back(reference("A1:A3"));
  args.push_back(reference("A3"));
  result = Call("GetPoint", args, app_, random_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure, host::CallFailure::TypeMismatch);
  EXPECT_EQ(result.message, "GetPoint: argument 1 (SrcText): the block $A$1:$A$3 cannot become a text (type mismatch)");

  // ViewF takes the block, and fails inside: several formulas are no single text.
  args.clear();
  args.push_back(reference("A1:A3"));
  result = Call("ViewF", args, app_, random_);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.failure, host::CallFailure::TypeMismatch);
}

TEST(ReadAutomationNumber, ReadsPlainNumbersWithSpacesSignAndExponent) {
  const struct {
    std::string_view text;
    std::optional<double> number;
  } cases[] = {
      {"12.5", 12.5}, {" 12.5 ", 12.5}, {"\t-3\t", -3}, {"+4", 4},      {"1e3", 1000},  {"1E+3", 1000},
      {"2.5e-3", 0.0025}, {".5", 0.5},  {"5.", 5},       {"-0", -0.0},  {"0e999", 0},   {"1e-400", 0},
      {"", std::nullopt},      {" ", std::nullopt},    {".", std::nullopt},   {"-", std::nullopt},
      {"1e", std::nullopt},    {"1e+", std::nullopt},  {"12abc", std::nullopt}, {"1 2", std::nullopt},
      {"inf", std::nullopt},   {"nan", std::nullopt},  {"0x10", std::nullopt},  {"1,000", std::nullopt},
      {"--1", std::nullopt},   {"1.2.3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
    const std::optional<double> number = ReadAutomationNumber(c.text);
    ASSERT_EQ(number.has_value(), c.number.has_value());
    if (number) {
      EXPECT_EQ(*number, *c.number);
    }
  }
  for (std::string_view beyond : {"1e309", "-1e400", "1e99999999999999", "123456789e301"}) {
    SCOPED_TRACE(beyond);
    EXPECT_THROW(ReadAutomationNumber(beyond), CallError);
  }
}

}  // namespace
}  // namespace lumbrel::functions
