#include "host/formula_parser.h"

#include <algorithm>
#include <optional>

#include "host/ascii.h"
#include "host/formula_functions.h"
#include "host/number_text.h"

namespace lumbrel::host {
namespace {

// Nesting beyond this is refused rather than risking the stack; each level of parentheses
// takes up to two.
constexpr int kMaxDepth = 200;
// A tree taller than this does not compute: its evaluation would go too deep.
constexpr int32_t kMaxTreeHeight = 1000;

struct OperatorEntry {
  std::string_view text;
  BinaryOp op;
  int level;  // higher binds tighter; every level groups from the left: 2^3^2 is 64
};
constexpr OperatorEntry kBinaryOperators[] = {
    {"=", BinaryOp::Equal, 1},     {"<>", BinaryOp::NotEqual, 1},  {"<", BinaryOp::Less, 1},
    {">", BinaryOp::Greater, 1},   {"<=", BinaryOp::LessEqual, 1}, {">=", BinaryOp::GreaterEqual, 1},
    {"&", BinaryOp::Concat, 2},    {"+", BinaryOp::Add, 3},        {"-", BinaryOp::Subtract, 3},
    {"*", BinaryOp::Multiply, 4},  {"/", BinaryOp::Divide, 4},     {"^", BinaryOp::Power, 5},
};

class Parser {
 public:
  explicit Parser(const std::vector<FormulaToken>& tokens) : tokens_(tokens) {}

  ParsedFormula Run() && {
    out_.root = Expression(0);
    SkipSpace();
    if (out_.root >= 0 && pos_ != tokens_.size()) out_.root = -1;
    if (out_.root >= 0) {
      // Children stand before their parents, so one pass finds the tree's height.
      std::vector<int32_t> height(out_.nodes.size(), 1);
      for (size_t i = 0; i < out_.nodes.size(); ++i) {
        for (int32_t child : out_.nodes[i].args) height[i] = std::max(height[i], height[static_cast<size_t>(child)] + 1);
        out_.height = std::max(out_.height, height[i]);
      }
      if (out_.height > kMaxTreeHeight) out_.root = -1;
    }
    if (out_.root < 0) {
      out_.nodes.clear();
      out_.outside_functions.clear();
      out_.height = 1;
    }
    return std::move(out_);
  }

 private:
  void SkipSpace() {
    while (pos_ < tokens_.size() && tokens_[pos_].kind == TokenKind::Space) ++pos_;
  }
  const FormulaToken* Peek() {
    SkipSpace();
    return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr;
  }
  bool PeekOperator(std::string_view op) {
    const FormulaToken* t = Peek();
    return t && t->kind == TokenKind::Operator && t->text == op;
  }
  const OperatorEntry* PeekBinary() {
    const FormulaToken* t = Peek();
    if (!t || t->kind != TokenKind::Operator) return nullptr;
    for (const auto& entry : kBinaryOperators) {
      if (entry.text == t->text) return &entry;
    }
    return nullptr;
  }
  int32_t Add(FormulaNode node) {
    out_.nodes.push_back(std::move(node));
    return static_cast<int32_t>(out_.nodes.size() - 1);
  }

  // Operands joined by operators of `min_level` and above.
  int32_t Expression(int min_level) {
    if (++depth_ > kMaxDepth) return -1;
    int32_t left = Unary();
    while (left >= 0) {
      const OperatorEntry* entry = PeekBinary();
      if (!entry || entry->level < min_level) break;
      ++pos_;
      const int32_t right = Expression(entry->level + 1);
      if (right < 0) return -1;
      FormulaNode n;
      n.kind = FormulaNode::Kind::Binary;
      n.op = entry->op;
      n.args = {left, right};
      left = Add(std::move(n));
    }
    --depth_;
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
      FormulaNode n;
      n.kind = negate ? FormulaNode::Kind::Negate : FormulaNode::Kind::Plus;
      n.args = {operand};
      return Add(std::move(n));
    }
    int32_t operand = Primary();
    while (operand >= 0 && PeekOperator("%")) {
      ++pos_;
      FormulaNode n;
      n.kind = FormulaNode::Kind::Percent;
      n.args = {operand};
      operand = Add(std::move(n));
    }
    return operand;
  }

  int32_t Primary() {
    const FormulaToken* t = Peek();
    if (!t) return -1;
    FormulaNode n;
    switch (t->kind) {
      case TokenKind::Number: {
        const std::optional<double> number = ParseTypedNumber(t->text);
        if (!number) return -1;
        n.kind = FormulaNode::Kind::Number;
        n.number = *number;
        ++pos_;
        return Add(std::move(n));
      }
      case TokenKind::Text: {
        n.kind = FormulaNode::Kind::Text;
        // Strip the quotes and undo the doubled quote.
        const std::string& raw = t->text;
        for (size_t i = 1; i + 1 < raw.size(); ++i) {
          n.text += raw[i];
          if (raw[i] == '"') ++i;
        }
        ++pos_;
        return Add(std::move(n));
      }
      case TokenKind::Logical:
        n.kind = FormulaNode::Kind::Logical;
        n.logical = EqualsIgnoringAsciiCase(t->text, "TRUE");
        ++pos_;
        return Add(std::move(n));
      case TokenKind::Error: {
        const std::optional<CellError> error = ParseErrorText(t->text);
        if (!error) return -1;
        n.kind = FormulaNode::Kind::Error;
        n.error = *error;
        ++pos_;
        return Add(std::move(n));
      }
      case TokenKind::Ref:
        n.kind = FormulaNode::Kind::Ref;
        n.token = static_cast<int32_t>(pos_);
        ++pos_;
        return Add(std::move(n));
      case TokenKind::Open: {
        ++pos_;
        const int32_t inner = Expression(0);
        if (inner < 0) return -1;
        const FormulaToken* close = Peek();
        if (!close || close->kind != TokenKind::Close) return -1;
        ++pos_;
        out_.nodes[static_cast<size_t>(inner)].parenthesised = true;
        return inner;
      }
      case TokenKind::Function: return Call();
      case TokenKind::Space:
      case TokenKind::Name:
      case TokenKind::Operator:
      case TokenKind::Close:
      case TokenKind::Comma:
      case TokenKind::Other:
        return -1;
    }
    return -1;
  }

  int32_t Call() {
    FormulaNode n;
    n.kind = FormulaNode::Kind::Call;
    n.text = AsciiUppercase(tokens_[pos_].text);
    ++pos_;  // the name
    ++pos_;  // "(" follows the name directly
    if (++depth_ > kMaxDepth) return -1;
    const FormulaToken* t = Peek();
    if (t && t->kind == TokenKind::Close) {
      ++pos_;
    } else {
      for (;;) {
        t = Peek();
        if (t && (t->kind == TokenKind::Comma || t->kind == TokenKind::Close)) {
          FormulaNode missing;
          missing.kind = FormulaNode::Kind::Missing;
          n.args.push_back(Add(std::move(missing)));
        } else {
          const int32_t arg = Expression(0);
          if (arg < 0) return -1;
          n.args.push_back(arg);
        }
        t = Peek();
        if (!t) return -1;
        if (t->kind == TokenKind::Close) {
          ++pos_;
          break;
        }
        if (t->kind != TokenKind::Comma) return -1;
        ++pos_;
      }
    }
    --depth_;
    n.builtin = FindBuiltin(n.text);
    if (n.builtin >= 0) {
      if (!BuiltinTakes(n.builtin, n.args.size())) return -1;
    } else if (std::find(out_.outside_functions.begin(), out_.outside_functions.end(), n.text) ==
               out_.outside_functions.end()) {
      out_.outside_functions.push_back(n.text);
    }
    return Add(std::move(n));
  }

  const std::vector<FormulaToken>& tokens_;
  ParsedFormula out_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

ParsedFormula ParseFormula(const std::vector<FormulaToken>& tokens) { return Parser(tokens).Run(); }

}  // namespace lumbrel::host
