#pragma once
// What the drawing command left on the sheet, read back as a drawing: the outline of every
// cross-section from the vertex lines of column K, its station label from the label line of
// column O, its drawing origin from I and J and its centre-line elevation from column N.
// The writers (command_text.h, dxf.h, svg.h) work from this, so that every export has exactly
// the geometry of the command lines the user would copy.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/message.h"
#include "host/host.h"

namespace lumbrel::exports {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// A station label as the label line "-text j MC x,y height 0 text" places it: centred on `at`.
struct Label {
  Point at;
  double height = 0;
  std::string text;  // the station as the sheet displays it; may be empty
  friend bool operator==(const Label&, const Label&) = default;
};

/// One cross-section: the vertex lines between two section breaks of column K.
struct Section {
  int32_t first_row = 0;  // sheet row of its first vertex line (the row after the break when empty)
  std::vector<Point> outline;  // in sheet order; empty for a section without point rows
  std::optional<Point> origin;  // from I and J of its first point row; none without point rows
  std::optional<double> centre_elevation;  // column N; none when N is empty
  std::optional<Label> label;  // none for the first section when row 1 is a break, or RowCount 1
  friend bool operator==(const Section&, const Section&) = default;
};

struct Drawing {
  std::vector<Section> sections;           // in sheet order, empty ones included
  std::vector<std::string> outline_lines;  // column K, rows 1 to RowCount, as the sheet holds them
  std::vector<std::string> label_lines;    // column O, one per section entry, as the sheet holds them
  friend bool operator==(const Drawing&, const Drawing&) = default;
};

/// The outcome of ReadDrawing: the drawing, or where and why the sheet could not be read.
struct ReadResult {
  Drawing drawing;
  base::Message error;  // empty on success, else "K7: \"abc\" is neither a vertex line x,y nor ..."
  explicit operator bool() const { return error.empty(); }
};


/// Where a section's centre-line mark stands: at offset 0 of its origin, at the elevation of
/// column N; none without either.
std::optional<Point> CentreMark(const Section& section);

/// A centre-line elevation as column N has it, in the "0.000" pattern: "101.000".
std::string ElevationText(double elevation);

/// Reads rows 1 to RowCount of column K, the label lines of column O (one per section entry:
/// one per break line in rows 2 to RowCount, plus one when RowCount is 2 or more), I and J of
/// each section's first point row and N of each section. Fails, naming the cell, on a K line
/// that is neither "x,y" nor "  pl", an O line that is not a label line, or an I, J or N cell
/// that is not a number; a host operation that fails throws host::HostError.
[[nodiscard]] ReadResult ReadDrawing(host::Worksheet& sheet);

}  // namespace lumbrel::exports
