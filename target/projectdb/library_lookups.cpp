#include "target/projectdb/library_lookups.h"

#include "platform/text/codepage.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/projectdb/sqlite_access.h"

namespace p2q {

namespace {

// "update <table> set A=?,B=?,... where Sort=?"
std::string UpdateBySortSql(std::string_view table, std::initializer_list<const std::string*> columns) {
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

bool FillProjectItemRow(ProjectDatabases& databases, std::string_view table, sqlite3_stmt* item, int sort) {
    const ProjectDbNames& n = ProjectNames();
    const std::string name = ColumnTextByName(item, n.name);
    const std::string unit = FirstUnitAlternative(ColumnTextByName(item, n.unit));
    const std::string sql = UpdateBySortSql(table, {&n.name, &n.unit, &n.mark});
    if (!RunStatement(databases.Project(), sql, {name, unit, Kinds().item, std::to_string(sort)})) {
        databases.Messages().PlainMessage("无法读取项目库"_cp);
        return false;
    }
    return true;
}

bool FillProjectQuotaRow(ProjectDatabases& databases, std::string_view table, sqlite3_stmt* quota, int sort) {
    const ProjectDbNames& n = ProjectNames();
    const std::string labour = ColumnTextByName(quota, n.labour1);
    const std::string material = ColumnTextByName(quota, n.material1);
    const std::string machine = ColumnTextByName(quota, n.machine1);
    TextList resources;
    resources.SetText(ColumnTextByName(quota, n.materials));
    KeepPriceVariant1(resources);

    const std::string sql = UpdateBySortSql(
        table, {&n.code, &n.name, &n.unit, &n.basePrice, &n.quotaLabour, &n.quotaMaterial,
                &n.quotaMachine, &n.labour, &n.material, &n.machine, &n.materials, &n.mark, &n.feeClass});
    const std::vector<std::string> values{
        ColumnTextByName(quota, n.code),
        ColumnTextByName(quota, n.name),
        FirstUnitAlternative(ColumnTextByName(quota, n.unit)),
        ColumnTextByName(quota, n.basePrice1),
        labour, material, machine, labour, material, machine,
        resources.Text(),
        Kinds().quota,
        ColumnTextByName(quota, n.feeClass),
        std::to_string(sort)};
    if (!RunStatement(databases.Project(), sql, values)) {
        databases.Messages().PlainMessage("无法读取定额库"_cp);
        return false;
    }
    return true;
}

}  // namespace p2q
