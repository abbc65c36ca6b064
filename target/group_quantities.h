#pragma once
// The quantities that both routes write for a source group: its floor-by-floor formula lines and
// its summed quantity scaled to the quota's unit.

#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "source/source_query.h"

namespace p2q {

// Clears `lines` and adds one formula line per row of `detail`, from its first row: the floor
// (LCH as the source renders it), "层", the material separator, XL, the separator, XL again. The
// query stands on its last row afterwards.
void CollectFormulaLines(SourceQuery& detail, TextList& lines);

// The quantity written for a group's XL_Total text divided by `factor`, in the general format with
// 15 significant digits; empty when XL_Total is empty (every quantity of the group absent). Throws
// Error(Invalid) when XL_Total is not a number.
std::string QuantityText(std::string_view xlTotal, double factor);

}  // namespace p2q
