#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "host/host_error.h"
#include "host/utf.h"
#include "io/test_package.h"
#include "io/workbook_file.h"

namespace lumbrel::io {
namespace {

using host::CellError;
using host::CellRef;
using host::Value;
using testing::MakeZip;
using testing::PackageWith;
using testing::ReadZip;
using testing::SheetXml;

// A sheet with a value of every kind, a shared formula, column definitions, a selection and
// row attributes.
const std::string kPointsSheet = SheetXml(
    R"(<row r="1" spans="1:7" x14ac:dyDescent="0.25" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" s="1"><v>1234.5</v></c><c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#N/A</v></c><c r="F1" t="str"><f>A1&amp;"x"</f><v>p1x</v></c><c r="G1" t="s"><v>2</v></c><c r="H1" t="s" s="2"/></row>)"
    R"(<row r="2" ht="20" customHeight="1"><c r="B2"><v>1</v></c><c r="C2"><f t="shared" ref="C2:C4" si="0">B2*2</f><v>2</v></c></row>)"
    R"(<row r="3"><c r="B3"><v>2</v></c><c r="C3"><f t="shared" si="0"/><v>4</v></c><c r="D3" t="inlineStr"><is><t>inline &lt;text&gt;</t></is></c></row>)"
    R"(<row r="4"><c r="B4"><v>3</v></c><c r="C4"><f t="shared" si="0"/><v>6</v></c><c r="E4" s="2"/></row>)"
    R"(<row r="7" ht="30" customHeight="1"/>)",
    R"(<dimension ref="A1:G4"/><sheetViews><sheetView workbookViewId="0"><selection activeCell="D5" sqref="D5"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols><col min="2" max="3" width="20" customWidth="1" hidden="1" style="2"/></cols>)",
    R"(<mergeCells count="1"><mergeCell ref="A3:B4"/></mergeCells><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)");

const std::string kPicture("\x89PNG\r\n\x1a\n\0\0binary", 16);

std::unique_ptr<WorkbookFile> ReadPoints(const std::string& sheet = kPointsSheet) {
  ReadOptions options;
  options.sheet = "Points";
  return ReadWorkbookBytes(MakeZip(PackageWith(sheet, {{"xl/media/image1.png", kPicture}})), FileKind::Xlsx, "t.xlsx", options);
}

TEST(XlsxReading, ReadsEveryKindOfCellValue) {
  auto file = ReadPoints();
  workbook::MemorySheet& sheet = file->sheet();
  EXPECT_EQ(sheet.Name(), "Points");
  EXPECT_EQ(sheet.GetCell({1, 1}).value, Value("p1"));
  EXPECT_EQ(sheet.GetCell({1, 2}).value, Value("rich"));  // runs joined, phonetic text left out
  EXPECT_EQ(sheet.GetCell({1, 3}).value, Value(1234.5));
  EXPECT_EQ(sheet.GetCell({1, 4}).value, Value(true));
  EXPECT_EQ(sheet.GetCell({1, 5}).value, Value(CellError::NA));
  EXPECT_EQ(sheet.GetCell({1, 7}).value, Value(" spaced "));
  EXPECT_EQ(sheet.GetCell({3, 4}).value, Value("inline <text>"));
  EXPECT_EQ(sheet.GetCell({1, 8}).value, Value());  // a string cell without its index: a format only
}

// Row 2 is formatted as a whole (the style 0.000) and 30 points high, and hidden; row 3 names a
// style without customFormat, which gives it no format.
const std::string kFormattedRowSheet = SheetXml(
    R"(<row r="1"><c r="A1"><v>1</v></c></row>)"
    R"(<row r="2" s="1" ht="30" customFormat="1" customHeight="1" hidden="1"><c r="A2"><v>2</v></c><c r="B2" s="2"><v>3</v></c></row>)"
    R"(<row r="3" s="2"><c r="A3"><v>4</v></c></row>)",
    "", "");

TEST(XlsxRows, AFormattedRowPassesItsFormatAndHeightNotItsHiddenStateToTheRowsInsertedBelowIt) {
  auto file = ReadPoints(kFormattedRowSheet);
  workbook::MemorySheet& sheet = file->sheet();
  const workbook::RowInfo row2 = sheet.GetRowInfo(2);
  EXPECT_TRUE(row2.has_style);
  EXPECT_EQ(file->workbook().Style(row2.style).number_format, "0.000");
  EXPECT_EQ(row2.height, 30);
  EXPECT_TRUE(row2.custom_height);
  EXPECT_EQ(sheet.GetRowInfo(3), workbook::RowInfo{});
  // A cell without s in the formatted row is General; an empty one shows the row's format.
  EXPECT_EQ(file->workbook().Style(sheet.GetCell({2, 1}).style).number_format, "General");
  EXPECT_EQ(sheet.GetRange("D2")->GetNumberFormatLocal(), "0.000");

  workbook::MemoryApplication app(file->workbook());
  app.ActiveSheet().GetRange("3:3")->Insert(host::InsertShift::Down);
  const std::string bytes = WriteWorkbookBytes(*file, FileKind::Xlsx);
  const std::string xml = ReadZip(bytes)["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find(R"(<row r="2" s="1" customFormat="1" ht="30" customHeight="1" hidden="1"><c r="A2"><v>2</v></c>)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(<row r="3" s="1" customFormat="1" ht="30" customHeight="1"><c r="A3"/><c r="B3" s="2"/></row>)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(<row r="4" s="2"><c r="A4"><v>4</v></c></row>)"), std::string::npos);

  ReadOptions points;
  points.sheet = "Points";
  auto back = ReadWorkbookBytes(bytes, FileKind::Xlsx, "back.xlsx", points);
  EXPECT_EQ(back->sheet().GetRowInfo(3).height, 30);
  EXPECT_EQ(back->sheet().GetRange("D3")->GetNumberFormatLocal(), "0.000");
  EXPECT_EQ(back->sheet().GetRange("D4")->GetNumberFormatLocal(), "General");
}

TEST(XlsxReading, KeepsFormulaTextAndExpandsSharedFormulasPerCell) {
  auto file = ReadPoints();
  workbook::MemorySheet& sheet = file->sheet();
  EXPECT_EQ(sheet.GetCell({1, 6}).formula, "=A1&\"x\"");
  EXPECT_EQ(sheet.GetCell({2, 3}).formula, "=B2*2");
  EXPECT_EQ(sheet.GetCell({3, 3}).formula, "=B3*2");
  EXPECT_EQ(sheet.GetCell({4, 3}).formula, "=B4*2");
  EXPECT_EQ(sheet.GetCellValue({4, 3}), Value(6));
}

TEST(XlsxReading, ReadsFormatsColumnsSelectionAndTheActiveSheet) {
  auto file = ReadPoints();
  workbook::MemorySheet& sheet = file->sheet();
  const workbook::CellStyle& custom = file->workbook().Style(sheet.GetCell({1, 3}).style);
  EXPECT_EQ(custom.number_format, "0.000");
  EXPECT_EQ(custom.font_size, 9);
  EXPECT_EQ(custom.font_color, 255);  // red
  EXPECT_EQ(custom.source_xf, 1);
  EXPECT_EQ(file->workbook().Style(sheet.GetCell({4, 5}).style).number_format, "@");
  workbook::ColumnInfo column = sheet.GetColumnInfo(3);
  EXPECT_EQ(column.width, 20);
  EXPECT_TRUE(column.hidden);
  EXPECT_TRUE(column.custom_width);
  EXPECT_EQ(file->workbook().Style(column.style).number_format, "@");
  EXPECT_FALSE(sheet.GetColumnInfo(4).hidden);
  EXPECT_EQ(sheet.SelectedBlock(), (host::Block{{5, 4}, {5, 4}}));

  // Without a sheet named, the workbook's active tab is the one loaded.
  auto active = ReadWorkbookBytes(MakeZip(PackageWith(kPointsSheet)), FileKind::Xlsx, "t.xlsx");
  EXPECT_EQ(active->sheet().Name(), "Notes");
  EXPECT_EQ(active->sheet().GetCell({1, 1}).value, Value("p1"));
}

TEST(XlsxWriting, KeepsEveryOtherPartAndMovesRowsWithTheirAttributes) {
  auto file = ReadPoints();
  workbook::MemoryApplication app(file->workbook());
  app.ActiveSheet().GetRange("2:2")->Insert(host::InsertShift::Down);
  app.ActiveSheet().GetRange("C4")->SetFontSize(14);
  app.ActiveSheet().GetRange("A9")->Select();
  std::vector<base::Message> warnings;
  std::string bytes = WriteWorkbookBytes(*file, FileKind::Xlsx, &warnings);
  auto parts = ReadZip(bytes);
  auto source = ReadZip(MakeZip(PackageWith(kPointsSheet, {{"xl/media/image1.png", kPicture}})));

  // Untouched parts, byte for byte.
  for (const char* part : {"xl/worksheets/sheet2.xml", "xl/media/image1.png", "xl/sharedStrings.xml", "_rels/.rels"}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(parts[part], source[part]);
  }
  // The stale calculation chain is gone, with its relationship and content type.
  EXPECT_EQ(parts.count("xl/calcChain.xml"), 0u);
  EXPECT_EQ(parts["xl/_rels/workbook.xml.rels"].find("calcChain"), std::string::npos);
  EXPECT_EQ(parts["[Content_Types].xml"].find("calcChain"), std::string::npos);
  EXPECT_NE(parts["xl/workbook.xml"].find("fullCalcOnLoad=\"1\""), std::string::npos);
  EXPECT_NE(parts["xl/workbook.xml"].find("<definedName name=\"Survey\">Points!$A$1:$F$9</definedName>"), std::string::npos);
  // A new cell format for the changed font, appended; the file's own formats kept.
  EXPECT_NE(parts["xl/styles.xml"].find("<cellXfs count=\"4\">"), std::string::npos);
  EXPECT_NE(parts["xl/styles.xml"].find("<sz val=\"14\"/>"), std::string::npos);

  const std::string& xml = parts["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find("<row r=\"3\" ht=\"20\" customHeight=\"1\">"), std::string::npos);
  EXPECT_NE(xml.find("<row r=\"8\" ht=\"30\" customHeight=\"1\"/>"), std::string::npos);  // below the last cell
  EXPECT_NE(xml.find("<mergeCell ref=\"A3:B4\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<pageMargins"), std::string::npos);
  EXPECT_NE(xml.find("<selection activeCell=\"A9\" sqref=\"A9\"/>"), std::string::npos);
  EXPECT_EQ(base::English(warnings), (std::vector<std::string>{
                          "Points: merged cells A3:B4 kept where they were; rows from 2 moved down",
                          "Points: defined name \"Survey\" (Points!$A$1:$F$9) kept as it was; rows from 2 moved down"}));

  // Read back: values, formulas and formats where the commands left them.
  ReadOptions points;
  points.sheet = "Points";
  auto back = ReadWorkbookBytes(bytes, FileKind::Xlsx, "back.xlsx", points);
  workbook::MemorySheet& again = back->sheet();
  EXPECT_EQ(again.GetCell({1, 2}).value, Value("rich"));
  EXPECT_EQ(again.GetCell({4, 3}).formula, "=B4*2");
  EXPECT_EQ(again.GetCellValue({5, 3}), Value(6));
  EXPECT_EQ(back->workbook().Style(again.GetCell({4, 3}).style).font_size, 14);
  EXPECT_EQ(back->workbook().Style(again.GetCell({1, 3}).style).number_format, "0.000");
  EXPECT_EQ(again.GetCell({4, 4}).value, Value("inline <text>"));
  EXPECT_TRUE(again.GetColumnInfo(2).hidden);
  EXPECT_EQ(again.SelectedBlock(), (host::Block{{9, 1}, {9, 1}}));
}

TEST(XlsxWriting, FormatsSetByACommandBecomeCellFormatsOfTheirOwn) {
  auto file = ReadPoints();
  workbook::MemoryApplication app(file->workbook());
  app.ActiveSheet().GetRange("K:K")->SetNumberFormatLocal("@");
  app.ActiveSheet().GetRange("I:P")->SetFontColor(-10477568);
  app.ActiveSheet().GetRange("I:J")->SetColumnsHidden(true);
  app.ActiveSheet().GetRange("K1")->SetValue("1,2");
  std::string bytes = WriteWorkbookBytes(*file, FileKind::Xlsx);
  auto parts = ReadZip(bytes);
  const std::string& styles = parts["xl/styles.xml"];
  EXPECT_NE(styles.find("numFmtId=\"49\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\""),
            std::string::npos) << styles;
  EXPECT_NE(styles.find("<color rgb=\"FF002060\"/>"), std::string::npos) << styles;
  EXPECT_NE(styles.find("<numFmt numFmtId=\"164\" formatCode=\"0.000\"/>"), std::string::npos);  // kept

  ReadOptions points;
  points.sheet = "Points";
  auto back = ReadWorkbookBytes(bytes, FileKind::Xlsx, "back.xlsx", points);
  workbook::MemorySheet& sheet = back->sheet();
  EXPECT_TRUE(sheet.GetColumnInfo(9).hidden);
  EXPECT_TRUE(sheet.GetColumnInfo(10).hidden);
  EXPECT_FALSE(sheet.GetColumnInfo(11).hidden);
  const workbook::CellStyle& k = back->workbook().Style(sheet.GetColumnInfo(11).style);
  EXPECT_EQ(k.number_format, "@");
  EXPECT_EQ(k.font_color & 0xFFFFFF, -10477568 & 0xFFFFFF);
  EXPECT_EQ(sheet.GetCell({1, 11}).value, Value("1,2"));
}

TEST(XlsxWriting, InsertedLinesReuseTheCellFormatsTheyCopyAndTextGetsOneGeneralTwin) {
  // E1 in format 1 (0.000, red 9 pt), E2 in format 2 (text).
  auto file = ReadPoints(SheetXml(R"(<row r="1"><c r="E1" s="1"><v>1234.9</v></c></row><row r="2"><c r="E2" s="2"><v>1240</v></c></row>)"));
  workbook::MemoryApplication app(file->workbook());
  app.ActiveSheet().GetRange("F:F")->Insert(host::InsertShift::ToRight);
  app.ActiveSheet().GetRange("2:2")->Insert(host::InsertShift::Down);
  auto parts = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx));
  const std::string& styles = parts["xl/styles.xml"];
  const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  // F1 and the new row's E2 and F2 reuse format 1; F3 beside the text gets format 3, a copy of 2
  // with the General number format, made once.
  EXPECT_NE(sheet.find(R"(<c r="F1" s="1"/>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="E2" s="1"/>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="F2" s="1"/>)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="E3" s="2">)"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<c r="F3" s="3"/>)"), std::string::npos) << sheet;
  EXPECT_NE(styles.find(R"(<cellXfs count="4">)"), std::string::npos) << styles;
  EXPECT_NE(styles.find(R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"),
            std::string::npos) << styles;
}

TEST(XlsxWriting, AnArrayFormulaKeepsItsBlockWhereItsCellsWent) {
  auto file = ReadPoints(SheetXml(R"(<row r="2"><c r="B2"><v>1</v></c><c r="E2"><f t="array" ref="E2:E3">B2:B3*2</f><v>2</v></c></row>)"));
  workbook::MemoryApplication app(file->workbook());
  app.ActiveSheet().GetRange("1:1")->Insert(host::InsertShift::Down);
  app.ActiveSheet().GetRange("A:A")->Insert(host::InsertShift::ToRight);
  std::string xml = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx))["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find("<f t=\"array\" ref=\"F3:F4\">C3:C4*2</f>"), std::string::npos) << xml;
}

TEST(XlsxReading, AnArrayFormulaIsComputedIntoEveryCellOfItsBlockAndWrittenBack) {
  // The file's values are stale, and C4 was left out.
  auto file = ReadPoints(SheetXml(
      R"(<row r="1"><c r="A1"><v>5</v></c></row>)"
      R"(<row r="3"><c r="B3"><f t="array" ref="B3:C4">A1*2</f><v>0</v></c><c r="C3"><v>0</v></c></row>)"
      R"(<row r="4"><c r="B4"><v>0</v></c></row>)"));
  workbook::MemorySheet& sheet = file->sheet();
  EXPECT_EQ(sheet.ArrayBlockAt({3, 2}), (host::Block{{3, 2}, {4, 3}}));
  for (CellRef ref : {CellRef{3, 2}, CellRef{3, 3}, CellRef{4, 2}, CellRef{4, 3}}) {
    SCOPED_TRACE(host::ToA1(ref));
    EXPECT_EQ(sheet.GetCellValue(ref), Value(10.0));
  }
  std::string xml = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx))["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find(R"(<row r="3"><c r="B3"><f t="array" ref="B3:C4">A1*2</f><v>10</v></c><c r="C3"><v>10</v></c></row>)"
                     R"(<row r="4"><c r="B4"><v>10</v></c><c r="C4"><v>10</v></c></row>)"),
            std::string::npos)
      << xml;
}

TEST(XlsxWriting, AnArrayFormulaOfOneRowKeepsItsBlockWhereASortTookIt) {
  auto file = ReadPoints(SheetXml(R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f t="array" ref="B1:C1">A1*3</f><v>6</v></c><c r="C1"><v>6</v></c></row>)"
                                  R"(<row r="2"><c r="A2"><v>1</v></c></row>)"));
  workbook::MemoryApplication app(file->workbook());
  host::Worksheet& sheet = app.ActiveSheet();
  sheet.GetRange("A1:C2")->Sort(*sheet.GetRange("A1"), host::SortOptions{});
  std::string xml = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx))["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find(R"(<row r="1"><c r="A1"><v>1</v></c></row>)"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<c r="B2"><f t="array" ref="B2:C2">A2*3</f><v>6</v></c><c r="C2"><v>6</v></c>)"),
            std::string::npos)
      << xml;
}

TEST(XlsxWriting, WritesCachedResultsOfEveryKind) {
  auto file = NewWorkbookFile("S");
  workbook::MemorySheet& sheet = file->sheet();
  sheet.SetCellValue({1, 1}, 0.1 + 0.2);
  sheet.SetCellValue({1, 2}, "a & b");
  sheet.SetCellFormula({1, 3}, "=IF(A1=\"\",\"\",ROUND(A1/10,0)*10)");
  sheet.SetCellFormula({1, 4}, "=IF(E1=\"\",\"\",ROUND(E1/10,0)*10)");
  std::string xml = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx))["xl/worksheets/sheet1.xml"];
  EXPECT_NE(xml.find("<c r=\"A1\"><v>0.30000000000000004</v></c>"), std::string::npos);  // the exact double
  EXPECT_NE(xml.find("<c r=\"B1\" t=\"inlineStr\"><is><t>a &amp; b</t></is></c>"), std::string::npos);
  EXPECT_NE(xml.find("<c r=\"C1\"><f>IF(A1=\"\",\"\",ROUND(A1/10,0)*10)</f><v>0</v></c>"), std::string::npos);
  EXPECT_NE(xml.find("<c r=\"D1\" t=\"str\"><f>IF(E1=\"\",\"\",ROUND(E1/10,0)*10)</f><v></v></c>"), std::string::npos);
}

struct BadPackage {
  std::string what;
  std::string bytes;
  std::string message;  // part of the error
};

// `parts` with one replaced (or left out, for "").
testing::Parts Replaced(testing::Parts parts, const std::string& name, const std::optional<std::string>& data) {
  for (auto it = parts.begin(); it != parts.end(); ++it) {
    if (it->first != name) continue;
    if (data) it->second = *data;
    else parts.erase(it);
    return parts;
  }
  return parts;
}

std::vector<BadPackage> BadPackages() {
  std::string good = MakeZip(PackageWith(kPointsSheet));
  auto with = [](const std::string& part, std::optional<std::string> data) {
    return MakeZip(Replaced(PackageWith(kPointsSheet), part, std::move(data)));
  };
  auto replace_in = [](std::string text, std::string_view from, std::string_view to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // A damaged part that is only copied over, never read: a byte of its data changed.
  std::string damaged = MakeZip(PackageWith(kPointsSheet, {{"xl/media/image1.png", std::string(4000, 'p')}}));
  const size_t image = damaged.find("xl/media/image1.png");
  damaged[image + 19 + 8] ^= 0x55;
  std::string bomb_sheet = SheetXml(std::string(64u << 20, ' '));
  auto sheet = [](std::string data, std::string before = "") { return MakeZip(PackageWith(SheetXml(data, before))); };
  return {
      {"not a zip", "just some text, no package", "t.xlsx: not a .xlsx file (no zip package)"},
      {"truncated", good.substr(0, good.size() / 2), "t.xlsx: "},
      {"no content types", MakeZip({{"a.txt", "x"}}), "no [Content_Types].xml"},
      {"malformed sheet", sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></row>"), "xl/worksheets/sheet1.xml:2: malformed XML"},
      {"unknown cell type", sheet("<row r=\"1\"><c r=\"C9\" t=\"q\"><v>1</v></c></row>"),
       "t.xlsx: xl/worksheets/sheet1.xml:2: cell C9: unknown cell type \"q\""},
      {"no number", sheet("<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>"), "cell A1: \"12abc\" is no number"},
      {"cell beyond XFD", sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"), "\"XFE1\" is malformed or beyond"},
      {"row beyond the sheet", sheet("<row r=\"1048577\"/>"), "row number \"1048577\" is not a number from 1 to 1048576"},
      {"dimension beyond", sheet("", "<dimension ref=\"A1:A2000000\"/>"), "dimension \"A1:A2000000\" is beyond"},
      {"array formula away from its block",
       sheet("<row r=\"3\"><c r=\"B3\"><f t=\"array\" ref=\"C3:D4\">1</f></c></row>"),
       "cell B3: array formula block \"C3:D4\" does not start at the cell"},
      {"array formula block beyond the sheet",
       sheet("<row r=\"3\"><c r=\"B3\"><f t=\"array\" ref=\"B3:B2000000\">1</f></c></row>"),
       "cell B3: array formula block \"B3:B2000000\" is malformed or beyond the sheet's limits"},
      {"array formula of too many cells",
       sheet("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:XFD1048576\">1</f></c></row>"),
       "cell A1: an array formula over A1:XFD1048576 takes the sheet beyond 40 million cells"},
      {"array formula over more cells than the part describes",
       sheet("<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:XFD2000\">1</f></c></row>"),
       "t.xlsx: xl/worksheets/sheet1.xml: array formulas over 32767999 cells (the first over A1:XFD2000) in a sheet part of"},
      {"shared string missing", sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"), "shared string 7 does not exist"},
      // Entity expansion needs a document type; a package part never has one.
      {"doctype",
       MakeZip(PackageWith(R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)"
                           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)")),
       "a document type declaration is not allowed"},
      {"zip bomb", MakeZip(PackageWith(bomb_sheet)), "a zip bomb?"},
      {"a formula nested too deep, without its value",
       sheet("<row r=\"2\"><c r=\"D2\"><f>" + std::string(1200, '(') + "1" + std::string(1200, ')') + "</f></c></row>"),
       "t.xlsx: xl/worksheets/sheet1.xml:2: cell D2: a formula nested more than 1000 levels deep"},
      {"no workbook relationships", with("xl/_rels/workbook.xml.rels", std::nullopt),
       "t.xlsx: not a whole .xlsx package (no xl/_rels/workbook.xml.rels, which says where the workbook's sheets are)"},
      {"a sheet without a relationship", with("xl/workbook.xml", replace_in(testing::kWorkbook, "rId2", "rId9")),
       "t.xlsx: sheet \"Notes\" has no relationship rId9 in xl/_rels/workbook.xml.rels"},
      {"damaged part copied over", damaged, "t.xlsx: xl/media/image1.png: corrupt"},
      {"invalid UTF-8 in a sheet name", with("xl/workbook.xml", replace_in(testing::kWorkbook, "Notes", "No\xC3tes")),
       "t.xlsx: xl/workbook.xml: invalid UTF-8 at byte " + std::to_string(std::string(testing::kWorkbook).find("Notes") + 2)},
      {"invalid UTF-8 in a number format", with("xl/styles.xml", replace_in(testing::kStyles, "0.000", "0.0\xFF" "0")),
       "t.xlsx: xl/styles.xml: invalid UTF-8 at byte " + std::to_string(std::string(testing::kStyles).find("0.000") + 3)},
      {"a lone surrogate in UTF-16",
       with("xl/workbook.xml", std::string("\xFF\xFE<\0?\0x\0m\0l\0?\0>\0<\0w\0/\0>\0\x00\xD8", 26)),
       "t.xlsx: xl/workbook.xml: invalid UTF-16 at byte 24"},
      {"another encoding declared",
       with("xl/workbook.xml", replace_in(testing::kWorkbook, "encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"")),
       "t.xlsx: xl/workbook.xml: the part declares the encoding \"ISO-8859-1\"; a package part is UTF-8 or UTF-16"},
  };
}

TEST(XlsxReading, BadPackagesGiveClearErrors) {
  for (const auto& c : BadPackages()) {
    SCOPED_TRACE(c.what);
    ReadOptions options;
    options.sheet = "Points";
    try {
      ReadWorkbookBytes(c.bytes, FileKind::Xlsx, "t.xlsx", options);
      ADD_FAILURE() << "read without an error";
    } catch (const ReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// The UTF-16 form of a UTF-8 text, with its byte order mark.
std::string Utf16(std::string_view utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : host::Utf8ToUtf16(utf8)) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
  return out;
}

TEST(XlsxFile, ReadsPartsInUtf16AndWritesThemBackWithTheirDeclarationsTrue) {
  // A package may hold its XML parts in UTF-16; the workbook part was written back as UTF-8
  // under its encoding="UTF-16" declaration, which no program then opens.
  auto utf16 = [](std::string text, bool big_endian) {
    text.replace(text.find("UTF-8"), 5, "UTF-16");
    return Utf16(text, big_endian);
  };
  std::string workbook = testing::kWorkbook;
  workbook.replace(workbook.find("Notes"), 5, "测点");
  testing::Parts parts = Replaced(PackageWith(kPointsSheet), "xl/workbook.xml", utf16(workbook, false));
  parts = Replaced(parts, "xl/styles.xml", utf16(testing::kStyles, true));
  parts = Replaced(parts, "xl/worksheets/sheet1.xml", utf16(kPointsSheet, false));
  parts = Replaced(parts, "xl/sharedStrings.xml", utf16(testing::kSharedStrings, true));
  ReadOptions options;
  options.sheet = "Points";
  auto file = ReadWorkbookBytes(MakeZip(parts), FileKind::Xlsx, "t.xlsx", options);
  EXPECT_EQ(file->workbook().Sheet(1).Name(), "测点");
  EXPECT_EQ(file->sheet().GetCell({1, 1}).value, Value("p1"));
  EXPECT_EQ(file->workbook().Style(file->sheet().GetCell({1, 3}).style).number_format, "0.000");
  workbook::MemoryApplication app(file->workbook());
  app.ActiveSheet().GetRange("C4")->SetFontSize(14);  // styles.xml is rewritten too

  auto written = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx));
  for (const char* part : {"xl/workbook.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"}) {
    SCOPED_TRACE(part);
    const std::string& xml = written[part];
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << xml.substr(0, 60);
    EXPECT_TRUE(host::IsValidUtf8(xml));
  }
  EXPECT_NE(written["xl/workbook.xml"].find("name=\"测点\""), std::string::npos);
  // A part that is only copied keeps its own encoding, bytes and all.
  EXPECT_EQ(written["xl/sharedStrings.xml"], utf16(testing::kSharedStrings, true));
  auto again = ReadWorkbookBytes(WriteWorkbookBytes(*file, FileKind::Xlsx), FileKind::Xlsx, "t.xlsx", options);
  EXPECT_EQ(again->sheet().GetCell({1, 1}).value, Value("p1"));
}

TEST(XlsxFile, CopiesAPartWhoseNameDiffersFromTheSheetsInLetterCaseOnly) {
  // Part names compare exactly as the package spells them: this part became 0 bytes.
  const std::string other = SheetXml("<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>");
  ReadOptions options;
  options.sheet = "Points";
  auto file = ReadWorkbookBytes(MakeZip(PackageWith(kPointsSheet, {{"xl/worksheets/SHEET1.xml", other}})),
                                FileKind::Xlsx, "t.xlsx", options);
  EXPECT_EQ(file->sheet().GetCell({1, 1}).value, Value("p1"));
  auto written = ReadZip(WriteWorkbookBytes(*file, FileKind::Xlsx));
  EXPECT_EQ(written["xl/worksheets/SHEET1.xml"], other);
  EXPECT_NE(written["xl/worksheets/sheet1.xml"].find("<c r=\"A1\" t=\"inlineStr\"><is><t>p1</t>"), std::string::npos);
}

TEST(XlsxReading, FormulasWithoutStoredValuesComputeUpToTheSpreadsheetsLimits) {
  // Written by a program that does not compute (no <v>): 4,096 terms in 8,191 characters
  // computed as empty and read as 0; 8,192 characters of Chinese names are far more bytes.
  std::string terms = "1";
  for (int i = 1; i < 4096; ++i) terms += "+1";
  std::string names = "N(\"";
  while (names.size() < 3 * 8180) names += "测";
  names += "\")";
  const std::string nested = std::string(1200, '(') + "1" + std::string(1200, ')');
  auto file = ReadPoints(SheetXml("<row r=\"2\"><c r=\"A2\"><f>" + terms + "</f></c><c r=\"B2\"><f>A2*2</f></c>"
                                  "<c r=\"C2\"><f>" + names + "</f></c><c r=\"D2\"><f>" + nested +
                                  "</f><v>7</v></c><c r=\"E2\"><f>Notes!A1</f></c></row>"));
  workbook::MemorySheet& sheet = file->sheet();
  sheet.RecalculateAll();
  EXPECT_EQ(sheet.GetCellValue({2, 1}), Value(4096));
  EXPECT_EQ(sheet.GetCellValue({2, 2}), Value(8192));
  EXPECT_EQ(sheet.GetCell({2, 3}).formula->size(), names.size() + 1);
  EXPECT_EQ(sheet.GetCellValue({2, 4}), Value(7));  // too deep to compute, its stored value kept
  EXPECT_EQ(sheet.GetCellValue({2, 5}), Value(CellError::Name));  // another sheet's cell, no value: not 0
}

TEST(XlsxReading, AMissingSheetIsNamedWithTheSheetsThereAre) {
  ReadOptions options;
  options.sheet = "Stations";
  try {
    ReadWorkbookBytes(MakeZip(PackageWith(kPointsSheet)), FileKind::Xlsx, "t.xlsx", options);
    FAIL();
  } catch (const MissingSheetError& e) {
    EXPECT_STREQ(e.what(), "t.xlsx: no sheet named \"Stations\"; the sheets are \"Points\", \"Notes\"");
  }
}

class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("lumbrel-io-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::filesystem::path folder_;
};

TEST_F(OutputFolder, WritesAtomicallyAndLeavesNoTemporaryFiles) {
  auto file = NewWorkbookFile("S");
  file->sheet().SetCellValue({1, 1}, 5);
  std::filesystem::path target = folder_ / "out.xlsx";
  { std::ofstream(target) << "old"; }
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  WriteWorkbook(*file, target);
  WriteWorkbook(*file, folder_ / "out.csv");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.csv", "out.xlsx"}));
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
  EXPECT_EQ(ReadWorkbook(target)->sheet().GetCell({1, 1}).value, Value(5));

  std::filesystem::create_symlink("out.xlsx", folder_ / "link.xlsx");
  file->sheet().SetCellValue({1, 1}, 6);
  WriteWorkbook(*file, folder_ / "link.xlsx");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "link.xlsx"));
  EXPECT_EQ(ReadWorkbook(target)->sheet().GetCell({1, 1}).value, Value(6));
  std::filesystem::remove(folder_ / "link.xlsx");

  EXPECT_THROW(WriteWorkbook(*file, folder_ / "missing" / "out.xlsx"), WriteError);
  EXPECT_THROW(WriteWorkbook(*file, folder_ / "out.txt"), WriteError);
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.csv", "out.xlsx"}));
}

}  // namespace
}  // namespace lumbrel::io

namespace lumbrel::io {
namespace {

// The package with its properties part holding `core`.
std::unique_ptr<WorkbookFile> ReadWithProperties(const std::string& core) {
  testing::Parts parts = PackageWith(kPointsSheet, {{"docProps/core.xml", core}});
  for (auto& [name, data] : parts) {
    if (name != "_rels/.rels") continue;
    data = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>)";
  }
  return ReadWorkbookBytes(MakeZip(parts), FileKind::Xlsx, "t.xlsx");
}

TEST(XlsxReading, TakesTheWorkbooksTitleFromItsPropertiesOnOneLine) {
  const std::string core =
      R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>G205 改建工程
K0-K2</dc:title><dc:creator>surveyor</dc:creator></cp:coreProperties>)";
  EXPECT_EQ(ReadWithProperties(core)->title(), "G205 改建工程 K0-K2");
  // A properties part that does not read is copied through as it is, without a title.
  EXPECT_EQ(ReadWithProperties("not xml <")->title(), "");
  EXPECT_EQ(ReadPoints()->title(), "");
}

}  // namespace
}  // namespace lumbrel::io
