#include "host/formula.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/number_text.h"

namespace lumbrel::host {
namespace {

using Kind = FormulaToken::Kind;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '$' || c == '\\'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = Upper(c);
  return upper;
}

// ---------------------------------------------------------------------------------------------
// References

// Reads "[$]letters[$]digits", "[$]letters" or "[$]digits" from `s` at `pos` as absolute
// numbers and "$" flags.
struct RefPart {
  bool has_column = false, has_row = false;
  bool column_absolute = false, row_absolute = false;
  int32_t column = 0, row = 0;
};

bool ReadRefPart(std::string_view s, size_t& pos, RefPart& part) {
  size_t p = pos;
  RefPart r;
  if (p < s.size() && s[p] == '$') r.column_absolute = true, ++p;
  size_t letters = 0;
  int64_t column = 0;
  while (p < s.size() && IsLetter(s[p]) && letters < 4) {
    column = column * 26 + (Upper(s[p]) - 'A' + 1);
    ++p, ++letters;
  }
  if (letters > 0) {
    if (letters > 3 || column > kMaxColumns) return false;
    r.has_column = true;
    r.column = static_cast<int32_t>(column);
  } else if (r.column_absolute) {
    // "$" then digits: an absolute row.
    r.column_absolute = false;
    r.row_absolute = true;
  }
  if (r.has_column && p < s.size() && s[p] == '$') r.row_absolute = true, ++p;
  size_t digits = 0;
  int64_t row = 0;
  while (p < s.size() && IsDigit(s[p])) {
    row = row * 10 + (s[p] - '0');
    if (row > kMaxRows) return false;
    ++p, ++digits;
  }
  if (digits > 0) {
    if (row < 1) return false;
    r.has_row = true;
    r.row = static_cast<int32_t>(row);
  } else if (r.row_absolute && !r.has_column) {
    return false;
  } else if (r.row_absolute) {
    return false;  // "A$" alone
  }
  if (!r.has_row && !r.has_column) return false;
  pos = p;
  part = r;
  return true;
}

RefEnd Relative(const RefPart& part, CellRef at) {
  RefEnd end;
  end.row_absolute = part.row_absolute;
  end.column_absolute = part.column_absolute;
  end.row = part.has_row ? (part.row_absolute ? part.row : part.row - at.row) : 0;
  end.column = part.has_column ? (part.column_absolute ? part.column : part.column - at.column) : 0;
  return end;
}

// Tries to read a whole reference at `pos`: "A1", "A1:B2", "A:B", "1:2" (with "$" anywhere).
bool ReadRef(std::string_view s, size_t& pos, CellRef at, FormulaRef& ref) {
  size_t p = pos;
  RefPart a;
  if (!ReadRefPart(s, p, a)) return false;
  // A reference is not followed by a name character or "(" (that would be a name or a function).
  auto ends_cleanly = [&](size_t q) { return q >= s.size() || (!IsNameChar(s[q]) && s[q] != '(' && s[q] != '!'); };
  RefPart b;
  size_t q = p;
  bool range = false;
  if (q < s.size() && s[q] == ':') {
    ++q;
    if (ReadRefPart(s, q, b) && ends_cleanly(q)) range = true;
  }
  if (range) {
    if (a.has_row && a.has_column && b.has_row && b.has_column) {
      ref.shape = RefShape::Area;
    } else if (!a.has_row && !b.has_row && a.has_column && b.has_column) {
      ref.shape = RefShape::Columns;
    } else if (!a.has_column && !b.has_column && a.has_row && b.has_row) {
      ref.shape = RefShape::Rows;
    } else {
      return false;
    }
    ref.first = Relative(a, at);
    ref.last = Relative(b, at);
    pos = q;
    return true;
  }
  if (!a.has_row || !a.has_column || !ends_cleanly(p)) return false;
  ref.shape = RefShape::Cell;
  ref.first = ref.last = Relative(a, at);
  pos = p;
  return true;
}

// The absolute row or column of a reference end, for the formula at `at`.
int32_t AbsoluteRow(const RefEnd& end, CellRef at) { return end.row_absolute ? end.row : at.row + end.row; }
int32_t AbsoluteColumn(const RefEnd& end, CellRef at) {
  return end.column_absolute ? end.column : at.column + end.column;
}

bool HasRows(RefShape shape) { return shape != RefShape::Columns; }
bool HasColumns(RefShape shape) { return shape != RefShape::Rows; }

std::string EndA1(const FormulaRef& ref, const RefEnd& end, CellRef at) {
  std::string text;
  if (HasColumns(ref.shape)) {
    if (end.column_absolute) text += "$";
    text += ColumnLetters(AbsoluteColumn(end, at));
  }
  if (HasRows(ref.shape)) {
    if (end.row_absolute) text += "$";
    text += std::to_string(AbsoluteRow(end, at));
  }
  return text;
}

std::string RefA1(const FormulaRef& ref, CellRef at) {
  if (ref.lost || !ResolveRef(ref, at)) return "#REF!";
  std::string text = EndA1(ref, ref.first, at);
  if (ref.shape != RefShape::Cell) text += ":" + EndA1(ref, ref.last, at);
  return text;
}

// RefA1 into a buffer of at least 40 bytes, without allocating; returns the length.
size_t RenderRef(const FormulaRef& ref, CellRef at, char* out) {
  if (ref.lost || !ResolveRef(ref, at)) {
    std::memcpy(out, "#REF!", 5);
    return 5;
  }
  char* p = out;
  auto end = [&](const RefEnd& e) {
    if (HasColumns(ref.shape)) {
      if (e.column_absolute) *p++ = '$';
      int32_t column = AbsoluteColumn(e, at);
      char letters[4];
      int n = 0;
      while (column > 0) {
        letters[n++] = static_cast<char>('A' + (column - 1) % 26);
        column = (column - 1) / 26;
      }
      while (n > 0) *p++ = letters[--n];
    }
    if (HasRows(ref.shape)) {
      if (e.row_absolute) *p++ = '$';
      p = std::to_chars(p, p + 8, AbsoluteRow(e, at)).ptr;
    }
  };
  end(ref.first);
  if (ref.shape != RefShape::Cell) {
    *p++ = ':';
    end(ref.last);
  }
  return static_cast<size_t>(p - out);
}

void AppendNumber(std::string& key, int32_t number) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  key.append(buffer, result.ptr);
}

void AppendEndR1C1(std::string& key, const FormulaRef& ref, const RefEnd& end) {
  if (HasRows(ref.shape)) {
    key += end.row_absolute ? "R" : "R[";
    AppendNumber(key, end.row);
    if (!end.row_absolute) key += ']';
  }
  if (HasColumns(ref.shape)) {
    key += end.column_absolute ? "C" : "C[";
    AppendNumber(key, end.column);
    if (!end.column_absolute) key += ']';
  }
}

void AppendRefR1C1(std::string& key, const FormulaRef& ref) {
  if (ref.lost) {
    key += "#REF!";
    return;
  }
  AppendEndR1C1(key, ref, ref.first);
  if (ref.shape != RefShape::Cell) {
    key += ":";
    AppendEndR1C1(key, ref, ref.last);
  }
}

// ---------------------------------------------------------------------------------------------
// Tokens

// A token as the tokenizer finds it, its text a view into the formula.
struct RawToken {
  Kind kind = Kind::Other;
  std::string_view text;
  FormulaRef ref;
};

constexpr std::string_view kErrorLiterals[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};

// Splits the formula body (after "=") into tokens. False when it cannot be split (an open
// string); the caller then keeps the text as one piece.
bool Tokenize(std::string_view s, CellRef at, std::vector<RawToken>& out) {
  out.clear();
  size_t i = 0;
  auto push = [&](Kind kind, size_t begin, size_t end) {
    RawToken& token = out.emplace_back();
    token.kind = kind;
    token.text = s.substr(begin, end - begin);
  };
  while (i < s.size()) {
    const char c = s[i];
    const size_t begin = i;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
      push(Kind::Space, begin, i);
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      push(Kind::Text, begin, i);
    } else if (c == '\'') {
      // A quoted sheet name: the reference that follows belongs to another sheet.
      ++i;
      while (i < s.size() && !(s[i] == '\'' && (i + 1 >= s.size() || s[i + 1] != '\''))) i += (s[i] == '\'') ? 2 : 1;
      if (i >= s.size()) return false;
      ++i;
      while (i < s.size() && (IsNameChar(s[i]) || s[i] == '!' || s[i] == ':')) ++i;
      push(Kind::Other, begin, i);
    } else if (c == '#') {
      bool found = false;
      for (std::string_view e : kErrorLiterals) {
        if (s.size() - i >= e.size() && UpperText(s.substr(i, e.size())) == e) {
          i += e.size();
          found = true;
          break;
        }
      }
      if (!found) ++i;
      push(found ? Kind::Error : Kind::Other, begin, i);
    } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1])) || c == '$' || IsLetter(c) ||
               c == '_' || c == '\\') {
      FormulaRef ref;
      size_t p = i;
      if (ReadRef(s, p, at, ref)) {
        RawToken& token = out.emplace_back();
        token.kind = Kind::Ref;
        token.text = s.substr(i, p - i);
        token.ref = ref;
        i = p;
        continue;
      }
      if (IsDigit(c) || c == '.') {
        while (i < s.size() && IsDigit(s[i])) ++i;
        if (i < s.size() && s[i] == '.') {
          ++i;
          while (i < s.size() && IsDigit(s[i])) ++i;
        }
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
          size_t q = i + 1;
          if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
          if (q < s.size() && IsDigit(s[q])) {
            i = q;
            while (i < s.size() && IsDigit(s[i])) ++i;
          }
        }
        push(Kind::Number, begin, i);
        continue;
      }
      while (i < s.size() && IsNameChar(s[i])) ++i;
      if (i < s.size() && s[i] == '!') {
        // Sheet1!A1: another sheet's reference, kept as written.
        ++i;
        while (i < s.size() && (IsNameChar(s[i]) || s[i] == ':')) ++i;
        push(Kind::Other, begin, i);
      } else if (i < s.size() && s[i] == '(') {
        push(Kind::Function, begin, i);
      } else {
        const std::string upper = UpperText(s.substr(begin, i - begin));
        push(upper == "TRUE" || upper == "FALSE" ? Kind::Logical : Kind::Name, begin, i);
      }
    } else if (c == '<' || c == '>') {
      ++i;
      if (i < s.size() && (s[i] == '=' || (c == '<' && s[i] == '>'))) ++i;
      push(Kind::Operator, begin, i);
    } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '&' || c == '=' || c == '%') {
      ++i;
      push(Kind::Operator, begin, i);
    } else if (c == '(') {
      ++i;
      push(Kind::Open, begin, i);
    } else if (c == ')') {
      ++i;
      push(Kind::Close, begin, i);
    } else if (c == ',') {
      ++i;
      push(Kind::Comma, begin, i);
    } else {
      // Arrays, structured references, other separators: kept, but the formula does not compute.
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      push(Kind::Other, begin, i);
    }
  }
  return true;
}

template <typename Token>
std::string KeyFromTokens(const std::vector<Token>& tokens) {
  std::string key = "=";
  for (const auto& token : tokens) {
    if (token.kind == Kind::Ref) {
      AppendRefR1C1(key, token.ref);
    } else {
      key += token.text;
    }
  }
  return key;
}

std::string_view Body(std::string_view text) {
  if (!text.empty() && text[0] == '=') text.remove_prefix(1);
  return text;
}

// ---------------------------------------------------------------------------------------------
// Values in formulas

struct Result {
  Value value;
  std::optional<Block> block;  // set for a reference
};

// Number for arithmetic: empty 0, logical 1/0, a text that reads as a number, else #VALUE!.
bool ToNumber(const Value& v, double& number, CellError& error) {
  switch (v.variant().index()) {
    case 0: number = 0; return true;
    case 1: number = v.Number(); return true;
    case 2:
      if (ParseTypedNumber(v.Text(), number)) return true;
      error = CellError::Value;
      return false;
    case 3: number = v.Logical() ? 1 : 0; return true;
    default: error = v.Error(); return false;
  }
}

bool ToText(const Value& v, std::string& text, CellError& error) {
  switch (v.variant().index()) {
    case 0: text.clear(); return true;
    case 1: text = NumberText(v.Number()); return true;
    case 2: text = v.Text(); return true;
    case 3: text = v.Logical() ? "TRUE" : "FALSE"; return true;
    default: error = v.Error(); return false;
  }
}

// Logical for IF, AND, OR, NOT: numbers non-zero, the texts "TRUE"/"FALSE", empty FALSE.
bool ToLogical(const Value& v, bool& logical, CellError& error) {
  switch (v.variant().index()) {
    case 0: logical = false; return true;
    case 1: logical = v.Number() != 0; return true;
    case 2: {
      const std::string upper = UpperText(v.Text());
      if (upper == "TRUE" || upper == "FALSE") {
        logical = upper == "TRUE";
        return true;
      }
      error = CellError::Value;
      return false;
    }
    case 3: logical = v.Logical(); return true;
    default: error = v.Error(); return false;
  }
}

Value NumberResult(double number) {
  if (!std::isfinite(number)) return CellError::Num;
  return number;
}

struct Builtin;

class Evaluator {
 public:
  Evaluator(const std::vector<FormulaToken>& tokens, const std::vector<Formula::Node>& nodes, CellRef at,
            FormulaContext& context)
      : tokens_(tokens), nodes_(nodes), at_(at), context_(context) {}

  Result Eval(int32_t index);
  Value Scalar(int32_t index) {
    // The common case, a single cell, read straight away.
    const Formula::Node& n = node(index);
    if (n.kind == Formula::Node::Kind::Ref) {
      const FormulaRef& ref = tokens_[static_cast<size_t>(n.token)].ref;
      if (ref.shape == RefShape::Cell && !ref.lost) {
        const CellRef cell{ref.first.row_absolute ? ref.first.row : at_.row + ref.first.row,
                           ref.first.column_absolute ? ref.first.column : at_.column + ref.first.column};
        if (cell.row < 1 || cell.row > kMaxRows || cell.column < 1 || cell.column > kMaxColumns) return CellError::Ref;
        return context_.CellValue(cell);
      }
    }
    return Scalar(Eval(index));
  }
  Value Scalar(const Result& r) {
    if (!r.block) return r.value;
    if (r.block->IsSingleCell()) return context_.CellValue(r.block->first);
    return CellError::Value;
  }
  const Formula::Node& node(int32_t index) const { return nodes_[static_cast<size_t>(index)]; }
  FormulaContext& context() { return context_; }
  CellRef at() const { return at_; }

 private:
  Value Binary(const Formula::Node& n);
  Result Call(const Formula::Node& n);

  const std::vector<FormulaToken>& tokens_;
  const std::vector<Formula::Node>& nodes_;
  CellRef at_;
  FormulaContext& context_;
};

// The evaluator's own functions, by name; everything else goes to the workbook's provider.
struct Builtin {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  Result (*call)(Evaluator& e, const Formula::Node& n);
};

Result FnIf(Evaluator& e, const Formula::Node& n) {
  const Value condition = e.Scalar(n.args[0]);
  bool yes = false;
  CellError error{};
  if (!ToLogical(condition, yes, error)) return {error, {}};
  if (yes) {
    if (e.node(n.args[1]).kind == Formula::Node::Kind::Missing) return {0.0, {}};
    return e.Eval(n.args[1]);
  }
  if (n.args.size() < 3) return {false, {}};
  if (e.node(n.args[2]).kind == Formula::Node::Kind::Missing) return {0.0, {}};
  return e.Eval(n.args[2]);
}

Result FnRound(Evaluator& e, const Formula::Node& n) {
  double number = 0, digits = 0;
  CellError error{};
  if (!ToNumber(e.Scalar(n.args[0]), number, error)) return {error, {}};
  if (!ToNumber(e.Scalar(n.args[1]), digits, error)) return {error, {}};
  if (digits > 400) digits = 400;
  if (digits < -400) digits = -400;
  return {NumberResult(RoundDecimal(number, static_cast<int>(std::trunc(digits)))), {}};
}

Result FnSum(Evaluator& e, const Formula::Node& n) {
  double sum = 0;
  std::optional<CellError> error;
  for (int32_t arg : n.args) {
    if (e.node(arg).kind == Formula::Node::Kind::Missing) continue;
    Result r = e.Eval(arg);
    if (r.block) {
      // In a block only numbers count; the first error value wins.
      e.context().VisitValues(*r.block, [&](const Value& v) {
        if (error) return;
        if (v.IsNumber()) sum += v.Number();
        if (v.IsError()) error = v.Error();
      });
      if (error) return {*error, {}};
      continue;
    }
    double number = 0;
    CellError err{};
    if (!ToNumber(r.value, number, err)) return {err, {}};
    sum += number;
  }
  return {NumberResult(sum), {}};
}

Result FnAbs(Evaluator& e, const Formula::Node& n) {
  double number = 0;
  CellError error{};
  if (!ToNumber(e.Scalar(n.args[0]), number, error)) return {error, {}};
  return {std::fabs(number), {}};
}

Result FnInt(Evaluator& e, const Formula::Node& n) {
  double number = 0;
  CellError error{};
  if (!ToNumber(e.Scalar(n.args[0]), number, error)) return {error, {}};
  return {std::floor(number), {}};
}

Result FnNot(Evaluator& e, const Formula::Node& n) {
  bool logical = false;
  CellError error{};
  if (!ToLogical(e.Scalar(n.args[0]), logical, error)) return {error, {}};
  return {!logical, {}};
}

Result AndOr(Evaluator& e, const Formula::Node& n, bool is_and) {
  bool result = is_and;
  bool any = false;
  std::optional<CellError> error;
  auto take = [&](bool logical) {
    any = true;
    result = is_and ? (result && logical) : (result || logical);
  };
  for (int32_t arg : n.args) {
    Result r = e.Eval(arg);
    if (r.block) {
      e.context().VisitValues(*r.block, [&](const Value& v) {
        if (error) return;
        if (v.IsError()) error = v.Error();
        if (v.IsNumber()) take(v.Number() != 0);
        if (v.IsLogical()) take(v.Logical());
      });
      if (error) return {*error, {}};
      continue;
    }
    bool logical = false;
    CellError err{};
    if (!ToLogical(r.value, logical, err)) return {err, {}};
    take(logical);
  }
  if (!any) return {CellError::Value, {}};
  return {result, {}};
}
Result FnAnd(Evaluator& e, const Formula::Node& n) { return AndOr(e, n, true); }
Result FnOr(Evaluator& e, const Formula::Node& n) { return AndOr(e, n, false); }

size_t CodePoints(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

Result FnLen(Evaluator& e, const Formula::Node& n) {
  std::string text;
  CellError error{};
  if (!ToText(e.Scalar(n.args[0]), text, error)) return {error, {}};
  return {static_cast<double>(CodePoints(text)), {}};
}

Result FnConcatenate(Evaluator& e, const Formula::Node& n) {
  std::string joined;
  for (int32_t arg : n.args) {
    std::string text;
    CellError error{};
    if (!ToText(e.Scalar(arg), text, error)) return {error, {}};
    joined += text;
  }
  return {std::move(joined), {}};
}

constexpr Builtin kBuiltins[] = {
    {"IF", 2, 3, &FnIf},       {"ROUND", 2, 2, &FnRound}, {"SUM", 1, 255, &FnSum}, {"ABS", 1, 1, &FnAbs},
    {"INT", 1, 1, &FnInt},     {"NOT", 1, 1, &FnNot},     {"AND", 1, 255, &FnAnd}, {"OR", 1, 255, &FnOr},
    {"LEN", 1, 1, &FnLen},     {"CONCATENATE", 1, 255, &FnConcatenate},
};

int32_t FindBuiltin(std::string_view upper_name) {
  for (size_t i = 0; i < std::size(kBuiltins); ++i) {
    if (kBuiltins[i].name == upper_name) return static_cast<int32_t>(i);
  }
  return -1;
}

// Compares as the sheet does: numbers < texts < logicals; an empty cell takes the other side's
// kind (0, "", FALSE). Errors go to the caller first.
int Compare(const Value& a, const Value& b, FormulaContext& context) {
  // An empty side takes the other side's kind: 0, "" or FALSE.
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  auto rank = [](const Value& v, const Value& other) {
    const Value& kind = v.IsEmpty() ? other : v;
    return kind.IsNumber() ? 0 : kind.IsText() ? 1 : 2;
  };
  const int ra = rank(a, b), rb = rank(b, a);
  if (ra != rb) return ra < rb ? -1 : 1;
  auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  if (ra == 0) return sign(a.IsEmpty() ? 0.0 : a.Number(), b.IsEmpty() ? 0.0 : b.Number());
  if (ra == 1) {
    if (a.IsEmpty()) return b.Text().empty() ? 0 : -1;
    if (b.IsEmpty()) return a.Text().empty() ? 0 : 1;
    const int c = context.CompareTexts(a.Text(), b.Text());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return sign(a.IsEmpty() ? false : a.Logical(), b.IsEmpty() ? false : b.Logical());
}

Value Evaluator::Binary(const Formula::Node& n) {
  const Value a = Scalar(n.args[0]);
  const Value b = Scalar(n.args[1]);
  CellError error{};
  if (n.op == '&') {
    std::string left, right;
    if (!ToText(a, left, error) || !ToText(b, right, error)) return error;
    return left + right;
  }
  if (n.op == '=' || n.op == '<' || n.op == '>' || n.op == 'l' || n.op == 'g' || n.op == 'n') {
    if (a.IsError()) return a;
    if (b.IsError()) return b;
    const int c = Compare(a, b, context_);
    switch (n.op) {
      case '=': return c == 0;
      case 'n': return c != 0;
      case '<': return c < 0;
      case '>': return c > 0;
      case 'l': return c <= 0;
      default: return c >= 0;
    }
  }
  double x = 0, y = 0;
  if (!ToNumber(a, x, error) || !ToNumber(b, y, error)) return error;
  switch (n.op) {
    case '+': return NumberResult(x + y);
    case '-': return NumberResult(x - y);
    case '*': return NumberResult(x * y);
    case '/':
      if (y == 0) return CellError::Div0;
      return NumberResult(x / y);
    default:  // '^'
      if (x == 0 && y == 0) return CellError::Num;
      if (x == 0 && y < 0) return CellError::Div0;
      return NumberResult(std::pow(x, y));
  }
}

Result Evaluator::Call(const Formula::Node& n) {
  if (n.builtin >= 0) return kBuiltins[n.builtin].call(*this, n);
  std::vector<FormulaArgument> args;
  args.reserve(n.args.size());
  for (int32_t arg : n.args) {
    FormulaArgument& a = args.emplace_back();
    if (node(arg).kind == Formula::Node::Kind::Missing) {
      a.omitted = true;
      continue;
    }
    Result r = Eval(arg);
    if (r.block) {
      a.value = context_.CellValue(r.block->first);
      a.range = context_.MakeRange(*r.block);
    } else {
      a.value = std::move(r.value);
    }
  }
  return {context_.CallFunction(n.text, args, at_), {}};
}

Result Evaluator::Eval(int32_t index) {
  const Formula::Node& n = node(index);
  using NK = Formula::Node::Kind;
  switch (n.kind) {
    case NK::Number: return {n.number, {}};
    case NK::Text: return {n.text, {}};
    case NK::Logical: return {n.logical, {}};
    case NK::Error: return {n.error, {}};
    case NK::Missing: return {Value(), {}};
    case NK::Ref: {
      const FormulaRef& ref = tokens_[static_cast<size_t>(n.token)].ref;
      auto block = ref.lost ? std::nullopt : ResolveRef(ref, at_);
      if (!block) return {CellError::Ref, {}};
      return {Value(), block};
    }
    case NK::Negate:
    case NK::Plus:
    case NK::Percent: {
      const Value v = Scalar(n.args[0]);
      double x = 0;
      CellError error{};
      if (!ToNumber(v, x, error)) return {error, {}};
      if (n.kind == NK::Negate) return {NumberResult(-x), {}};
      if (n.kind == NK::Percent) return {NumberResult(x / 100), {}};
      return {x, {}};
    }
    case NK::Binary: return {Binary(n), {}};
    case NK::Call: return Call(n);
  }
  return {CellError::Value, {}};
}

// ---------------------------------------------------------------------------------------------
// Parsing: recursive descent over the tokens, spaces skipped.

class Parser {
 public:
  Parser(const std::vector<FormulaToken>& tokens, std::vector<Formula::Node>& nodes,
         std::vector<std::string>& outside)
      : tokens_(tokens), nodes_(nodes), outside_(outside) {}

  int32_t ParseAll() {
    const int32_t root = Comparison();
    if (root < 0) return -1;
    SkipSpace();
    if (pos_ != tokens_.size()) return -1;
    return root;
  }

 private:
  // Nesting beyond this is refused rather than risking the stack.
  static constexpr int kMaxDepth = 100;

  void SkipSpace() {
    while (pos_ < tokens_.size() && tokens_[pos_].kind == Kind::Space) ++pos_;
  }
  const FormulaToken* Peek() {
    SkipSpace();
    return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr;
  }
  bool PeekOperator(std::string_view op) {
    const FormulaToken* t = Peek();
    return t && t->kind == Kind::Operator && t->text == op;
  }
  int32_t Add(Formula::Node node) {
    nodes_.push_back(std::move(node));
    return static_cast<int32_t>(nodes_.size() - 1);
  }
  int32_t MakeBinary(char op, int32_t a, int32_t b) {
    Formula::Node n;
    n.kind = Formula::Node::Kind::Binary;
    n.op = op;
    n.args = {a, b};
    return Add(std::move(n));
  }

  int32_t Comparison() {
    if (++depth_ > kMaxDepth) return -1;
    int32_t left = Concat();
    while (left >= 0) {
      const FormulaToken* t = Peek();
      if (!t || t->kind != Kind::Operator) break;
      char op = 0;
      if (t->text == "=") op = '=';
      else if (t->text == "<") op = '<';
      else if (t->text == ">") op = '>';
      else if (t->text == "<=") op = 'l';
      else if (t->text == ">=") op = 'g';
      else if (t->text == "<>") op = 'n';
      else break;
      ++pos_;
      const int32_t right = Concat();
      if (right < 0) return -1;
      left = MakeBinary(op, left, right);
    }
    --depth_;
    return left;
  }
  int32_t Concat() {
    int32_t left = Additive();
    while (left >= 0 && PeekOperator("&")) {
      ++pos_;
      const int32_t right = Additive();
      if (right < 0) return -1;
      left = MakeBinary('&', left, right);
    }
    return left;
  }
  int32_t Additive() {
    int32_t left = Multiplicative();
    while (left >= 0 && (PeekOperator("+") || PeekOperator("-"))) {
      const char op = tokens_[pos_].text[0];
      ++pos_;
      const int32_t right = Multiplicative();
      if (right < 0) return -1;
      left = MakeBinary(op, left, right);
    }
    return left;
  }
  int32_t Multiplicative() {
    int32_t left = Power();
    while (left >= 0 && (PeekOperator("*") || PeekOperator("/"))) {
      const char op = tokens_[pos_].text[0];
      ++pos_;
      const int32_t right = Power();
      if (right < 0) return -1;
      left = MakeBinary(op, left, right);
    }
    return left;
  }
  int32_t Power() {
    int32_t left = Unary();
    while (left >= 0 && PeekOperator("^")) {
      ++pos_;
      const int32_t right = Unary();
      if (right < 0) return -1;
      left = MakeBinary('^', left, right);
    }
    return left;
  }
  // A sign binds tighter than "^", as in the spreadsheet: -2^2 is 4.
  int32_t Unary() {
    if (PeekOperator("-") || PeekOperator("+")) {
      const bool negate = tokens_[pos_].text == "-";
      ++pos_;
      if (++depth_ > kMaxDepth) return -1;
      const int32_t operand = Unary();
      --depth_;
      if (operand < 0) return -1;
      Formula::Node n;
      n.kind = negate ? Formula::Node::Kind::Negate : Formula::Node::Kind::Plus;
      n.args = {operand};
      return Add(std::move(n));
    }
    int32_t operand = Primary();
    while (operand >= 0 && PeekOperator("%")) {
      ++pos_;
      Formula::Node n;
      n.kind = Formula::Node::Kind::Percent;
      n.args = {operand};
      operand = Add(std::move(n));
    }
    return operand;
  }
  int32_t Primary() {
    const FormulaToken* t = Peek();
    if (!t) return -1;
    Formula::Node n;
    switch (t->kind) {
      case Kind::Number: {
        double number = 0;
        if (!ParseTypedNumber(t->text, number)) return -1;
        n.kind = Formula::Node::Kind::Number;
        n.number = number;
        ++pos_;
        return Add(std::move(n));
      }
      case Kind::Text: {
        n.kind = Formula::Node::Kind::Text;
        // Strip the quotes and undo the doubled quote.
        const std::string& raw = t->text;
        for (size_t i = 1; i + 1 < raw.size(); ++i) {
          n.text += raw[i];
          if (raw[i] == '"') ++i;
        }
        ++pos_;
        return Add(std::move(n));
      }
      case Kind::Logical:
        n.kind = Formula::Node::Kind::Logical;
        n.logical = UpperText(t->text) == "TRUE";
        ++pos_;
        return Add(std::move(n));
      case Kind::Error: {
        CellError error{};
        if (!ParseErrorText(t->text, error)) return -1;
        n.kind = Formula::Node::Kind::Error;
        n.error = error;
        ++pos_;
        return Add(std::move(n));
      }
      case Kind::Ref:
        n.kind = Formula::Node::Kind::Ref;
        n.token = static_cast<int32_t>(pos_);
        ++pos_;
        return Add(std::move(n));
      case Kind::Open: {
        ++pos_;
        const int32_t inner = Comparison();
        if (inner < 0) return -1;
        const FormulaToken* close = Peek();
        if (!close || close->kind != Kind::Close) return -1;
        ++pos_;
        return inner;
      }
      case Kind::Function: return Call();
      case Kind::Space:
      case Kind::Name:
      case Kind::Operator:
      case Kind::Close:
      case Kind::Comma:
      case Kind::Other:
        return -1;
    }
    return -1;
  }
  int32_t Call() {
    Formula::Node n;
    n.kind = Formula::Node::Kind::Call;
    n.text = UpperText(tokens_[pos_].text);
    ++pos_;  // the name
    ++pos_;  // "(" follows the name directly
    if (++depth_ > kMaxDepth) return -1;
    const FormulaToken* t = Peek();
    if (t && t->kind == Kind::Close) {
      ++pos_;
    } else {
      for (;;) {
        t = Peek();
        if (t && (t->kind == Kind::Comma || t->kind == Kind::Close)) {
          Formula::Node missing;
          missing.kind = Formula::Node::Kind::Missing;
          n.args.push_back(Add(std::move(missing)));
        } else {
          const int32_t arg = Comparison();
          if (arg < 0) return -1;
          n.args.push_back(arg);
        }
        t = Peek();
        if (!t) return -1;
        if (t->kind == Kind::Close) {
          ++pos_;
          break;
        }
        if (t->kind != Kind::Comma) return -1;
        ++pos_;
      }
    }
    --depth_;
    n.builtin = FindBuiltin(n.text);
    if (n.builtin >= 0) {
      const Builtin& b = kBuiltins[n.builtin];
      if (n.args.size() < b.min_args || n.args.size() > b.max_args) return -1;
    } else {
      bool known = false;
      for (const auto& name : outside_) known = known || name == n.text;
      if (!known) outside_.push_back(n.text);
    }
    return Add(std::move(n));
  }

  const std::vector<FormulaToken>& tokens_;
  std::vector<Formula::Node>& nodes_;
  std::vector<std::string>& outside_;
  size_t pos_ = 0;
  int depth_ = 0;
};

constexpr int32_t kMaxTreeHeight = 1000;

}  // namespace

std::optional<Block> ResolveRef(const FormulaRef& ref, CellRef at) {
  Block block;
  if (ref.shape == RefShape::Columns) {
    block.first = {1, AbsoluteColumn(ref.first, at)};
    block.last = {kMaxRows, AbsoluteColumn(ref.last, at)};
  } else if (ref.shape == RefShape::Rows) {
    block.first = {AbsoluteRow(ref.first, at), 1};
    block.last = {AbsoluteRow(ref.last, at), kMaxColumns};
  } else {
    block.first = {AbsoluteRow(ref.first, at), AbsoluteColumn(ref.first, at)};
    block.last = {AbsoluteRow(ref.last, at), AbsoluteColumn(ref.last, at)};
  }
  auto inside = [](CellRef c) { return c.row >= 1 && c.row <= kMaxRows && c.column >= 1 && c.column <= kMaxColumns; };
  if (!inside(block.first) || !inside(block.last)) return std::nullopt;
  if (block.first.row > block.last.row) std::swap(block.first.row, block.last.row);
  if (block.first.column > block.last.column) std::swap(block.first.column, block.last.column);
  return block;
}

std::unique_ptr<Formula> Formula::FromA1(std::string_view text, CellRef at) {
  std::unique_ptr<Formula> formula(new Formula());
  std::vector<RawToken> raw;
  if (Tokenize(Body(text), at, raw)) {
    formula->tokens_.reserve(raw.size());
    for (const auto& r : raw) formula->tokens_.push_back({r.kind, std::string(r.text), r.ref});
  } else {
    FormulaToken& whole = formula->tokens_.emplace_back();
    whole.kind = Kind::Other;
    whole.text = std::string(Body(text));
  }
  formula->Parse();
  return formula;
}

std::unique_ptr<Formula> Formula::FromTokens(std::vector<FormulaToken> tokens) {
  std::unique_ptr<Formula> formula(new Formula());
  formula->tokens_ = std::move(tokens);
  formula->Parse();
  return formula;
}

std::string Formula::KeyOf(std::string_view text, CellRef at) {
  thread_local std::vector<RawToken> tokens;
  if (!Tokenize(Body(text), at, tokens)) return "=" + std::string(Body(text));
  return KeyFromTokens(tokens);
}

void Formula::Parse() {
  key_ = KeyFromTokens(tokens_);
  for (const auto& token : tokens_) {
    if (token.kind != Kind::Ref) continue;
    const FormulaRef& r = token.ref;
    if (HasRows(r.shape)) {
      row_sensitive_ = row_sensitive_ || r.first.row_absolute || r.first.row != 0 || r.last.row_absolute ||
                       r.last.row != 0;
    }
    if (HasColumns(r.shape)) {
      column_sensitive_ = column_sensitive_ || r.first.column_absolute || r.first.column != 0 ||
                          r.last.column_absolute || r.last.column != 0;
    }
  }
  Parser parser(tokens_, nodes_, outside_functions_);
  root_ = parser.ParseAll();
  if (root_ >= 0) {
    // Children stand before their parents, so one pass finds the tree's height; a tree too
    // tall to evaluate safely on the stack does not compute.
    std::vector<int32_t> height(nodes_.size(), 1);
    for (size_t i = 0; i < nodes_.size(); ++i) {
      for (int32_t child : nodes_[i].args) height[i] = std::max(height[i], height[static_cast<size_t>(child)] + 1);
      if (height[i] > kMaxTreeHeight) root_ = -1;
      height_ = std::max(height_, height[i]);
    }
  }
  if (root_ < 0) {
    nodes_.clear();
    outside_functions_.clear();
  }
  has_outside_names_ = root_ < 0 || !outside_functions_.empty();
  insert_stable_ = !has_outside_names_;
  for (const auto& token : tokens_) {
    if (token.kind == Kind::Ref && token.ref.shape != RefShape::Cell) insert_stable_ = false;
  }
}

bool Formula::RowLocal(int32_t column, int32_t first, int32_t last) const {
  if (has_outside_names_) return false;
  for (const auto& token : tokens_) {
    if (token.kind != Kind::Ref) continue;
    const FormulaRef& r = token.ref;
    if (r.lost || r.shape != RefShape::Cell || r.first.row_absolute || r.first.row != 0) return false;
    const int32_t c = r.first.column_absolute ? r.first.column : column + r.first.column;
    if (c < first || c > last) return false;
  }
  return true;
}

std::string Formula::ToA1(CellRef at) const {
  std::string text = "=";
  for (const auto& token : tokens_) {
    if (token.kind == Kind::Ref) {
      text += RefA1(token.ref, at);
    } else {
      text += token.text;
    }
  }
  return text;
}

bool Formula::MatchesA1(std::string_view text, CellRef at) const {
  if (text.empty() || text[0] != '=') return false;
  size_t pos = 1;
  for (const auto& token : tokens_) {
    if (token.kind == Kind::Ref) {
      // References are short; rendering one costs less than tokenizing the whole text.
      char buffer[40];
      const size_t size = RenderRef(token.ref, at, buffer);
      if (text.compare(pos, size, std::string_view(buffer, size)) != 0) return false;
      pos += size;
    } else {
      if (text.compare(pos, token.text.size(), token.text) != 0) return false;
      pos += token.text.size();
    }
  }
  return pos == text.size();
}

std::optional<std::vector<FormulaToken>> Formula::AfterInsert(bool columns, int32_t position, int32_t count,
                                                              CellRef old_at, CellRef new_at) const {
  std::vector<FormulaToken> tokens = tokens_;
  bool changed = false;
  for (auto& token : tokens) {
    if (token.kind != Kind::Ref || token.ref.lost) continue;
    FormulaRef& ref = token.ref;
    if (!ResolveRef(ref, old_at)) continue;  // already off the sheet: stays "#REF!"
    const FormulaRef before = ref;
    for (RefEnd* end : {&ref.first, &ref.last}) {
      if (columns) {
        if (!HasColumns(ref.shape)) continue;
        int32_t column = AbsoluteColumn(*end, old_at);
        if (column >= position) column += count;
        if (column > kMaxColumns) ref.lost = true;
        end->column = end->column_absolute ? column : column - new_at.column;
      } else {
        if (!HasRows(ref.shape)) continue;
        int32_t row = AbsoluteRow(*end, old_at);
        if (row >= position) row += count;
        if (row > kMaxRows) ref.lost = true;
        end->row = end->row_absolute ? row : row - new_at.row;
      }
    }
    if (ref.shape == RefShape::Cell) ref.last = ref.first;
    changed = changed || !(ref == before);
  }
  if (!changed) return std::nullopt;
  return tokens;
}

std::optional<Value> Formula::Evaluate(CellRef at, FormulaContext& context) const {
  if (root_ < 0) return std::nullopt;
  for (const auto& name : outside_functions_) {
    if (!context.HasFunction(name)) return std::nullopt;
  }
  Evaluator evaluator(tokens_, nodes_, at, context);
  Value result = evaluator.Scalar(root_);
  // A formula that names an empty cell shows 0.
  if (result.IsEmpty()) return Value(0.0);
  return result;
}

}  // namespace lumbrel::host
