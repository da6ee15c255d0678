#include "workbook/formula.h"

#include <algorithm>
#include <utility>

#include "host/formula_references.h"

namespace lumbrel::workbook {
namespace {

template <typename Token>
std::string KeyFromTokens(const std::vector<Token>& tokens) {
  std::string key = "=";
  for (const auto& token : tokens) {
    if (token.kind == host::TokenKind::Ref) {
      key += token.sheet;
      host::AppendRefR1C1(key, token.ref);
    } else {
      key += token.text;
    }
  }
  return key;
}

}  // namespace

std::unique_ptr<Formula> Formula::FromA1(std::string_view text, host::CellRef at) {
  std::unique_ptr<Formula> formula(new Formula());
  const std::string_view body = host::FormulaBody(text);
  if (const auto tokens = host::Tokenize(body, at)) {
    formula->tokens_.reserve(tokens->size());
    for (const host::TokenView& t : *tokens) {
      formula->tokens_.push_back({t.kind, std::string(t.text), std::string(t.sheet), t.ref});
    }
  } else {
    host::FormulaToken& whole = formula->tokens_.emplace_back();
    whole.kind = host::TokenKind::Other;
    whole.text = std::string(body);
  }
  formula->Parse();
  return formula;
}

std::unique_ptr<Formula> Formula::FromTokens(std::vector<host::FormulaToken> tokens) {
  std::unique_ptr<Formula> formula(new Formula());
  formula->tokens_ = std::move(tokens);
  formula->Parse();
  return formula;
}

size_t Formula::StorageBytes() const {
  // A text longer than the string's own buffer takes memory of its own.
  auto heap = [](const std::string& text) { return text.capacity() > 15 ? text.capacity() + 1 : 0; };
  size_t bytes = sizeof(Formula) + heap(key_) + tokens_.capacity() * sizeof(host::FormulaToken) +
                 parsed_.nodes.capacity() * sizeof(FormulaNode);
  for (const host::FormulaToken& token : tokens_) bytes += heap(token.text) + heap(token.sheet);
  for (const FormulaNode& node : parsed_.nodes) bytes += heap(node.text) + node.args.capacity() * sizeof(int32_t);
  for (const std::string& sheet : sheets_) bytes += sizeof(std::string) + heap(sheet);
  return bytes;
}

std::string Formula::KeyOf(std::string_view text, host::CellRef at) {
  const std::string_view body = host::FormulaBody(text);
  const auto tokens = host::Tokenize(body, at);
  if (!tokens) {
    std::string key = "=";
    key += body;
    return key;
  }
  return KeyFromTokens(*tokens);
}

void Formula::Parse() {
  key_ = KeyFromTokens(tokens_);
  bool only_cells = true;
  for (const auto& token : tokens_) {
    if (token.kind != host::TokenKind::Ref) continue;
    row_sensitive_ = row_sensitive_ || host::RefDependsOnPosition(token, host::Axis::Rows);
    column_sensitive_ = column_sensitive_ || host::RefDependsOnPosition(token, host::Axis::Columns);
    only_cells = only_cells && token.ref.shape == host::RefShape::Cell && token.sheet.empty();
    if (!token.sheet.empty() && std::find(sheets_.begin(), sheets_.end(), token.sheet) == sheets_.end()) {
      sheets_.push_back(token.sheet);
    }
  }
  parsed_ = ParseFormula(tokens_);
  insert_stable_ = parsed_.root >= 0 && parsed_.outside_functions.empty() && only_cells;
}

bool Formula::RowLocal(int32_t column, int32_t first, int32_t last) const {
  if (parsed_.root < 0 || !parsed_.outside_functions.empty()) return false;
  for (const auto& token : tokens_) {
    if (token.kind == host::TokenKind::Ref && !host::RefInOwnRow(token.ref, !token.sheet.empty(), column, first, last)) return false;
  }
  return true;
}

std::string Formula::ToA1(host::CellRef at) const {
  std::string text;
  AppendA1(text, at);
  return text;
}

void Formula::AppendA1(std::string& out, host::CellRef at) const {
  out += '=';
  for (const auto& token : tokens_) {
    if (token.kind == host::TokenKind::Ref) {
      out += token.sheet;
      host::AppendRefA1(out, token.ref, at);
    } else {
      out += token.text;
    }
  }
}

bool Formula::MatchesA1(std::string_view text, host::CellRef at) const {
  if (text.empty() || text[0] != '=') return false;
  size_t pos = 1;
  auto take = [&](std::string_view piece) {
    if (text.compare(pos, piece.size(), piece) != 0) return false;
    pos += piece.size();
    return true;
  };
  for (const auto& token : tokens_) {
    if (token.kind == host::TokenKind::Ref) {
      // References are short; rendering one costs less than tokenizing the whole text.
      char buffer[host::kMaxRefA1];
      if (!take(token.sheet) || !take(std::string_view(buffer, host::RenderRefA1(token.ref, at, buffer)))) return false;
    } else if (!take(token.text)) {
      return false;
    }
  }
  return pos == text.size();
}

std::optional<std::vector<host::FormulaToken>> Formula::AfterInsert(host::Axis axis, int32_t position, int32_t count,
                                                              host::CellRef old_at, host::CellRef new_at,
                                                              std::string_view sheet) const {
  std::vector<host::FormulaToken> tokens = tokens_;
  bool changed = false;
  for (auto& token : tokens) {
    if (token.kind != host::TokenKind::Ref || token.ref.lost) continue;
    const host::FormulaRef moved = host::RefAfterInsert(token.ref, host::PrefixNamesSheet(token.sheet, sheet), axis, position, count,
                                            old_at, new_at);
    if (moved == token.ref) continue;
    token.ref = moved;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return tokens;
}

std::optional<host::Value> Formula::Evaluate(host::CellRef at, FormulaContext& context) const {
  if (parsed_.root < 0) return std::nullopt;
  // Only the formula's own sheet is at hand.
  for (const auto& sheet : sheets_) {
    if (!host::PrefixNamesSheet(sheet, context.SheetName())) return std::nullopt;
  }
  for (const auto& name : parsed_.outside_functions) {
    if (!context.HasFunction(name)) return std::nullopt;
  }
  Evaluator evaluator(tokens_, parsed_.nodes, at, context);
  host::Value result = evaluator.Result(parsed_.root);
  // A formula that names an empty cell shows 0.
  if (result.IsEmpty()) return host::Value(0.0);
  return result;
}

}  // namespace lumbrel::workbook
