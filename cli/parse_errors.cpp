#include "cli/parse_errors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel::cli {
namespace {

using base::Message;
using base::MessageId;
using base::N_;

// One form of a kind of error (CLI11's class name), as CLI11 writes it.
struct Form {
  std::string_view error;
  MessageId pattern;
};

// The specific forms before the general ones: "A subcommand is required" before "%1$s is
// required".
constexpr Form kForms[] = {
    {"RequiredError", N_("A subcommand is required")},
    {"RequiredError", N_("%1$s is required")},
    {"ExcludesError", N_("%1$s excludes %2$s")},
    {"RequiresError", N_("%1$s requires %2$s")},
    {"ExtrasError", N_("The following argument was not expected: %1$s")},
    {"ExtrasError", N_("The following arguments were not expected: %1$s")},
    {"ArgumentMismatch", N_("%1$s: 1 required %2$s missing")},
    {"ArgumentMismatch", N_("Expected exactly %1$s arguments to %2$s, got %3$s")},
    {"ArgumentMismatch", N_("Expected at least %1$s arguments to %2$s, got %3$s")},
    {"ArgumentMismatch", N_("%1$s was given a disallowed flag override")},
    {"ConversionError", N_("The value %1$s is not an allowed value for %2$s")},
    {"ConversionError", N_("Could not convert: %1$s = %2$s")},
    {"ConversionError", N_("%1$s: too many inputs for a flag")},
    {"ConversionError", N_("%1$s: Should be true/false or a number")},
};

// What CLI11's validators say of a value, after the option's name ("--threads: ...").
constexpr MessageId kValidatorForms[] = {
    N_("%1$s not in {%2$s}"),
    N_("Value %1$s not in range %2$s to %3$s"),
    N_("Value %1$s could not be converted"),
};

// The values of `text` read as `pattern`, each up to the first place the literal after it
// stands; nullopt when the text is not of that form.
std::optional<std::vector<Message>> Read(std::string_view pattern, std::string_view text) {
  std::vector<std::string_view> literals{{}};
  std::vector<int> numbers;
  size_t from = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 3 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
        pattern.substr(i + 2, 2) == "$s") {
      literals.back() = pattern.substr(from, i - from);
      numbers.push_back(pattern[i + 1] - '0');
      literals.emplace_back();
      i += 3;
      from = i + 1;
    }
  }
  literals.back() = pattern.substr(from);
  if (!text.starts_with(literals.front())) return std::nullopt;
  std::vector<Message> values(numbers.size());
  size_t at = literals.front().size();
  for (size_t k = 0; k < numbers.size(); ++k) {
    const std::string_view next = literals[k + 1];
    const bool last = k + 1 == numbers.size();
    const size_t end = last ? (text.ends_with(next) && text.size() >= at + next.size() ? text.size() - next.size()
                                                                                      : std::string_view::npos)
                            : text.find(next, at);
    if (end == std::string_view::npos || end < at || (!last && next.empty())) return std::nullopt;
    values[static_cast<size_t>(numbers[k] - 1)] = Message::Verbatim(std::string(text.substr(at, end - at)));
    at = end + next.size();
  }
  if (numbers.empty() && text.size() != literals.front().size()) return std::nullopt;
  return values;
}

std::optional<Message> AsForm(MessageId pattern, std::string_view text) {
  std::optional<std::vector<Message>> values = Read(pattern.pattern(), text);
  if (!values) return std::nullopt;
  return Message(pattern, std::move(*values));
}

Message ValidationMessage(std::string_view text) {
  // "NAME: what the validator says".
  const size_t colon = text.find(": ");
  if (colon != std::string_view::npos) {
    const std::string_view said = text.substr(colon + 2);
    for (MessageId form : kValidatorForms) {
      if (std::optional<Message> message = AsForm(form, said)) {
        return Message(N_("%1$s: %2$s"), {text.substr(0, colon), std::move(*message)});
      }
    }
  }
  return Message::Verbatim(std::string(text));
}

}  // namespace

Message ParseErrorMessage(const CLI::Error& error) {
  const std::string kind = error.get_name();
  const std::string_view text = error.what();
  if (kind == "ValidationError") return ValidationMessage(text);
  for (const Form& form : kForms) {
    if (form.error != kind) continue;
    if (std::optional<Message> message = AsForm(form.pattern, text)) return std::move(*message);
  }
  return Message::Verbatim(std::string(text));
}

}  // namespace lumbrel::cli
