// The sheet read in pieces on several threads and written in pieces on several threads: the
// workbook read and the file written are those of one thread, whatever the pieces.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <map>
#include <sstream>
#include <tuple>

#include "io/test_package.h"
#include "io/test_sheet_dump.h"
#include "io/workbook_file.h"
#include "io/xlsx_package.h"
#include "io/xlsx_sheet_reader.h"

namespace lumbrel::io {
namespace {

using testing::MakeZip;
using testing::PackageWith;
using testing::ReadZip;
using testing::SheetDump;
using testing::SheetXml;

// Rows of every kind the reader meets: inline, shared and formula strings, numbers, logicals,
// errors, a shared formula whose cells lie in many pieces, rows and cells without their
// numbers, row attributes and formats, a comment and an empty row, and the kept parts around
// the cells.
std::string BigSheet(int rows) {
  std::string data;
  for (int r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    data += r % 7 == 0 ? "<row" : "<row r=\"" + n + "\"";
    if (r % 11 == 0) data += " ht=\"20\" customHeight=\"1\"";
    if (r % 17 == 0) data += " s=\"1\" customFormat=\"1\"";
    data += ">";
    if (r % 13 == 0) data += "<!-- checked in the field -->";
    data += "<c r=\"A" + n + "\" t=\"inlineStr\"><is><t>p" + n + " &amp; q</t></is></c>";
    if (r % 5 == 0) {
      data += "<c><v>" + std::to_string(r * 0.125) + "</v></c><c t=\"s\"><v>" + std::to_string(r % 3) + "</v></c>";
    } else {
      data += "<c r=\"B" + n + "\" s=\"1\"><v>" + std::to_string(r * 0.125) + "</v></c><c r=\"C" + n + "\" t=\"s\"><v>" +
              std::to_string(r % 3) + "</v></c>";
    }
    if (r == 2) {
      data += "<c r=\"D2\"><f t=\"shared\" ref=\"D2:D400\" si=\"0\">B2*2</f><v>0.5</v></c>";
    } else if (r > 2) {
      data += "<c r=\"D" + n + "\"><f t=\"shared\" si=\"0\"/><v>" + std::to_string(r * 0.25) + "</v></c>";
    }
    data += "<c r=\"E" + n + "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c>";
    if (r % 17 == 0) data += "<c r=\"F" + n + "\" t=\"e\"><v>#N/A</v></c><c r=\"G" + n + "\" t=\"str\"><f>A" + n + "&amp;\"!\"</f><v>x</v></c>";
    data += "</row>";
    if (r % 19 == 0) data += "<row r=\"" + std::to_string(r + 1000) + "\" hidden=\"1\"/>";
  }
  return SheetXml(data,
                  R"(<dimension ref="A1:G400"/><sheetViews><sheetView workbookViewId="0"><selection activeCell="C5" sqref="C5"/></sheetView></sheetViews><cols><col min="2" max="2" width="12" customWidth="1"/></cols>)",
                  R"(<mergeCells count="1"><mergeCell ref="A3:B4"/></mergeCells><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)");
}

// The first line where two dumps differ ("" when they are the same), to keep failures short.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string lx, ly;
  for (int line = 1;; ++line) {
    const bool more_x = static_cast<bool>(std::getline(x, lx)), more_y = static_cast<bool>(std::getline(y, ly));
    if (!more_x && !more_y) return "";
    if (lx != ly || more_x != more_y) return "line " + std::to_string(line) + ": \"" + lx + "\" against \"" + ly + "\"";
  }
}

std::unique_ptr<WorkbookFile> Read(const std::string& bytes, int threads, size_t piece_bytes) {
  ReadOptions options;
  options.sheet = "Points";
  options.threads = threads;
  options.piece_bytes = piece_bytes;
  return ReadWorkbookBytes(bytes, FileKind::Xlsx, "t.xlsx", options);
}

// The sheet part read straight into a sheet, so that a test sees whether it was read in pieces
// (ReadAgainInOneStream says it was not).
void ReadPartInPieces(const std::string& sheet_xml, int threads, size_t piece_bytes) {
  ZipReader zip(MakeZip({{"sheet.xml", sheet_xml}}), "t.xlsx");
  workbook::MemoryWorkbook workbook;
  workbook::MemorySheet& sheet = workbook.AddSheet("Points");
  SheetParts parts;
  ReadOptions options;
  options.threads = threads;
  options.piece_bytes = piece_bytes;
  ReadSheetPart(zip, "t.xlsx", "sheet.xml", base::Message::Verbatim("reading"), sheet, parts, {"a", "b", "c"}, {{}, {}}, options);
}

TEST(XlsxReadingInPieces, ReadsWhatOneStreamReads) {
  const std::string package = MakeZip(PackageWith(BigSheet(400)));
  const std::string one_stream = SheetDump(*Read(package, 1, 0));
  ASSERT_NE(one_stream.find("=B399*2|"), std::string::npos);  // the shared formula reached the last rows
  for (size_t piece_bytes : {64, 300, 1000, 5000}) {
    for (int threads : {2, 5}) {
      SCOPED_TRACE(std::to_string(piece_bytes) + " bytes a piece, " + std::to_string(threads) + " threads");
      EXPECT_NO_THROW(ReadPartInPieces(BigSheet(400), threads, piece_bytes));
      EXPECT_EQ(FirstDifference(SheetDump(*Read(package, threads, piece_bytes)), one_stream), "");
    }
  }
}

// A "<row" where no row starts cuts a piece in the wrong place; the part is then read in one
// stream and gives what one stream gives.
TEST(XlsxReadingInPieces, APieceThatDoesNotReadOnItsOwnSendsThePartBackToOneStream) {
  struct Case {
    const char* what;
    std::string inside;  // goes into row 30
  };
  const Case cases[] = {
      {"a row start in a comment", "<!-- <row r=\"99\"> -->"},
      {"a row start in character data", "<c r=\"H30\" t=\"inlineStr\"><is><t><![CDATA[<row r=\"99\">]]></t></is></c>"},
      {"a row inside a cell", "<c r=\"H30\"><row r=\"31\"/></c>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data;
    for (int r = 1; r <= 60; ++r) {
      const std::string n = std::to_string(r);
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>" + (r == 30 ? c.inside : "") + "</row>";
    }
    const std::string sheet = SheetXml(data);
    EXPECT_THROW(ReadPartInPieces(sheet, 3, 40), ReadAgainInOneStream);
    const std::string package = MakeZip(PackageWith(sheet));
    EXPECT_EQ(FirstDifference(SheetDump(*Read(package, 3, 40)), SheetDump(*Read(package, 1, 0))), "");
  }
}

// Cells in an order of their own (a cell given twice, a value after a formula in the same
// cell, a cell that names another row than its own, formulas of a row that differ from one
// cell to the next) read in pieces as in one stream.
TEST(XlsxReadingInPieces, CellsOutOfTheUsualOrderReadAsInOneStream) {
  const std::string odd_rows[] = {
      R"(<c r="B#"><v>1</v></c><c r="B#"><f>A#*2</f><v>4</v></c><c r="B#" s="1"><v>5</v></c>)"
      R"(<c r="C#"><f>A#*2</f></c><c r="D#"><f>$A$1+C#</f></c><c r="E#"><f>A1*3</f></c>)",
      R"(<c r="C#" t="inlineStr"><is><t>a text of some length</t></is></c><c r="A#"><f>C#&amp;"!"</f></c><c r="A#"/>)",
      R"(<c r="D5"><v>7</v></c><c r="E#" s="1"/><c><v>8</v></c>)",
  };
  for (const std::string& odd : odd_rows) {
    SCOPED_TRACE(odd);
    std::string data;
    for (int r = 1; r <= 60; ++r) {
      const std::string n = std::to_string(r);
      std::string cells = "<c r=\"A" + n + "\"><v>" + n + "</v></c>" + odd;
      for (size_t at = cells.find('#'); at != std::string::npos; at = cells.find('#')) cells.replace(at, 1, n);
      data += "<row r=\"" + n + "\">" + cells + "</row>";
    }
    const std::string package = MakeZip(PackageWith(SheetXml(data)));
    const std::string one_stream = SheetDump(*Read(package, 1, 0));
    for (size_t piece_bytes : {40, 700}) EXPECT_EQ(FirstDifference(SheetDump(*Read(package, 3, piece_bytes)), one_stream), "");
  }
}

// A row far longer than a piece (or rows of another prefix than the part's) cannot be cut; the
// rest of the part then goes through the one parser, which gives what one stream gives.
TEST(XlsxReadingInPieces, ARowFarLongerThanAPieceIsReadOnByTheOneParser) {
  std::string data;
  for (int r = 1; r <= 90; ++r) {
    const std::string n = std::to_string(r);
    data += "<row r=\"" + n + "\">";
    // Row 40 is longer than what the package reader inflates at once (a quarter of a megabyte).
    for (int c = 1; c <= (r == 40 ? 2000 : 3); ++c) {
      data += "<c r=\"" + host::ColumnLetters(c) + n + "\" t=\"inlineStr\"><is><t>" + std::string(300, 'a' + c % 26) +
              "</t></is></c>";
    }
    data += "</row>";
  }
  const std::string sheet = SheetXml(data, "", "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>");
  EXPECT_NO_THROW(ReadPartInPieces(sheet, 3, 100));
  const std::string package = MakeZip(PackageWith(sheet));
  EXPECT_EQ(FirstDifference(SheetDump(*Read(package, 3, 100)), SheetDump(*Read(package, 1, 0))), "");
}

TEST(XlsxReadingInPieces, FaultsReadAsOneStreamReportsThem) {
  const std::string good = BigSheet(300);
  struct Case {
    const char* what;
    std::string from, to;  // a replacement in row 250 or 251
  };
  const Case cases[] = {
      {"an unknown cell type", "<c r=\"E250\" t=\"b\">", "<c r=\"E250\" t=\"q\">"},
      {"malformed XML", "<c r=\"E250\" t=\"b\"><v>0</v></c>", "<c r=\"E250\" t=\"b\"><v>0</v>"},
      {"a missing shared string", "<c r=\"C251\" t=\"s\"><v>2</v>", "<c r=\"C251\" t=\"s\"><v>9</v>"},
      {"a row beyond the sheet", "<row r=\"250\">", "<row r=\"1048577\">"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sheet = good;
    const size_t at = sheet.find(c.from);
    ASSERT_NE(at, std::string::npos);
    sheet.replace(at, c.from.size(), c.to);
    const std::string package = MakeZip(PackageWith(sheet));
    std::string one_stream, in_pieces;
    try {
      Read(package, 1, 0);
    } catch (const ReadError& e) {
      one_stream = e.what();
    }
    try {
      Read(package, 4, 300);
    } catch (const ReadError& e) {
      in_pieces = e.what();
    }
    EXPECT_NE(one_stream, "");
    EXPECT_EQ(in_pieces, one_stream);
  }
}

// A deflate stream broken in its middle inflates to bytes the XML reader may stop at before the
// stream's own fault shows: which comes first depends on how far the threads got. The message
// is the package's, the same at every thread count.
TEST(XlsxReadingInPieces, ABrokenDeflateStreamGivesOneMessageWhateverTheThreads) {
  const std::string package = MakeZip(PackageWith(BigSheet(3000)));
  const std::string name = "xl/worksheets/sheet1.xml";
  size_t local = std::string::npos;
  for (size_t at = package.find("PK\3\4"); at != std::string::npos; at = package.find("PK\3\4", at + 1)) {
    if (package.compare(at + 30, name.size(), name) == 0) local = at;
  }
  ASSERT_NE(local, std::string::npos);
  const auto u16 = [&](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(package[at])) |
                                           static_cast<size_t>(static_cast<unsigned char>(package[at + 1])) << 8; };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
  const size_t compressed = u32(local + 18);
  for (const double where : {0.3, 0.5, 0.7}) {
    SCOPED_TRACE(where);
    std::string damaged = package;
    const size_t at = data + static_cast<size_t>(where * static_cast<double>(compressed));
    for (size_t i = 0; i < 64; ++i) damaged[at + i] = static_cast<char>(damaged[at + i] ^ 0x5A);
    std::vector<std::string> messages;
    for (const auto& [threads, piece_bytes] : {std::pair{1, size_t{0}}, std::pair{3, size_t{300}}, std::pair{8, size_t{64}}}) {
      try {
        Read(damaged, threads, piece_bytes);
        messages.push_back("read without an error");
      } catch (const ReadError& e) {
        messages.push_back(e.what());
      }
    }
    EXPECT_NE(messages[0].find("t.xlsx: " + name + ": corrupt"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(messages[2], messages[0]);
  }
}

// Each part's bytes as the package stores them (still compressed), with its CRC.
std::map<std::string, std::string> StoredParts(const std::string& bytes) {
  std::map<std::string, std::string> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  EXPECT_NE(archive, nullptr);
  if (!archive) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(static_cast<size_t>(st.comp_size), '\0');
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
    zip_fread(f, data.data(), data.size());
    zip_fclose(f);
    out[st.name] = std::to_string(st.crc) + ":" + data;
  }
  zip_discard(archive);
  return out;
}

std::string Write(const WorkbookFile& file, int threads, size_t piece_cells) {
  WriteOptions options;
  options.threads = threads;
  options.piece_cells = piece_cells;
  return WriteWorkbookBytes(file, FileKind::Xlsx, nullptr, options);
}

TEST(XlsxWritingInPieces, TheBytesAreTheSameWhateverTheThreads) {
  auto file = Read(MakeZip(PackageWith(BigSheet(400))), 1, 0);
  for (size_t piece_cells : {1, 7, 1000}) {
    SCOPED_TRACE(std::to_string(piece_cells) + " cells a piece");
    const std::string one_thread = Write(*file, 1, piece_cells);
    for (int threads : {3, 8}) EXPECT_TRUE(StoredParts(Write(*file, threads, piece_cells)) == StoredParts(one_thread));
    // Whatever the pieces, the sheet's text is the same and reads back as it was.
    EXPECT_TRUE(ReadZip(one_thread)["xl/worksheets/sheet1.xml"] == ReadZip(Write(*file, 1, 1'000'000))["xl/worksheets/sheet1.xml"]);
    EXPECT_EQ(FirstDifference(SheetDump(*Read(one_thread, 1, 0)), SheetDump(*file)), "");
  }
}

// After a command wrote values (every formula's result stale) and an array formula, the
// results are computed before the rows are written on several threads: the same bytes.
TEST(XlsxWritingInPieces, FormulasComputedForTheWriteGiveTheSameBytesWhateverTheThreads) {
  auto file = Read(MakeZip(PackageWith(BigSheet(400))), 1, 0);
  workbook::MemorySheet& sheet = file->sheet();
  sheet.SetArrayFormula({{20, 8}, {23, 9}}, "=SUM(B1:B30)", host::Value("stale"));
  sheet.SetCellFormula({300, 8}, "=H21+D299");
  sheet.SetCellValue({3, 2}, host::Value(1000.0));
  const std::string one_thread = Write(*file, 1, 7);
  EXPECT_TRUE(StoredParts(Write(*file, 6, 7)) == StoredParts(one_thread));
  const std::string xml = ReadZip(one_thread)["xl/worksheets/sheet1.xml"];
  // D3 = B3*2 and the array's sum read the new value; H300 reads a cell the array fills.
  EXPECT_NE(xml.find("<c r=\"D3\"><f>B3*2</f><v>2000</v></c>"), std::string::npos);
  EXPECT_NE(xml.find("<c r=\"H20\"><f t=\"array\" ref=\"H20:I23\">SUM(B1:B30)</f><v>"), std::string::npos);
  EXPECT_EQ(FirstDifference(SheetDump(*Read(one_thread, 1, 0)), SheetDump(*file)), "");
}

// Reads and writes `package` with eight threads asked for, where the system gives none: 0 when
// both give what one thread gives and the notes say what happened.
int ReadAndWriteWithoutThreads(const std::string& package, const std::string& dump,
                               const std::map<std::string, std::string>& bytes) {
  // Root is held to no such limit: the check runs as nobody.
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
  const rlimit one_process{1, 1};
  if (::setrlimit(RLIMIT_NPROC, &one_process) != 0) return 4;
  std::vector<base::Message> notes;
  ReadOptions read;
  read.sheet = "Points";
  read.threads = 8;
  read.piece_bytes = 64;
  read.thread_note = [&](const base::Message& note) { notes.push_back(note); };
  const auto file = ReadWorkbookBytes(package, FileKind::Xlsx, "t.xlsx", read);
  if (SheetDump(*file) != dump) return 5;
  WriteOptions write;
  write.threads = 8;
  write.piece_cells = 7;
  write.thread_note = read.thread_note;
  if (StoredParts(WriteWorkbookBytes(*file, FileKind::Xlsx, nullptr, write)) != bytes) return 6;
  const std::string refused = "the system refused a thread (Resource temporarily unavailable); ";
  const std::vector<std::string> expected = {refused + "the part is inflated on the thread that reads it",
                                             refused + "the work goes on on 1 of the 8 threads asked for",
                                             refused + "the work goes on on 1 of the 8 threads asked for"};
  return base::English(notes) == expected ? 0 : 7;
}

// Under a limit on the user's processes (ulimit -u) the system refuses the threads asked for:
// the sheet is still read and written, on the threads there are (here only the calling one),
// the same as on one thread, and the notes say so.
TEST(XlsxThreadsRefusedDeathTest, TheSheetIsReadAndWrittenOnTheThreadsTheSystemGives) {
  const std::string package = MakeZip(PackageWith(BigSheet(400)));
  const auto one_thread = Read(package, 1, 0);
  const std::string dump = SheetDump(*one_thread);
  const auto bytes = StoredParts(Write(*one_thread, 1, 7));
  EXPECT_EXIT(std::_Exit(ReadAndWriteWithoutThreads(package, dump, bytes)), ::testing::ExitedWithCode(0), "");
}

// A deflated part whose bytes do not give its CRC is refused, as libzip refuses the parts it
// inflates itself; read in pieces, the fault found at the part's end still ends the read.
TEST(XlsxReading, APartThatDoesNotMatchItsCrcIsCorrupt) {
  // The CRC stands in the local header (offset 14) and in the central directory (offset 16).
  auto damage_crc = [](std::string package, const std::string& name) {
    for (const auto& [signature, crc_offset, name_offset] :
         {std::tuple{std::string("PK\3\4"), size_t{14}, size_t{30}}, std::tuple{std::string("PK\1\2"), size_t{16}, size_t{46}}}) {
      for (size_t at = package.find(signature); at != std::string::npos; at = package.find(signature, at + 1)) {
        if (package.compare(at + name_offset, name.size(), name) == 0) package[at + crc_offset] ^= 1;
      }
    }
    return package;
  };
  const std::string package = damage_crc(MakeZip(PackageWith(BigSheet(400))), "xl/worksheets/sheet1.xml");
  // The sheet part alone, so that nothing read after it (the check of the parts not read)
  // finds the fault in its place.
  for (int threads : {1, 3}) {
    ZipReader zip(damage_crc(MakeZip({{"sheet.xml", BigSheet(400)}}), "sheet.xml"), "t.xlsx");
    workbook::MemoryWorkbook workbook;
    SheetParts parts;
    ReadOptions options;
    options.threads = threads;
    options.piece_bytes = 64;
    EXPECT_THROW(ReadSheetPart(zip, "t.xlsx", "sheet.xml", base::Message::Verbatim("reading"), workbook.AddSheet("Points"), parts, {"a", "b", "c"},
                               {{}, {}}, options),
                 ReadError)
        << threads << " threads";
  }
  for (const auto& [threads, piece_bytes] : {std::pair{1, size_t{0}}, std::pair{3, size_t{64}}, std::pair{5, size_t{5000}}}) {
    SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(piece_bytes) + " bytes a piece");
    try {
      Read(package, threads, piece_bytes);
      ADD_FAILURE() << "read without an error";
    } catch (const ReadError& e) {
      EXPECT_STREQ(e.what(), "t.xlsx: xl/worksheets/sheet1.xml: corrupt data (CRC error)");
    }
  }
}

}  // namespace
}  // namespace lumbrel::io
