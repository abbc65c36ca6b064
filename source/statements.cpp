#include "source/statements.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace {

// The column that breaks ties between rows of equal order: id where the table has it, otherwise
// the row's place in the file.
std::string TieBreak(SourceConnection& connection, const char* table) {
    if (const MirrorTable* loaded = connection.Table(table)) {
        for (const auto& column : loaded->columns) {
            if (column.name == "id") return "id,rowid";
        }
    }
    return "rowid";
}

}  // namespace

std::string QuotaCodesSql() { return "select DEH from DEGCLJK"; }

std::string FillPassSql(SourceConnection& connection) {
    return "select id,QDH,DEH,MC,SM,DEHuansuan from QDGCLJK order by " + TieBreak(connection, kBillTable);
}

std::string BillGroupsSql() {
    return "select QDH,DEH,Sum(XL) As XL_Total from QDGCLJK group by QDH,DEH order by QDH,DEH";
}

std::string BillGroupDetailSql(SourceConnection& connection) {
    return "select * from QDGCLJK where QDH=? and DEH=? order by LCH," + TieBreak(connection, kBillTable);
}

std::string KeyPassSql() { return "select DEH from DEGCLJK order by DEH"; }

std::string QuotaGroupsSql() {
    return "select DEH,MC,Mark,DEHuansuan,Sum(XL) As XL_Total from DEGCLJK Group by DEH,MC,Mark,DEHuansuan "
           "order by Mark,DEH,MC,DEHuansuan";
}

std::string LegacyQuotaGroupsSql() {
    return "select DEH,MC,DEHuansuan,Sum(XL) As XL_Total from DEGCLJK Group by DEH,MC,DEHuansuan "
           "order by DEH,MC,DEHuansuan";
}

std::string QuotaGroupDetailSql(SourceConnection& connection) {
    return "select LCH,DEH,MC,DEHuansuan,XL from DEGCLJK where DEH=? and MC=? and DEHuansuan=? order by LCH," +
           TieBreak(connection, kQuotaTable);
}

std::string MissingQuotaGroupDetailSql(SourceConnection& connection) {
    return "select LCH,DEH,MC,XL from DEGCLJK where DEH=? and MC=? order by LCH," + TieBreak(connection, kQuotaTable);
}

void UpdateOrderKey(SourceConnection& connection, const std::string& code, const std::string& key) {
    sqlite3* mirror = connection.Mirror();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(mirror, "select rowid from DEGCLJK where DEH=?", -1, &raw, nullptr) != SQLITE_OK) {
        throw Error(ErrorKind::NotFound, "源文件中无法更新 DEGCLJK.Mark："_cp + Cp936FromUtf8(sqlite3_errmsg(mirror)) +
                                             "（源文件 "_cp + connection.File() + "）"_cp);
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    std::vector<std::int64_t> rowids;
    while (sqlite3_step(raw) == SQLITE_ROW) rowids.push_back(sqlite3_column_int64(raw, 0));
    statement.reset();
    for (const auto rowid : rowids) connection.SetValue(kQuotaTable, "Mark", rowid, key);
}

}  // namespace p2q
