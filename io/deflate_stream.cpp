#include "io/deflate_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace lumbrel::io {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per thread and level: making one costs more than a small piece.
libdeflate_compressor& CompressorFor(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressors[13];
  auto& slot = compressors[level];
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  if (!slot) throw std::bad_alloc();
  return *slot;
}

// Finds the last block of a complete deflate stream and clears its final-block bit, then ends the
// stream with an empty stored block, so that it stops on a byte boundary with more to come.
// zlib's inflate stops at every block boundary when asked (Z_BLOCK) and says how many bits of
// its last byte it left unused, which tells where each block header is; inflating the piece
// once more is also a check of what libdeflate made.
void MakeContinuable(std::string& bytes) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  z.next_in = reinterpret_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  unsigned char sink[1 << 15];
  uint64_t last_header_bit = 0;  // the first block's header is at bit 0
  int unused_bits = -1;          // in the last byte, after the final block
  int status = Z_OK;
  for (;;) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    status = inflate(&z, Z_BLOCK);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) {
      inflateEnd(&z);
      throw std::logic_error("a deflated piece does not inflate");
    }
    // At a block boundary the next header starts here, unless the block was the final one,
    // whose end says how many bits of the last byte are left over.
    if (z.data_type & 128) {
      if (z.data_type & 64) unused_bits = z.data_type & 7;
      else last_header_bit = uint64_t{z.total_in} * 8 - static_cast<uint64_t>(z.data_type & 7);
    }
  }
  const bool whole = z.avail_in == 0;
  inflateEnd(&z);
  if (!whole || unused_bits < 0) throw std::logic_error("a deflated piece does not end where its bytes do");
  bytes[last_header_bit / 8] = static_cast<char>(bytes[last_header_bit / 8] & ~(1 << (last_header_bit % 8)));
  // The unused high bits of the last byte are zero: they begin the stored block's 3-bit header
  // (not final, type 00) when there are three of them; otherwise a zero byte holds the rest.
  // Then the header is padded to a byte, and LEN 0 with its complement NLEN follows.
  bytes.back() = static_cast<char>(bytes.back() & ((1 << (8 - unused_bits)) - 1));
  if (unused_bits < 3) bytes += '\0';
  bytes.append("\0\0\xff\xff", 4);
}

}  // namespace

DeflatedPiece DeflatePiece(std::string_view text, PieceEnd end, int level) {
  libdeflate_compressor& compressor = CompressorFor(level);
  DeflatedPiece piece;
  piece.size = text.size();
  piece.crc = static_cast<uint32_t>(libdeflate_crc32(0, text.data(), text.size()));
  // Compressed into a buffer of the thread's that only grows, then copied at its size: a piece
  // kept at libdeflate's bound (about the text's size) would hold five times the memory.
  thread_local std::string scratch;
  scratch.resize(std::max(scratch.size(), libdeflate_deflate_compress_bound(&compressor, text.size())));
  const size_t n = libdeflate_deflate_compress(&compressor, text.data(), text.size(), scratch.data(), scratch.size());
  if (n == 0) throw std::logic_error("libdeflate found no room within its own bound");
  piece.bytes.reserve(n + 6);  // room for the empty stored block
  piece.bytes.assign(scratch.data(), n);
  if (end == PieceEnd::More) MakeContinuable(piece.bytes);
  return piece;
}

void DeflateStream::Append(DeflatedPiece piece) {
  crc_ = static_cast<uint32_t>(crc32_combine(crc_, piece.crc, static_cast<z_off_t>(piece.size)));
  size_ += piece.size;
  compressed_size_ += piece.bytes.size();
  pieces_.push_back(std::move(piece.bytes));
}

}  // namespace lumbrel::io
