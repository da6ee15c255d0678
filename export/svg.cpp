#include "export/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace lumbrel::exports {
namespace {

constexpr double kMarginPx = 40;
constexpr double kFramePaddingPx = 6;
constexpr double kMinLabelPx = 10;
constexpr double kMaxLabelPx = 28;
constexpr double kMarkHalfPx = 5;
constexpr double kMarkTextPx = 10;

struct Bounds {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  bool Empty() const { return min_x > max_x; }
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

std::optional<Point> CentreMark(const Section& section) {
  if (!section.centre_elevation || !section.origin) return std::nullopt;
  return Point{section.origin->x, section.origin->y + *section.centre_elevation};
}

bool HasLabel(const Section& section) { return section.label && !section.label->text.empty(); }

// Drawing units to canvas pixels: x to the right, y flipped so that it points up.
class Canvas {
 public:
  explicit Canvas(const Bounds& bounds) : bounds_(bounds) {
    const double width = bounds.Empty() ? 0 : bounds.max_x - bounds.min_x;
    const double height = bounds.Empty() ? 0 : bounds.max_y - bounds.min_y;
    const double room_x = kSvgMaxWidthPx - 2 * kMarginPx;
    const double room_y = kSvgMaxHeightPx - 2 * kMarginPx;
    if (width > 0 && height > 0) {
      scale_ = std::min(room_x / width, room_y / height);
    } else if (width > 0) {
      scale_ = room_x / width;
    } else if (height > 0) {
      scale_ = room_y / height;
    }
    width_px_ = std::max(width * scale_ + 2 * kMarginPx, 200.0);
    height_px_ = std::max(height * scale_ + 2 * kMarginPx, 120.0);
    // Centre the drawing when the canvas is wider or higher than it.
    offset_x_ = (width_px_ - width * scale_) / 2;
    offset_y_ = (height_px_ - height * scale_) / 2;
  }

  double scale() const { return scale_; }
  double width_px() const { return width_px_; }
  double height_px() const { return height_px_; }
  double X(double x) const { return offset_x_ + (x - Origin().x) * scale_; }
  double Y(double y) const { return height_px_ - offset_y_ - (y - Origin().y) * scale_; }

 private:
  Point Origin() const { return bounds_.Empty() ? Point{} : Point{bounds_.min_x, bounds_.min_y}; }

  Bounds bounds_;
  double scale_ = 1;
  double width_px_ = 0;
  double height_px_ = 0;
  double offset_x_ = 0;
  double offset_y_ = 0;
};

// Pixels with two decimals, in the same form whatever the locale.
void AppendPx(std::string& out, double px) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::round(px * 100) / 100,
                                 std::chars_format::fixed, 2);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  // "12.50" -> "12.5", "12.00" -> "12": the file is large for big drawings.
  while (text.ends_with('0')) text.remove_suffix(1);
  if (text.ends_with('.')) text.remove_suffix(1);
  if (text == "-0") text = "0";
  out += text;
}

void AppendAttribute(std::string& out, std::string_view name, double px) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendPx(out, px);
  out += '"';
}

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

std::string NumberText(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
}

// Light lines at round drawing coordinates, numbered along the bottom and the left edge,
// so that a reader can tell where a section lies and how large it is.
void AppendGrid(std::string& out, const Bounds& bounds, const Canvas& canvas) {
  if (bounds.Empty()) return;
  const double step = GridStep(std::max(bounds.max_x - bounds.min_x, bounds.max_y - bounds.min_y));
  if (step == 0) return;
  const double left = canvas.X(bounds.min_x);
  const double right = canvas.X(bounds.max_x);
  const double top = canvas.Y(bounds.max_y);
  const double bottom = canvas.Y(bounds.min_y);
  std::string lines;
  std::string numbers;
  auto number = [&](double x, double y, std::string_view anchor, double value) {
    numbers += "<text";
    AppendAttribute(numbers, "x", x);
    AppendAttribute(numbers, "y", y);
    numbers += " text-anchor=\"";
    numbers += anchor;
    numbers += "\">";
    numbers += NumberText(value);
    numbers += "</text>\n";
  };
  // Count whole steps rather than add them up, so that no rounding error creeps in.
  for (double i = std::ceil(bounds.min_x / step); i * step <= bounds.max_x; ++i) {
    const double x = i * step + 0.0;  // + 0.0 turns -0 into 0
    lines += "<path d=\"M";
    AppendPx(lines, canvas.X(x));
    lines += ',';
    AppendPx(lines, top);
    lines += 'V';
    AppendPx(lines, bottom);
    lines += "\"/>\n";
    number(canvas.X(x), bottom + 14, "middle", x);
  }
  for (double i = std::ceil(bounds.min_y / step); i * step <= bounds.max_y; ++i) {
    const double y = i * step + 0.0;
    lines += "<path d=\"M";
    AppendPx(lines, left);
    lines += ',';
    AppendPx(lines, canvas.Y(y));
    lines += 'H';
    AppendPx(lines, right);
    lines += "\"/>\n";
    number(left - 4, canvas.Y(y) + 3, "end", y);
  }
  out += "<g stroke=\"#e6e6e6\" stroke-width=\"1\">\n";
  out += lines;
  out += "</g>\n<g fill=\"#999999\" font-size=\"9\">\n";
  out += numbers;
  out += "</g>\n";
}

std::string ElevationText(double elevation) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, elevation, std::chars_format::fixed, 3);
  if (ec != std::errc()) return {};
  return std::string(buffer, end);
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

std::string Svg(const Drawing& drawing) {
  Bounds bounds;
  std::vector<Bounds> outline_bounds(drawing.sections.size());
  for (size_t i = 0; i < drawing.sections.size(); ++i) {
    const Section& section = drawing.sections[i];
    for (const Point& p : section.outline) outline_bounds[i].Add(p);
    bounds.Add(outline_bounds[i]);
    if (HasLabel(section)) bounds.Add(section.label->at);
    if (auto mark = CentreMark(section)) bounds.Add(*mark);
  }
  const Canvas canvas(bounds);

  size_t points = 0;
  for (const Section& section : drawing.sections) points += section.outline.size();
  std::string out;
  out.reserve(1024 + points * 16 + drawing.sections.size() * 200);

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  AppendAttribute(out, "width", canvas.width_px());
  AppendAttribute(out, "height", canvas.height_px());
  out += " viewBox=\"0 0 ";
  AppendPx(out, canvas.width_px());
  out += ' ';
  AppendPx(out, canvas.height_px());
  out += "\" font-family=\"sans-serif\">\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  size_t drawn = 0;
  for (const Section& section : drawing.sections) drawn += section.outline.empty() ? 0 : 1;
  out += "<text x=\"8\" y=\"18\" font-size=\"12\" fill=\"#555555\">";
  out += std::to_string(drawn);
  out += drawn == 1 ? " cross-section" : " cross-sections";
  out += "</text>\n";

  AppendGrid(out, bounds, canvas);

  // Frames first, then outlines, marks and labels, so that text stays on top.
  out += "<g fill=\"#f4f7fb\" stroke=\"#c8d2e0\" stroke-width=\"1\">\n";
  for (const Bounds& b : outline_bounds) {
    if (b.Empty()) continue;
    out += "<rect";
    AppendAttribute(out, "x", canvas.X(b.min_x) - kFramePaddingPx);
    AppendAttribute(out, "y", canvas.Y(b.max_y) - kFramePaddingPx);
    AppendAttribute(out, "width", (b.max_x - b.min_x) * canvas.scale() + 2 * kFramePaddingPx);
    AppendAttribute(out, "height", (b.max_y - b.min_y) * canvas.scale() + 2 * kFramePaddingPx);
    out += "/>\n";
  }
  out += "</g>\n";

  out += "<g fill=\"none\" stroke=\"#1f3a93\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n";
  for (const Section& section : drawing.sections) {
    if (section.outline.size() == 1) {
      out += "<circle";
      AppendAttribute(out, "cx", canvas.X(section.outline[0].x));
      AppendAttribute(out, "cy", canvas.Y(section.outline[0].y));
      out += " r=\"2\" fill=\"#1f3a93\"/>\n";
    } else if (section.outline.size() >= 2) {
      out += "<polyline points=\"";
      for (size_t i = 0; i < section.outline.size(); ++i) {
        if (i > 0) out += ' ';
        AppendPx(out, canvas.X(section.outline[i].x));
        out += ',';
        AppendPx(out, canvas.Y(section.outline[i].y));
      }
      out += "\"/>\n";
    }
  }
  out += "</g>\n";

  out += "<g stroke=\"#c0392b\" stroke-width=\"1.2\">\n";
  for (const Section& section : drawing.sections) {
    auto mark = CentreMark(section);
    if (!mark) continue;
    const double x = canvas.X(mark->x);
    const double y = canvas.Y(mark->y);
    out += "<path d=\"M";
    AppendPx(out, x - kMarkHalfPx);
    out += ',';
    AppendPx(out, y);
    out += 'H';
    AppendPx(out, x + kMarkHalfPx);
    out += 'M';
    AppendPx(out, x);
    out += ',';
    AppendPx(out, y - kMarkHalfPx);
    out += 'V';
    AppendPx(out, y + kMarkHalfPx);
    out += "\"/>\n<text";
    AppendAttribute(out, "x", x + kMarkHalfPx + 2);
    AppendAttribute(out, "y", y - 3);
    AppendAttribute(out, "font-size", kMarkTextPx);
    out += " stroke=\"none\" fill=\"#c0392b\">";
    out += ElevationText(*section.centre_elevation);
    out += "</text>\n";
  }
  out += "</g>\n";

  out += "<g fill=\"#1e7b34\" text-anchor=\"middle\" dominant-baseline=\"central\">\n";
  for (const Section& section : drawing.sections) {
    if (!HasLabel(section)) continue;
    const Label& label = *section.label;
    // The label height in drawing units, but never so small that nobody can read it.
    const double size_px = std::clamp(label.height * canvas.scale(), kMinLabelPx, kMaxLabelPx);
    out += "<text";
    AppendAttribute(out, "x", canvas.X(label.at.x));
    AppendAttribute(out, "y", canvas.Y(label.at.y));
    AppendAttribute(out, "font-size", size_px);
    out += '>';
    out += XmlEscaped(label.text);
    out += "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace lumbrel::exports
