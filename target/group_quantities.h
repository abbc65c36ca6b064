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
// The text of those lines (each followed by CR LF, as TextList::Text() gives them), made ahead on
// the thread that opens the details (DetailsAhead::MakeText): the query is left on its first row.
void MakeFormulaText(SourceQuery& detail, std::string& text);
// Takes the text that MakeFormulaText made of `detail` into `text` (`made` keeps the old text's
// room) and leaves the query on its last row: as if CollectFormulaLines had run now.
void TakeFormulaText(SourceQuery& detail, std::string& made, std::string& text);

// The quantity written for a group's XL_Total text divided by `factor`, in the general format with
// 15 significant digits; empty when XL_Total is empty (every quantity of the group absent). Throws
// Error(Invalid) when XL_Total is not a number.
std::string QuantityText(std::string_view xlTotal, double factor);

}  // namespace p2q
