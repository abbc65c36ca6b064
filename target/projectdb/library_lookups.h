#pragma once
// Completing project rows from the rule library database, and turning a quota's resource list
// into material lines.
//
// For one quota the imports call, in this order: insert the row; FillProjectQuotaRow; read the
// row's 材料 back from the project database (the resource list, price variant 1 kept);
// FindProjectMixReplacements (mix_coding.h); BuildProjectMaterialLines with level 1; write the
// output's Text() into the row's 材料.
//
// An item is looked up by the caller, who hands the statement, stepped onto its row, to the fill;
// a quota is looked up by FindProjectQuota, once per code:
//   item:  select 编号,名称,单位 from 项目库 where 编号=?   (the bill code bound)
//   quota: select * from 定额库 where 编号=?              (the quota code bound)
// e.g. if (const QuotaRow* quota = FindProjectQuota(databases, code))
//          FillProjectQuotaRow(databases, table, *quota, sort);

#include <string>
#include <string_view>

#include "platform/text/text_list.h"
#include "target/projectdb/project_databases.h"

namespace p2q {

// The lookup texts of an item by 编号 and of a quota by 编号 (one placeholder each).
const std::string& ProjectItemLookupSql();
const std::string& ProjectQuotaLookupSql();

// Writes 名称, the unit up to its first "|" and Mark "项" from `item` (positioned on its 项目库 row)
// into the row of `table` (清单表 or 措施表) whose Sort is `sort`. False after the plain message
// "无法读取项目库" when the update fails; the item's code is not written.
bool FillProjectItemRow(ProjectDatabases& databases, std::string_view table, const SqliteStatement& item, int sort);

// The 定额库 row whose 编号 is `code` (ProjectQuotaLookupSql): read at the first call for the code
// and kept (databases.QuotaRows()), since the library does not change while an import runs. Null
// when the library has no such quota, and when the lookup fails (it is tried again at the next
// call then).
const QuotaRow* FindProjectQuota(ProjectDatabases& databases, const std::string& code);

// Writes `quota` into the row of `table` whose Sort is `sort`: 编号, 名称, the unit up to its first
// "|", 基价 from 基价1, the three 定额 costs and the three plain costs from 人工费1, 材料费1, 机械费1,
// 材料 with price variant 1 of the resource list, Mark "定额" and 取费信息. False after the plain message "无法读取定额库" when the update fails.
bool FillProjectQuotaRow(ProjectDatabases& databases, std::string_view table, const QuotaRow& quota, int sort);

// Fills `output` with the material lines of `resources` (lines "code=amount" or
// "code=amount=class"), looking every resource up in 资源库: first the lines of resources of
// classes other than 主材 and 设备, each followed by its components (level + 1; "机材" under a
// machine) or, when `replacements` names it ("code=replacement code", letter case ignored), glued
// to "==" and its replacement's line, the replacement's components following as lines that begin
// with "=="; then the lines of 主材 and 设备. A resource the library lacks is left out; a component
// the library lacks or a statement that cannot be prepared leaves `output` empty and writes the
// statement failure report. Never throws for data it meets.
void BuildProjectMaterialLines(ProjectDatabases& databases, const TextList& resources,
                               const TextList& replacements, TextList& output, int level);

}  // namespace p2q
