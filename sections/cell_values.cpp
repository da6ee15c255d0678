#include "sections/cell_values.h"

#include <variant>

#include "host/number_text.h"
#include "host/typed_number.h"

namespace lumbrel::sections {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::optional<double> NumberOf(const host::Value& value) {
  return std::visit(
      Overloaded{
          [](host::Empty) -> std::optional<double> { return 0.0; },
          [](double number) -> std::optional<double> { return number; },
          // A text reads as a number as the spreadsheet reads typed input ("1,234.5", "$5",
          // "(5)"), the same reading its arithmetic gives a text in a formula.
          [](const std::string& text) -> std::optional<double> {
            if (const auto typed = host::ReadTypedNumber(text)) return typed->value;
            return std::nullopt;
          },
          // The macro language converts True to -1 and False to 0.
          [](bool logical) -> std::optional<double> { return logical ? -1.0 : 0.0; },
          [](host::CellError) -> std::optional<double> { return std::nullopt; },
      },
      value.variant());
}

std::optional<bool> IsEmptyText(const host::Value& value) {
  if (value.IsError()) return std::nullopt;
  return value.IsEmpty() || (value.IsText() && value.Text().empty());
}

std::optional<bool> ValuesDiffer(const host::Value& a, const host::Value& b) {
  if (a.IsError() || b.IsError()) return std::nullopt;
  // An empty cell takes the kind of the other side: "" beside a text, 0 beside a number.
  if (a.IsEmpty() && b.IsEmpty()) return false;
  if (a.IsEmpty()) return b.IsText() ? !b.Text().empty() : *NumberOf(b) != 0;
  if (b.IsEmpty()) return a.IsText() ? !a.Text().empty() : *NumberOf(a) != 0;
  if (a.IsText() && b.IsText()) return a.Text() != b.Text();
  // A number (or logical) beside a text always differs, even "" beside 0.
  if (a.IsText() || b.IsText()) return true;
  return *NumberOf(a) != *NumberOf(b);
}

base::Message NoNumberReason(std::string_view address, const host::Value& value) {
  if (value.IsText()) {
    return {base::N_("%1$s holds the text %2$s, which is no number"), {address, host::Describe(value)}};
  }
  return {base::N_("%1$s holds %2$s, which is no number"), {address, host::InMessage(value)}};
}

host::SortOptions CommandSortOptions() {
  host::SortOptions options;
  options.order = host::SortOrder::Ascending;
  options.header = host::SortHeader::Guess;
  options.order_custom = 1;
  options.match_case = host::SortCase::Ignore;
  options.orientation = host::SortOrientation::TopToBottom;
  options.method = host::SortMethod::PinYin;
  options.data_option = 0;
  return options;
}

}  // namespace lumbrel::sections
