#pragma once
// The section sheets as a PDF for the printer: one page per sheet at its paper size, drawn as
// vectors by cairo, the font's glyphs embedded.

#include <stdexcept>
#include <string>

#include "base/message.h"
#include "export/sheet_layout.h"

namespace lumbrel::pdf {

/// The face the texts are set in: a TrueType or OpenType file with CJK glyphs, and the face
/// in a collection (.ttc).
struct PdfFont {
  std::string path;
  int face_index = 0;
};

/// What the PDF says of itself: its title and its creation date, ISO ("2024-05-01T00:00:00"),
/// so that the same sheets give the same file.
struct PdfInfo {
  std::string title;
  std::string created;
};

/// A font that cannot be opened, or cairo failing to make the file.
class PdfError : public base::Error {
 public:
  using base::Error::Error;
};

/// The PDF's bytes: every sheet a page, its lines and texts in the sheets' styles, the centre
/// line dash-dotted, each page in the outline under its stations ("K0+000 ~ K0+240"). Throws
/// PdfError.
std::string SheetPdf(const exports::SheetSet& sheets, const PdfFont& font, const PdfInfo& info);
/// Its type, as a module of the program hands it out.
using SheetPdfWriter = std::string(const exports::SheetSet& sheets, const PdfFont& font, const PdfInfo& info);

}  // namespace lumbrel::pdf
