#pragma once
// The bill-code fill pass: every quota row of QDGCLJK gets, in QDH, the code of the bill row that
// precedes it in id order, so that the grouped statement collects each bill item's quota rows
// under its code. Quota rows before the first bill row get an empty QDH.

#include <functional>

#include "source/source_query.h"

namespace p2q {

// Runs the pass on `query` (changes reach the mirror at once; the caller commits them into the
// file). `opened`, when given, is called once the statement is open, with its row count; `step`
// after each row with its record number and the row count.
void RunBillCodeFillPass(SourceQuery& query, const std::function<void(long recNo, long count)>& step = {},
                         const std::function<void(long count)>& opened = {});
// The same with the pass's statement given (FillPassSql or LegacyFillPassStatement).
void RunBillCodeFillPass(SourceQuery& query, const SourceStatement& statement,
                         const std::function<void(long recNo, long count)>& step,
                         const std::function<void(long count)>& opened);

}  // namespace p2q
