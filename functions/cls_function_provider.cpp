#include "functions/cls_function_provider.h"

#include "functions/dispatch.h"

namespace lumbrel::functions {

bool ClsFunctionProvider::Has(std::string_view name) const { return FindMember(name) != nullptr; }

host::Value ClsFunctionProvider::Call(std::string_view name, std::vector<host::FormulaArgument>& args,
                                      host::Application& app) {
  // A failed call reaches the cell as the host's own error value, as the spreadsheet program
  // shows a failing automation function.
  host::CallResult result = functions::Call(name, args, app, random_);
  if (result.ok()) return std::move(*result.value);
  return host::CellError::Value;
}

}  // namespace lumbrel::functions
