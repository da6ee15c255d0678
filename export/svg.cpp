#include "export/svg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "export/svg_writer.h"
#include "host/number_text.h"
#include "host/utf.h"

namespace lumbrel::exports {
namespace {

constexpr double kMarginPx = 56;
constexpr double kOverviewTopPx = 40;
constexpr double kOverviewMaxHeightPx = 560;
constexpr double kFramePaddingPx = 4;
constexpr double kMinLabelPx = 10;
constexpr double kMaxLabelPx = 28;
constexpr double kMarkHalfPx = 5;
constexpr double kMarkTextPx = 10;
constexpr int kPanelColumns = 5;
constexpr double kPanelGapPx = 12;
constexpr double kPanelHeightPx = 176;
constexpr double kPanelCaptionPx = 18;
constexpr double kPanelPaddingPx = 10;
constexpr double kPanelScaleLeftPx = 34;    // room for the elevation numbers
constexpr double kPanelScaleBottomPx = 14;  // and for the offset numbers
constexpr double kScaleTextPx = 8;
constexpr double kTickPx = 3;

struct Bounds {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  bool Empty() const { return min_x > max_x; }
  double Width() const { return Empty() ? 0 : max_x - min_x; }
  double Height() const { return Empty() ? 0 : max_y - min_y; }
  void Add(Point p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  void Add(const Bounds& other) {
    if (other.Empty()) return;
    Add(Point{other.min_x, other.min_y});
    Add(Point{other.max_x, other.max_y});
  }
};

bool HasLabel(const Section& section) { return section.label && !section.label->text.empty(); }

// The scale that fits a width and a height into a room; 1 when there is nothing to fit.
double FitScale(double width, double height, double room_x, double room_y) {
  if (width > 0 && height > 0) return std::min(room_x / width, room_y / height);
  if (width > 0) return room_x / width;
  if (height > 0) return room_y / height;
  return 1;
}

// Drawing units to canvas pixels inside a box: x to the right, y flipped so that it points up,
// the drawing centred in the box.
class Viewport {
 public:
  Viewport(const Bounds& bounds, double left_px, double top_px, double width_px, double height_px, double scale)
      : origin_(bounds.Empty() ? Point{} : Point{bounds.min_x, bounds.min_y}), scale_(scale) {
    left_ = left_px + (width_px - bounds.Width() * scale) / 2;
    bottom_ = top_px + height_px - (height_px - bounds.Height() * scale) / 2;
  }

  double scale() const { return scale_; }
  double X(double x) const { return left_ + (x - origin_.x) * scale_; }
  double Y(double y) const { return bottom_ - (y - origin_.y) * scale_; }

 private:
  Point origin_;
  double scale_;
  double left_ = 0;
  double bottom_ = 0;
};

// "Mx,y": where a path goes on from.
void AppendMoveTo(std::string& out, double x, double y) {
  out += 'M';
  AppendPx(out, x);
  out += ',';
  AppendPx(out, y);
}

void AppendText(std::string& out, double x, double y, std::string_view attributes, std::string_view text) {
  out += "<text";
  AppendAttribute(out, "x", x);
  AppendAttribute(out, "y", y);
  if (!attributes.empty()) {
    out += ' ';
    out += attributes;
  }
  out += '>';
  out += XmlEscaped(text);
  out += "</text>\n";
}

void AppendPolyline(std::string& out, const std::vector<Point>& px) {
  out += "<polyline points=\"";
  for (size_t i = 0; i < px.size(); ++i) {
    if (i > 0) out += ' ';
    AppendPx(out, px[i].x);
    out += ',';
    AppendPx(out, px[i].y);
  }
  out += "\"/>\n";
}

void AppendDot(std::string& out, Point px) {
  out += "<circle";
  AppendAttribute(out, "cx", px.x);
  AppendAttribute(out, "cy", px.y);
  out += " r=\"2\" fill=\"#1f3a93\"/>\n";
}

void AppendRect(std::string& out, double x, double y, double width, double height) {
  out += "<rect";
  AppendAttribute(out, "x", x);
  AppendAttribute(out, "y", y);
  AppendAttribute(out, "width", width);
  AppendAttribute(out, "height", height);
  out += "/>\n";
}

// A cross at a centre-line elevation.
void AppendCross(std::string& out, Point px) {
  out += "<path d=\"M";
  AppendPx(out, px.x - kMarkHalfPx);
  out += ',';
  AppendPx(out, px.y);
  out += 'H';
  AppendPx(out, px.x + kMarkHalfPx);
  out += 'M';
  AppendPx(out, px.x);
  out += ',';
  AppendPx(out, px.y - kMarkHalfPx);
  out += 'V';
  AppendPx(out, px.y + kMarkHalfPx);
  out += "\"/>\n";
}

// Where the value of a cross goes: above it to the right, on its baseline.
Point MarkTextAt(Point cross) { return {cross.x + kMarkHalfPx + 2, cross.y - 3}; }

void AppendMarkText(std::string& out, Point cross, double elevation) {
  const Point at = MarkTextAt(cross);
  AppendText(out, at.x, at.y, "stroke=\"none\" fill=\"#c0392b\" font-size=\"10\"", ElevationText(elevation));
}

// The width a text takes at a font size, near enough to keep texts apart: a Chinese character
// (or another full-width one) is as wide as the size, any other about six tenths of it.
double TextWidthPx(std::string_view text, double size_px) {
  double width = 0;
  for (size_t i = 0; i < text.size();) width += host::NextCodePoint(text, i) >= 0x2E80 ? size_px : 0.6 * size_px;
  return width;
}

// A box on the canvas that a text takes, to keep texts from overlapping one another.
struct Box {
  double left, top, right, bottom;
  bool Overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// Takes a box only where it overlaps none taken before.
class Room {
 public:
  bool Take(const Box& box) {
    for (const Box& taken : taken_) {
      if (box.Overlaps(taken)) return false;
    }
    taken_.push_back(box);
    return true;
  }

 private:
  std::vector<Box> taken_;
};

// A step of 1, 2 or 5 times a power of ten that cuts `range` into about six to twelve parts.
double GridStep(double range) {
  if (!(range > 0)) return 0;
  const double rough = range / 8;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (rough <= factor * power * 1.5) return factor * power;
  }
  return 10 * power;
}

// The most numbers one scale or one direction of the grid takes; a step that would give more
// is no step a reader could use.
constexpr size_t kMostTicks = 1000;
// Below this every whole number is a double of its own, and so is the next one up.
constexpr double kExactWholeNumbers = 0x1p52;

// The numbers of a scale or a grid: the multiples of `step` from `low` to `high` (each end
// stretched by `slack` steps), counted rather than added up, so that no rounding error creeps
// in. None for a step that is no step. Nullopt when they cannot be drawn: numbers so large
// beside the step that two neighbours are one double (elevations of 1e18 in steps of 5 m,
// where counting on would never end), more of them than kMostTicks, or no finite range.
std::optional<std::vector<double>> Ticks(double low, double high, double step, double slack) {
  std::vector<double> ticks;
  if (!(step > 0)) return ticks;
  const double first = std::ceil(low / step - slack);
  const double last = high / step + slack;
  if (!std::isfinite(first) || !std::isfinite(last) || std::abs(first) >= kExactWholeNumbers ||
      std::abs(last) >= kExactWholeNumbers) {
    return std::nullopt;
  }
  for (double i = first; i * step <= high + step * slack; ++i) {
    if (ticks.size() == kMostTicks) return std::nullopt;
    ticks.push_back(i * step + 0.0);  // + 0.0 turns -0 into 0
  }
  return ticks;
}

// Light lines at round drawing coordinates, numbered along the bottom and the left edge,
// so that a reader can tell where a section lies on the drawing.
// Sets `left_out` when the coordinates cannot be numbered at the grid's step.
void AppendGrid(std::string& out, const Bounds& bounds, const Viewport& view, bool& left_out) {
  const double step = GridStep(std::max(bounds.Width(), bounds.Height()));
  if (bounds.Empty() || step == 0) return;
  const double left = view.X(bounds.min_x);
  const double right = view.X(bounds.max_x);
  const double top = view.Y(bounds.max_y);
  const double bottom = view.Y(bounds.min_y);
  std::string lines;
  std::string numbers;
  const std::optional<std::vector<double>> xs = Ticks(bounds.min_x, bounds.max_x, step, 0);
  const std::optional<std::vector<double>> ys = Ticks(bounds.min_y, bounds.max_y, step, 0);
  if (!xs || !ys) {
    left_out = true;
    return;
  }
  for (double x : *xs) {
    lines += "<path d=\"M";
    AppendPx(lines, view.X(x));
    lines += ',';
    AppendPx(lines, top);
    lines += 'V';
    AppendPx(lines, bottom);
    lines += "\"/>\n";
    AppendText(numbers, view.X(x), bottom + 14, "text-anchor=\"middle\"", host::ShortestPlainDigits(x));
  }
  for (double y : *ys) {
    lines += "<path d=\"M";
    AppendPx(lines, left);
    lines += ',';
    AppendPx(lines, view.Y(y));
    lines += 'H';
    AppendPx(lines, right);
    lines += "\"/>\n";
    AppendText(numbers, left - 4, view.Y(y) + 3, "text-anchor=\"end\"", host::ShortestPlainDigits(y));
  }
  out += "<g stroke=\"#e6e6e6\" stroke-width=\"1\">\n";
  out += lines;
  out += "</g>\n<g fill=\"#999999\" font-size=\"9\">\n";
  out += numbers;
  out += "</g>\n";
}

// How many of the overview's texts (labels and centre-line values) there was room for.
struct TextsShown {
  size_t wanted = 0;
  size_t shown = 0;
};

// The whole drawing as the CAD program draws it: every section at its origin, its label and
// its centre-line mark. Returns the bottom of what it drew.
double AppendOverview(std::string& out, const Drawing& drawing, TextsShown& texts, bool& left_out) {
  Bounds bounds;
  std::vector<Bounds> outline_bounds(drawing.sections.size());
  for (size_t i = 0; i < drawing.sections.size(); ++i) {
    const Section& section = drawing.sections[i];
    for (const Point& p : section.outline) outline_bounds[i].Add(p);
    bounds.Add(outline_bounds[i]);
    if (HasLabel(section)) bounds.Add(section.label->at);
    if (auto mark = CentreMark(section)) bounds.Add(*mark);
  }
  const double room_x = kSvgWidthPx - 2 * kMarginPx;
  const double scale = FitScale(bounds.Width(), bounds.Height(), room_x, kOverviewMaxHeightPx);
  const double height_px = std::max(bounds.Height() * scale, 40.0);
  const Viewport view(bounds, kMarginPx, kOverviewTopPx, room_x, height_px, scale);

  AppendGrid(out, bounds, view, left_out);

  // Frames first, then outlines, marks and labels, so that text stays on top.
  out += "<g fill=\"#f4f7fb\" stroke=\"#c8d2e0\" stroke-width=\"1\">\n";
  for (const Bounds& b : outline_bounds) {
    if (b.Empty()) continue;
    AppendRect(out, view.X(b.min_x) - kFramePaddingPx, view.Y(b.max_y) - kFramePaddingPx,
               b.Width() * scale + 2 * kFramePaddingPx, b.Height() * scale + 2 * kFramePaddingPx);
  }
  out += "</g>\n";

  out += "<g fill=\"none\" stroke=\"#1f3a93\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n";
  std::vector<Point> px;
  for (const Section& section : drawing.sections) {
    px.clear();
    for (const Point& p : section.outline) px.push_back({view.X(p.x), view.Y(p.y)});
    if (px.size() == 1) AppendDot(out, px[0]);
    if (px.size() >= 2) AppendPolyline(out, px);
  }
  out += "</g>\n";

  out += "<g stroke=\"#c0392b\" stroke-width=\"1.2\">\n";
  for (const Section& section : drawing.sections) {
    if (auto mark = CentreMark(section)) AppendCross(out, {view.X(mark->x), view.Y(mark->y)});
  }
  out += "</g>\n";

  // Texts only where there is room: the station labels first, then the values of the marks,
  // each left out where it would overlap a text already there. Every section still has both
  // in its panel below.
  Room room;
  std::string labels;
  for (const Section& section : drawing.sections) {
    if (!HasLabel(section)) continue;
    const Label& label = *section.label;
    ++texts.wanted;
    // The label height in drawing units, but never so small that nobody can read it.
    const double size_px = std::clamp(label.height * scale, kMinLabelPx, kMaxLabelPx);
    const double x = view.X(label.at.x);
    const double y = view.Y(label.at.y);
    const double half_width = TextWidthPx(label.text, size_px) / 2;
    if (!room.Take({x - half_width, y - size_px / 2, x + half_width, y + size_px / 2})) continue;
    ++texts.shown;
    std::string size = "font-size=\"";
    AppendPx(size, size_px);
    size += '"';
    AppendText(labels, x, y, size, label.text);
  }
  std::string values;
  for (const Section& section : drawing.sections) {
    const std::optional<Point> mark = CentreMark(section);
    if (!mark) continue;
    ++texts.wanted;
    const Point cross{view.X(mark->x), view.Y(mark->y)};
    const Point at = MarkTextAt(cross);
    const std::string value = ElevationText(*section.centre_elevation);
    if (!room.Take({at.x, at.y - kMarkTextPx, at.x + TextWidthPx(value, kMarkTextPx), at.y + 2})) continue;
    ++texts.shown;
    AppendMarkText(values, cross, *section.centre_elevation);
  }
  out += "<g>\n" + values + "</g>\n";
  out += "<g fill=\"#1e7b34\" text-anchor=\"middle\" dominant-baseline=\"central\">\n" + labels + "</g>\n";
  return kOverviewTopPx + height_px + 20;
}

// One panel per section that has points, all at one scale, with the centre line (offset 0)
// in the middle of each: on the overview a section of a long road is a few pixels wide. Along
// the bottom of each panel a scale of offsets, along its left side one of elevations.
double AppendPanels(std::string& out, const Drawing& drawing, double top_px, const SvgCaptions& captions,
                    bool& left_out) {
  std::vector<const Section*> shown;
  for (const Section& section : drawing.sections) {
    if (!section.outline.empty()) shown.push_back(&section);
  }
  if (shown.empty()) return top_px;

  // Offsets and heights relative to each section's origin; the widest and highest section
  // sets the scale.
  auto relative = [](const Section& s, Point p) {
    const Point origin = s.origin.value_or(Point{});
    return Point{p.x - origin.x, p.y - origin.y};
  };
  std::vector<Bounds> local(shown.size());
  double half_width = 0;
  double height = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    for (const Point& p : shown[i]->outline) local[i].Add(relative(*shown[i], p));
    if (shown[i]->centre_elevation) local[i].Add(Point{0, *shown[i]->centre_elevation});
    half_width = std::max({half_width, std::abs(local[i].min_x), std::abs(local[i].max_x)});
    height = std::max(height, local[i].Height());
  }
  const double panel_width = (kSvgWidthPx - 2 * kMarginPx - (kPanelColumns - 1) * kPanelGapPx) / kPanelColumns;
  const double room_x = panel_width - kPanelScaleLeftPx - 2 * kPanelPaddingPx;
  const double room_y = kPanelHeightPx - kPanelCaptionPx - kPanelScaleBottomPx - 2 * kPanelPaddingPx;
  const double scale = FitScale(2 * half_width, height, room_x, room_y);
  // Steps that leave some 30 px between two numbers of a scale.
  const double offset_step = GridStep(room_x / scale * 8 / 6);
  const double elevation_step = GridStep(room_y / scale * 8 / 3);

  AppendText(out, kMarginPx, top_px + 14, "font-size=\"12\" fill=\"#555555\"", captions.panels);
  top_px += 26;

  std::string frames, centre_lines, outlines, marks, mark_texts, captions_text, scales, scale_numbers;
  std::vector<Point> px;
  for (size_t i = 0; i < shown.size(); ++i) {
    const Section& section = *shown[i];
    const double left = kMarginPx + static_cast<double>(i % kPanelColumns) * (panel_width + kPanelGapPx);
    const double top = top_px + static_cast<double>(i / kPanelColumns) * (kPanelHeightPx + kPanelGapPx);
    AppendRect(frames, left, top, panel_width, kPanelHeightPx);
    const double plot_left = left + kPanelScaleLeftPx;
    const double plot_right = left + panel_width - kPanelPaddingPx;
    const double plot_top = top + kPanelCaptionPx;
    const double plot_bottom = top + kPanelHeightPx - kPanelScaleBottomPx;
    const double centre_x = plot_left + kPanelPaddingPx + room_x / 2;
    const double middle_y = plot_top + kPanelPaddingPx + room_y / 2;
    const double middle_height = local[i].Empty() ? 0 : (local[i].min_y + local[i].max_y) / 2;
    auto to_px = [&](Point p) { return Point{centre_x + p.x * scale, middle_y - (p.y - middle_height) * scale}; };

    centre_lines += "<path d=\"";
    AppendMoveTo(centre_lines, centre_x, plot_top);
    centre_lines += 'V';
    AppendPx(centre_lines, plot_bottom);
    centre_lines += "\"/>\n";

    // The scales: offsets along the bottom, elevations (as column D has them, before the
    // section's origin moves them on the drawing) along the left side.
    scales += "<path d=\"";
    AppendMoveTo(scales, plot_left, plot_top);
    scales += 'V';
    AppendPx(scales, plot_bottom);
    scales += 'H';
    AppendPx(scales, plot_right);
    const std::optional<std::vector<double>> offsets = Ticks(-room_x / 2 / scale, room_x / 2 / scale, offset_step, 1e-9);
    const double low = middle_height - room_y / 2 / scale;
    const double high = middle_height + room_y / 2 / scale;
    const std::optional<std::vector<double>> elevations = Ticks(low, high, elevation_step, 1e-9);
    if (!offsets || !elevations) left_out = true;
    for (double offset : offsets.value_or(std::vector<double>{})) {
      const double x = centre_x + offset * scale;
      AppendMoveTo(scales, x, plot_bottom);
      scales += 'v';
      AppendPx(scales, kTickPx);
      AppendText(scale_numbers, x, plot_bottom + kTickPx + kScaleTextPx, "text-anchor=\"middle\"", host::ShortestPlainDigits(offset));
    }
    for (double elevation : elevations.value_or(std::vector<double>{})) {
      const double y = to_px(Point{0, elevation}).y;
      AppendMoveTo(scales, plot_left, y);
      scales += 'h';
      AppendPx(scales, -kTickPx);
      AppendText(scale_numbers, plot_left - kTickPx - 1, y + kScaleTextPx / 2 - 1, "text-anchor=\"end\"",
                 host::ShortestPlainDigits(elevation));
    }
    scales += "\"/>\n";

    px.clear();
    for (const Point& p : section.outline) px.push_back(to_px(relative(section, p)));
    if (px.size() == 1) AppendDot(outlines, px[0]);
    if (px.size() >= 2) AppendPolyline(outlines, px);
    if (section.centre_elevation) {
      const Point cross = to_px(Point{0, *section.centre_elevation});
      AppendCross(marks, cross);
      AppendMarkText(mark_texts, cross, *section.centre_elevation);
    }
    const std::string caption = HasLabel(section) ? section.label->text : captions.row(section.first_row);
    AppendText(captions_text, left + 6, top + 13, "", caption);
  }
  out += "<g fill=\"#fbfcfe\" stroke=\"#c8d2e0\" stroke-width=\"1\">\n" + frames + "</g>\n";
  out += "<g fill=\"none\" stroke=\"#999999\" stroke-width=\"1\">\n" + scales + "</g>\n";
  out += "<g fill=\"#777777\" font-size=\"8\">\n" + scale_numbers + "</g>\n";
  out += "<g stroke=\"#d9a0a0\" stroke-width=\"1\" stroke-dasharray=\"4 3\">\n" + centre_lines + "</g>\n";
  out += "<g fill=\"none\" stroke=\"#1f3a93\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n" + outlines + "</g>\n";
  out += "<g stroke=\"#c0392b\" stroke-width=\"1.2\">\n" + marks + "</g>\n";
  out += "<g>\n" + mark_texts + "</g>\n";
  out += "<g fill=\"#1e7b34\" font-size=\"12\">\n" + captions_text + "</g>\n";
  const size_t rows = (shown.size() + kPanelColumns - 1) / kPanelColumns;
  return top_px + static_cast<double>(rows) * (kPanelHeightPx + kPanelGapPx);
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 allows no control characters other than tab, line feed and carriage return.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Svg(const Drawing& drawing, const SvgCaptions& captions) {
  size_t points = 0;
  size_t drawn = 0;
  for (const Section& section : drawing.sections) {
    points += section.outline.size();
    drawn += section.outline.empty() ? 0 : 1;
  }
  // Room for everything up front: each point takes about 40 bytes (overview and panel), each
  // section's frame, mark and label about 320 and its panel about 1,400. The heading goes in
  // front at the end, within the same room.
  std::string out;
  out.reserve(8192 + points * 40 + drawing.sections.size() * 1720);
  TextsShown texts;
  bool left_out = false;
  std::string overview;
  double bottom = AppendOverview(overview, drawing, texts, left_out);
  bottom = AppendPanels(overview, drawing, bottom + 10, captions, left_out);
  std::string title = captions.title(drawn);
  if (texts.shown < texts.wanted) title += captions.texts_shown(texts.shown, texts.wanted);
  if (left_out) title += captions.scales_left_out;
  AppendText(out, 8, 20, "font-size=\"13\" fill=\"#333333\"", title);
  out += overview;
  out += "</svg>\n";

  std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  head += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  AppendAttribute(head, "width", kSvgWidthPx);
  AppendAttribute(head, "height", bottom + kMarginPx / 2);
  head += " viewBox=\"0 0 ";
  AppendPx(head, kSvgWidthPx);
  head += ' ';
  AppendPx(head, bottom + kMarginPx / 2);
  head += "\" font-family=\"sans-serif\">\n";
  head += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out.insert(0, head);
  return out;
}

}  // namespace lumbrel::exports
