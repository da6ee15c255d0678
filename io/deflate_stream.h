#pragma once
// One deflate stream made of pieces compressed on their own, on any thread, and joined in
// order (the way pigz joins its blocks): every piece but the last has its final-block bit
// cleared and ends with an empty stored block, so that it stops on a byte boundary and the next
// piece can follow it; the CRC of the whole is combined from the pieces' CRCs. The bytes depend
// only on the pieces' texts and the level, never on which thread compressed what.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumbrel::io {

/// Where a piece stands in its stream.
enum class PieceEnd : uint8_t { More, Last };

struct DeflatedPiece {
  std::string bytes;  // raw deflate
  uint32_t crc = 0;   // CRC-32 of the text
  uint64_t size = 0;  // the text's length
};

/// libdeflate's level for the rewritten sheet: on survey sheets about 7 % smaller than zlib's
/// default level (what zip does) at about the speed of zlib's fastest.
inline constexpr int kSheetDeflateLevel = 5;

/// Compresses `text` with libdeflate at `level` (1 to 12) as one piece of a stream.
DeflatedPiece DeflatePiece(std::string_view text, PieceEnd end, int level = kSheetDeflateLevel);

/// Pieces joined in the order they are appended; the last one appended must be PieceEnd::Last.
class DeflateStream {
 public:
  void Append(DeflatedPiece piece);

  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }
  uint64_t compressed_size() const { return compressed_size_; }
  /// The compressed bytes, piece by piece.
  const std::vector<std::string>& pieces() const { return pieces_; }

 private:
  std::vector<std::string> pieces_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0, compressed_size_ = 0;
};

}  // namespace lumbrel::io
