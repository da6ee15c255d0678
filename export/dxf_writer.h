#pragma once
// The one DXF writer of the exports (AutoCAD 2000, through dxflib): the file as a string, its
// header, tables and blocks, and what every drawing needs around its entities. Internal to
// the export library; dxf.h and sheet_dxf.h are what callers use.

#include <dl_dxf.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/drawing.h"
#include "export/dxf.h"
#include "host/number_text.h"

namespace lumbrel::exports {

inline constexpr int kDxfByLayer = 256;
inline constexpr int kDxfWhite = 7;  // white on a dark background, black on a light one
// The file of the CJK text style's face (SimSun, the Song face every Chinese Windows has).
inline constexpr const char* kCjkFontFile = "simsun.ttc";
// $INSUNITS: the drawing's unit. Offsets, elevations and spacings are all metres.
inline constexpr int kMetres = 6;

// The DXF library writes every group through four virtual calls; this writer takes them into
// a string instead of a file, so that the caller decides where and how the text is stored.
// On the way it puts in three things the library leaves out or fixes: the owner (group 330) of
// every object in the OBJECTS section, which readers otherwise have to repair; a handle seed
// above the last handle used, which a CAD program needs to add entities without clashes; and a
// view of the active viewport on the drawing, so that it opens showing the sections.
class DxfStringWriter : public DL_WriterA {
 public:
  // An empty file name: the base class opens no file, and nothing reaches its stream.
  DxfStringWriter() : DL_WriterA("", DL_Codes::AC1015) {}

  /// Room for the whole file up front: a large drawing's text would otherwise be copied over
  /// and over as it grows, with up to three times its size held at once.
  void Reserve(size_t bytes) { text_.reserve(bytes); }

  std::string Take() && {
    char seed[32];
    std::snprintf(seed, sizeof seed, "%lX", getNextHandle());
    text_.replace(handle_seed_at_, kSeedPlaceholder.size(), seed);
    return std::move(text_);
  }

  /// The header: the version, the code page, the units, the extents and the handle seed;
  /// whether lines show their weights.
  void Header(Point extent_min, Point extent_max, bool show_lineweights) {
    dxfString(0, "SECTION");
    dxfString(2, "HEADER");
    dxfString(9, "$ACADVER");
    dxfString(1, "AC1015");
    // Texts and names are in GBK, Windows' code page 936 that Chinese CAD programs use, with
    // \U+XXXX for a character it has no code for (DxfText).
    dxfString(9, "$DWGCODEPAGE");
    dxfString(3, std::string(kCodePage));
    dxfString(9, "$INSUNITS");
    dxfInt(70, kMetres);
    dxfString(9, "$MEASUREMENT");
    dxfInt(70, 1);  // metric
    for (auto [name, corner] : {std::pair{"$EXTMIN", extent_min}, std::pair{"$EXTMAX", extent_max}}) {
      dxfString(9, name);
      dxfReal(10, corner.x);
      dxfReal(20, corner.y);
      dxfReal(30, 0.0);
    }
    if (show_lineweights) {
      dxfString(9, "$LWDISPLAY");
      dxfInt(290, 1);
    }
    dxfString(9, "$TEXTSTYLE");
    dxfString(7, std::string(kTextStyle));
    dxfString(9, "$HANDSEED");
    GroupCode(5);
    handle_seed_at_ = text_.size();
    text_ += kSeedPlaceholder;
    text_ += '\n';
    dxfString(0, "ENDSEC");
  }

  /// The window the active viewport shows: its centre and its height in drawing units.
  void SetView(Point centre, double height) { view_ = View{centre, height}; }

  void dxfReal(int gc, double value) const override {
    if (in_viewport_ && view_) {
      if (gc == 12) value = view_->centre.x;
      if (gc == 22) value = view_->centre.y;
      if (gc == 40) value = view_->height;
    }
    GroupCode(gc);
    const size_t start = text_.size();
    host::AppendShortestPlainDigits(text_, value);
    if (text_.size() == start) text_ += '0';
    if (text_.find('.', start) == std::string::npos) text_ += ".0";
    text_ += '\n';
  }

  void dxfInt(int gc, int value) const override {
    GroupCode(gc);
    text_ += std::to_string(value);
    text_ += '\n';
  }

  void dxfHex(int gc, int value) const override {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(value));
    Group(gc, buffer);
  }

  void dxfString(int gc, const char* value) const override { Group(gc, value); }
  void dxfString(int gc, const std::string& value) const override { Group(gc, value); }

 private:
  static constexpr std::string_view kSeedPlaceholder = "0";

  void GroupCode(int gc) const {
    if (gc < 10) text_ += "  ";
    else if (gc < 100) text_ += ' ';
    text_ += std::to_string(gc);
    text_ += '\n';
  }

  void Group(int gc, std::string_view value) const {
    // The library writes a style's font into its extended data only, which is where the family
    // goes; the file name is put in group 3 here.
    if (gc == 2 && in_style_) in_cjk_style_ = value == kTextStyle;
    if (gc == 3 && in_cjk_style_) value = kCjkFontFile;
    if (gc == 0) {
      in_style_ = value == "STYLE";
      in_cjk_style_ = false;
      in_viewport_ = value == "VPORT";
      if (value == "ENDSEC") in_objects_ = false;
      awaiting_handle_ = in_objects_;
      after_section_ = value == "SECTION";
    } else if (gc == 2 && after_section_) {
      in_objects_ = value == "OBJECTS";
      after_section_ = false;
    }
    GroupCode(gc);
    text_ += value;
    text_ += '\n';
    if (!in_objects_) return;
    if (gc == 5 && awaiting_handle_) {
      // The object's own handle: its owner follows it. The root dictionary has none (0).
      awaiting_handle_ = false;
      current_ = std::string(value);
      auto owner = owners_.find(current_);
      GroupCode(330);
      text_ += owner == owners_.end() ? std::string("0") : owner->second;
      text_ += '\n';
    } else if (gc == 350 || gc == 360) {
      // A dictionary entry: the object it names belongs to the dictionary.
      owners_.emplace(std::string(value), current_);
    }
  }

  struct View {
    Point centre;
    double height;
  };
  std::optional<View> view_;
  mutable bool in_viewport_ = false;
  mutable bool in_style_ = false;
  mutable bool in_cjk_style_ = false;
  mutable std::string text_;
  mutable size_t handle_seed_at_ = 0;
  mutable bool in_objects_ = false;
  mutable bool after_section_ = false;
  mutable bool awaiting_handle_ = false;
  mutable std::string current_;
  mutable std::unordered_map<std::string, std::string> owners_;
};

// The corners of everything the drawing holds: outlines, labels and centre-line marks.
struct Extents {
  Point min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  Point max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  bool Empty() const { return min.x > max.x; }
  void Add(Point p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
};

/// A line type beyond the continuous one: its dashes (> 0), gaps (< 0) and dots (0), in
/// drawing units.
struct DxfLinetype {
  std::string name;
  std::string description;
  std::vector<double> pattern;
};

/// What a drawing declares before its entities.
struct DxfSetup {
  std::vector<DxfLayer> layers;
  std::vector<DxfLinetype> linetypes;
  double text_height = 1;  // the CJK text style's last height
  Extents extents;
  /// Whether lines show their weights (the sheets) or all alike (the drawing).
  bool show_lineweights = false;
};

/// Writes the header, the tables (layer 0 and `setup`'s layers, the line types, the text styles
/// Standard and kTextStyle with SimSun) and the blocks, with the view on the extents, and opens
/// the entities section.
void BeginDxf(DL_Dxf& dxf, DxfStringWriter& dw, const DxfSetup& setup);

/// Ends the entities section, writes the objects and the end of the file, and gives its text.
std::string EndDxf(DL_Dxf& dxf, DxfStringWriter&& dw);

}  // namespace lumbrel::exports
