#include "pdf/sheet_pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace lumbrel::pdf {
namespace {

constexpr double kPointsPerMm = 72 / 25.4;

// The owners of cairo's and FreeType's objects, released on every way out.
struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct FontFaceCloser {
  void operator()(cairo_font_face_t* face) const { cairo_font_face_destroy(face); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;
using FontFace = std::unique_ptr<cairo_font_face_t, FontFaceCloser>;

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One FreeType library for the program's life: cairo keeps faces in its caches past the end
// of a drawing and lets go of them when it likes, and a face must not outlive its library.
FT_Library FontLibrary() {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  if (library == nullptr) throw PdfError(base::N_("cannot start the font rasteriser"));
  return library;
}

// The face cairo draws with. The FreeType face must outlive cairo's, which drops it through
// its user data when the last reference goes.
class Face {
 public:
  explicit Face(const PdfFont& font) {
    FT_Library library = FontLibrary();
    FT_Face face = nullptr;
    if (FT_New_Face(library, font.path.c_str(), font.face_index, &face) != 0) {
      throw PdfError({base::N_("cannot open font \"%1$s\" face %2$s"), {font.path, font.face_index}});
    }
    face_.reset(cairo_ft_font_face_create_for_ft_face(face, 0));
    static const cairo_user_data_key_t kKey{};
    if (cairo_font_face_set_user_data(face_.get(), &kKey, face,
                                      [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) != CAIRO_STATUS_SUCCESS) {
      FT_Done_Face(face);
      throw PdfError({base::N_("cannot open font \"%1$s\" face %2$s"), {font.path, font.face_index}});
    }
  }
  cairo_font_face_t* get() const { return face_.get(); }

 private:
  FontFace face_;
};

void SetColour(cairo_t* cr, exports::Rgb rgb) { cairo_set_source_rgb(cr, rgb.r / 255.0, rgb.g / 255.0, rgb.b / 255.0); }

void DrawLines(cairo_t* cr, const exports::Sheet& sheet, double page_height) {
  constexpr std::array kStrokes = {exports::Stroke::GridMinor, exports::Stroke::GridMajor, exports::Stroke::Datum,      exports::Stroke::Table,
                                   exports::Stroke::CentreLine, exports::Stroke::Ground,   exports::Stroke::TitleBlock, exports::Stroke::Border,
                                   exports::Stroke::Trim};
  for (exports::Stroke stroke : kStrokes) {
    const exports::StrokeStyle style = exports::SheetStroke(stroke);
    SetColour(cr, style.colour);
    cairo_set_line_width(cr, style.width_mm);
    if (style.dash_dot) {
      cairo_set_dash(cr, exports::kCentreDashPattern, static_cast<int>(std::size(exports::kCentreDashPattern)), 0);
    } else {
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    for (const exports::SheetLine& line : sheet.lines) {
      if (line.stroke != stroke || line.points.empty()) continue;
      cairo_move_to(cr, line.points[0].x, page_height - line.points[0].y);
      for (size_t i = 1; i < line.points.size(); ++i) cairo_line_to(cr, line.points[i].x, page_height - line.points[i].y);
      if (line.closed) cairo_close_path(cr);
      cairo_stroke(cr);
    }
  }
}

void DrawTexts(cairo_t* cr, const exports::Sheet& sheet, double page_height) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (const exports::SheetText& text : sheet.texts) {
    cairo_set_font_size(cr, text.height_mm);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.text.c_str(), &extents);
    double start = 0;
    switch (text.align) {
      case exports::TextAlign::Left: start = 0; break;
      case exports::TextAlign::Centre: start = -extents.x_advance / 2; break;
      case exports::TextAlign::Right: start = -extents.x_advance; break;
    }
    cairo_save(cr);
    cairo_translate(cr, text.at.x, page_height - text.at.y);
    if (text.upright) cairo_rotate(cr, -std::numbers::pi / 2);
    cairo_move_to(cr, start, 0);
    cairo_show_text(cr, text.text.c_str());
    cairo_restore(cr);
  }
}

void Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) throw PdfError({base::N_("cannot make the PDF: %1$s"), {cairo_status_to_string(status)}});
}

}  // namespace

std::string SheetPdf(const exports::SheetSet& set, const PdfFont& font, const PdfInfo& info) {
  const Face face(font);
  std::string bytes;
  {
    const double width = set.paper.width_mm, height = set.paper.height_mm;
    Surface surface(cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, width * kPointsPerMm, height * kPointsPerMm));
    Check(cairo_surface_status(surface.get()));
    if (!info.title.empty()) cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "lumbrel");
    if (!info.created.empty()) {
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, info.created.c_str());
    }
    Context cr(cairo_create(surface.get()));
    Check(cairo_status(cr.get()));
    // Millimetres from here on; the layout's y points up, the page's down.
    cairo_scale(cr.get(), kPointsPerMm, kPointsPerMm);
    cairo_set_font_face(cr.get(), face.get());
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    for (size_t i = 0; i < set.sheets.size(); ++i) {
      const std::string link = "page=" + std::to_string(i + 1);
      cairo_pdf_surface_add_outline(surface.get(), CAIRO_PDF_OUTLINE_ROOT, set.sheets[i].stations.c_str(), link.c_str(),
                                    CAIRO_PDF_OUTLINE_FLAG_OPEN);
      DrawLines(cr.get(), set.sheets[i], height);
      DrawTexts(cr.get(), set.sheets[i], height);
      cairo_show_page(cr.get());
      Check(cairo_status(cr.get()));
    }
    cr.reset();
    cairo_surface_finish(surface.get());
    Check(cairo_surface_status(surface.get()));
  }
  return bytes;
}

}  // namespace lumbrel::pdf
