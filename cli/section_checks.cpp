#include "cli/section_checks.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "cli/commands.h"
#include "cli/i18n.h"
#include "host/a1_address.h"
#include "survey/layout.h"
#include "host/number_text.h"
#include "sections/cell_values.h"

namespace lumbrel::cli {
namespace {

namespace layout = survey::layout;

// The fewest points a section needs before the order of its offsets says anything: fewer fall
// into two rising or falling runs by chance.
constexpr size_t kOrderedPoints = 6;
// The share of such sections whose offsets must keep a field order without a fault for the
// rows to be taken as the crew's: of shuffled sections of six points about a fifth do, of more
// points almost none.
constexpr double kFieldOrderShare = 0.5;
// How many such sections decide that share before the others are looked at.
constexpr size_t kSampleSections = 50;
// Points of one section whose stations lie this far apart belong to two stations the grouping
// merged, whatever their offsets and elevations: no point shot twice.
constexpr double kOneStationMetres = 2;
// A section beyond this many points is no cross-section (a sheet never sorted).
constexpr size_t kMostPoints = 1000;

int32_t Column(std::string_view letters) { return *host::ParseColumnLetters(letters); }

std::string Metres(double value) { return host::NumberText(host::RoundDecimal(value, 3)); }

// Whether `value` (a difference of two numbers as typed) is more than `limit`, decided on the
// decimal value: 1001.1 - 1000.1 is no more than 1, however the binary fractions fall.
bool MoreThan(double value, double limit) { return value > limit + 1e-9; }

// The parts of one warning, one after the other.
std::string Listed(const std::vector<std::string>& parts) {
  std::string list;
  for (const std::string& part : parts) list += (list.empty() ? "" : Tr("; ")) + part;
  return list;
}

class Shown {
 public:
  explicit Shown(const workbook::MemorySheet& sheet) : sheet_(sheet) {}
  std::string Offset(const SectionPoint& p) const { return sheet_.GetCellText({p.row, offset_}); }
  std::string Elevation(const SectionPoint& p) const { return sheet_.GetCellText({p.row, elevation_}); }

 private:
  const workbook::MemorySheet& sheet_;
  int32_t offset_ = Column(layout::kOffset);
  int32_t elevation_ = Column(layout::kElevation);
};

// The section's points by offset, the rows breaking ties.
std::vector<SectionPoint> ByOffset(std::vector<SectionPoint> points) {
  std::stable_sort(points.begin(), points.end(),
                   [](const SectionPoint& a, const SectionPoint& b) { return a.offset < b.offset; });
  return points;
}

// What the drawing command makes of the section's centre line: a point exactly on it, or the
// nearest on each side (the last negative offset and the first that is not) to interpolate
// between; nothing when one side is missing.
struct Centre {
  const SectionPoint* on_line = nullptr;
  const SectionPoint* left = nullptr;
  const SectionPoint* right = nullptr;
  bool Drawn() const { return on_line != nullptr || (left != nullptr && right != nullptr); }
};

Centre CentreOf(const std::vector<SectionPoint>& by_offset) {
  Centre centre;
  for (const SectionPoint& p : by_offset) {
    if (p.offset == 0) {
      centre.on_line = &p;
      return centre;
    }
    if (p.offset < 0) centre.left = &p;
    if (p.offset > 0 && centre.right == nullptr) centre.right = &p;
  }
  return centre;
}

// Which points a side of the section takes: those not clearly on the other side.
enum class Side { Any, Left, Right };

bool Takes(Side side, double offset, double tolerance) {
  switch (side) {
    case Side::Any:
      return true;
    case Side::Left:
      return offset <= tolerance;
    case Side::Right:
      return offset >= -tolerance;
  }
  return true;
}

constexpr size_t kNone = static_cast<size_t>(-1);

// Chains of points of a[first, end), in row order, whose offsets keep rising (or falling) but
// for steps back of at most `tolerance`, among the points `side` takes: for each point the
// longest chain ending at it (forward) or starting at it (backward), 0 for a point not taken,
// and the point before (or after) it in that chain. Of chains as long, the one with the
// smallest largest step: a crew walks across in even steps, so the point that leaves a gap
// when kept is the one out of order.
struct Chains {
  std::vector<size_t> length;
  std::vector<size_t> link;
  std::vector<double> widest;
};

Chains Chained(const std::vector<double>& a, size_t first, size_t end, Side side, bool rising, bool forward,
               double tolerance) {
  const size_t n = end - first;
  Chains chains{std::vector<size_t>(n, 0), std::vector<size_t>(n, kNone), std::vector<double>(n, 0)};
  const auto fits = [&](size_t earlier, size_t later) {
    return rising ? a[first + later] >= a[first + earlier] - tolerance
                  : a[first + later] <= a[first + earlier] + tolerance;
  };
  for (size_t step = 0; step < n; ++step) {
    const size_t i = forward ? step : n - 1 - step;
    if (!Takes(side, a[first + i], tolerance)) continue;
    chains.length[i] = 1;
    for (size_t other = 0; other < step; ++other) {
      const size_t j = forward ? other : n - 1 - other;
      if (chains.length[j] == 0 || chains.length[j] + 1 < chains.length[i]) continue;
      if (!(forward ? fits(j, i) : fits(i, j))) continue;
      const double widest = std::max(chains.widest[j], std::abs(a[first + i] - a[first + j]));
      if (chains.length[j] + 1 > chains.length[i] || widest < chains.widest[i]) {
        chains.length[i] = chains.length[j] + 1;
        chains.link[i] = j;
        chains.widest[i] = widest;
      }
    }
  }
  return chains;
}

// The longest chain within a[0, s) for every s (forward), or within a[s, n) (backward).
std::vector<size_t> Longest(const std::vector<double>& a, Side side, bool forward, double tolerance) {
  const size_t n = a.size();
  const Chains up = Chained(a, 0, n, side, true, forward, tolerance);
  const Chains down = Chained(a, 0, n, side, false, forward, tolerance);
  std::vector<size_t> longest(n + 1, 0);
  if (forward) {
    for (size_t s = 1; s <= n; ++s) longest[s] = std::max({longest[s - 1], up.length[s - 1], down.length[s - 1]});
  } else {
    for (size_t s = n; s-- > 0;) longest[s] = std::max({longest[s + 1], up.length[s], down.length[s]});
  }
  return longest;
}

// The points of a[first, end) in its longest rising or falling chain among those `side` takes.
std::vector<bool> Kept(const std::vector<double>& a, size_t first, size_t end, Side side, double tolerance) {
  std::vector<bool> kept(end - first, false);
  if (end == first) return kept;
  const Chains up = Chained(a, first, end, side, true, true, tolerance);
  const Chains down = Chained(a, first, end, side, false, true, tolerance);
  // The longest chain of either, the evenest of those as long.
  const Chains* chosen = nullptr;
  size_t end_point = kNone;
  for (const Chains* chains : {&up, &down}) {
    for (size_t i = 0; i < chains->length.size(); ++i) {
      if (chains->length[i] == 0) continue;
      if (chosen == nullptr || chains->length[i] > chosen->length[end_point] ||
          (chains->length[i] == chosen->length[end_point] && chains->widest[i] < chosen->widest[end_point])) {
        chosen = chains;
        end_point = i;
      }
    }
  }
  for (size_t i = end_point; chosen != nullptr && i != kNone; i = chosen->link[i]) kept[i] = true;
  return kept;
}

}  // namespace

void AddToleranceOptions(CLI::App& command, SectionTolerances& tolerances) {
  const struct {
    const char* name;
    double* metres;
    const char* help;
  } kOptions[] = {
      {"--centre-tolerance", &tolerances.centre_metres,
       TrMark("metres from offset 0 within which a point is the centre shot; a section whose nearest points lie "
              "farther on both sides is named, its centre-line elevation being interpolated (default 0.1)")},
      {"--duplicate-tolerance", &tolerances.duplicate_metres,
       TrMark("two points of a section this close in offset and in elevation are named as one point shot twice "
              "(metres, default 0.05)")},
      {"--order-tolerance", &tolerances.order_metres,
       TrMark("an offset going back by more than this against the order the crew measured its side in is named "
              "(metres, default 0.5; only where the rows keep the field order)")},
      {"--jump-tolerance", &tolerances.jump_metres,
       TrMark("neighbouring points (by offset) whose elevations differ by more than this are named (metres, default "
              "5)")},
  };
  for (const auto& option : kOptions) {
    command.add_option(option.name, *option.metres, Tr(option.help))
        ->type_name(Tr("M"))
        ->check(CLI::PositiveNumber.description(""));
  }
}

std::vector<std::vector<SectionPoint>> ReadSectionPoints(const workbook::MemorySheet& sheet, const SheetSections& read) {
  const int32_t offset = Column(layout::kOffset);
  const int32_t elevation = Column(layout::kElevation);
  const int32_t station = Column(layout::kStation);
  std::vector<std::vector<SectionPoint>> points(read.spans.size());
  for (size_t k = 0; k < read.spans.size(); ++k) {
    const sections::SectionSpan& span = read.spans[k];
    if (span.FirstRow > span.LastRow || static_cast<size_t>(span.LastRow - span.FirstRow) >= kMostPoints) continue;
    for (int32_t row = span.FirstRow; row <= span.LastRow; ++row) {
      const std::optional<double> x = EnteredNumber(sheet.GetCellValue({row, offset}));
      const std::optional<double> z = x ? EnteredNumber(sheet.GetCellValue({row, elevation})) : std::nullopt;
      if (x && z) points[k].push_back({row, *x, *z, EnteredNumber(sheet.GetCellValue({row, station}))});
    }
  }
  return points;
}

std::vector<std::string> CheckSides(const workbook::MemorySheet& sheet, const SheetSections& read,
                                    const std::vector<std::vector<SectionPoint>>& points,
                                    const SectionTolerances& tolerances, CheckedBy by) {
  std::vector<std::string> named;
  for (size_t k = 0; k < points.size(); ++k) {
    const std::vector<SectionPoint>& section = points[k];
    if (section.empty()) continue;
    bool left = false;
    bool right = false;
    for (const SectionPoint& p : section) {
      left = left || p.offset < -tolerances.centre_metres;
      right = right || p.offset > tolerances.centre_metres;
    }
    if (left == right) continue;  // both sides, or only points on the line
    const std::vector<SectionPoint> by_offset = ByOffset(section);
    const bool drawn = CentreOf(by_offset).Drawn();
    // Without a centre-line elevation the drawing command names the section itself.
    if (by == CheckedBy::Draw && !drawn) continue;
    const Shown shown(sheet);
    const std::string range = by_offset.size() == 1
                                  ? TrFill("offset %1$s", {shown.Offset(by_offset.front())})
                                  : TrFill("offsets %1$s to %2$s", {shown.Offset(by_offset.front()),
                                                                    shown.Offset(by_offset.back())});
    const std::string name = SectionName(sheet, read.spans[k], k + 1);
    std::string warning = left ? TrFill("%1$s: no point right of the centre line (positive offsets), %2$s", {name, range})
                               : TrFill("%1$s: no point left of the centre line (negative offsets), %2$s", {name, range});
    if (!drawn) warning += Tr("; the drawing command gets no centre-line elevation for it");
    named.push_back(std::move(warning));
  }
  std::vector<std::string> warnings;
  AddNamedWarnings(warnings, named);
  return warnings;
}

namespace {

// The sections whose centre-line elevation the drawing interpolates with no point near the
// line: `describe` says it for one of them.
template <class Describe>
std::vector<std::string> FarCentres(const SheetSections& read, const std::vector<std::vector<SectionPoint>>& points,
                                    const SectionTolerances& tolerances, Describe describe) {
  std::vector<std::string> named;
  for (size_t k = 0; k < points.size(); ++k) {
    const std::vector<SectionPoint> by_offset = ByOffset(points[k]);
    const Centre centre = CentreOf(by_offset);
    if (centre.on_line != nullptr || centre.left == nullptr || centre.right == nullptr) continue;
    if (std::min(-centre.left->offset, centre.right->offset) <= tolerances.centre_metres) continue;
    named.push_back(describe(read.spans[k], k + 1, *centre.left, *centre.right));
  }
  std::vector<std::string> warnings;
  AddNamedWarnings(warnings, named);
  return warnings;
}

}  // namespace

std::vector<std::string> CheckCentreShots(const workbook::MemorySheet& sheet, const SheetSections& read,
                                          const std::vector<std::vector<SectionPoint>>& points,
                                          const SectionTolerances& tolerances) {
  return FarCentres(read, points, tolerances,
                    [&](const sections::SectionSpan& span, size_t k, const SectionPoint& left, const SectionPoint& right) {
                      return TrFill(
                          "%1$s: no point on the centre line; the drawing command interpolates its centre-line "
                          "elevation between the nearest points, %2$s m left (row %3$s) and %4$s m right (row %5$s)",
                          {SectionName(sheet, span, k), Metres(-left.offset), std::to_string(left.row),
                           Metres(right.offset), std::to_string(right.row)});
                    });
}

std::vector<std::string> CheckInterpolatedCentres(const workbook::MemorySheet& sheet, const SheetSections& read,
                                                  const std::vector<std::vector<SectionPoint>>& points,
                                                  const SectionTolerances& tolerances) {
  const int32_t centre_column = Column(layout::kCentreElevation);
  return FarCentres(
      read, points, tolerances,
      [&](const sections::SectionSpan& span, size_t k, const SectionPoint& left, const SectionPoint& right) {
        const auto row = static_cast<int32_t>(k);
        return TrFill(
            "%1$s: no point on the centre line; N%2$s = %3$s is interpolated between the nearest points, %4$s m "
            "left (row %5$s) and %6$s m right (row %7$s), and may miss the crown",
            {SectionName(sheet, span, k), std::to_string(k), sheet.GetCellText({row, centre_column}),
             Metres(-left.offset), std::to_string(left.row), Metres(right.offset), std::to_string(right.row)});
      });
}

std::vector<std::string> CheckRepeatedPoints(const workbook::MemorySheet& sheet, const SheetSections& read,
                                             const std::vector<std::vector<SectionPoint>>& points,
                                             const SectionTolerances& tolerances) {
  const Shown shown(sheet);
  std::vector<std::string> named;
  for (size_t k = 0; k < points.size(); ++k) {
    const std::vector<SectionPoint> by_offset = ByOffset(points[k]);
    std::vector<std::string> pairs;
    // Each point against those after it by offset within the tolerance: a point of another
    // station may stand between a point and its repetition.
    for (size_t i = 0; i < by_offset.size(); ++i) {
      const SectionPoint& a = by_offset[i];
      for (size_t j = i + 1; j < by_offset.size(); ++j) {
        const SectionPoint& b = by_offset[j];
        if (MoreThan(b.offset - a.offset, tolerances.duplicate_metres)) break;
        if (MoreThan(std::abs(b.elevation - a.elevation), tolerances.duplicate_metres)) continue;
        if (a.station && b.station && !(std::abs(*a.station - *b.station) < kOneStationMetres)) continue;
        const SectionPoint& first = a.row < b.row ? a : b;
        const SectionPoint& second = a.row < b.row ? b : a;
        pairs.push_back(TrFill("rows %1$s and %2$s (offsets %3$s and %4$s, elevations %5$s and %6$s)",
                               {std::to_string(first.row), std::to_string(second.row), shown.Offset(first),
                                shown.Offset(second), shown.Elevation(first), shown.Elevation(second)}));
      }
    }
    if (pairs.empty()) continue;
    const std::string list = Listed(pairs);
    named.push_back(TrNFill("%2$s: %1$s point shot or typed twice: %3$s",
                            "%2$s: %1$s points shot or typed twice: %3$s", pairs.size(),
                            {SectionName(sheet, read.spans[k], k + 1), list}));
  }
  std::vector<std::string> warnings;
  AddNamedWarnings(warnings, named);
  return warnings;
}

std::optional<std::vector<size_t>> OutOfFieldOrder(const std::vector<double>& a, double tolerance) {
  const size_t n = a.size();
  if (n == 0) return std::vector<size_t>{};
  // Across the road in one run, from one edge to the other.
  const size_t across = Longest(a, Side::Any, true, tolerance)[n];
  size_t fewest = n - across;
  struct Model {
    size_t split;
    Side first;
    Side second;
  } model{n, Side::Any, Side::Any};
  // Or one side, then the other, each in a run of its own (from the centre out, or to it); a
  // point on the wrong side of its run counts as out of order.
  if (fewest > 0) {
    for (const auto& [first, second] : {std::pair{Side::Left, Side::Right}, std::pair{Side::Right, Side::Left}}) {
      const std::vector<size_t> before = Longest(a, first, true, tolerance);
      const std::vector<size_t> after = Longest(a, second, false, tolerance);
      for (size_t s = 0; s <= n; ++s) {
        const size_t left_out = (s - before[s]) + (n - s - after[s]);
        if (left_out < fewest) {
          fewest = left_out;
          model = {s, first, second};
        }
      }
    }
  }
  if (fewest > std::max<size_t>(1, n / 8)) return std::nullopt;
  std::vector<size_t> out;
  if (fewest == 0) return out;
  const std::vector<bool> first = Kept(a, 0, model.split, model.first, tolerance);
  const std::vector<bool> second = Kept(a, model.split, n, model.second, tolerance);
  for (size_t i = 0; i < n; ++i) {
    if (!(i < model.split ? first[i] : second[i - model.split])) out.push_back(i);
  }
  return out;
}

std::vector<std::string> CheckOffsetOrder(const workbook::MemorySheet& sheet, const SheetSections& read,
                                          const std::vector<std::vector<SectionPoint>>& points,
                                          const SectionTolerances& tolerances, CheckedBy by) {
  const Shown shown(sheet);
  size_t judged = 0;
  size_t in_order = 0;
  std::vector<std::string> named;
  for (size_t k = 0; k < points.size(); ++k) {
    const std::vector<SectionPoint>& section = points[k];
    if (section.size() < kOrderedPoints) continue;
    // The first sections tell a shuffled list already: the rest need not be read as sides.
    if (judged == kSampleSections && static_cast<double>(in_order) < kFieldOrderShare * static_cast<double>(judged)) {
      return {};
    }
    ++judged;
    std::vector<double> offsets;
    for (const SectionPoint& p : section) offsets.push_back(p.offset);
    const std::optional<std::vector<size_t>> out = OutOfFieldOrder(offsets, tolerances.order_metres);
    if (!out) continue;
    if (out->empty()) {
      ++in_order;
      continue;
    }
    std::vector<std::string> points_named;
    for (size_t i : *out) {
      const SectionPoint& p = section[i];
      // The points around it in the rows, for the user to compare with.
      const SectionPoint* before = i > 0 ? &section[i - 1] : nullptr;
      const SectionPoint* after = i + 1 < section.size() ? &section[i + 1] : nullptr;
      std::string around;
      if (before != nullptr && after != nullptr) {
        around = TrFill("between %1$s (row %2$s) and %3$s (row %4$s)", {shown.Offset(*before), std::to_string(before->row),
                                                                       shown.Offset(*after), std::to_string(after->row)});
      } else if (before != nullptr) {
        around = TrFill("after %1$s (row %2$s)", {shown.Offset(*before), std::to_string(before->row)});
      } else if (after != nullptr) {
        around = TrFill("before %1$s (row %2$s)", {shown.Offset(*after), std::to_string(after->row)});
      }
      std::string text = TrFill("row %1$s: %2$s %3$s", {std::to_string(p.row), shown.Offset(p), around});
      // A lost or extra minus sign: the offset turned would stand between its neighbours.
      if (before != nullptr && after != nullptr && p.offset != 0) {
        const double low = std::min(before->offset, after->offset) - tolerances.order_metres;
        const double high = std::max(before->offset, after->offset) + tolerances.order_metres;
        if (-p.offset >= low && -p.offset <= high) {
          text += TrFill(" (%1$s would fit: is its sign wrong?)", {host::NumberText(-p.offset)});
        }
      }
      points_named.push_back(std::move(text));
    }
    const std::string list = Listed(points_named);
    const std::string name = SectionName(sheet, read.spans[k], k + 1);
    switch (by) {
      case CheckedBy::Sort:
        named.push_back(TrNFill("%2$s: %1$s offset out of the order its side was measured in, as the rows list "
                                "them: %3$s",
                                "%2$s: %1$s offsets out of the order their side was measured in, as the rows list "
                                "them: %3$s",
                                out->size(), {name, list}));
        break;
      case CheckedBy::Draw:
        named.push_back(TrNFill("%2$s: %1$s offset out of the order its side was measured in, as the rows of INPUT "
                                "list them (the drawing sorts each section by offset): %3$s",
                                "%2$s: %1$s offsets out of the order their side was measured in, as the rows of INPUT "
                                "list them (the drawing sorts each section by offset): %3$s",
                                out->size(), {name, list}));
        break;
    }
  }
  // Rows that were shuffled keep no field order to compare with.
  if (judged == 0 || static_cast<double>(in_order) < kFieldOrderShare * static_cast<double>(judged)) return {};
  std::vector<std::string> warnings;
  AddNamedWarnings(warnings, named);
  return warnings;
}

std::vector<std::string> CheckElevationJumps(const workbook::MemorySheet& sheet, const SheetSections& read,
                                             const std::vector<std::vector<SectionPoint>>& points,
                                             const SectionTolerances& tolerances) {
  const Shown shown(sheet);
  std::vector<std::string> named;
  for (size_t k = 0; k < points.size(); ++k) {
    const std::vector<SectionPoint> by_offset = ByOffset(points[k]);
    std::vector<std::string> jumps;
    for (size_t i = 1; i < by_offset.size(); ++i) {
      const SectionPoint& a = by_offset[i - 1];
      const SectionPoint& b = by_offset[i];
      const double rise = b.elevation - a.elevation;
      if (!MoreThan(std::abs(rise), tolerances.jump_metres)) continue;
      jumps.push_back(TrFill("%1$s m from row %2$s (offset %3$s, elevation %4$s) to row %5$s (offset %6$s, "
                             "elevation %7$s)",
                             {Metres(rise), std::to_string(a.row), shown.Offset(a), shown.Elevation(a),
                              std::to_string(b.row), shown.Offset(b), shown.Elevation(b)}));
    }
    if (jumps.empty()) continue;
    const std::string list = Listed(jumps);
    named.push_back(TrFill("%1$s: the elevation jumps between neighbouring points by %2$s", {SectionName(sheet, read.spans[k], k + 1), list}));
  }
  std::vector<std::string> warnings;
  AddNamedWarnings(warnings, named);
  return warnings;
}

}  // namespace lumbrel::cli
