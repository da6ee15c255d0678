#pragma once
// The initial sort: turns the raw point list of the active sheet into sorted cross-sections.

#include "host/host.h"

namespace lumbrel::sections {

/// The step of the grouped stations, in metres: each station goes to its nearest multiple.
inline constexpr int kGroupingStepMetres = 10;

/// Inserts the grouped-station column F, fills it with one grouping formula per row, sorts
/// rows 1 to the used row count of A:H by it and inserts an empty separator row wherever the
/// grouped station changes. Fails with host::HostError where a host operation fails or a
/// grouped station is an error value; what was done up to then stays on the sheet.
void InitialSort(host::Application& app);

}  // namespace lumbrel::sections
