// The one reader of formula text and the rules that move its references.
#include "host/formula_tokens.h"

#include <gtest/gtest.h>

#include "host/formula_references.h"

namespace lumbrel::host {
namespace {

std::string_view KindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::Space: return "space";
    case TokenKind::Number: return "number";
    case TokenKind::Text: return "text";
    case TokenKind::Logical: return "logical";
    case TokenKind::Error: return "error";
    case TokenKind::Ref: return "ref";
    case TokenKind::Function: return "function";
    case TokenKind::Name: return "name";
    case TokenKind::Operator: return "op";
    case TokenKind::Open: return "open";
    case TokenKind::Close: return "close";
    case TokenKind::Comma: return "comma";
    case TokenKind::Other: return "other";
  }
  return "?";
}

// "name 数据K9 | op * | number 2"; a reference shows its sheet part in brackets.
std::string Describe(std::string_view body) {
  const auto tokens = Tokenize(body, {10, 10});
  if (!tokens) return "(does not tokenize)";
  std::string out;
  std::string joined;
  for (const TokenView& t : *tokens) {
    if (!out.empty()) out += " | ";
    out += KindName(t.kind);
    out += ' ';
    if (t.kind == TokenKind::Ref && !t.sheet.empty()) out += "[" + std::string(t.sheet) + "] ";
    out += t.text;
    joined += t.text;
  }
  EXPECT_EQ(joined, body) << "the tokens lost or added text";
  return out;
}

TEST(Tokenize, TellsNamesTextsAndOtherSheetsFromCellReferences) {
  const struct {
    std::string_view body;
    std::string_view tokens;
  } kCases[] = {
      // A defined name in Chinese letters ends in what looks like a cell: it is one name.
      {"数据K9*2", "name 数据K9 | op * | number 2"},
      {"K9数据", "name K9数据"},
      {"K9*2", "ref K9 | op * | number 2"},
      {"Points!K9*2", "ref [Points!] Points!K9 | op * | number 2"},
      {"'Sheet A1'!$A$1:B2", "ref ['Sheet A1'!] 'Sheet A1'!$A$1:B2"},
      {"'It''s'!C3", "ref ['It''s'!] 'It''s'!C3"},
      {"数据!A1+数据", "ref [数据!] 数据!A1 | op + | name 数据"},
      {"Sheet1:Sheet3!A1", "ref [Sheet1:Sheet3!] Sheet1:Sheet3!A1"},
      {"[1]Data!B2", "ref [[1]Data!] [1]Data!B2"},
      {"Sheet2!Total", "name Sheet2!Total"},
      {"Sheet2!#REF!", "ref [Sheet2!] Sheet2!#REF!"},
      {"SUM(A:A,2:3)", "function SUM | open ( | ref A:A | comma , | ref 2:3 | close )"},
      {"LOG10(A1)", "function LOG10 | open ( | ref A1 | close )"},
      {"_xlfn.STDEV.S(B1:B9)", "function _xlfn.STDEV.S | open ( | ref B1:B9 | close )"},
      {"\"A1 stays\"&A1", "text \"A1 stays\" | op & | ref A1"},
      {"\"say \"\"B2\"\"\"", "text \"say \"\"B2\"\"\""},
      {"ZZZ1+XFD1", "name ZZZ1 | op + | ref XFD1"},  // beyond XFD it is a name
      {"R1C1", "name R1C1"},
      {"Table1[Amount]+A1", "other Table1[Amount] | op + | ref A1"},
      {"1.5E3 <> true", "number 1.5E3 | space   | op <> | space   | logical true"},
      {"#N/A=#DIV/0!", "error #N/A | op = | error #DIV/0!"},
      {"{1,2}", "other { | number 1 | comma , | number 2 | other }"},
      {"\"open", "(does not tokenize)"},
      {"'open!A1", "(does not tokenize)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Describe(c.body), c.tokens);
  }
}

TEST(Tokenize, HoldsReferencesRelativeToTheFormulasCellUnlessAbsolute) {
  const auto tokens = Tokenize("B3:$D$1", {2, 1});
  ASSERT_TRUE(tokens);
  const FormulaRef& ref = (*tokens)[0].ref;
  EXPECT_EQ(ref.shape, RefShape::Area);
  EXPECT_EQ(ref.first, (RefEnd{1, 1, false, false}));
  EXPECT_EQ(ref.last, (RefEnd{1, 4, true, true}));
  std::string r1c1;
  AppendRefR1C1(r1c1, ref);
  EXPECT_EQ(r1c1, "R[1]C[1]:R1C4");
}

TEST(SheetOfPrefix, NamesOneSheetOfThisWorkbookOrNone) {
  EXPECT_EQ(SheetOfPrefix("Points!"), "Points");
  EXPECT_EQ(SheetOfPrefix("'It''s here'!"), "It's here");
  EXPECT_EQ(SheetOfPrefix("[1]Data!"), std::nullopt);
  EXPECT_EQ(SheetOfPrefix("S1:S3!"), std::nullopt);
  EXPECT_EQ(SheetOfPrefix("'S1:S3'!"), std::nullopt);
  EXPECT_TRUE(PrefixNamesSheet("", "Points"));
  EXPECT_TRUE(PrefixNamesSheet("points!", "Points"));
  EXPECT_FALSE(PrefixNamesSheet("Other!", "Points"));
}

TEST(CopiedFormulaBody, MovesRelativeReferencesOnEverySheetAndNothingElse) {
  const struct {
    std::string_view body;
    CellRef from, to;
    std::string_view copied;
  } kCases[] = {
      {"A1+B2", {1, 3}, {2, 3}, "A2+B3"},
      {"$A$1+A$1+$A1", {1, 1}, {3, 3}, "$A$1+C$1+$A3"},
      {"SUM(A1:B3)", {1, 1}, {4, 2}, "SUM(B4:C6)"},
      {"IF(E12=\"\",\"\",ROUND(E12/10,0)*10)", {12, 6}, {13, 6}, "IF(E13=\"\",\"\",ROUND(E13/10,0)*10)"},
      {"\"A1 stays\"&A1", {1, 2}, {2, 2}, "\"A1 stays\"&A2"},
      {"'Sheet A1'!A1+Sheet2!B2", {1, 3}, {2, 3}, "'Sheet A1'!A2+Sheet2!B3"},
      {"数据K9*2+K9", {9, 13}, {10, 13}, "数据K9*2+K10"},
      {"LOG10(A1)+ATAN2(B1,C1)", {1, 4}, {2, 4}, "LOG10(A2)+ATAN2(B2,C2)"},
      {"SUM(A:A)+SUM(2:3)", {1, 1}, {2, 2}, "SUM(B:B)+SUM(3:4)"},
      {"Table1[Column1]+A1", {1, 2}, {2, 2}, "Table1[Column1]+A2"},
      {"A1", {2, 1}, {1, 1}, "#REF!"},
      {"Points!XFD1", {1, 1}, {1, 2}, "Points!#REF!"},
      {"A1048576", {1, 1}, {2, 1}, "#REF!"},
      {"\"open", {1, 1}, {2, 1}, "\"open"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(CopiedFormulaBody(c.body, c.from, c.to), c.copied);
  }
}

TEST(RefAfterInsert, MovesTheCellsOfTheInsertedSheetOnlyAndKeepsOtherSheetsCells) {
  // =K9 standing in M9 (offsets 0 rows, -2 columns); three rows go in before row 5, so the
  // formula now stands in M12.
  FormulaRef k9;
  k9.first = k9.last = RefEnd{0, -2, false, false};
  const FormulaRef same_sheet = RefAfterInsert(k9, true, Axis::Rows, 5, 3, {9, 13}, {12, 13});
  EXPECT_EQ(same_sheet, k9);  // K12 from M12: still the row of the formula
  const FormulaRef other_sheet = RefAfterInsert(k9, false, Axis::Rows, 5, 3, {9, 13}, {12, 13});
  EXPECT_EQ(other_sheet.first, (RefEnd{-3, -2, false, false}));  // still K9 of that sheet
  // A whole column to the right of the insert grows with it; one pushed off the sheet is lost.
  FormulaRef columns;
  columns.shape = RefShape::Columns;
  columns.first = RefEnd{0, 2, false, true};
  columns.last = RefEnd{0, kMaxColumns, false, true};
  const FormulaRef pushed = RefAfterInsert(columns, true, Axis::Columns, 1, 1, {1, 1}, {1, 2});
  EXPECT_EQ(pushed.first.column, 3);
  EXPECT_TRUE(pushed.lost);
}

}  // namespace
}  // namespace lumbrel::host
