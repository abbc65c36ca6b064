#include "target/projectdb/library_lookups.h"

#include "platform/text/codepage.h"
#include "target/material_line.h"
#include "target/names.h"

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

bool FillProjectItemRow(ProjectDatabases& databases, std::string_view table, const SqliteStatement& item, int sort) {
    const ProjectDbNames& n = ProjectNames();
    const std::string name = item.TextByName(n.name);
    const std::string unit = FirstUnitAlternative(item.TextByName(n.unit));
    const std::string sql = UpdateBySortSql(table, {&n.name, &n.unit, &n.mark});
    if (!databases.Project()->Run(sql, {name, unit, Kinds().item, std::to_string(sort)})) {
        databases.Messages().PlainMessage("无法读取项目库"_cp);
        return false;
    }
    return true;
}

bool FillProjectQuotaRow(ProjectDatabases& databases, std::string_view table, const SqliteStatement& quota, int sort) {
    const ProjectDbNames& n = ProjectNames();
    const std::string labour = quota.TextByName(n.labour1);
    const std::string material = quota.TextByName(n.material1);
    const std::string machine = quota.TextByName(n.machine1);
    TextList resources;
    resources.SetText(quota.TextByName(n.materials));
    KeepPriceVariant1(resources);

    const std::string sql = UpdateBySortSql(
        table, {&n.code, &n.name, &n.unit, &n.basePrice, &n.quotaLabour, &n.quotaMaterial,
                &n.quotaMachine, &n.labour, &n.material, &n.machine, &n.materials, &n.mark, &n.feeClass});
    const std::vector<std::string> values{
        quota.TextByName(n.code),
        quota.TextByName(n.name),
        FirstUnitAlternative(quota.TextByName(n.unit)),
        quota.TextByName(n.basePrice1),
        labour, material, machine, labour, material, machine,
        resources.Text(),
        Kinds().quota,
        quota.TextByName(n.feeClass),
        std::to_string(sort)};
    if (!databases.Project()->Run(sql, values)) {
        databases.Messages().PlainMessage("无法读取定额库"_cp);
        return false;
    }
    return true;
}

}  // namespace p2q
