#pragma once
// The bill-code fill pass: every quota row of QDGCLJK gets, in QDH, the code of the bill row that
// precedes it in id order, so that the grouped statement collects each bill item's quota rows
// under its code. Quota rows before the first bill row get an empty QDH.

#include <functional>

#include "source/source_query.h"

namespace p2q {

// Runs the pass on `query` (changes reach the mirror at once; the caller commits them into the
// file). `step`, when given, is called after each row with its record number and the row count.
void RunBillCodeFillPass(SourceQuery& query, const std::function<void(long recNo, long count)>& step = {});

}  // namespace p2q
