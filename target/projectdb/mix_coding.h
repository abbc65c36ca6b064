#pragma once
// Mix codes in the rule library database: CodeProjectMixes gives every mix of 资源库 (编号
// beginning "8021" or "0431") its seven-slot code in the column PbVa, once per rule library;
// FindProjectMixReplacements applies a source row's conversion text to the mixes of a quota's
// resource list and lists the mixes that replace them.

#include <string_view>

#include "platform/text/text_list.h"
#include "target/projectdb/project_databases.h"

namespace p2q {

// Adds the column PbVa to 资源库 and fills it from DeHuansuan.ini of the rule library folder, both
// inside one transaction; does nothing when the column is already there. Each failure ends the
// coding after its plain message ("无法进行配比编码！", "配比编码无法初始化！", "配比编码无法增加列",
// "无法选择配比！", "配比编码无法写入", "配比无法更新！", each followed by SQLite's reason) and
// takes the column back with the codes; the import goes on either way, without replacements.
void CodeProjectMixes(ProjectDatabases& databases);

// Fills `replacements` (cleared first) with "resource code=replacement code" lines for the mixes
// of `resources` whose code, with `conversion` laid over it, belongs to another mix: searched
// among codes beginning "04310" when `conversion` begins with "0", else among codes beginning
// "8021", the first by Sort. Nothing for an empty conversion text. Shows nothing; never fails.
void FindProjectMixReplacements(ProjectDatabases& databases, const TextList& resources,
                                TextList& replacements, std::string_view conversion);

}  // namespace p2q
