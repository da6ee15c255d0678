#include "workbook/formula_parser.h"

#include <algorithm>
#include <optional>

#include "host/ascii.h"
#include "workbook/formula_functions.h"
#include "host/number_text.h"
#include "host/typed_number.h"

namespace lumbrel::workbook {
namespace {

// Nesting beyond this is refused rather than risking the stack: parentheses, calls and the right
// operands of operators of rising precedence each take one or two levels. It holds the 64
// nested functions the spreadsheet program takes, with operators inside each.
constexpr int kMaxDepth = kMaxFormulaNesting;
// A tree whose evaluation would go deeper than this does not compute.
constexpr int32_t kMaxTreeHeight = kMaxFormulaNesting;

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
  explicit Parser(const std::vector<host::FormulaToken>& tokens) : tokens_(tokens) {}

  ParsedFormula Run() && {
    out_.root = Expression(0);
    SkipSpace();
    if (out_.root >= 0 && pos_ != tokens_.size()) out_.root = -1;
    if (out_.root >= 0) {
      // Children stand before their parents, so one pass finds how deep the evaluation goes:
      // one level per node, except along a chain of operators grouped from the left and a run
      // of percents, which the evaluator walks without going down.
      std::vector<int32_t> height(out_.nodes.size(), 1);
      for (size_t i = 0; i < out_.nodes.size(); ++i) {
        const FormulaNode& n = out_.nodes[i];
        for (size_t a = 0; a < n.args.size(); ++a) {
          const auto child = static_cast<size_t>(n.args[a]);
          const bool walked = a == 0 && n.kind == out_.nodes[child].kind &&
                              (n.kind == FormulaNode::Kind::Binary || n.kind == FormulaNode::Kind::Percent);
          height[i] = std::max(height[i], height[child] + (walked ? 0 : 1));
        }
        out_.height = std::max(out_.height, height[i]);
      }
      if (out_.height > kMaxTreeHeight) {
        out_.root = -1;
        out_.too_deep = true;
      }
    }
    if (depth_exceeded_) out_.too_deep = true;
    if (out_.root < 0) {
      out_.nodes.clear();
      out_.outside_functions.clear();
      out_.height = 1;
    }
    return std::move(out_);
  }

 private:
  void SkipSpace() {
    while (pos_ < tokens_.size() && tokens_[pos_].kind == host::TokenKind::Space) ++pos_;
  }
  const host::FormulaToken* Peek() {
    SkipSpace();
    return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr;
  }
  bool PeekOperator(std::string_view op) {
    const host::FormulaToken* t = Peek();
    return t && t->kind == host::TokenKind::Operator && t->text == op;
  }
  const OperatorEntry* PeekBinary() {
    const host::FormulaToken* t = Peek();
    if (!t || t->kind != host::TokenKind::Operator) return nullptr;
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
    if (!Deeper()) return -1;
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

  // A sign binds tighter than "^", as in the spreadsheet: -2^2 is 4. A run of signs is folded:
  // an odd number of minuses negates once, an even number (but some) twice, pluses alone leave
  // one plus; so a run of any length costs two nodes at most.
  int32_t Unary() {
    bool signed_operand = false;
    int minuses = 0;
    while (PeekOperator("-") || PeekOperator("+")) {
      signed_operand = true;
      minuses += tokens_[pos_].text == "-";
      ++pos_;
    }
    int32_t operand = Postfix();
    if (!signed_operand || operand < 0) return operand;
    auto wrap = [&](FormulaNode::Kind kind) {
      FormulaNode n;
      n.kind = kind;
      n.args = {operand};
      operand = Add(std::move(n));
    };
    if (minuses == 0) {
      wrap(FormulaNode::Kind::Plus);
    } else {
      wrap(FormulaNode::Kind::Negate);
      if (minuses % 2 == 0) wrap(FormulaNode::Kind::Negate);
    }
    return operand;
  }

  // An operand with the percents after it.
  int32_t Postfix() {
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
    const host::FormulaToken* t = Peek();
    if (!t) return -1;
    FormulaNode n;
    switch (t->kind) {
      case host::TokenKind::Number: {
        const std::optional<double> number = host::ParseTypedNumber(t->text);
        if (!number) return -1;
        n.kind = FormulaNode::Kind::Number;
        n.number = *number;
        ++pos_;
        return Add(std::move(n));
      }
      case host::TokenKind::Text: {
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
      case host::TokenKind::Logical:
        n.kind = FormulaNode::Kind::Logical;
        n.logical = host::EqualsIgnoringAsciiCase(t->text, "TRUE");
        ++pos_;
        return Add(std::move(n));
      case host::TokenKind::Error: {
        const std::optional<host::CellError> error = host::ParseErrorText(t->text);
        if (!error) return -1;
        n.kind = FormulaNode::Kind::Error;
        n.error = *error;
        ++pos_;
        return Add(std::move(n));
      }
      case host::TokenKind::Ref:
        n.kind = FormulaNode::Kind::Ref;
        n.token = static_cast<int32_t>(pos_);
        ++pos_;
        return Add(std::move(n));
      case host::TokenKind::Open: {
        ++pos_;
        const int32_t inner = Expression(0);
        if (inner < 0) return -1;
        const host::FormulaToken* close = Peek();
        if (!close || close->kind != host::TokenKind::Close) return -1;
        ++pos_;
        out_.nodes[static_cast<size_t>(inner)].parenthesised = true;
        return inner;
      }
      case host::TokenKind::Function: return Call();
      case host::TokenKind::Space:
      case host::TokenKind::Name:
      case host::TokenKind::Operator:
      case host::TokenKind::Close:
      case host::TokenKind::Comma:
      case host::TokenKind::Other:
        return -1;
    }
    return -1;
  }

  int32_t Call() {
    FormulaNode n;
    n.kind = FormulaNode::Kind::Call;
    n.text = host::AsciiUppercase(tokens_[pos_].text);
    ++pos_;  // the name
    ++pos_;  // "(" follows the name directly
    if (!Deeper()) return -1;
    const host::FormulaToken* t = Peek();
    if (t && t->kind == host::TokenKind::Close) {
      ++pos_;
    } else {
      for (;;) {
        t = Peek();
        if (t && (t->kind == host::TokenKind::Comma || t->kind == host::TokenKind::Close)) {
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
        if (t->kind == host::TokenKind::Close) {
          ++pos_;
          break;
        }
        if (t->kind != host::TokenKind::Comma) return -1;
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

  // One level deeper; false, with the parse given up, beyond kMaxDepth.
  bool Deeper() {
    if (++depth_ <= kMaxDepth) return true;
    depth_exceeded_ = true;
    return false;
  }

  const std::vector<host::FormulaToken>& tokens_;
  ParsedFormula out_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool depth_exceeded_ = false;
};

}  // namespace

ParsedFormula ParseFormula(const std::vector<host::FormulaToken>& tokens) { return Parser(tokens).Run(); }

}  // namespace lumbrel::workbook
