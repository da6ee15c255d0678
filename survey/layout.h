#pragma once
// Where things stand on the survey sheet: which column holds which quantity of a point,
// and which columns the drawing command fills. Rows are 1-based; there is no heading row.

#include <string_view>

namespace lumbrel::survey::layout {

// Input columns of the sorted sheet.
inline constexpr std::string_view kPointId = "A";        // non-empty on a point row, empty on a separator
inline constexpr std::string_view kElevation = "D";
inline constexpr std::string_view kStation = "E";
inline constexpr std::string_view kGroupedStation = "F";  // the grouping formula of the initial sort
inline constexpr std::string_view kOffset = "G";          // signed offset from the centre line
inline constexpr std::string_view kSortBlockLast = "H";   // the initial sort moves A to H

// Output columns of the drawing command.
inline constexpr std::string_view kOriginX = "I";     // per sheet row, hidden
inline constexpr std::string_view kOriginY = "J";     // per sheet row, hidden
inline constexpr std::string_view kCommandLine = "K";  // per sheet row, text-formatted
inline constexpr std::string_view kSectionStation = "L";  // per section
inline constexpr std::string_view kUserLift = "M";        // per section, typed by the user
inline constexpr std::string_view kCentreElevation = "N";  // per section, "0.000"
inline constexpr std::string_view kLabelLine = "O";        // per section
inline constexpr std::string_view kOriginText = "P";       // per section, a formula

/// The block the drawing command empties before it writes.
inline constexpr std::string_view kOutputBlock = "H1:P65536";
inline constexpr std::string_view kOutputColumns = "I:P";
inline constexpr std::string_view kHiddenColumns = "I:J";
inline constexpr std::string_view kCommandColumn = "K:K";
inline constexpr std::string_view kFirstCommandCell = "K1";

}  // namespace lumbrel::survey::layout
