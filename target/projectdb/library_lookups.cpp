/*
 * Moves item and quota data from the rule library database into project rows that already exist.
 * The caller steps an item statement itself and passes it in, while a quota comes from
 * FindProjectQuota, which keeps its rows in the ProjectDatabases object for later calls. Both
 * fills then build an update keyed by Sort, bind their values by position and run it on the
 * project database, showing one message when it fails.
 */
#include "target/projectdb/library_lookups.h"

#include <unordered_map>

#include "platform/text/codepage.h"
#include "target/material_line.h"
#include "target/names.h"

namespace p2q {

namespace {

// "update <table> set A=?,B=?,... where Sort=?"
std::string UpdateBySortSql(std::string_view table, std::initializer_list<const std::string*> columns) {
    // Placeholders follow the order of `columns`, with Sort last: three columns take four values,
    // the fourth being the row's sort.
    std::string sql = "update " + QuoteIdentifier(table) + " set ";
    bool first = true;
    for (const std::string* column : columns) {
        if (!first) sql += ",";
        first = false;
        sql += QuoteIdentifier(*column) + "=?";
    }
    return sql + " where " + QuoteIdentifier(ProjectNames().sort) + "=?";
}

}  // namespace

const std::string& ProjectItemLookupSql() {
    static const std::string sql = "select 编号,名称,单位 from 项目库 where 编号=?"_cp;
    return sql;
}

const std::string& ProjectQuotaLookupSql() {
    static const std::string sql = "select * from 定额库 where 编号=?"_cp;
    return sql;
}

bool FillProjectItemRow(ProjectDatabases& databases, std::string_view table, const SqliteStatement& item, int sort) {
    const ProjectDbNames& n = ProjectNames();
    const std::string name = item.TextByName(n.name);
    const std::string unit = FirstUnitAlternative(item.TextByName(n.unit));
    const std::string sql = UpdateBySortSql(table, {&n.name, &n.unit, &n.mark});
    if (!databases.Project()->Run(sql, {name, unit, Kinds().item, std::to_string(sort)})) {
        // WithReason reads the connection's last error, so no other statement may run on the
        // project database between the failed update and this call.
        databases.Messages().PlainMessage(WithReason("无法读取项目库"_cp, *databases.Project()));
        return false;
    }
    return true;
}

const QuotaRow* FindProjectQuota(ProjectDatabases& databases, const std::string& code) {
    auto& rows = databases.QuotaRows();
    // A kept entry without a value records a code the library lacks, so it gives null with no
    // second query.
    if (const auto kept = rows.find(code); kept != rows.end()) return kept->second ? &*kept->second : nullptr;
    SqliteStatement quota = databases.Library()->Prepare(ProjectQuotaLookupSql(), {code});
    if (!quota.Found()) {
        // Only a lookup that ran to its end proves the quota absent; remembering a failed one
        // would hide the quota for the rest of the import.
        if (quota.Done()) rows.emplace(code, std::nullopt);
        return nullptr;
    }
    const ProjectDbNames& n = ProjectNames();
    // The initializers go by position into QuotaRow's fields, all strings, so a swapped pair would
    // still compile.
    QuotaRow row{quota.TextByName(n.code),     quota.TextByName(n.name),      quota.TextByName(n.unit),
                 quota.TextByName(n.basePrice1), quota.TextByName(n.labour1),   quota.TextByName(n.material1),
                 quota.TextByName(n.machine1),  quota.TextByName(n.materials), quota.TextByName(n.feeClass)};
    // The pointer survives later insertions, since unordered_map does not move its elements, but
    // not ForgetLibraryReads, which empties the map.
    return &*rows.emplace(code, std::move(row)).first->second;
}

bool FillProjectQuotaRow(ProjectDatabases& databases, std::string_view table, const QuotaRow& quota, int sort) {
    const ProjectDbNames& n = ProjectNames();
    // Variant 1 is picked out in a copy, so the kept quota retains its full resource list for the
    // next row filled from it.
    TextList resources;
    resources.SetText(quota.materials);
    KeepPriceVariant1(resources);

    // The statement's text, formed once for each table.
    static std::unordered_map<std::string, std::string> sqlByTable;
    std::string& sql = sqlByTable[std::string(table)];
    // An empty text means the table is new here, as operator[] has just added its entry.
    if (sql.empty()) {
        sql = UpdateBySortSql(table, {&n.code, &n.name, &n.unit, &n.basePrice, &n.quotaLabour, &n.quotaMaterial,
                                      &n.quotaMachine, &n.labour, &n.material, &n.machine, &n.materials, &n.mark,
                                      &n.feeClass});
    }
    // Fourteen values for thirteen columns and Sort, in the order of the list above; the three
    // costs appear twice because the 定额 and the plain columns take the same figures.
    const std::vector<std::string> values{
        quota.code,
        quota.name,
        FirstUnitAlternative(quota.unit),
        quota.basePrice1,
        quota.labour1, quota.material1, quota.machine1, quota.labour1, quota.material1, quota.machine1,
        resources.Text(),
        Kinds().quota,
        quota.feeClass,
        std::to_string(sort)};
    if (!databases.Project()->Run(sql, values)) {
        databases.Messages().PlainMessage(WithReason("无法读取定额库"_cp, *databases.Project()));
        return false;
    }
    return true;
}

}  // namespace p2q
