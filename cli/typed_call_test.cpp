#include "cli/typed_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumbrel::cli {
namespace {

struct TypedCase {
  std::string name;
  std::vector<std::string> args;
  std::string output;  // the printed line when the call succeeds
  std::optional<host::CallFailure> failure;
};

TEST(CallWithTypedArguments, TypesEachArgumentAsCellInput) {
  const TypedCase cases[] = {
      {"GetPoint", {"X=3521456.123 Y=512345.678 Z=45.6", "x"}, "3521456.123", {}},
      {"GetPoint", {"X=3521456.123 Y=512345.678 Z=45.6", "y,x", "5"}, "512345.678,3521456.123", {}},
      {"GetPoint", {"X=1 Y=2", "y"}, "#ERROR!", {}},
      {"GetPoint", {"", "x"}, "", {}},
      {"GetPoint", {"X=1 Y=2 Z=3", "x", "40000"}, "", host::CallFailure::Overflow},
      {"Pl", {"3521456.123", "512345.678"}, "3521456.123,512345.678", {}},
      {"Pl", {"12.50", "8"}, "12.5,8", {}},  // typed as a number, as a cell takes it
      {"Pl", {" a ", "=b"}, " a ,=b", {}},
      {"FWJ", {"100", "200", "103", "204"}, "2.21375426475171", {}},
      {"FWJ", {"0", "0", "1", "1"}, "1.87499999999416", {}},
      {"FWJ", {"0", "0", "-1", "0"}, "7.5", {}},
      {"FWJ", {"0", "0", "abc", "1"}, "", host::CallFailure::TypeMismatch},
      {"jl", {"0", "0", "3", "4"}, "5", {}},
      {"JL", {"0", "0", "3"}, "", host::CallFailure::MissingArgument},
      {"Rand0", {"7", "7"}, "7", {}},
      {"Rand0", {"5", "4"}, "5", {}},
      {"Rand0", {"0", "2147483647"}, "", host::CallFailure::Overflow},
      {"Rand0", {"0", "40000000000"}, "", host::CallFailure::Overflow},
      {"ViewF", {"=SUM(B1:B3)"}, "=SUM(B1:B3)", {}},
      {"ViewF", {"12.5"}, "12.5", {}},
      {"ViewF", {"abc"}, "abc", {}},
      {"ViewF", {""}, "", {}},
      {"RangeAddress", {}, "", host::CallFailure::HostOperation},
      {"Nothing", {"1"}, "", host::CallFailure::UnknownName},
  };
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " with " << c.args.size() << " arguments");
    const host::CallResult result = CallWithTypedArguments(c.name, c.args);
    if (c.failure) {
      ASSERT_FALSE(result.ok()) << ResultText(*result.value);
      EXPECT_EQ(result.failure, *c.failure) << result.message;
    } else {
      ASSERT_TRUE(result.ok()) << result.message;
      EXPECT_EQ(ResultText(*result.value), c.output);
    }
  }
}

}  // namespace
}  // namespace lumbrel::cli
