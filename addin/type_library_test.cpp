// The type library describes ClsFunction for the spreadsheet program's dispatch layer; it has to
// declare the members, parameters and types that the worksheet functions' own member table has.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "functions/dispatch.h"

namespace lumbrel::addin {
namespace {

std::string Idl() {
  const char* source = std::getenv("LUMBREL_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : "..") + "/resources/lumbrel.idl");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "Text", "Double", "Int16=3?" (optional, default 3), "Int32", "Range": one per parameter.
std::string TypeOf(const std::string& idl_param) {
  if (idl_param.find("VARIANT*") != std::string::npos) return "Range";
  if (idl_param.find("BSTR") != std::string::npos) return "Text";
  if (idl_param.find("double") != std::string::npos) return "Double";
  if (idl_param.find("long") != std::string::npos) return "Int32";
  std::smatch d;
  if (idl_param.find("short") != std::string::npos) {
    if (std::regex_search(idl_param, d, std::regex(R"(defaultvalue\((-?\d+)\))"))) return "Int16=" + d[1].str() + "?";
    return "Int16";
  }
  return "?" + idl_param;
}

std::string TypeOf(const functions::Arg& a) {
  switch (a.type) {
    case functions::ArgType::Text:
      return "Text";
    case functions::ArgType::Double:
      return "Double";
    case functions::ArgType::Int16:
      return a.optional ? "Int16=" + std::to_string(a.default_value) + "?" : "Int16";
    case functions::ArgType::Int32:
      return "Int32";
    case functions::ArgType::Range:
      return "Range";
  }
  return "?";
}

std::string ResultOf(functions::ResultType r) {
  switch (r) {
    case functions::ResultType::Text:
      return "BSTR";
    case functions::ResultType::Double:
      return "double";
    case functions::ResultType::Int32:
      return "long";
  }
  return "?";
}

TEST(TypeLibrary, DeclaresTheWorksheetFunctionsAsTheirMemberTableHasThem) {
  const std::string idl = Idl();
  size_t begin = idl.find("interface _ClsFunction : IDispatch");
  ASSERT_NE(begin, std::string::npos);
  std::string body = idl.substr(begin, idl.find("};", begin) - begin);

  // [id(0x60030000)] HRESULT GetPoint(params..., [out, retval] BSTR* result);
  std::regex member(R"(\[id\((0x[0-9a-fA-F]+)\)\] HRESULT (\w+)\(([^;]*)\);)");
  std::vector<std::string> in_idl;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), member); it != std::sregex_iterator(); ++it) {
    std::string params = (*it)[3];
    std::string line = (*it)[1].str() + " " + (*it)[2].str() + "(";
    std::string result = "?";
    // Split at commas outside brackets and parentheses.
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : params) {
      if (c == '[' || c == '(') ++depth;
      if (c == ']' || c == ')') --depth;
      if (c == ',' && depth == 0) {
        parts.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    parts.push_back(current);
    bool first = true;
    for (const std::string& p : parts) {
      if (p.find("retval") != std::string::npos) {
        std::smatch t;
        if (std::regex_search(p, t, std::regex(R"(\]\s*(\w+)\*)"))) result = t[1];
        continue;
      }
      std::smatch n;
      std::regex_search(p, n, std::regex(R"((\w+)\s*$)"));
      line += (first ? "" : ", ") + n[1].str() + ":" + TypeOf(p);
      first = false;
    }
    in_idl.push_back(line + ") -> " + result);
  }

  std::vector<std::string> in_table;
  for (const functions::Member& m : functions::Members()) {
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", static_cast<unsigned>(m.dispid));
    std::string line = std::string(id) + " " + std::string(m.name) + "(";
    bool first = true;
    for (const functions::Arg& a : m.params.view()) {
      line += (first ? "" : ", ") + std::string(a.name) + ":" + TypeOf(a);
      first = false;
    }
    in_table.push_back(line + ") -> " + ResultOf(m.result));
  }
  EXPECT_EQ(in_idl, in_table);
  EXPECT_EQ(in_table.size(), 7u);
}

}  // namespace
}  // namespace lumbrel::addin
