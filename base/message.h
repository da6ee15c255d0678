#pragma once
// Messages as data. A message is made where something goes wrong: its id, the English pattern
// marked for the catalog where it is written (N_), and its values, each a text shown as it
// stands (a file's name, a cell's text, the system's words), a whole number or a message of
// its own. It becomes words only where it is shown: in English for a log or an HRESULT's
// description, in the user's language on the command line, which looks each pattern up in its
// catalog. Patterns take their values as %1$s to %9$s, so that a translation may put them in
// another order; %% is a percent sign.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel::base {

/// The English pattern of a message, which is also its id in the catalog. Only N_ makes one,
/// so that every pattern a message is made from is marked for the catalog where it is written.
class MessageId {
 public:
  constexpr const char* pattern() const { return pattern_; }

 private:
  friend consteval MessageId N_(const char* pattern);
  constexpr explicit MessageId(const char* pattern) : pattern_(pattern) {}
  const char* pattern_;
};

/// Marks `pattern` for the catalog (the keyword xgettext looks for) and makes it a message id.
consteval MessageId N_(const char* pattern) { return MessageId(pattern); }

/// The catalog's pattern for an id: the translation, or the id itself when there is none.
using Catalog = const char* (*)(const char* pattern);

/// A message as data: cheap to copy (its parts are shared and never change), and no more than
/// a null pointer when there is none.
class Message {
 public:
  /// One value of a message: a text shown as it stands in every language, a whole number, or
  /// a message of its own.
  class Value;

  /// No message.
  Message() = default;
  /// A message without values ("the workbook has no sheets").
  Message(MessageId id);  // NOLINT: an id is a message
  /// A message with its values ("%1$s: no such file", {"survey.csv"}).
  Message(MessageId id, std::initializer_list<Value> values);
  Message(MessageId id, std::vector<Message> values);

  /// A text that is no pattern of ours (another library's words, the system's), shown as it
  /// stands in every language.
  static Message Verbatim(std::string text);

  /// Whether there is no message at all.
  bool empty() const { return data_ == nullptr; }
  /// The English pattern; nullptr for a verbatim text (and for no message).
  const char* id() const;
  /// The values, in the order of their numbers (%1$s first).
  const std::vector<Message>& values() const;

  /// The message in English: its pattern with the values filled in.
  std::string English() const;
  /// The message with every pattern (its own and its values') taken from `catalog`.
  std::string Text(Catalog catalog) const;

  friend bool operator==(const Message& a, const Message& b);
  /// Whether the English text is `english`.
  friend bool operator==(const Message& message, std::string_view english) { return message.English() == english; }

 private:
  struct Data;
  explicit Message(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  std::shared_ptr<const Data> data_;
};

class Message::Value {
 public:
  Value(Message message) : message_(std::move(message)) {}       // NOLINT
  Value(MessageId id) : message_(id) {}                          // NOLINT
  Value(std::string_view text) : message_(Message::Verbatim(std::string(text))) {}  // NOLINT
  Value(const std::string& text) : message_(Message::Verbatim(text)) {}               // NOLINT
  Value(const char* text) : message_(Message::Verbatim(text)) {}                      // NOLINT
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T number) : message_(Message::Verbatim(std::to_string(number))) {}  // NOLINT

 private:
  friend class Message;
  Message message_;
};

/// Two messages that come together, as one: "a; b"; either alone when the other is empty.
Message Join(Message first, Message second);

/// The English texts of several messages, in their order.
std::vector<std::string> English(std::span<const Message> messages);

/// Prints the English text (GoogleTest's failure messages).
std::ostream& operator<<(std::ostream& out, const Message& message);

/// `pattern` with %1$s to %9$s replaced by `values` (first to ninth; one not given stays
/// empty) and %% by a percent sign. Values are not read again.
std::string Fill(std::string_view pattern, std::span<const std::string_view> values);
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

/// An error whose message is data: what() is the English text, message() what the command line
/// shows in the user's language.
class Error : public std::runtime_error {
 public:
  explicit Error(Message message);
  const Message& message() const noexcept { return message_; }

 private:
  Message message_;
};

/// The message of an exception: an Error's own, anything else's what() as a verbatim text.
Message MessageOf(const std::exception& error);

}  // namespace lumbrel::base
