// Where the dialog's CJK face is found: LUMBREL_FONT, or the faces Debian installs. Apart from
// the rasteriser, so that a command that only needs the file (the sheets' PDF) does not bring
// FreeType with it.
#include "picture/font_file.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumbrel::picture {

namespace {

// Song/Ming faces first (the banners' captions are meant in a Song style), then Hei faces.
// The WenQuanYi "Sharp" face (index 2) is the one that carries hand-made small bitmaps.
const FontFile kKnownFonts[] = {
    {"/usr/share/fonts/truetype/arphic/uming.ttc", 0},
    {"/usr/share/fonts/truetype/arphic-gbsn00lp/gbsn00lp.ttf", 0},
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 2},
    {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
};

FontFile ParseFontSetting(std::string_view setting) {
  FontFile file{std::string(setting), 0};
  if (auto hash = setting.rfind('#'); hash != std::string_view::npos && hash + 1 < setting.size()) {
    std::string_view index = setting.substr(hash + 1);
    bool digits = index.size() <= 3;
    for (char c : index) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      file.path = std::string(setting.substr(0, hash));
      file.face_index = std::atoi(std::string(index).c_str());
    }
  }
  return file;
}

}  // namespace

FontFile FindFontFile() {
  if (const char* setting = std::getenv("LUMBREL_FONT"); setting != nullptr && *setting != '\0') {
    FontFile file = ParseFontSetting(setting);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file.path, ec)) {
      throw FontError({base::N_("LUMBREL_FONT names \"%1$s\", which is not a readable font file"), {file.path}});
    }
    return file;
  }
  std::string tried;
  for (const FontFile& file : kKnownFonts) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(file.path, ec)) return file;
    tried += (tried.empty() ? "" : ", ") + file.path;
  }
  throw FontError(
      {base::N_("no CJK font found (looked for %1$s); install fonts-arphic-uming or set LUMBREL_FONT to a font file"),
       {tried}});
}

}  // namespace lumbrel::picture
