#include "target/projectdb/mix_coding.h"

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "target/mix_code.h"
#include "target/names.h"
#include "target/rule_library.h"

namespace p2q {

namespace {

// Codes all mixes of the scan inside the open transaction; false after "配比编码无法写入".
bool CodeEachMix(ProjectDatabases& databases, SqliteStatement& scan, const MixCodingRules& rules) {
    static const std::string update = "update 资源库 set PbVa=? where Sort=?"_cp;
    for (long count = 1; scan.Step(); ++count) {
        if (count % 256 == 0) databases.Pump();
        const int sort = scan.Int(0);
        const std::string code = ComposeMixCode(scan.Text(1), scan.Text(2), rules, ProjectMixDefaults(),
                                                TypeKeyMatch::AtStart);
        if (!databases.Library()->Run(update, {code, std::to_string(sort)})) {
            databases.Messages().PlainMessage("配比编码无法写入"_cp);
            return false;
        }
    }
    return true;
}

}  // namespace

void CodeProjectMixes(ProjectDatabases& databases) {
    SqliteDatabase& library = *databases.Library();
    MessageSink& messages = databases.Messages();
    {
        SqliteStatement probe = library.Prepare("select * from 资源库 where Sort=1"_cp);
        if (!probe.Prepared()) {
            messages.PlainMessage("无法进行配比编码！"_cp);
            return;
        }
        if (probe.IndexOf(ProjectNames().mixCode) >= 0) return;  // coded by an earlier import
    }
    if (!library.Run("alter table 资源库 add column PbVa TEXT"_cp)) {
        messages.PlainMessage("配比编码无法增加列"_cp);
        return;
    }
    SqliteStatement scan =
        library.Prepare("select Sort,编号,名称 from 资源库 where 编号 like '8021%' or 编号 like '0431%' order by Sort"_cp);
    if (!scan.Prepared()) {
        messages.PlainMessage("无法选择配比！"_cp);
        return;
    }
    const MixCodingRules rules =
        ReadMixCodingRules(JoinPath(databases.RuleLibraryFolder(), LibraryFiles().mixSettings));
    if (!library.Run("BEGIN")) {
        messages.PlainMessage("配比编码无法初始化！"_cp);
        return;
    }
    databases.ForgetLibraryReads();  // the codes change now
    // A failed update leaves the transaction open: the close rolls the codes back, the column stays.
    if (!CodeEachMix(databases, scan, rules)) return;
    if (!library.Run("COMMIT")) messages.PlainMessage("配比无法更新！"_cp);
}

namespace {

// The 资源库 rows that carry a mix code, read into the index once; an uncoded library gives none.
const MixCodeIndex& MixCodes(ProjectDatabases& databases) {
    MixCodeIndex& index = databases.MixCodes();
    if (index.read) return index;
    index.read = true;
    static const std::string all = "select 编号,PbVa,Sort from 资源库 where PbVa is not null order by Sort"_cp;
    SqliteStatement rows = databases.Library()->Prepare(all);
    while (rows.Step()) index.codesByMixCode[rows.Text(1)].push_back(rows.Text(0));
    return index;
}

// The first code by Sort, among the mixes whose code is `mixCode` and whose 编号 begins with
// `prefix` (as "编号 like 'prefix%'" selects them: the prefixes are digits); empty when none.
std::string ReplacementFor(ProjectDatabases& databases, const std::string& mixCode, std::string_view prefix) {
    const auto& index = MixCodes(databases).codesByMixCode;
    const auto found = index.find(mixCode);
    if (found == index.end()) return {};
    for (const std::string& code : found->second) {
        if (StartsWith(code, prefix)) return code;
    }
    return {};
}

}  // namespace

void FindProjectMixReplacements(ProjectDatabases& databases, const TextList& resources,
                                TextList& replacements, std::string_view conversion) {
    static const std::string mixLookup = "select 编号,PbVa from 资源库 where 编号=?"_cp;
    replacements.Clear();
    if (conversion.empty()) return;
    SqliteDatabase& library = *databases.Library();
    const std::string prefix = conversion.front() == '0' ? "04310" : "8021";
    for (const std::string& line : resources) {
        if (!StartsWith(line, "0431") && !StartsWith(line, "8021")) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string code = line.substr(0, equals);

        std::string oldCode;
        {
            SqliteStatement mix = library.Prepare(mixLookup, {code});
            if (!mix.Found()) continue;
            oldCode = mix.TextByName(ProjectNames().mixCode);
        }
        const std::string newCode = OverlayConversionText(oldCode, conversion);
        if (newCode == oldCode) continue;
        const std::string replacement = ReplacementFor(databases, newCode, prefix);
        if (!replacement.empty()) replacements.Add(code + "=" + replacement);
    }
}

}  // namespace p2q
