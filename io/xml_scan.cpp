#include "io/xml_scan.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/utf.h"

namespace lumbrel::io {
namespace {

// Bytes that stand for themselves in character data: tab, line feed and printable ASCII but
// for '<', '&' (markup) and ']' (which may begin the "]]>" that content must not hold).
constexpr std::array<bool, 256> PlainTextBytes() {
  std::array<bool, 256> plain{};
  plain['\t'] = plain['\n'] = true;
  for (int b = 0x20; b < 0x80; ++b) plain[static_cast<size_t>(b)] = b != '<' && b != '&' && b != ']';
  return plain;
}
constexpr std::array<bool, 256> kPlainText = PlainTextBytes();

// Bytes that stand for themselves in an attribute value: printable ASCII but for '<', '&' and
// the quotes (either of which may close the value). Tabs and line ends are normalised to
// spaces by a parser, which is left to expat.
constexpr std::array<bool, 256> PlainValueBytes() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[static_cast<size_t>(b)] = b != '<' && b != '&' && b != '"' && b != '\'';
  return plain;
}
constexpr std::array<bool, 256> kPlainValue = PlainValueBytes();

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A character XML allows in a document.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

class Scanner {
 public:
  Scanner(std::string_view text, XmlEvents& events) : s_(text), events_(events) {
    // Views into the decoded values stay valid while a tag's attributes are collected.
    values_.reserve(kMostAttributes);
  }

  bool Run() {
    while (at_ < s_.size()) {
      if (s_[at_] == '<') {
        if (!Tag()) return false;
      } else if (!CharacterData()) {
        return false;
      }
    }
    return open_.empty();
  }

 private:
  // A multi-byte UTF-8 sequence at `at_`, valid and a character XML allows; moves past it.
  bool Utf8Sequence() {
    const size_t n = host::ValidSequenceLength(s_.substr(at_));
    if (n == 0) return false;
    size_t pos = at_;
    const char32_t c = host::NextCodePoint(s_, pos);
    if (!IsXmlChar(c)) return false;
    at_ += n;
    return true;
  }

  // "&...;" at `at_`, appended to `out` as the text it stands for; moves past it.
  bool Reference(std::string& out, bool in_value) {
    // The longest reference taken, "&#x0010FFFF;", ends within 12 bytes of its "&".
    const size_t semicolon = s_.substr(0, at_ + 13).find(';', at_);
    if (semicolon == std::string_view::npos) return false;
    const std::string_view name = s_.substr(at_ + 1, semicolon - at_ - 1);
    at_ = semicolon + 1;
    if (name == "lt") return out += '<', true;
    if (name == "gt") return out += '>', true;
    if (name == "amp") return out += '&', true;
    if (name == "quot") return out += '"', true;
    if (name == "apos") return out += '\'', true;
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    char32_t c = 0;
    for (char d : digits) {
      int v;
      if (d >= '0' && d <= '9') v = d - '0';
      else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
      else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
      else return false;
      c = c * (hex ? 16 : 10) + static_cast<char32_t>(v);
    }
    if (!IsXmlChar(c)) return false;
    // Referred line ends and tabs are kept as they are, not normalised: left to expat.
    if (c == 0xD || (in_value && (c == 0x9 || c == 0xA))) return false;
    host::AppendUtf8(out, c);
    return true;
  }

  // Character data up to the next tag, references replaced.
  bool CharacterData() {
    const size_t begin = at_;
    bool decoded = false;
    text_.clear();
    while (at_ < s_.size()) {
      const auto byte = static_cast<unsigned char>(s_[at_]);
      if (kPlainText[byte]) {
        if (decoded) text_ += static_cast<char>(byte);
        ++at_;
        continue;
      }
      if (byte == '<') break;
      if (byte == ']') {
        if (s_.substr(at_, 3) == "]]>") return false;
        if (decoded) text_ += ']';
        ++at_;
      } else if (byte == '&') {
        if (!decoded) text_.assign(s_.substr(begin, at_ - begin));
        decoded = true;
        if (!Reference(text_, false)) return false;
      } else if (byte >= 0x80) {
        const size_t start = at_;
        if (!Utf8Sequence()) return false;
        if (decoded) text_.append(s_.substr(start, at_ - start));
      } else {
        return false;  // a control character or a carriage return
      }
    }
    return events_.Text(decoded ? std::string_view(text_) : s_.substr(begin, at_ - begin));
  }

  bool Name(std::string_view& name) {
    const size_t begin = at_;
    if (at_ >= s_.size() || !IsNameStart(s_[at_])) return false;
    ++at_;
    while (at_ < s_.size() && IsNameChar(s_[at_])) ++at_;
    name = s_.substr(begin, at_ - begin);
    return true;
  }

  void Spaces() {
    while (at_ < s_.size() && IsSpace(s_[at_])) ++at_;
  }

  // An attribute's quoted value, references replaced; `k` is its place among the tag's attributes.
  bool Value(std::string_view& value, size_t k) {
    if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return false;
    const char quote = s_[at_++];
    const size_t begin = at_;
    bool decoded = false;
    if (values_.size() <= k) values_.resize(k + 1);
    std::string& out = values_[k];
    while (at_ < s_.size()) {
      const auto byte = static_cast<unsigned char>(s_[at_]);
      if (kPlainValue[byte]) {
        if (decoded) out += static_cast<char>(byte);
        ++at_;
      } else if (byte == static_cast<unsigned char>(quote)) {
        value = decoded ? std::string_view(out) : s_.substr(begin, at_ - begin);
        ++at_;
        return true;
      } else if (byte == '"' || byte == '\'') {
        if (decoded) out += static_cast<char>(byte);
        ++at_;
      } else if (byte == '&') {
        if (!decoded) out.assign(s_.substr(begin, at_ - begin));
        decoded = true;
        if (!Reference(out, true)) return false;
      } else if (byte >= 0x80) {
        const size_t start = at_;
        if (!Utf8Sequence()) return false;
        if (decoded) out.append(s_.substr(start, at_ - start));
      } else {
        return false;  // '<', a control character, a tab or a line end
      }
    }
    return false;
  }

  bool Tag() {
    ++at_;  // '<'
    if (at_ >= s_.size()) return false;
    if (s_[at_] == '/') {
      ++at_;
      std::string_view name;
      if (!Name(name)) return false;
      Spaces();
      if (at_ >= s_.size() || s_[at_] != '>') return false;
      ++at_;
      if (open_.empty() || open_.back() != name) return false;
      open_.pop_back();
      return events_.End(name);
    }
    std::string_view name;
    if (!Name(name)) return false;  // a comment, CDATA, a declaration or no tag at all
    attributes_.clear();
    for (;;) {
      const size_t before = at_;
      Spaces();
      if (at_ >= s_.size()) return false;
      if (s_[at_] == '>' || s_[at_] == '/') break;
      if (at_ == before) return false;  // attributes are set apart by white space
      if (attributes_.size() >= kMostAttributes) return false;
      XmlStream::Attribute attribute;
      if (!Name(attribute.name)) return false;
      Spaces();
      if (at_ >= s_.size() || s_[at_] != '=') return false;
      ++at_;
      Spaces();
      if (!Value(attribute.value, attributes_.size())) return false;
      for (const auto& a : attributes_) {
        if (a.name == attribute.name) return false;
      }
      attributes_.push_back(attribute);
    }
    const bool empty = s_[at_] == '/';
    if (empty && (at_ + 1 >= s_.size() || s_[at_ + 1] != '>')) return false;
    at_ += empty ? 2 : 1;
    if (!events_.Start(name, attributes_)) return false;
    if (empty) return events_.End(name);
    open_.push_back(name);
    return true;
  }

  static constexpr size_t kMostAttributes = 64;

  std::string_view s_;
  XmlEvents& events_;
  size_t at_ = 0;
  std::vector<std::string_view> open_;
  XmlStream::Attributes attributes_;
  std::vector<std::string> values_;  // decoded attribute values, by place in the tag
  std::string text_;
};

}  // namespace

bool ScanXmlContent(std::string_view content, XmlEvents& events) { return Scanner(content, events).Run(); }

}  // namespace lumbrel::io
