#include "export/drawing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/test_support.h"
#include "host/a1_address.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::exports {
namespace {

using host::Value;

// The columns the export reads, as the drawing command leaves them; the others stay empty.
using Columns = std::map<std::string, std::vector<Value>>;

std::unique_ptr<workbook::MemoryWorkbook> SheetWith(const Columns& columns) {
  auto book = std::make_unique<workbook::MemoryWorkbook>();
  workbook::MemorySheet& sheet = book->AddSheet("Survey");
  for (const auto& [column, values] : columns) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i].IsEmpty()) continue;
      sheet.SetCellValue({static_cast<int32_t>(i + 1), *host::ParseColumnLetters(column)}, values[i]);
    }
  }
  return book;
}

// The worked example after the drawing command with the default settings.
Columns WorkedExampleColumns() {
  return {
      {"I", {0, 0, 0, {}, 200, 200}},
      {"J", {0, 0, 0, {}, 200, 200}},
      {"K", {"-5,100.5", "0,101", "4.5,100", "  pl", "197,302.25", "203,303.75"}},
      {"N", {101, 103}},
      {"O", {"-text j MC 0,20 1. 0 1000", "-text j MC 200,220 1. 0 1010"}},
  };
}

TEST(ReadDrawing, ReadsTheWorkedExample) {
  // The host stores "0" in I1 and the three-decimal text in N as numbers; a file may hold them
  // as texts. Both read the same.
  Columns as_texts = WorkedExampleColumns();
  as_texts["I"] = {"0", "0", "0", {}, "200", "200"};
  as_texts["N"] = {"101.000", "103.000"};
  for (const auto& [name, columns] : {std::pair{"numbers", WorkedExampleColumns()}, std::pair{"texts", as_texts}}) {
    SCOPED_TRACE(name);
    auto book = SheetWith(columns);
    const ReadResult result = ReadDrawing(book->Sheet(0));
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.drawing, testing::WorkedExample());
  }
}

// Which section a label and a centre-line elevation belong to. The generator numbers its label
// lines from row 2, the drawing command numbers column N from row 1, so the two differ by one
// when row 1 is a break.
struct SectionSeen {
  int32_t first_row;
  size_t points;
  std::optional<std::string> label;
  std::optional<double> centre;
  friend bool operator==(const SectionSeen&, const SectionSeen&) = default;
};

void PrintTo(const SectionSeen& s, std::ostream* os) {
  *os << "{row " << s.first_row << ", " << s.points << " points, label " << (s.label ? "\"" + *s.label + "\"" : "none")
      << ", centre " << (s.centre ? std::to_string(*s.centre) : "none") << "}";
}

std::string LabelLine(std::string_view text) { return std::string("-text j MC 0,20 1. 0 ") + std::string(text); }

TEST(ReadDrawing, PairsLabelsAndCentreLinesWithTheirSections) {
  struct Case {
    std::string_view name;
    std::vector<Value> k;
    std::vector<Value> n;
    std::vector<Value> o;
    std::vector<SectionSeen> sections;
  };
  const Case kCases[] = {
      {"row 1 a break",
       {"  pl", "1,2", "3,4"},
       {{}, 2.5},
       {LabelLine("A")},
       {{1, 0, std::nullopt, std::nullopt}, {2, 2, "A", 2.5}}},
      {"adjacent breaks",
       {"1,2", "  pl", "  pl", "5,6"},
       {1.5, {}, 6.5},
       {LabelLine("A"), LabelLine(""), LabelLine("C")},
       {{1, 1, "A", 1.5}, {3, 0, "", std::nullopt}, {4, 1, "C", 6.5}}},
      {"a break in the last row",
       {"1,2", "3,4", "  pl"},
       {2.5},
       {LabelLine("A"), LabelLine("")},
       {{1, 2, "A", 2.5}, {4, 0, "", std::nullopt}}},
      {"one row", {"1,2"}, {}, {}, {{1, 1, std::nullopt, std::nullopt}}},
      {"only a break", {"  pl"}, {}, {}, {{1, 0, std::nullopt, std::nullopt}, {2, 0, std::nullopt, std::nullopt}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto book = SheetWith({{"K", c.k}, {"N", c.n}, {"O", c.o}});
    const ReadResult result = ReadDrawing(book->Sheet(0));
    ASSERT_TRUE(result) << result.error;
    std::vector<SectionSeen> seen;
    for (const Section& s : result.drawing.sections) {
      seen.push_back({s.first_row, s.outline.size(), s.label ? std::optional(s.label->text) : std::nullopt,
                      s.centre_elevation});
    }
    EXPECT_EQ(seen, c.sections);
    EXPECT_EQ(result.drawing.label_lines.size(), c.o.size());
  }
}

TEST(ReadDrawing, TakesEachSectionsOriginFromItsFirstPointRow) {
  auto book = SheetWith({{"I", {0, {}, -400, -400}},
                         {"J", {0, {}, 1e6, 1e6}},
                         {"K", {"1,2", "  pl", "-399,1000010", "-401,1000011"}},
                         {"O", {LabelLine("A"), LabelLine("B")}}});
  const ReadResult result = ReadDrawing(book->Sheet(0));
  ASSERT_TRUE(result) << result.error;
  ASSERT_EQ(result.drawing.sections.size(), 2u);
  EXPECT_EQ(result.drawing.sections[0].origin, (Point{0, 0}));
  EXPECT_EQ(result.drawing.sections[1].origin, (Point{-400, 1e6}));
}

TEST(ReadDrawing, ReadsTheLabelLinesParts) {
  struct Case {
    std::string_view line;
    Label label;
  };
  const Case kCases[] = {
      {"-text j MC 0,20 1. 0 1000", {{0, 20}, 1, "1000"}},
      {"-text j MC -187.5,0.25 0.123 0 K1+000 左 幅", {{-187.5, 0.25}, 0.123, "K1+000 左 幅"}},
      {"-text j MC 1E+20,-3 10. 0 ", {{1e20, -3}, 10, ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    auto book = SheetWith({{"K", {"1,2", "3,4"}}, {"O", {std::string(c.line)}}});
    const ReadResult result = ReadDrawing(book->Sheet(0));
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.drawing.sections[0].label, c.label);
  }
}

TEST(ReadDrawing, NamesTheCellThatIsNotWhatTheDrawingCommandWrites) {
  struct Case {
    std::string_view column;
    int32_t row;
    Value value;
    std::string_view error;
  };
  const Case kCases[] = {
      {"K", 3, "abc", "K3: \"abc\" is neither a vertex line x,y nor the section break \"  pl\""},
      {"K", 3, {}, "K3: (empty) is neither a vertex line x,y nor the section break \"  pl\""},
      {"K", 3, 4.5, "K3: 4.5 is neither a vertex line x,y nor the section break \"  pl\""},
      {"K", 3, "1,2,3", "K3: \"1,2,3\" is neither a vertex line x,y nor the section break \"  pl\""},
      {"K", 3, " 1,2", "K3: \" 1,2\" is neither a vertex line x,y nor the section break \"  pl\""},
      {"K", 3, "inf,2", "K3: \"inf,2\" is neither a vertex line x,y nor the section break \"  pl\""},
      {"K", 4, " pl", "K4: \" pl\" is neither a vertex line x,y nor the section break \"  pl\""},
      {"O", 2, {}, "O2: (empty) is not a label line \"-text j MC x,y height 0 text\""},
      {"O", 1, "-text j TL 0,20 1. 0 1000", "O1: \"-text j TL 0,20 1. 0 1000\" is not a label line \"-text j MC x,y height 0 text\""},
      {"O", 1, "-text j MC 0,20 1. 90 1000", "O1: \"-text j MC 0,20 1. 90 1000\" is not a label line \"-text j MC x,y height 0 text\""},
      {"O", 1, "-text j MC 0,nan 1. 0 1000", "O1: \"-text j MC 0,nan 1. 0 1000\" is not a label line \"-text j MC x,y height 0 text\""},
      {"I", 5, "abc", "I5: \"abc\" is not a section origin"},
      {"J", 1, host::CellError::Ref, "J1: #REF! is not a section origin"},
      {"N", 2, "12,5", "N2: \"12,5\" is not a centre-line elevation"},
      {"N", 1, host::CellError::Value, "N1: #VALUE! is not a centre-line elevation"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.column) + std::to_string(c.row));
    Columns columns = WorkedExampleColumns();
    auto& column = columns[std::string(c.column)];
    column.resize(std::max(column.size(), static_cast<size_t>(c.row)));
    column[static_cast<size_t>(c.row - 1)] = c.value;
    auto book = SheetWith(columns);
    const ReadResult result = ReadDrawing(book->Sheet(0));
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, c.error);
  }
}

}  // namespace
}  // namespace lumbrel::exports
