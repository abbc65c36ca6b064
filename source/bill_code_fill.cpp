/*
 * Walks the rows of a statement's result in order and carries the last long enough QDH value down
 * into the rows whose DEH is not blank. The shorter overload takes its statement from FillPassSql
 * and hands over to the longer one. Both callbacks may be empty.
 */
#include "source/bill_code_fill.h"

#include "platform/text/text.h"
#include "source/statements.h"

namespace p2q {

void RunBillCodeFillPass(SourceQuery& query, const std::function<void(long recNo, long count)>& step,
                         const std::function<void(long count)>& opened) {
    RunBillCodeFillPass(query, FillPassSql(query.Connection()), step, opened);
}

void RunBillCodeFillPass(SourceQuery& query, const SourceStatement& statement,
                         const std::function<void(long recNo, long count)>& step,
                         const std::function<void(long count)>& opened) {
    query.SetStatement(statement, kBillTable, true);
    query.Open();
    if (opened) opened(query.RecordCount());
    const std::size_t billColumn = query.Column("QDH"), quotaColumn = query.Column("DEH");
    std::string lastBillCode, text;
    for (query.First(); !query.Eof(); query.Next()) {
        text.clear();
        query.AppendFieldText(billColumn, text);
        // Codes of 8 bytes or fewer leave the carried one as it was; until a longer one comes,
        // rows with a DEH get an empty QDH.
        if (const std::string_view billCode = TrimmedView(text); billCode.size() > 8) lastBillCode.assign(billCode);
        text.clear();
        query.AppendFieldText(quotaColumn, text);
        if (!TrimmedView(text).empty()) {
            query.Edit();
            query.SetFieldText("QDH", lastBillCode);
            query.Post();
        }
        if (step) step(query.RecNo(), query.RecordCount());
    }
}

}  // namespace p2q
