#include "export/sheet_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "host/ascii.h"
#include "host/number_text.h"
#include "host/typed_number.h"
#include "host/station_text.h"
#include "host/utf.h"

namespace lumbrel::exports {
namespace {

// The frame: a binding margin on the left, as drawings are filed.
constexpr double kMarginLeftMm = 25;
constexpr double kMarginMm = 10;
// The title block in the frame's lower right corner: three rows of label and value pairs.
constexpr double kTitleColumnsMm[] = {22, 68, 22, 68};
constexpr double kTitleRowMm = 7;
constexpr int kTitleRows = 3;
constexpr double kTitleTextMm = 3.5;
constexpr double kTitleLabelMm = 3;
constexpr double kMinTitleTextMm = 1.8;
// Room between the frame and the sections, between two sections of a column, between columns.
constexpr double kAreaPaddingMm = 5;
constexpr double kSectionGapMm = 6;
constexpr double kMaxSectionGapMm = 20;
constexpr double kColumnGapMm = 8;
// Grid lines at least this far apart on the paper.
constexpr double kMinGridStepMm = 4;
constexpr double kStationMm = 3.5;
constexpr double kCentreTextMm = 2.5;
constexpr double kDatumTextMm = 2.5;
constexpr double kGridNumberMm = 2;
constexpr double kHeaderMm = 2.5;
constexpr double kTableNumberMm = 2;
// Upright numbers of the table at least this far apart, centre to centre: never touching.
constexpr double kTableNumberSpacingMm = 2.6;
constexpr double kTableRowPaddingMm = 1.2;
constexpr double kMinTableRowMm = 7;
// Above the grid: the centre line reaches out of it, then its elevation, then the station.
constexpr double kCentreLineOvershootMm = 2.5;
constexpr double kCentreTextBaselineMm = 3.6;
constexpr double kStationBaselineMm = 7.6;
constexpr double kTopRoomMm = 11.2;
// Text to the left of the grid keeps this far from it.
constexpr double kLeftTextGapMm = 1.5;
// Standard scales tried for a section that does not fit the paper: 1, 2, 2.5, 5 times a power of ten.
constexpr double kScaleMantissas[] = {1, 2, 2.5, 5};
constexpr int kMaxScaleSteps = 120;
constexpr int kMaxColumns = 40;
// Lines of a section's grid in one direction at the most: the grid of a section far too large
// for any paper steps wider.
constexpr double kMaxGridLines = 400;
// Beyond this a point lies on no road: its section is left out of the sheets.
constexpr double kLargestCoordinateM = 1e9;

// The smallest 1, 2 or 5 times a power of ten that is at least `least`.
double NiceStep(double least) {
  if (!(least > 0) || !std::isfinite(least)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(least)));
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= least * (1 - 1e-9)) return factor * power;
  }
  return 10 * power;
}

// Every fifth line of a 1 or 2 step is a major one (5 m over 1 m), every second of a 5 step (10 over 5).
double MajorStep(double step) {
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
  return step * (mantissa > 4 ? 2 : 5);
}

// The decimals a grid step needs: 0 for whole metres, 1 for 0.5, 2 for 0.25.
int DecimalsOf(double step) {
  for (int decimals = 0; decimals < 6; ++decimals) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::abs(scaled - std::round(scaled)) < 1e-6) return decimals;
  }
  return 6;
}

// The values of a grid's lines from `low` to `high`, every `step`: counted from the first, so
// that no rounding error creeps in and a far-off value cannot stall the count; none when there
// would be more than kMaxGridLines.
std::vector<double> GridValues(double low, double high, double step) {
  std::vector<double> values;
  const double first = std::ceil(low / step - 1e-6);
  const double count = std::floor(high / step + 1e-6) - first;
  if (!(count >= 0) || count > kMaxGridLines) return values;
  for (int k = 0; k <= static_cast<int>(count); ++k) values.push_back((first + k) * step + 0.0);
  return values;
}

std::string GridNumber(double value, int decimals) { return host::FixedText(value + 0.0, decimals, host::DigitGrouping::None); }

// A section's geometry at one scale, relative to its centre line (x = 0) and its datum (y = 0).
struct Plan {
  double scale = 0;
  double across = 0;  // mm per m
  double up = 0;
  double step_x = 0, step_y = 0;
  double grid_left = 0, grid_right = 0;  // offsets, m
  double datum = 0, grid_top = 0;        // elevations, m
  double header_mm = 0;
  double offset_row_mm = 0, elevation_row_mm = 0;
  std::vector<size_t> numbered;  // the points whose offset and elevation the table writes
  // Everything it draws, texts included, in mm.
  double left = 0, right = 0, bottom = 0, top = 0;
  double Width() const { return right - left; }
  double Height() const { return top - bottom; }
  double GridLeftMm() const { return grid_left * across; }
  double GridRightMm() const { return grid_right * across; }
  double GridTopMm() const { return (grid_top - datum) * up; }
};

std::string OffsetNumber(double offset) { return host::FixedText(offset, 2, host::DigitGrouping::None); }
std::string ElevationNumber(double elevation) { return host::FixedText(elevation, 3, host::DigitGrouping::None); }

// Where the table's upright number of a point stands: on the point, but inside the table.
double NumberPosition(const Plan& plan, double offset) {
  const double low = plan.GridLeftMm() + kTableNumberMm * 0.75;
  const double high = plan.GridRightMm() - kTableNumberMm * 0.75;
  return std::clamp(offset * plan.across, low, std::max(low, high));
}

// The points whose numbers the table writes: the first and the last and the one on the centre
// line always (unless two of them would touch), the others where they keep clear of those
// already written.
std::vector<size_t> NumberedPoints(const SurveySection& section, const Plan& plan) {
  const auto& points = section.points;
  std::vector<size_t> order(points.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (order.empty()) return order;
  auto leftmost = std::min_element(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  auto rightmost = std::max_element(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  std::vector<size_t> first;
  for (size_t i = 0; i < points.size(); ++i) {
    if (points[i].x == 0) {
      first.push_back(i);
      break;
    }
  }
  first.push_back(static_cast<size_t>(leftmost - points.begin()));
  first.push_back(static_cast<size_t>(rightmost - points.begin()));
  for (size_t i = 0; i < points.size(); ++i) first.push_back(i);

  std::set<double> taken;
  std::vector<size_t> numbered;
  for (size_t i : first) {
    const double at = NumberPosition(plan, points[i].x);
    const auto next = taken.lower_bound(at);
    if (next != taken.end() && *next - at < kTableNumberSpacingMm) continue;
    if (next != taken.begin() && at - *std::prev(next) < kTableNumberSpacingMm) continue;
    taken.insert(at);
    numbered.push_back(i);
  }
  std::sort(numbered.begin(), numbered.end());
  return numbered;
}

double WidestText(const std::vector<std::string>& texts, double height) {
  double widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, TextWidthMm(text, height));
  return widest;
}

// The elevations the grid writes on its left: at every major line clear of the datum's text.
std::vector<double> GridNumberElevations(const Plan& plan) {
  std::vector<double> elevations;
  for (double elevation : GridValues(plan.datum, plan.grid_top, MajorStep(plan.step_y))) {
    if ((elevation - plan.datum) * plan.up >= 5) elevations.push_back(elevation);
  }
  return elevations;
}

Plan PlanSection(const SurveySection& section, double scale, const SheetOptions& options) {
  Plan plan;
  plan.scale = scale;
  plan.across = 1000 / scale;
  plan.up = plan.across * options.vertical_exaggeration;
  plan.step_x = NiceStep(kMinGridStepMm / plan.across);
  plan.step_y = NiceStep(kMinGridStepMm / plan.up);

  double min_x = 0, max_x = 0;
  double min_y = std::numeric_limits<double>::infinity(), max_y = -min_y;
  for (const Point& p : section.points) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  if (section.centre_elevation) {
    min_y = std::min(min_y, *section.centre_elevation);
    max_y = std::max(max_y, *section.centre_elevation);
  }
  if ((max_x - min_x) / plan.step_x > kMaxGridLines) plan.step_x = NiceStep((max_x - min_x) / kMaxGridLines);
  if ((max_y - min_y) / plan.step_y > kMaxGridLines) plan.step_y = NiceStep((max_y - min_y) / kMaxGridLines);
  plan.grid_left = std::floor(min_x / plan.step_x) * plan.step_x;
  plan.grid_right = std::ceil(max_x / plan.step_x) * plan.step_x;
  if (plan.grid_left == plan.grid_right) {
    plan.grid_left -= plan.step_x;
    plan.grid_right += plan.step_x;
  }
  // The datum at a round elevation below the lowest point, the grid's top above the highest.
  plan.datum = std::floor(min_y / plan.step_y) * plan.step_y;
  if (min_y - plan.datum < 0.2 * plan.step_y) plan.datum -= plan.step_y;
  // A step of room above the highest point, so that the ground line never runs along the top.
  plan.grid_top = std::ceil(max_y / plan.step_y) * plan.step_y + plan.step_y;

  std::vector<std::string> offsets, elevations;
  for (const Point& p : section.points) {
    offsets.push_back(OffsetNumber(p.x));
    elevations.push_back(ElevationNumber(p.y));
  }
  plan.offset_row_mm = std::max(kMinTableRowMm, WidestText(offsets, kTableNumberMm) + 2 * kTableRowPaddingMm);
  plan.elevation_row_mm = std::max(kMinTableRowMm, WidestText(elevations, kTableNumberMm) + 2 * kTableRowPaddingMm);
  plan.header_mm = std::max(TextWidthMm(options.words.offset, kHeaderMm), TextWidthMm(options.words.elevation, kHeaderMm)) + 3;
  plan.numbered = NumberedPoints(section, plan);

  const int decimals = DecimalsOf(MajorStep(plan.step_y));
  double left_texts = TextWidthMm(options.words.datum(GridNumber(plan.datum, DecimalsOf(plan.step_y))), kDatumTextMm);
  for (double elevation : GridNumberElevations(plan)) {
    left_texts = std::max(left_texts, TextWidthMm(GridNumber(elevation, decimals), kGridNumberMm));
  }
  const double station_half = TextWidthMm(StationCaption(section, options.words), kStationMm) / 2;
  const double centre_half =
      section.centre_elevation ? TextWidthMm(options.words.centre(ElevationNumber(*section.centre_elevation)), kCentreTextMm) / 2 : 0;
  plan.left = std::min({plan.GridLeftMm() - std::max(plan.header_mm, left_texts + kLeftTextGapMm), -station_half, -centre_half}) - 0.5;
  plan.right = std::max({plan.GridRightMm(), station_half, centre_half}) + 0.5;
  plan.bottom = -(plan.offset_row_mm + plan.elevation_row_mm);
  plan.top = plan.GridTopMm() + kTopRoomMm;
  return plan;
}

bool Fits(const Plan& plan, double width, double height) { return plan.Width() <= width && plan.Height() <= height; }

// The next standard scale above `scale`.
double NextScale(double scale) {
  double power = std::pow(10.0, std::floor(std::log10(scale)));
  for (int round = 0; round < 3; ++round, power *= 10) {
    for (double mantissa : kScaleMantissas) {
      if (mantissa * power > scale * (1 + 1e-9)) return mantissa * power;
    }
  }
  return scale * 10;
}

class SheetBuilder {
 public:
  explicit SheetBuilder(Sheet& sheet) : sheet_(sheet) {}

  void Line(Stroke stroke, std::vector<Point> points, bool closed = false) {
    sheet_.lines.push_back({stroke, std::move(points), closed});
  }
  void Rect(Stroke stroke, double left, double bottom, double right, double top) {
    Line(stroke, {{left, bottom}, {right, bottom}, {right, top}, {left, top}}, true);
  }
  void Text(TextKind kind, Point at, double height, TextAlign align, std::string text, bool upright = false) {
    if (text.empty()) return;
    sheet_.texts.push_back({kind, at, height, align, upright, std::move(text)});
  }

 private:
  Sheet& sheet_;
};

// A text made to fit `width`: smaller down to a least height, then cut with an ellipsis.
std::pair<std::string, double> Fitted(std::string text, double height, double width) {
  const double at_one = TextWidthMm(text, 1);
  if (at_one * height <= width) return {std::move(text), height};
  height = std::max(kMinTitleTextMm, width / std::max(at_one, 1e-9));
  if (at_one * height <= width) return {std::move(text), height};
  const std::string ellipsis = "\u2026";
  while (!text.empty() && TextWidthMm(text + ellipsis, height) > width) {
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
  }
  return {text + ellipsis, height};
}

void DrawSection(const SurveySection& section, const Plan& plan, Point origin, size_t index,
                 const SheetOptions& options, Sheet& sheet) {
  SheetBuilder b(sheet);
  const SheetWords& words = options.words;
  auto at = [&](double x_mm, double y_mm) { return Point{origin.x + x_mm, origin.y + y_mm}; };
  const double gl = plan.GridLeftMm(), gr = plan.GridRightMm(), gt = plan.GridTopMm();

  // The grid: light lines every step, stronger ones every major step, counted rather than added up.
  const double major_x = MajorStep(plan.step_x), major_y = MajorStep(plan.step_y);
  auto is_major = [](double value, double major) {
    const double ratio = value / major;
    return std::abs(ratio - std::round(ratio)) < 1e-6;
  };
  for (double x : GridValues(plan.grid_left, plan.grid_right, plan.step_x)) {
    b.Line(is_major(x, major_x) ? Stroke::GridMajor : Stroke::GridMinor, {at(x * plan.across, 0), at(x * plan.across, gt)});
  }
  for (double elevation : GridValues(plan.datum + plan.step_y, plan.grid_top, plan.step_y)) {
    const double y = (elevation - plan.datum) * plan.up;
    b.Line(is_major(elevation, major_y) ? Stroke::GridMajor : Stroke::GridMinor, {at(gl, y), at(gr, y)});
  }
  b.Line(Stroke::Datum, {at(gl, 0), at(gr, 0)});

  // The elevations on the left: the datum's, and every major line's.
  const double text_right = gl - kLeftTextGapMm;
  b.Text(TextKind::Datum, at(text_right, 0.8), kDatumTextMm, TextAlign::Right,
         words.datum(GridNumber(plan.datum, DecimalsOf(plan.step_y))));
  const int decimals = DecimalsOf(major_y);
  for (double elevation : GridNumberElevations(plan)) {
    b.Text(TextKind::GridNumber, at(text_right, (elevation - plan.datum) * plan.up - 0.7), kGridNumberMm, TextAlign::Right,
           GridNumber(elevation, decimals));
  }

  // The centre line, out of the grid's top, its elevation above it and the station on top.
  b.Line(Stroke::CentreLine, {at(0, 0), at(0, gt + kCentreLineOvershootMm)});
  if (section.centre_elevation) {
    b.Text(TextKind::CentreElevation, at(0, gt + kCentreTextBaselineMm), kCentreTextMm, TextAlign::Centre,
           words.centre(ElevationNumber(*section.centre_elevation)));
  }
  b.Text(TextKind::Station, at(0, gt + kStationBaselineMm), kStationMm, TextAlign::Centre, StationCaption(section, words));

  std::vector<Point> ground;
  ground.reserve(section.points.size());
  for (const Point& p : section.points) ground.push_back(at(p.x * plan.across, (p.y - plan.datum) * plan.up));
  if (ground.size() == 1) {
    // A single point: a short tick, so that it shows.
    const Point p = ground[0];
    b.Line(Stroke::Ground, {{p.x - 0.6, p.y}, {p.x + 0.6, p.y}});
  } else {
    b.Line(Stroke::Ground, std::move(ground));
  }

  // The table: offsets in the upper row, elevations in the lower, the words on the left.
  const double row1 = -plan.offset_row_mm, row2 = plan.bottom;
  b.Rect(Stroke::Table, origin.x + gl - plan.header_mm, origin.y + row2, origin.x + gr, origin.y);
  b.Line(Stroke::Table, {at(gl - plan.header_mm, row1), at(gr, row1)});
  b.Line(Stroke::Table, {at(gl, row2), at(gl, 0)});
  b.Text(TextKind::TableHeader, at(gl - plan.header_mm / 2, row1 / 2 - kHeaderMm * 0.35), kHeaderMm, TextAlign::Centre,
         words.offset);
  b.Text(TextKind::TableHeader, at(gl - plan.header_mm / 2, (row1 + row2) / 2 - kHeaderMm * 0.35), kHeaderMm,
         TextAlign::Centre, words.elevation);
  for (size_t i : plan.numbered) {
    const Point& p = section.points[i];
    const double x = NumberPosition(plan, p.x) + kTableNumberMm * 0.35;
    b.Text(TextKind::TableNumber, at(x, row1 / 2), kTableNumberMm, TextAlign::Centre, OffsetNumber(p.x), true);
    b.Text(TextKind::TableNumber, at(x, (row1 + row2) / 2), kTableNumberMm, TextAlign::Centre, ElevationNumber(p.y), true);
  }

  PlacedSection placed;
  placed.section = index;
  placed.datum_origin_mm = origin;
  placed.datum = plan.datum;
  placed.mm_per_m_across = plan.across;
  placed.mm_per_m_up = plan.up;
  placed.box = {origin.x + plan.left, origin.y + plan.bottom, origin.x + plan.right, origin.y + plan.top};
  sheet.sections.push_back(placed);
}

// Which sections go on one sheet: a sheet of its own for one, or columns of several.
struct SheetPlan {
  bool alone = false;
  std::vector<std::vector<size_t>> columns;  // indices into the ordered sections
};

struct Area {
  double left, bottom, right, top;
  double Width() const { return right - left; }
  double Height() const { return top - bottom; }
};

std::vector<SheetPlan> Assign(const std::vector<Plan>& plans, int columns, const Area& area) {
  const double width = (area.Width() - (columns - 1) * kColumnGapMm) / columns;
  std::vector<SheetPlan> sheets;
  bool open = false;
  size_t column = 0;
  double used = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    const Plan& plan = plans[i];
    if (!Fits(plan, width, area.Height())) {
      sheets.push_back({true, {{i}}});
      open = false;
      continue;
    }
    double need = plan.Height() + (open && !sheets.back().columns[column].empty() ? kSectionGapMm : 0);
    if (open && used + need > area.Height()) {
      ++column;
      used = 0;
      need = plan.Height();
      if (column == static_cast<size_t>(columns)) open = false;
    }
    if (!open) {
      sheets.push_back({false, std::vector<std::vector<size_t>>(static_cast<size_t>(columns))});
      open = true;
      column = 0;
      used = 0;
      need = plan.Height();
    }
    sheets.back().columns[column].push_back(i);
    used += need;
  }
  return sheets;
}

void DrawFrame(Sheet& sheet, const Paper& paper, const SheetOptions& options, const std::string& stations,
               size_t number, size_t count) {
  SheetBuilder b(sheet);
  const SheetWords& words = options.words;
  b.Rect(Stroke::Trim, 0, 0, paper.width_mm, paper.height_mm);
  const double right = paper.width_mm - kMarginMm, top = paper.height_mm - kMarginMm;
  b.Rect(Stroke::Border, kMarginLeftMm, kMarginMm, right, top);

  double block_width = 0;
  for (double w : kTitleColumnsMm) block_width += w;
  const double scale = std::min(1.0, (right - kMarginLeftMm) / block_width);
  double edges[5] = {right - block_width * scale};
  for (int i = 0; i < 4; ++i) edges[i + 1] = edges[i] + kTitleColumnsMm[i] * scale;
  const double bottom = kMarginMm, block_top = kMarginMm + kTitleRows * kTitleRowMm;
  b.Rect(Stroke::TitleBlock, edges[0], bottom, right, block_top);
  for (int row = 1; row < kTitleRows; ++row) b.Line(Stroke::TitleBlock, {{edges[0], bottom + row * kTitleRowMm}, {right, bottom + row * kTitleRowMm}});
  for (int i = 1; i < 4; ++i) {
    // The last row's sheet number spans the two right-hand cells.
    const double low = i == 3 ? bottom + kTitleRowMm : bottom;
    b.Line(Stroke::TitleBlock, {{edges[i], low}, {edges[i], block_top}});
  }
  const std::string scale_text = options.vertical_exaggeration == 1
                                     ? ScaleText(sheet.scale)
                                     : words.exaggerated_scale(ScaleText(sheet.scale), ScaleText(sheet.scale / options.vertical_exaggeration));
  struct Cell {
    int row;  // 0 at the top
    int first, last;  // columns
    TextKind kind;
    std::string text;
  };
  const Cell cells[] = {
      {0, 0, 0, TextKind::TitleLabel, words.road},     {0, 1, 1, TextKind::Title, options.road_name},
      {0, 2, 2, TextKind::TitleLabel, words.drawing},  {0, 3, 3, TextKind::Title, words.drawing_title},
      {1, 0, 0, TextKind::TitleLabel, words.stations}, {1, 1, 1, TextKind::Title, stations},
      {1, 2, 2, TextKind::TitleLabel, words.scale},    {1, 3, 3, TextKind::Title, scale_text},
      {2, 0, 0, TextKind::TitleLabel, words.date},     {2, 1, 1, TextKind::Title, options.date},
      {2, 2, 3, TextKind::Title, words.sheet_of(number, count)},
  };
  for (const Cell& cell : cells) {
    const double cell_left = edges[cell.first], cell_right = edges[cell.last + 1];
    const double height = cell.kind == TextKind::Title ? kTitleTextMm : kTitleLabelMm;
    auto [text, fitted] = Fitted(cell.text, height, cell_right - cell_left - 2);
    const double middle = block_top - (cell.row + 0.5) * kTitleRowMm;
    b.Text(cell.kind, {(cell_left + cell_right) / 2, middle - fitted * 0.35}, fitted, TextAlign::Centre, std::move(text));
  }
}

}  // namespace

std::optional<Paper> PaperNamed(std::string_view name) {
  struct Named {
    std::string_view name;
    double long_mm, short_mm;
  };
  constexpr Named kPapers[] = {{"A4", 297, 210}, {"A3", 420, 297}, {"A2", 594, 420}, {"A1", 841, 594}};
  for (const Named& paper : kPapers) {
    if (host::EqualsIgnoringAsciiCase(name, paper.name)) return Paper{std::string(paper.name), paper.long_mm, paper.short_mm};
  }
  const size_t by = name.find_first_of("xX");
  if (by == std::string_view::npos) return std::nullopt;
  const std::optional<double> width = host::ParseTypedNumber(name.substr(0, by));
  const std::optional<double> height = host::ParseTypedNumber(name.substr(by + 1));
  auto usable = [](std::optional<double> side) { return side && *side >= 148 && *side <= 5000; };
  if (!usable(width) || !usable(height)) return std::nullopt;
  return Paper{std::string(name), *width, *height};
}

StrokeStyle SheetStroke(Stroke stroke) {
  constexpr Rgb kBlack{0, 0, 0};
  switch (stroke) {
    case Stroke::Trim: return {SheetLayer::Frame, 0.13, kBlack, 7, false};
    case Stroke::Border: return {SheetLayer::Frame, 0.7, kBlack, 7, false};
    case Stroke::TitleBlock: return {SheetLayer::Frame, 0.35, kBlack, 7, false};
    case Stroke::GridMinor: return {SheetLayer::Grid, 0.09, {200, 200, 200}, 9, false};
    case Stroke::GridMajor: return {SheetLayer::Grid, 0.18, {150, 150, 150}, 8, false};
    case Stroke::Datum: return {SheetLayer::Grid, 0.35, kBlack, 7, false};
    case Stroke::Ground: return {SheetLayer::Ground, 0.5, kBlack, 7, false};
    case Stroke::CentreLine: return {SheetLayer::CentreLine, 0.25, {204, 0, 0}, 1, true};
    case Stroke::Table: return {SheetLayer::Table, 0.25, kBlack, 7, false};
  }
  return {SheetLayer::Frame, 0.25, kBlack, 7, false};
}

SheetLayer LayerOf(TextKind kind) {
  switch (kind) {
    case TextKind::Title:
    case TextKind::TitleLabel: return SheetLayer::Frame;
    case TextKind::Station:
    case TextKind::CentreElevation:
    case TextKind::Datum:
    case TextKind::GridNumber: return SheetLayer::Text;
    case TextKind::TableHeader:
    case TextKind::TableNumber: return SheetLayer::Table;
  }
  return SheetLayer::Text;
}

double TextWidthMm(std::string_view text, double height_mm) {
  double width = 0;
  for (size_t i = 0; i < text.size();) width += host::NextCodePoint(text, i) >= 0x2E80 ? height_mm : 0.6 * height_mm;
  return width;
}

PaperBox BoxOf(const SheetText& text) {
  const double length = TextWidthMm(text.text, text.height_mm);
  double start = 0;
  switch (text.align) {
    case TextAlign::Left: start = 0; break;
    case TextAlign::Centre: start = -length / 2; break;
    case TextAlign::Right: start = -length; break;
  }
  const double below = 0.2 * text.height_mm, above = 0.9 * text.height_mm;
  if (text.upright) {
    // Turned a quarter to the left: the text runs up, the glyphs stand to the left of the baseline.
    return {text.at.x - above, text.at.y + start, text.at.x + below, text.at.y + start + length};
  }
  return {text.at.x + start, text.at.y - below, text.at.x + start + length, text.at.y + above};
}

std::string ScaleText(double scale) {
  std::string text = "1:";
  host::AppendNumberText(text, host::RoundDecimal(scale, 3));
  return text;
}

std::string StationCaption(const SurveySection& section, const SheetWords& words) {
  if (section.station) return host::StationText(*section.station);
  if (!section.label.empty()) return section.label;
  return words.unnamed(section.first_line);
}

SheetSet LayOutSheets(const std::vector<SurveySection>& all, const SheetOptions& options) {
  SheetSet set;
  set.paper = options.paper;
  const Paper& paper = options.paper;

  // The sections with points, by station when every one has one.
  std::vector<size_t> order;
  bool every_station = true;
  const auto beyond = [](double value) { return !(std::abs(value) <= kLargestCoordinateM); };
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].points.empty()) continue;
    const bool far_off = std::any_of(all[i].points.begin(), all[i].points.end(),
                                     [&](const Point& p) { return beyond(p.x) || beyond(p.y); }) ||
                         (all[i].centre_elevation && beyond(*all[i].centre_elevation));
    if (far_off) {
      set.left_out.push_back(i);
      continue;
    }
    order.push_back(i);
    every_station = every_station && all[i].station.has_value();
  }
  if (every_station) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return *all[a].station < *all[b].station; });
  }

  const Area area{kMarginLeftMm + kAreaPaddingMm, kMarginMm + kTitleRows * kTitleRowMm + kAreaPaddingMm,
                  paper.width_mm - kMarginMm - kAreaPaddingMm, paper.height_mm - kMarginMm - kAreaPaddingMm};
  std::vector<Plan> plans;
  plans.reserve(order.size());
  double narrowest = std::numeric_limits<double>::infinity();
  for (size_t i : order) {
    plans.push_back(PlanSection(all[i], options.scale, options));
    narrowest = std::min(narrowest, plans.back().Width());
  }

  // As many columns as give the fewest sheets; of those, the fewest sections alone, then the most columns.
  std::vector<SheetPlan> best;
  size_t best_alone = 0;
  const int most = std::clamp(static_cast<int>((area.Width() + kColumnGapMm) / (narrowest + kColumnGapMm)), 1, kMaxColumns);
  for (int columns = 1; columns <= most && !plans.empty(); ++columns) {
    std::vector<SheetPlan> sheets = Assign(plans, columns, area);
    const size_t alone = static_cast<size_t>(std::count_if(sheets.begin(), sheets.end(), [](const SheetPlan& s) { return s.alone; }));
    if (best.empty() || sheets.size() < best.size() || (sheets.size() == best.size() && alone <= best_alone)) {
      best = std::move(sheets);
      best_alone = alone;
    }
  }

  std::vector<std::string> first_station, last_station;
  for (const SheetPlan& plan : best) {
    Sheet& sheet = set.sheets.emplace_back();
    sheet.scale = options.scale;
    std::vector<size_t> on_sheet;
    if (plan.alone) {
      const size_t k = plan.columns[0][0];
      Plan fitted = plans[k];
      // Far too large: straight to about the scale its grid needs, then up the standard ones.
      const double too_large = std::max(fitted.Width() / area.Width(), fitted.Height() / area.Height());
      if (too_large > 4) fitted = PlanSection(all[order[k]], NextScale(fitted.scale * too_large / 4), options);
      for (int step = 0; step < kMaxScaleSteps && !Fits(fitted, area.Width(), area.Height()); ++step) {
        fitted = PlanSection(all[order[k]], NextScale(fitted.scale), options);
      }
      if (fitted.scale != options.scale) set.shrunk.push_back({order[k], fitted.scale});
      sheet.scale = fitted.scale;
      const Point origin{(area.left + area.right) / 2 - (fitted.left + fitted.right) / 2,
                         (area.bottom + area.top) / 2 - (fitted.bottom + fitted.top) / 2};
      DrawSection(all[order[k]], fitted, origin, order[k], options, sheet);
      on_sheet.push_back(order[k]);
    } else {
      const double width = (area.Width() - (static_cast<double>(plan.columns.size()) - 1) * kColumnGapMm) /
                           static_cast<double>(plan.columns.size());
      for (size_t c = 0; c < plan.columns.size(); ++c) {
        const std::vector<size_t>& column = plan.columns[c];
        if (column.empty()) continue;
        const double column_left = area.left + static_cast<double>(c) * (width + kColumnGapMm);
        // The column's sections spread over its height, some room between them, the whole in
        // the middle: a column of few sections does not sit at one end of the sheet.
        double heights = 0;
        for (size_t k : column) heights += plans[k].Height();
        const double count = static_cast<double>(column.size());
        const double gap = std::clamp((area.Height() - heights) / count, kSectionGapMm, kMaxSectionGapMm);
        const double stack = heights + gap * (count - 1);
        double cursor = options.fill == FillOrder::BottomUp ? area.bottom + (area.Height() - stack) / 2
                                                            : area.top - (area.Height() - stack) / 2;
        for (size_t k : column) {
          const Plan& p = plans[k];
          double x = column_left + width / 2;
          if (x + p.left < column_left) x = column_left - p.left;
          if (x + p.right > column_left + width) x = column_left + width - p.right;
          double y = 0;
          if (options.fill == FillOrder::BottomUp) {
            y = cursor - p.bottom;
            cursor += p.Height() + gap;
          } else {
            y = cursor - p.top;
            cursor -= p.Height() + gap;
          }
          DrawSection(all[order[k]], p, {x, y}, order[k], options, sheet);
          on_sheet.push_back(order[k]);
        }
      }
    }
    first_station.push_back(StationCaption(all[on_sheet.front()], options.words));
    last_station.push_back(StationCaption(all[on_sheet.back()], options.words));
  }

  if (set.sheets.empty()) {
    Sheet& sheet = set.sheets.emplace_back();
    sheet.scale = options.scale;
    SheetBuilder(sheet).Text(TextKind::Station, {(area.left + area.right) / 2, (area.bottom + area.top) / 2}, 5,
                             TextAlign::Centre, options.words.no_sections);
    first_station.emplace_back();
    last_station.emplace_back();
  }
  for (size_t i = 0; i < set.sheets.size(); ++i) {
    std::string stations = first_station[i];
    if (last_station[i] != first_station[i]) stations += " ~ " + last_station[i];
    set.sheets[i].stations = stations;
    DrawFrame(set.sheets[i], paper, options, stations, i + 1, set.sheets.size());
  }
  return set;
}

}  // namespace lumbrel::exports
