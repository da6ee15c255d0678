#include "host/value.h"

#include <ostream>
#include <utility>

#include "host/ascii.h"
#include "host/number_text.h"
#include "host/utf.h"

namespace lumbrel::host {

std::string_view ErrorText(CellError error) {
  for (const CellErrorEntry& e : kCellErrors) {
    if (e.error == error) return e.text;
  }
  return "#VALUE!";
}

std::optional<CellError> ParseErrorText(std::string_view text) {
  for (const CellErrorEntry& e : kCellErrors) {
    if (EqualsIgnoringAsciiCase(text, e.text)) return e.error;
  }
  return std::nullopt;
}

std::string QuotedText(std::string_view text) {
  size_t end = 0;
  for (size_t chars = 0; end < text.size() && chars < kQuotedTextChars; ++chars) NextCodePoint(text, end);
  // Shown with its control characters escaped: a quoted text is a cell's, and a line feed in it
  // must not make a line of the message's own.
  std::string quoted = "\"";
  quoted += EscapeControls(text.substr(0, end), LineFeeds::Escape);
  if (end < text.size()) quoted += "…";
  quoted += '"';
  return quoted;
}

std::string Describe(const Value& value) {
  struct Visitor {
    std::string operator()(Empty) const { return InMessage(Value()).English(); }
    std::string operator()(double number) const { return NumberText(number); }
    std::string operator()(const std::string& text) const { return QuotedText(text); }
    std::string operator()(bool logical) const { return logical ? "TRUE" : "FALSE"; }
    std::string operator()(CellError error) const { return std::string(ErrorText(error)); }
  };
  return std::visit(Visitor{}, value.variant());
}

base::Message InMessage(const Value& value) {
  if (value.IsEmpty()) return base::N_("(empty)");
  return base::Message::Verbatim(Describe(value));
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << Describe(value); }

}  // namespace lumbrel::host
