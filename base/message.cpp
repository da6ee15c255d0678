#include "base/message.h"

#include <ostream>
#include <utility>

namespace lumbrel::base {
namespace {

// The value numbered by the digit at pattern[i + 1] when pattern[i..i + 3] is "%N$s".
bool IsValueAt(std::string_view pattern, size_t i) {
  return pattern[i] == '%' && i + 3 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
         pattern.substr(i + 2, 2) == "$s";
}

std::string TextIn(const Message& message, Catalog catalog) {
  if (message.id() == nullptr) return message.English();
  std::vector<std::string> texts;
  texts.reserve(message.values().size());
  for (const Message& value : message.values()) texts.push_back(TextIn(value, catalog));
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  return Fill(catalog == nullptr ? message.id() : catalog(message.id()), views);
}

const std::vector<Message> kNoValues;

}  // namespace

struct Message::Data {
  const char* id = nullptr;  // nullptr: a verbatim text
  std::string text;
  std::vector<Message> values;
};

Message::Message(MessageId id) : data_(std::make_shared<const Data>(Data{id.pattern(), {}, {}})) {}

Message::Message(MessageId id, std::vector<Message> values)
    : data_(std::make_shared<const Data>(Data{id.pattern(), {}, std::move(values)})) {}

Message::Message(MessageId id, std::initializer_list<Value> values) {
  std::vector<Message> messages;
  messages.reserve(values.size());
  for (const Value& value : values) messages.push_back(value.message_);
  data_ = std::make_shared<const Data>(Data{id.pattern(), {}, std::move(messages)});
}

Message Message::Verbatim(std::string text) { return Message(std::make_shared<const Data>(Data{nullptr, std::move(text), {}})); }

const char* Message::id() const { return data_ ? data_->id : nullptr; }

const std::vector<Message>& Message::values() const { return data_ ? data_->values : kNoValues; }

std::string Message::English() const {
  if (data_ == nullptr) return {};
  return data_->id == nullptr ? data_->text : TextIn(*this, nullptr);
}

std::string Message::Text(Catalog catalog) const { return TextIn(*this, catalog); }

bool operator==(const Message& a, const Message& b) {
  if (a.data_ == b.data_) return true;
  if (a.data_ == nullptr || b.data_ == nullptr) return false;
  const Message::Data& x = *a.data_;
  const Message::Data& y = *b.data_;
  if ((x.id == nullptr) != (y.id == nullptr)) return false;
  if (x.id != nullptr && std::string_view(x.id) != std::string_view(y.id)) return false;
  return x.text == y.text && x.values == y.values;
}

Message Join(Message first, Message second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return Message(N_("%1$s; %2$s"), {std::move(first), std::move(second)});
}

std::vector<std::string> English(std::span<const Message> messages) {
  std::vector<std::string> texts;
  texts.reserve(messages.size());
  for (const Message& message : messages) texts.push_back(message.English());
  return texts;
}

std::ostream& operator<<(std::ostream& out, const Message& message) { return out << message.English(); }

std::string Fill(std::string_view pattern, std::span<const std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (IsValueAt(pattern, i)) {
      const auto index = static_cast<size_t>(pattern[i + 1] - '1');
      if (index < values.size()) out += values[index];
      i += 3;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  return Fill(pattern, std::span<const std::string_view>(values.begin(), values.size()));
}

Error::Error(Message message) : std::runtime_error(message.English()), message_(std::move(message)) {}

Message MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Error*>(&error)) return own->message();
  return Message::Verbatim(error.what());
}

}  // namespace lumbrel::base
