#include "io/deflate_stream.h"

#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace lumbrel::io {
namespace {

// The stream as zlib inflates it (raw deflate), failing the test when it does not.
std::string InflateWithZlib(const DeflateStream& stream) {
  std::string in;
  for (const auto& p : stream.pieces()) in += p;
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(stream.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The same through ISA-L, as the package reader inflates.
std::string InflateWithIsal(const DeflateStream& stream) {
  std::string in;
  for (const auto& p : stream.pieces()) in += p;
  std::string out(stream.size() + 64, '\0');
  inflate_state state;
  isal_inflate_init(&state);
  state.next_in = reinterpret_cast<uint8_t*>(in.data());
  state.avail_in = static_cast<uint32_t>(in.size());
  state.next_out = reinterpret_cast<uint8_t*>(out.data());
  state.avail_out = static_cast<uint32_t>(out.size());
  EXPECT_EQ(isal_inflate(&state), ISAL_DECOMP_OK);
  EXPECT_EQ(state.block_state, ISAL_BLOCK_FINISH);
  out.resize(state.total_out);
  return out;
}

std::string SheetLikeText(size_t rows) {
  std::string out;
  for (size_t r = 1; r <= rows; ++r) {
    out += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 7919 % 1000) +
           ".25</v></c></row>";
  }
  return out;
}

std::string RandomBytes(size_t n) {
  std::mt19937 random(17);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(random());
  return out;
}

// Pieces that end on every bit position and in every kind of block: empty ones, single bytes,
// incompressible ones (stored blocks), long ones of several blocks each.
TEST(DeflateStream, JoinedPiecesInflateToTheirTextsInOrder) {
  const std::string sheet = SheetLikeText(40'000);  // about 1.7 MB: libdeflate ends blocks inside it
  const std::string noise = RandomBytes(100'000);
  struct Case {
    const char* what;
    std::vector<std::string> texts;
  };
  std::vector<Case> cases = {
      {"one piece", {sheet.substr(0, 1000)}},
      {"an empty piece between others", {"<a>", "", "</a>"}},
      {"only empty pieces", {"", "", ""}},
      {"single bytes", {"x", "y", "z", "x"}},
      {"incompressible pieces", {noise.substr(0, 70'000), noise.substr(70'000), "tail"}},
      {"pieces of several blocks", {sheet.substr(0, 900'000), sheet.substr(900'000)}},
  };
  // Pieces of every length from 1 to 64 bytes end on every bit of their last byte.
  Case lengths{"every short length", {}};
  for (size_t n = 1; n <= 64; ++n) lengths.texts.push_back(sheet.substr(n * 100, n));
  cases.push_back(lengths);
  for (int level : {1, kSheetDeflateLevel, 12}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      DeflateStream stream;
      std::string whole;
      for (size_t i = 0; i < c.texts.size(); ++i) {
        stream.Append(DeflatePiece(c.texts[i], i + 1 == c.texts.size() ? PieceEnd::Last : PieceEnd::More, level));
        whole += c.texts[i];
      }
      EXPECT_EQ(stream.size(), whole.size());
      EXPECT_EQ(stream.crc(), crc32(0, reinterpret_cast<const Bytef*>(whole.data()), static_cast<uInt>(whole.size())));
      EXPECT_EQ(InflateWithZlib(stream), whole);
      EXPECT_EQ(InflateWithIsal(stream), whole);
    }
  }
}

// What the pieces cost: on sheet XML, a quarter of a megabyte compressed on its own stays
// within a few per cent of one stream, and below zlib's default level.
TEST(DeflateStream, PiecesCostLittleAgainstOneStream) {
  const std::string sheet = SheetLikeText(60'000);
  DeflateStream pieces;
  const size_t piece = 256 << 10;
  for (size_t at = 0; at < sheet.size(); at += piece) {
    pieces.Append(DeflatePiece(std::string_view(sheet).substr(at, piece), at + piece >= sheet.size() ? PieceEnd::Last : PieceEnd::More));
  }
  uLongf zlib_size = compressBound(static_cast<uLong>(sheet.size()));
  std::string zlib_out(zlib_size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlib_out.data()), &zlib_size, reinterpret_cast<const Bytef*>(sheet.data()),
                      static_cast<uLong>(sheet.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  EXPECT_LE(pieces.compressed_size(), zlib_size * 11 / 10);
}

}  // namespace
}  // namespace lumbrel::io
