#pragma once
// Warnings about the points of each cross-section, where the field data may give a drawing that
// looks right and is not: a centre-line elevation interpolated across the crown, a side not
// surveyed, one point shot twice, an offset out of the order the crew measured in (a lost minus
// sign), an elevation that jumps. Each names the section and the rows; none changes a result.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/survey_checks.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::cli {

/// The tolerances of the checks, in metres.
struct SectionTolerances {
  /// A point this close to offset 0 is the centre shot; a section whose nearest points are
  /// farther off on both sides gets its interpolated centre-line elevation named.
  double centre_metres = 0.1;
  /// Two points of a section this close in offset and in elevation are one point shot twice.
  double duplicate_metres = 0.05;
  /// An offset that goes back by more than this against the order of the others on its side.
  double order_metres = 0.5;
  /// Neighbours (in offset order) whose elevations differ by more than this.
  double jump_metres = 5;
};

/// Adds --centre-tolerance, --duplicate-tolerance, --order-tolerance and --jump-tolerance.
void AddToleranceOptions(CLI::App& command, SectionTolerances& tolerances);

/// A point of a section whose offset (G) and elevation (D) are both numbers, with its station
/// (E) where that is one.
struct SectionPoint {
  int32_t row = 0;
  double offset = 0;
  double elevation = 0;
  std::optional<double> station;
};

/// The points of every section of `read`, in the order of their rows, read once for the
/// checks below; entry k - 1 is section k.
std::vector<std::vector<SectionPoint>> ReadSectionPoints(const workbook::MemorySheet& sheet, const SheetSections& read);

/// Which command looks: the sort says what the drawing will do; the drawing command leaves
/// the sections without a centre-line elevation to CheckCentreElevations.
enum class CheckedBy { Sort, Draw };

/// Sections with points on one side of the centre line only. The sort names every one; the
/// drawing command those that still get a centre-line elevation (from a point on the line).
std::vector<std::string> CheckSides(const workbook::MemorySheet& sheet, const SheetSections& read,
                                    const std::vector<std::vector<SectionPoint>>& points,
                                    const SectionTolerances& tolerances, CheckedBy by);

/// Before the drawing: sections with points on both sides but none within the centre
/// tolerance of the line, whose centre-line elevation the drawing will interpolate between the
/// nearest points, named with their distances.
std::vector<std::string> CheckCentreShots(const workbook::MemorySheet& sheet, const SheetSections& read,
                                          const std::vector<std::vector<SectionPoint>>& points,
                                          const SectionTolerances& tolerances);

/// After the drawing: the same sections, with the centre-line elevation N holds for each.
std::vector<std::string> CheckInterpolatedCentres(const workbook::MemorySheet& sheet, const SheetSections& read,
                                                  const std::vector<std::vector<SectionPoint>>& points,
                                                  const SectionTolerances& tolerances);

/// Pairs of points of one section within the duplicate tolerance in offset and elevation, and of
/// one station (two stations merged into one section have points at the same offsets).
std::vector<std::string> CheckRepeatedPoints(const workbook::MemorySheet& sheet, const SheetSections& read,
                                             const std::vector<std::vector<SectionPoint>>& points,
                                             const SectionTolerances& tolerances);

/// Offsets that break the order in which the crew measured, as the rows list them: each
/// section read as one or two sides, each side's offsets rising or falling; a point that goes
/// back by more than the order tolerance is named (with a hint when its sign turned would fit).
/// Only where the rows keep the field order: on a list whose sections mostly fit no such
/// order (shuffled rows) nothing is said.
/// The drawing command names the rows as INPUT lists them, before it sorts each section.
std::vector<std::string> CheckOffsetOrder(const workbook::MemorySheet& sheet, const SheetSections& read,
                                          const std::vector<std::vector<SectionPoint>>& points,
                                          const SectionTolerances& tolerances, CheckedBy by);

/// Neighbours in offset order whose elevations differ by more than the jump tolerance.
std::vector<std::string> CheckElevationJumps(const workbook::MemorySheet& sheet, const SheetSections& read,
                                             const std::vector<std::vector<SectionPoint>>& points,
                                             const SectionTolerances& tolerances);

/// The points of a section as one or two sides in field order: the points (indexes into
/// `offsets`) that do not fit, or nullopt when no such order fits with at most a few of them
/// left out (a shuffled section). `tolerance` is how far an offset may go back.
std::optional<std::vector<size_t>> OutOfFieldOrder(const std::vector<double>& offsets, double tolerance);

}  // namespace lumbrel::cli
