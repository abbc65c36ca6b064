#include "source/bill_code_fill.h"

#include "platform/text/text.h"
#include "source/statements.h"

namespace p2q {

void RunBillCodeFillPass(SourceQuery& query, const std::function<void(long recNo, long count)>& step,
                         const std::function<void(long count)>& opened) {
    query.SetSql(FillPassSql(query.Connection()), kBillTable, true);
    query.Open();
    if (opened) opened(query.RecordCount());
    std::string lastBillCode;
    for (query.First(); !query.Eof(); query.Next()) {
        const std::string billCode = Trim(query.FieldByName("QDH"));
        if (billCode.size() > 8) lastBillCode = billCode;
        if (!Trim(query.FieldByName("DEH")).empty()) {
            query.Edit();
            query.SetFieldText("QDH", lastBillCode);
            query.Post();
        }
        if (step) step(query.RecNo(), query.RecordCount());
    }
}

}  // namespace p2q
