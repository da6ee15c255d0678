#include "cli/typed_call.h"

#include "host/a1_address.h"
#include "workbook/memory_workbook.h"
#include "host/number_text.h"

namespace lumbrel::cli {

host::CallResult CallWithTypedArguments(std::string_view name, const std::vector<std::string>& typed,
                                  functions::RandomSource& random) {
  workbook::MemoryWorkbook book;
  workbook::MemorySheet& sheet = book.AddSheet("Sheet1");
  workbook::MemoryApplication app(book);

  std::vector<host::FormulaArgument> args;
  args.reserve(typed.size());
  for (size_t i = 0; i < typed.size(); ++i) {
    const host::CellRef cell{static_cast<int32_t>(i) + 1, 1};
    // A leading "=" would make a formula over the scratch sheet; as text it can reach any
    // parameter, and ViewF shows it the same way.
    if (!typed[i].empty() && typed[i].front() == '=') {
      sheet.SetCellValue(cell, host::Value(typed[i]));
    } else {
      sheet.TypeInto(cell, typed[i]);
    }
    host::FormulaArgument arg;
    arg.range = sheet.GetRange(host::ToA1(cell));
    arg.value = sheet.GetCellValue(cell);
    args.push_back(std::move(arg));
  }
  return functions::Call(name, args, app, random);
}

std::string ResultText(const host::Value& value) {
  if (value.IsNumber()) return host::NumberText(value.Number());
  if (value.IsText()) return value.Text();
  return host::Describe(value);
}

}  // namespace lumbrel::cli
