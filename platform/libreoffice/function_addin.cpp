#include "platform/libreoffice/function_addin.h"

#include <array>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellRange.hpp>
#include <com/sun/star/uno/RuntimeException.hpp>

#include "functions/dispatch.h"
#include "host/ascii.h"
#include "host/host_error.h"
#include "platform/libreoffice/calc_host.h"
#include "platform/libreoffice/uno_text.h"

namespace lumbrel::libreoffice {

namespace css = com::sun::star;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;

namespace {

// The function wizard's texts of one member, English and Chinese.
struct Texts {
  std::string_view english;
  std::string_view chinese;
};
struct ArgumentTexts {
  std::string_view name;  // the parameter's name in the member table
  Texts description;
};
struct FunctionTexts {
  std::string_view name;  // the member's name
  Texts description;
  // Whether the method's first parameter is Calc's hidden caller argument, which the wizard
  // does not show: the wizard's argument positions then count from the second.
  bool takes_caller;
  std::array<ArgumentTexts, 4> arguments;
};

constexpr FunctionTexts kFunctions[] = {
    {"GetPoint",
     {"The X, Y or Z value of a point text such as X=3521456.123 Y=512345.678 Z=45.6, or the pair x,y or y,x",
      "从点位文本（如 X=3521456.123 Y=512345.678 Z=45.6）中取出 X、Y 或 Z 值，或 x,y、y,x 坐标对"},
     false,
     {{{"SrcText", {"The point text", "点位文本"}},
       {"cs", {"x, y, z, x,y or y,x, in any case", "x、y、z、x,y 或 y,x，大小写均可"}},
       {"Round", {"Accepted and not used; may be left out", "可省略，不起作用"}}}}},
    {"Pl",
     {"The two coordinate texts joined by a comma: X,Y", "用逗号连接两个坐标文本：X,Y"},
     false,
     {{{"X", {"The X text", "X 坐标文本"}}, {"Y", {"The Y text", "Y 坐标文本"}}}}},
    {"Rand0",
     {"A random whole number from lowerbound to upperbound", "lowerbound 到 upperbound 之间的随机整数"},
     false,
     {{{"lowerbound", {"The smallest number", "最小值"}}, {"upperbound", {"The largest number", "最大值"}}}}},
    {"RangeAddress",
     {"The address of the cell whose formula is computed, without $", "正在计算的公式所在单元格的地址（不含 $）"},
     true,
     {}},
    {"FWJ",
     {"The azimuth from point 1 to point 2 in degrees divided by 24: as [h]:mm:ss it shows degrees, minutes and "
      "seconds",
      "点 1 到点 2 的方位角，以度除以 24 表示：单元格格式为 [h]:mm:ss 时显示度、分、秒"},
     false,
     {{{"X1", {"X of point 1", "点 1 的 X"}},
       {"Y1", {"Y of point 1", "点 1 的 Y"}},
       {"X2", {"X of point 2", "点 2 的 X"}},
       {"Y2", {"Y of point 2", "点 2 的 Y"}}}}},
    {"JL",
     {"The distance between point 1 and point 2", "点 1 与点 2 之间的距离"},
     false,
     {{{"X1", {"X of point 1", "点 1 的 X"}},
       {"Y1", {"Y of point 1", "点 1 的 Y"}},
       {"X2", {"X of point 2", "点 2 的 X"}},
       {"Y2", {"Y of point 2", "点 2 的 Y"}}}}},
    {"ViewF",
     {"The formula of a cell as text", "以文本给出单元格的公式"},
     true,
     {{{"rng", {"The cell", "单元格"}}}}},
};

const FunctionTexts* TextsOf(const rtl::OUString& programmatic_name) {
  const std::string name = Utf8(programmatic_name);
  for (const FunctionTexts& f : kFunctions) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The argument at `position` of the method's parameters; nullptr for the caller or none.
const functions::Arg* ArgumentAt(const FunctionTexts& texts, sal_Int32 position) {
  const functions::Member* member = functions::FindMember(texts.name);
  const sal_Int32 index = position - (texts.takes_caller ? 1 : 0);
  if (!member || index < 0 || index >= static_cast<sal_Int32>(member->params.count)) return nullptr;
  return &member->params.items[static_cast<size_t>(index)];
}

// A block Calc hands over as an array: its size, so that the dispatch layer can refuse it where
// a single value is declared; nothing else of it is needed.
class ArrayBlock : public host::Range {
 public:
  ArrayBlock(int32_t rows, int32_t columns, host::Value first) : rows_(rows), columns_(columns), first_(std::move(first)) {}
  std::string Address() const override {
    std::string shown = "(";
    shown += std::to_string(rows_) + " x " + std::to_string(columns_) + " cells)";
    return shown;
  }
  int32_t RowCount() const override { return rows_; }
  int32_t ColumnCount() const override { return columns_; }
  host::Value GetValue() const override { return first_; }
  std::string GetText() const override { throw Unavailable("Text"); }
  std::vector<std::string> GetFormula() const override { throw Unavailable("Formula"); }
  void SetValue(const host::Value&) override { throw Unavailable("Value"); }
  void SetValueFrom(const host::Range&) override { throw Unavailable("Value"); }
  void ClearContents() override { throw Unavailable("ClearContents"); }
  void Select() override { throw Unavailable("Select"); }
  void Insert(host::InsertShift) override { throw Unavailable("Insert"); }
  void Sort(const host::Range&, const host::SortOptions&) override { throw Unavailable("Sort"); }
  void SetNumberFormatLocal(const std::string&) override { throw Unavailable("NumberFormatLocal"); }
  std::string GetNumberFormatLocal() const override { throw Unavailable("NumberFormatLocal"); }
  void SetFontSize(double) override { throw Unavailable("Font.Size"); }
  void SetFontColor(int32_t) override { throw Unavailable("Font.Color"); }
  void AutoFitColumns() override { throw Unavailable("EntireColumn.AutoFit"); }
  void SetColumnsHidden(bool) override { throw Unavailable("EntireColumn.Hidden"); }

 private:
  static host::HostError Unavailable(const char* operation) {
    return host::HostError(operation, "", base::N_("an array argument holds values only"));
  }
  int32_t rows_;
  int32_t columns_;
  host::Value first_;
};

host::Value ValueOf(const Any& any) {
  double number = 0;
  if (any >>= number) return host::Value(number);
  rtl::OUString text;
  if (any >>= text) return host::Value(Utf8(text));
  bool logical = false;
  if (any >>= logical) return host::Value(logical);
  return host::Value();
}

host::FormulaArgument ArgumentOf(const Any& any) {
  host::FormulaArgument argument;
  if (!any.hasValue()) {
    argument.omitted = true;
    return argument;
  }
  Sequence<Sequence<Any>> block;
  if (any >>= block) {
    const int32_t rows = block.getLength();
    const int32_t columns = rows > 0 ? block[0].getLength() : 0;
    argument.value = rows > 0 && columns > 0 ? ValueOf(block[0][0]) : host::Value();
    argument.range = std::make_unique<ArrayBlock>(rows, columns, argument.value);
    return argument;
  }
  argument.value = ValueOf(any);
  return argument;
}

// What the functions see of the application: Calc names no calling cell.
class FunctionHost : public host::Application {
 public:
  host::Worksheet& ActiveSheet() override { throw Unavailable("ActiveSheet"); }
  void SetScreenUpdating(bool) override { throw Unavailable("ScreenUpdating"); }
  bool ScreenUpdating() const override { throw Unavailable("ScreenUpdating"); }
  std::unique_ptr<host::Range> Selection() override { throw Unavailable("Selection"); }
  std::unique_ptr<host::Range> Caller() override {
    throw host::HostError("Caller", "",
                          base::N_("Calc tells a worksheet function of an extension the calling document only, never "
                                   "the calling cell"));
  }

 private:
  static host::HostError Unavailable(const char* operation) {
    return host::HostError(operation, "", base::N_("a worksheet function reaches no sheet of its own"));
  }
};

Any ResultOf(const host::Value& value) {
  switch (value.kind()) {
    case host::ValueKind::Number: return Any(value.Number());
    case host::ValueKind::Text: return Any(Ou(value.Text()));
    case host::ValueKind::Logical: return Any(value.Logical());
    case host::ValueKind::Empty: return Any(rtl::OUString());
    case host::ValueKind::Error: break;
  }
  throw css::uno::RuntimeException(Ou("the function gave " + host::Describe(value)));
}

// One call through the dispatch layer; a failed call throws, and Calc shows #VALUE! in the cell.
Any Call(std::string_view name, std::vector<host::FormulaArgument>& arguments) {
  FunctionHost host;
  host::CallResult result = functions::Call(name, arguments, host);
  if (!result.ok()) throw css::uno::RuntimeException(Ou(result.message.English()));
  return ResultOf(*result.value);
}

Any Call(std::string_view name, std::initializer_list<const Any*> values) {
  std::vector<host::FormulaArgument> arguments;
  arguments.reserve(values.size());
  for (const Any* v : values) arguments.push_back(ArgumentOf(*v));
  return Call(name, arguments);
}

}  // namespace

Any FunctionAddIn::GetPoint(const Any& SrcText, const Any& cs, const Any& Round) {
  return Call("GetPoint", {&SrcText, &cs, &Round});
}

Any FunctionAddIn::Pl(const Any& X, const Any& Y) { return Call("Pl", {&X, &Y}); }

Any FunctionAddIn::Rand0(const Any& lowerbound, const Any& upperbound) {
  return Call("Rand0", {&lowerbound, &upperbound});
}

Any FunctionAddIn::RangeAddress(const Reference<css::beans::XPropertySet>&) {
  std::vector<host::FormulaArgument> none;
  return Call("RangeAddress", none);
}

Any FunctionAddIn::FWJ(const Any& X1, const Any& Y1, const Any& X2, const Any& Y2) {
  return Call("FWJ", {&X1, &Y1, &X2, &Y2});
}

Any FunctionAddIn::JL(const Any& X1, const Any& Y1, const Any& X2, const Any& Y2) {
  return Call("JL", {&X1, &Y1, &X2, &Y2});
}

Any FunctionAddIn::ViewF(const Reference<css::beans::XPropertySet>& caller, const Reference<css::table::XCellRange>& rng) {
  try {
    const Reference<css::frame::XModel> model(caller, UNO_QUERY);
    const Reference<css::sheet::XSheetCellRange> sheet_range(rng, UNO_QUERY);
    const Reference<css::sheet::XCellRangeAddressable> addressable(rng, UNO_QUERY);
    if (!model.is() || !sheet_range.is() || !addressable.is()) {
      throw css::uno::RuntimeException("ViewF: Calc gave no cell of a document");
    }
    // The formula is read in the grammar the commands write, through the document's parser.
    CalcDocument document(context_, model, nullptr, "");
    std::vector<host::FormulaArgument> arguments(1);
    arguments[0].range =
        std::make_unique<CalcRange>(document, sheet_range->getSpreadsheet(), addressable->getRangeAddress());
    arguments[0].value = arguments[0].range->GetValue();
    return Call("ViewF", arguments);
  } catch (const host::HostError& e) {
    throw css::uno::RuntimeException(Ou(std::string("ViewF: ") + e.what()));
  }
}

rtl::OUString FunctionAddIn::getProgrammaticFuntionName(const rtl::OUString& display_name) {
  const std::string name = Utf8(display_name);
  for (const functions::Member& m : functions::Members()) {
    if (host::EqualsIgnoringAsciiCase(m.name, name)) return Ou(m.name);
  }
  return rtl::OUString();
}

rtl::OUString FunctionAddIn::getDisplayFunctionName(const rtl::OUString& programmatic_name) {
  const functions::Member* member = functions::FindMember(Utf8(programmatic_name));
  // The names users type, upper case as Calc shows every function: GETPOINT, RAND0, VIEWF.
  return member ? Ou(host::AsciiUppercase(member->name)) : rtl::OUString();
}

bool FunctionAddIn::Chinese() const { return locale_.Language == "zh"; }

rtl::OUString FunctionAddIn::getFunctionDescription(const rtl::OUString& programmatic_name) {
  const FunctionTexts* texts = TextsOf(programmatic_name);
  if (!texts) return rtl::OUString();
  return Ou(Chinese() ? texts->description.chinese : texts->description.english);
}

rtl::OUString FunctionAddIn::getDisplayArgumentName(const rtl::OUString& programmatic_name, sal_Int32 argument) {
  const FunctionTexts* texts = TextsOf(programmatic_name);
  const functions::Arg* arg = texts ? ArgumentAt(*texts, argument) : nullptr;
  return arg ? Ou(arg->name) : rtl::OUString();
}

rtl::OUString FunctionAddIn::getArgumentDescription(const rtl::OUString& programmatic_name, sal_Int32 argument) {
  const FunctionTexts* texts = TextsOf(programmatic_name);
  const functions::Arg* arg = texts ? ArgumentAt(*texts, argument) : nullptr;
  if (!arg) return rtl::OUString();
  for (const ArgumentTexts& a : texts->arguments) {
    if (a.name == arg->name) return Ou(Chinese() ? a.description.chinese : a.description.english);
  }
  return rtl::OUString();
}

rtl::OUString FunctionAddIn::getProgrammaticCategoryName(const rtl::OUString&) { return "Add-In"; }

rtl::OUString FunctionAddIn::getDisplayCategoryName(const rtl::OUString&) {
  return Chinese() ? Ou("加载项") : rtl::OUString("Add-In");
}

rtl::OUString FunctionAddIn::getServiceName() { return rtl::OUString::createFromAscii(kServiceName); }

rtl::OUString FunctionAddIn::getImplementationName() { return rtl::OUString::createFromAscii(kImplementationName); }

sal_Bool FunctionAddIn::supportsService(const rtl::OUString& name) {
  return name == "com.sun.star.sheet.AddIn" || name == rtl::OUString::createFromAscii(kServiceName);
}

Sequence<rtl::OUString> FunctionAddIn::getSupportedServiceNames() {
  const rtl::OUString names[] = {"com.sun.star.sheet.AddIn", rtl::OUString::createFromAscii(kServiceName)};
  return Sequence<rtl::OUString>(names, 2);
}

}  // namespace lumbrel::libreoffice
