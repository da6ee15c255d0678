#pragma once
// The lines the drawing command writes for the CAD program's command line, and their reading
// back: the one grammar that the generator and the exports share.
//
//   197,302.25                      a vertex line of column K: offset, elevation
//     pl                            the section break (two spaces, "pl"): the polyline command
//   -text j MC 200,220 1. 0 K1+010  a label line of column O: middle-centred text at x,y,
//                                   its height, rotation 0, the station as the sheet shows it

#include <optional>
#include <string>
#include <string_view>

namespace lumbrel::survey {

/// The section break of column K.
inline constexpr std::string_view kSectionBreak = "  pl";
/// The fixed start of every label line of column O.
inline constexpr std::string_view kLabelPrefix = "-text j MC ";

/// A number as the lines write it, the whole text one finite number: "302.25", "-1E+15".
std::optional<double> ParseLineNumber(std::string_view text);

struct LinePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const LinePoint&, const LinePoint&) = default;
};

/// "x,y" with both numbers in the general form: (197, 302.25) -> "197,302.25".
std::string VertexLine(LinePoint point);
/// The point of a vertex line that holds "x,y" and nothing else; nullopt for any other text,
/// infinities and NaN included.
std::optional<LinePoint> ParseVertexLine(std::string_view line);

struct LabelLineParts {
  LinePoint at;
  double height = 0;
  std::string text;  // the rest of the line, spaces and all; may be empty
  friend bool operator==(const LabelLineParts&, const LabelLineParts&) = default;
};

/// "-text j MC x,y height 0 text", the coordinates in the general form and the height in the
/// "0.###" pattern: ({0, 20}, 1, "1000") -> "-text j MC 0,20 1. 0 1000".
std::string LabelLine(const LabelLineParts& label);
/// The parts of a label line; nullopt for a text that is none.
std::optional<LabelLineParts> ParseLabelLine(std::string_view line);

}  // namespace lumbrel::survey
