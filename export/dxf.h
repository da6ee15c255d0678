#pragma once
// The drawing as a DXF file (AutoCAD 2000 format), to open in the CAD program directly instead
// of pasting the command lines.

#include <optional>
#include <string>
#include <string_view>

#include "export/drawing.h"

namespace lumbrel::exports {

/// A layer of the drawing: its name and its colour as an AutoCAD colour index (1 red, 3 green,
/// 5 blue, 7 white on a dark background and black on a light one).
struct DxfLayer {
  std::string name;
  int colour = 7;
  friend bool operator==(const DxfLayer&, const DxfLayer&) = default;
};

/// The layers the drawing puts its entities on.
struct DxfLayers {
  DxfLayer sections{"LUMBREL_SECTIONS", 7};  // the outlines
  DxfLayer labels{"LUMBREL_LABELS", 3};      // the station labels
  DxfLayer centre{"LUMBREL_CENTRE", 1};      // the centre-line marks and elevations

  /// The three layers named PREFIX_SECTIONS, PREFIX_LABELS and PREFIX_CENTRE.
  static DxfLayers WithPrefix(std::string_view prefix);
};

inline constexpr std::string_view kDefaultLayerPrefix = "LUMBREL";

/// The drawing's code page ($DWGCODEPAGE): GBK, code page 936, which Chinese CAD programs read.
inline constexpr std::string_view kCodePage = "ANSI_936";

/// Why `name` (UTF-8) cannot name a layer (empty, longer than 255 characters, a control
/// character, a character the code page has no code for, one of < > / \ " : ; ? * | = ` or a
/// blank at either end); nullopt when it can. Chinese names such as 断面线 can.
std::optional<base::Message> LayerNameFault(std::string_view name);

/// The name of the text style of the labels and the centre-line elevations, whose font (SimSun,
/// simsun.ttc) has the Chinese characters a station label may hold.
inline constexpr std::string_view kTextStyle = "LUMBREL_CJK";

/// The DXF text of the drawing, in metres (the header's $INSUNITS is 6), with the drawing's
/// extents in $EXTMIN and $EXTMAX: one lightweight polyline per section of two or more points,
/// through its vertices in order, on the sections layer; one middle-centred text per label with
/// a non-empty text, at the label point with the label height, on the labels layer; and for
/// each section with a centre-line elevation a cross at it, as two lines, and its value with
/// three decimals above the cross to the right, on the centre layer. Cross arms and value are
/// as high as the labels. The drawing opens with everything in view.
std::string Dxf(const Drawing& drawing, const DxfLayers& layers = {});
/// Dxf as the program's module lumbrel-dxf.so hands it out, so that only a command that writes
/// a DXF loads dxflib.
using DrawingDxfWriter = std::string(const Drawing& drawing, const DxfLayers& layers);

/// A text as a DXF 2000 group value in the drawing's code page: characters beyond ASCII in GBK,
/// those it has no code for as \U+XXXX (a pair of them beyond the basic plane), control
/// characters as spaces, each invalid UTF-8 sequence as "?".
std::string DxfText(std::string_view utf8);

}  // namespace lumbrel::exports
