/*
 * Builds the SQL texts that the imports run over the two source tables, and checks those tables
 * before the texts are used. The texts name their columns without looking, so RequireColumns and
 * CheckQuantityColumn belong before them. Legacy statements select rowids alone and leave the
 * columns to be served from the loaded rows. UpdateOrderKeys fills Mark, which QuotaGroupsSql
 * sorts by, so it has to run before those groups are opened.
 */
#include "source/statements.h"

#include "platform/error.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace {

// The column that breaks ties between rows of equal order: id where the table has it, otherwise
// the row's place in the file.
std::string TieBreak(SourceConnection& connection, const char* table) {
    const MirrorTable* loaded = connection.Table(table);
    // The rowid after id settles rows whose ids are equal. A table that is not loaded gets plain
    // rowid here, and its absence is left to RequireColumns to report.
    return loaded && loaded->Column("id") ? "id,rowid" : "rowid";
}

}  // namespace

std::string FillPassSql(SourceConnection& connection) {
    return "select id,QDH,DEH from QDGCLJK order by " + TieBreak(connection, kBillTable);
}

SourceStatement LegacyFillPassStatement(SourceConnection& connection) {
    // Shares TieBreak with FillPassSql so that both walk the rows in one order; the list names the
    // columns the pass may ask for.
    return SourceStatement::OfRows("select rowid from QDGCLJK order by " + TieBreak(connection, kBillTable),
                                   {"id", "QDH", "DEH"});
}

std::string BillGroupsSql() {
    // The imports look the sum up by its alias XL_Total, so the alias must not change.
    return "select QDH,DEH,p2q_sum(XL) As XL_Total from QDGCLJK group by QDH,DEH order by QDH,DEH";
}

std::string BillGroupDetailSql(SourceConnection& connection) {
    // Bind QDH first, then DEH. Rows with floors 2, 1, 1 and ids 5, 9, 7 come out as ids 7, 9, 5.
    return "select * from QDGCLJK where QDH=? and DEH=? order by LCH," + TieBreak(connection, kBillTable);
}

SourceStatement LegacyBillGroupDetailStatement(SourceConnection& connection) {
    // No column list is given, because the import by bill also reads MC, SM, DEHuansuan and
    // sometimes 编号 from these rows.
    return SourceStatement::OfRows("select rowid from QDGCLJK where QDH=? and DEH=? order by LCH," +
                                   TieBreak(connection, kBillTable));
}

// No tie-break is needed: rows with equal DEH look the same in a result of one column. Duplicates
// are kept.
std::string KeyPassSql() { return "select DEH from DEGCLJK order by DEH"; }

// The groups are formed in the order they are wanted in (the same groups as by DEH,MC,Mark,
// DEHuansuan): the table gives its rows in that order, and no sort of the groups follows.
std::string QuotaGroupsSql() {
    return "select DEH,MC,Mark,DEHuansuan,p2q_sum(XL) As XL_Total from DEGCLJK Group by Mark,DEH,MC,DEHuansuan "
           "order by Mark,DEH,MC,DEHuansuan";
}

std::string LegacyQuotaGroupsSql() {
    // Does not touch Mark, so it gives the same groups whether or not UpdateOrderKeys has run.
    return "select DEH,MC,DEHuansuan,p2q_sum(XL) As XL_Total from DEGCLJK Group by DEH,MC,DEHuansuan "
           "order by DEH,MC,DEHuansuan";
}

std::string QuotaGroupDetailSql(SourceConnection& connection) {
    return "select LCH,DEH,MC,DEHuansuan,XL from DEGCLJK where DEH=? and MC=? and DEHuansuan=? order by LCH," +
           TieBreak(connection, kQuotaTable);
}

SourceStatement LegacyQuotaGroupDetailStatement(SourceConnection& connection) {
    // LCH and XL are the columns that the formula lines look up by name.
    return SourceStatement::OfRows("select rowid from DEGCLJK where DEH=? and MC=? and DEHuansuan=? order by LCH," +
                                       TieBreak(connection, kQuotaTable),
                                   {"LCH", "XL"});
}

SourceStatement LegacyMissingQuotaGroupDetailStatement(SourceConnection& connection) {
    // Takes two values, not three: rows of any DEHuansuan under the DEH and MC are selected.
    return SourceStatement::OfRows(
        "select rowid from DEGCLJK where DEH=? and MC=? order by LCH," + TieBreak(connection, kQuotaTable),
        {"LCH", "XL"});
}

std::string MissingQuotaGroupDetailSql(SourceConnection& connection) {
    return "select LCH,DEH,MC,XL from DEGCLJK where DEH=? and MC=? order by LCH," + TieBreak(connection, kQuotaTable);
}

void RequireColumns(SourceConnection& connection, const char* table, const std::vector<std::string>& columns) {
    const MirrorTable* loaded = connection.Table(table);
    // Must come before the loop, which dereferences `loaded`. An empty `columns` checks for the
    // table alone.
    if (!loaded) throw Error(ErrorKind::NotFound, "源文件中没有表 "_cp + table + "（源文件 "_cp + connection.File() + "）"_cp);
    for (const std::string& column : columns) {
        if (!loaded->Column(column)) {
            throw Error(ErrorKind::NotFound, "表 "_cp + table + " 中没有列 "_cp + column + "（源文件 "_cp + connection.File() +
                                                 "）"_cp);
        }
    }
}

void CheckQuantityColumn(SourceConnection& connection, const char* table) {
    const MirrorTable* loaded = connection.Table(table);
    const MirrorColumn* quantity = loaded ? loaded->Column("XL") : nullptr;
    if (!quantity) return;  // the statement names the missing column itself
    // Judges the column's declared kind, not its values: a text column holding only digits is
    // refused too. A new numeric kind has to be listed here to be accepted.
    switch (quantity->kind) {
        case SourceKind::Integer:
        case SourceKind::Double:
        case SourceKind::Single:
        case SourceKind::Currency: return;
        default:
            throw Error(ErrorKind::Invalid, "表 "_cp + std::string(table) + " 的列 XL 不是数字，工程量无法求和（源文件 "_cp +
                                                connection.File() + "）"_cp);
    }
}

void UpdateOrderKeys(SourceConnection& connection, const SourceConnection::ValueFor& keyOf) {
    connection.SetValuesFrom(kQuotaTable, "Mark", "DEH", keyOf);
}

}  // namespace p2q
