#pragma once
// Where the dialog's CJK face lies, found without opening it.

#include <string>

#include "base/message.h"

namespace lumbrel::picture {

/// No usable font file, or one that FreeType cannot open.
class FontError : public base::Error {
 public:
  using base::Error::Error;
};

/// Where to look for the CJK face: LUMBREL_FONT when it is set (a file path, optionally
/// followed by "#" and a face index), then the Song/Ming and Hei faces that Debian installs.
struct FontFile {
  std::string path;
  int face_index = 0;
};
/// The first of those that exists; throws FontError naming every place it looked.
FontFile FindFontFile();

}  // namespace lumbrel::picture
