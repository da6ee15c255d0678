#include "host/formula_tokens.h"

#include "host/ascii.h"
#include "host/value.h"

namespace lumbrel::host {
namespace {

using Kind = TokenKind;

// Characters that continue a name. Every byte beyond ASCII counts, so that a name written in
// Chinese (数据K9) is one name and never a name followed by a cell reference.
bool IsNameChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '.' || c == '\\' || c == '?' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool StartsWord(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '\\' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

size_t NameEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsNameChar(s[i])) ++i;
  return i;
}

// The end of a quoted name starting at `i` (just past its closing quote), with '' for a quote
// inside; npos when it is not closed.
size_t QuotedEnd(std::string_view s, size_t i) {
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != '\'') continue;
    if (j + 1 < s.size() && s[j + 1] == '\'') {
      ++j;
      continue;
    }
    return j + 1;
  }
  return std::string_view::npos;
}

// The end of a bracket group starting at `i` ("[1]", "[Book.xlsx]", "[[#This Row],[x]]").
size_t BracketEnd(std::string_view s, size_t i) {
  int depth = 0;
  for (size_t j = i; j < s.size(); ++j) {
    if (s[j] == '[') ++depth;
    if (s[j] == ']' && --depth == 0) return j + 1;
  }
  return s.size();
}

// ---------------------------------------------------------------------------------------------
// References: "[$]letters[$]digits", "[$]letters" or "[$]digits", as absolute numbers and
// "$" flags, then relative to the formula's cell.

struct RefPart {
  bool has_column = false, has_row = false;
  bool column_absolute = false, row_absolute = false;
  int32_t column = 0, row = 0;
};

std::optional<RefPart> ReadRefPart(std::string_view s, size_t& pos) {
  size_t p = pos;
  RefPart r;
  if (p < s.size() && s[p] == '$') r.column_absolute = true, ++p;
  size_t letters = 0;
  while (p + letters < s.size() && IsAsciiLetter(s[p + letters])) ++letters;
  if (letters > 0) {
    const std::optional<int32_t> column = ParseColumnLetters(s.substr(p, letters));
    if (!column) return std::nullopt;
    p += letters;
    r.has_column = true;
    r.column = *column;
  } else if (r.column_absolute) {
    // "$" then digits: an absolute row.
    r.column_absolute = false;
    r.row_absolute = true;
  }
  if (r.has_column && p < s.size() && s[p] == '$') r.row_absolute = true, ++p;
  size_t digits = 0;
  int64_t row = 0;
  while (p < s.size() && IsAsciiDigit(s[p])) {
    row = row * 10 + (s[p] - '0');
    if (row > kMaxRows) return std::nullopt;
    ++p, ++digits;
  }
  if (digits > 0) {
    if (row < 1) return std::nullopt;
    r.has_row = true;
    r.row = static_cast<int32_t>(row);
  } else if (r.row_absolute) {
    return std::nullopt;  // "A$" or "$" alone
  }
  if (!r.has_row && !r.has_column) return std::nullopt;
  pos = p;
  return r;
}

RefEnd Relative(const RefPart& part, CellRef at) {
  RefEnd end;
  end.row_absolute = part.row_absolute;
  end.column_absolute = part.column_absolute;
  end.row = part.has_row ? (part.row_absolute ? part.row : part.row - at.row) : 0;
  end.column = part.has_column ? (part.column_absolute ? part.column : part.column - at.column) : 0;
  return end;
}

// A reference is not followed by a name character (it would be part of a name: K9数据), a "("
// (a function: LOG10), a "!" (a sheet) or a "[" (a table).
bool EndsCleanly(std::string_view s, size_t q) {
  return q >= s.size() || (!IsNameChar(s[q]) && s[q] != '(' && s[q] != '!' && s[q] != '[');
}

// A whole reference at `pos`: "A1", "A1:B2", "A:B", "1:2" (with "$" anywhere).
std::optional<FormulaRef> ReadRef(std::string_view s, size_t& pos, CellRef at) {
  size_t p = pos;
  const auto a = ReadRefPart(s, p);
  if (!a) return std::nullopt;
  FormulaRef ref;
  if (p < s.size() && s[p] == ':') {
    size_t q = p + 1;
    if (const auto b = ReadRefPart(s, q); b && EndsCleanly(s, q)) {
      if (a->has_row && a->has_column && b->has_row && b->has_column) {
        ref.shape = RefShape::Area;
      } else if (!a->has_row && !b->has_row) {
        ref.shape = RefShape::Columns;
      } else if (!a->has_column && !b->has_column) {
        ref.shape = RefShape::Rows;
      } else {
        return std::nullopt;
      }
      ref.first = Relative(*a, at);
      ref.last = Relative(*b, at);
      pos = q;
      return ref;
    }
  }
  if (!a->has_row || !a->has_column || !EndsCleanly(s, p)) return std::nullopt;
  ref.first = ref.last = Relative(*a, at);
  pos = p;
  return ref;
}

// The sheet part that starts at `i`, its end just past the "!"; 0 when none starts there:
// Points!, 'Sheet 2'!, S1:S3!, [1]Data!, [1]!.
size_t SheetPrefixEnd(std::string_view s, size_t i) {
  auto one_sheet = [&](size_t k) -> size_t {
    if (k >= s.size()) return 0;
    if (s[k] == '\'') {
      const size_t end = QuotedEnd(s, k);
      return end == std::string_view::npos ? 0 : end;
    }
    if (!StartsWord(s[k])) return 0;
    return NameEnd(s, k);
  };
  size_t k = i;
  if (s[k] == '[') {
    k = BracketEnd(s, k);
    if (k < s.size() && s[k] == '!') return k + 1;
  }
  size_t end = one_sheet(k);
  if (end == 0) return 0;
  if (end < s.size() && s[end] == ':') {
    // A span of sheets: Sheet1:Sheet3!
    const size_t second = one_sheet(end + 1);
    if (second != 0 && second < s.size() && s[second] == '!') return second + 1;
  }
  return end < s.size() && s[end] == '!' ? end + 1 : 0;
}

size_t ErrorLiteralEnd(std::string_view s, size_t i) {
  for (const CellErrorEntry& e : kCellErrors) {
    if (EqualsIgnoringAsciiCase(s.substr(i, e.text.size()), e.text)) return i + e.text.size();
  }
  return 0;
}

size_t NumberEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t q = i + 1;
    if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
    if (q < s.size() && IsAsciiDigit(s[q])) {
      i = q;
      while (i < s.size() && IsAsciiDigit(s[i])) ++i;
    }
  }
  return i;
}

class Tokenizer {
 public:
  Tokenizer(std::string_view s, CellRef at) : s_(s), at_(at) {}

  std::optional<std::vector<TokenView>> Run() {
    while (i_ < s_.size()) {
      if (!Next()) return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  void Push(Kind kind, size_t begin, size_t end) {
    TokenView& token = out_.emplace_back();
    token.kind = kind;
    token.text = s_.substr(begin, end - begin);
    i_ = end;
  }
  void PushRef(size_t begin, size_t sheet_end, size_t end, const FormulaRef& ref) {
    Push(Kind::Ref, begin, end);
    out_.back().sheet = s_.substr(begin, sheet_end - begin);
    out_.back().ref = ref;
  }

  // A name, a function, a logical or a number from `begin` (a sheet part, if any, ends at
  // `from`, and then only names and functions are possible).
  void Word(size_t begin, size_t from) {
    const char c = s_[from];
    if (from == begin && (IsAsciiDigit(c) || c == '.')) {
      const size_t end = NumberEnd(s_, from);
      if (end > from) return Push(Kind::Number, begin, end);
    }
    const size_t end = NameEnd(s_, from);
    if (end == from) return Push(Kind::Other, begin, from);
    if (end < s_.size() && s_[end] == '(') return Push(Kind::Function, begin, end);
    if (end < s_.size() && s_[end] == '[') {
      // A table's column: Table1[Amount]. Kept as written; it does not compute.
      return Push(Kind::Other, begin, BracketEnd(s_, end));
    }
    const std::string_view word = s_.substr(from, end - from);
    const bool logical = from == begin && (EqualsIgnoringAsciiCase(word, "TRUE") || EqualsIgnoringAsciiCase(word, "FALSE"));
    Push(logical ? Kind::Logical : Kind::Name, begin, end);
  }

  // What follows a sheet part: a reference, a lost reference, or a name of that sheet.
  void AfterSheet(size_t begin, size_t sheet_end) {
    size_t p = sheet_end;
    if (p < s_.size()) {
      if (const auto ref = ReadRef(s_, p, at_)) return PushRef(begin, sheet_end, p, *ref);
      if (const size_t e = ErrorLiteralEnd(s_, sheet_end); e != 0 && s_.substr(sheet_end, e - sheet_end) == "#REF!") {
        FormulaRef lost;
        lost.lost = true;
        return PushRef(begin, sheet_end, e, lost);
      }
      if (StartsWord(s_[sheet_end])) return Word(begin, sheet_end);
    }
    Push(Kind::Other, begin, sheet_end);
  }

  bool Next() {
    const size_t begin = i_;
    const char c = s_[begin];
    if (IsBlank(c)) {
      size_t end = begin;
      while (end < s_.size() && IsBlank(s_[end])) ++end;
      Push(Kind::Space, begin, end);
      return true;
    }
    if (c == '"') {
      for (size_t j = begin + 1; j < s_.size(); ++j) {
        if (s_[j] != '"') continue;
        if (j + 1 < s_.size() && s_[j + 1] == '"') {
          ++j;
          continue;
        }
        Push(Kind::Text, begin, j + 1);
        return true;
      }
      return false;  // an open text
    }
    if (c == '\'' || c == '[' || StartsWord(c)) {
      if (const size_t sheet_end = SheetPrefixEnd(s_, begin); sheet_end != 0) {
        AfterSheet(begin, sheet_end);
        return true;
      }
      if (c == '\'') {
        const size_t end = QuotedEnd(s_, begin);
        if (end == std::string_view::npos) return false;  // an open sheet name
        Push(Kind::Other, begin, end);
        return true;
      }
      if (c == '[') {
        Push(Kind::Other, begin, BracketEnd(s_, begin));
        return true;
      }
      size_t p = begin;
      if (const auto ref = ReadRef(s_, p, at_)) {
        PushRef(begin, begin, p, *ref);
        return true;
      }
      Word(begin, begin);
      return true;
    }
    if (c == '.' && begin + 1 < s_.size() && IsAsciiDigit(s_[begin + 1])) {
      Push(Kind::Number, begin, NumberEnd(s_, begin));
      return true;
    }
    if (c == '#') {
      const size_t end = ErrorLiteralEnd(s_, begin);
      Push(end != 0 ? Kind::Error : Kind::Other, begin, end != 0 ? end : begin + 1);
      return true;
    }
    if (c == '<' || c == '>') {
      size_t end = begin + 1;
      if (end < s_.size() && (s_[end] == '=' || (c == '<' && s_[end] == '>'))) ++end;
      Push(Kind::Operator, begin, end);
      return true;
    }
    switch (c) {
      case '+': case '-': case '*': case '/': case '^': case '&': case '=': case '%':
        Push(Kind::Operator, begin, begin + 1);
        return true;
      case '(': Push(Kind::Open, begin, begin + 1); return true;
      case ')': Push(Kind::Close, begin, begin + 1); return true;
      case ',': Push(Kind::Comma, begin, begin + 1); return true;
      default:
        // Arrays, other separators: kept, but the formula does not compute.
        Push(Kind::Other, begin, begin + 1);
        return true;
    }
  }

  std::string_view s_;
  CellRef at_;
  size_t i_ = 0;
  std::vector<TokenView> out_;
};

}  // namespace

std::optional<std::vector<TokenView>> Tokenize(std::string_view body, CellRef at) { return Tokenizer(body, at).Run(); }

std::optional<std::string> SheetOfPrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.back() != '!') return std::nullopt;
  prefix.remove_suffix(1);
  if (prefix.empty() || prefix.front() == '[') return std::nullopt;
  if (prefix.front() == '\'') {
    if (prefix.size() < 2 || prefix.back() != '\'') return std::nullopt;
    std::string name;
    for (size_t i = 1; i + 1 < prefix.size(); ++i) {
      name += prefix[i];
      if (prefix[i] == '\'') ++i;  // '' stands for one quote
    }
    // A sheet name holds no ":", so one inside the quotes spans sheets.
    if (name.find(':') != std::string::npos) return std::nullopt;
    return name;
  }
  if (prefix.find(':') != std::string_view::npos) return std::nullopt;
  return std::string(prefix);
}

bool PrefixNamesSheet(std::string_view prefix, std::string_view sheet) {
  if (prefix.empty()) return true;
  const auto named = SheetOfPrefix(prefix);
  return named && EqualsIgnoringAsciiCase(*named, sheet);
}

}  // namespace lumbrel::host
