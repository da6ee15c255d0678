#pragma once
// The encodings of .csv files. A spreadsheet program writes a .csv in the code page of its
// system: UTF-8 when asked to, GB18030 (or its older subset GBK) on a Chinese one. The cells
// always hold UTF-8; ICU's converters turn a file's bytes into it and back.

#include <optional>
#include <string>
#include <string_view>

#include "io/workbook_file.h"

namespace lumbrel::io {

inline constexpr std::string_view kUtf8 = "UTF-8";
/// The encodings a .csv file is taken to be in when it is no valid UTF-8, in this order.
inline constexpr std::string_view kGb18030 = "GB18030";
inline constexpr std::string_view kGbk = "GBK";

/// The encoding `name` stands for, in the form shown to the user ("utf8" -> "UTF-8",
/// "gbk" -> "GBK"); nullopt when ICU knows no encoding of that name.
std::optional<std::string> CsvEncodingName(std::string_view name);

/// Bytes of a .csv file that are no text in its encoding. The message names the file, the
/// line and the encoding: "survey.csv:12: no valid UTF-8, nor GB18030".
class CsvEncodingError : public ReadError {
 public:
  using ReadError::ReadError;
};

/// A .csv file's text in UTF-8, and the encoding it came in.
struct DecodedCsv {
  std::string utf8;
  std::string encoding;
};

/// Decodes the bytes of the file `name` from `encoding` (a name CsvEncodingName accepts), or,
/// with an empty `encoding`, from UTF-8 when they are valid UTF-8, else from GB18030, else
/// from GBK.
/// Throws CsvEncodingError at the first line that is no text in the encoding.
DecodedCsv DecodeCsv(std::string bytes, std::string_view encoding, const std::string& name);

/// The UTF-8 `text` in `encoding`, for the file `name`. Throws WriteError naming the line and
/// the first character that the encoding has no code for.
std::string EncodeCsv(std::string text, std::string_view encoding, const std::string& name);

}  // namespace lumbrel::io
