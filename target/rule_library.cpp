/*
 * Supplies the fixed names, folder paths and settings entries of the rule library and of new
 * projects as code page 936 texts. The shared tables are function-local statics, built on the
 * first call and returned by reference, so callers may keep those references; the entry lists are
 * built anew for each project number.
 */
#include "target/rule_library.h"

#include "platform/fs/fs.h"
#include "platform/text/codepage.h"

namespace p2q {

std::string RuleLibraryFolder(std::string_view executableFolder, RuleSet ruleSet) {
    return std::string(executableFolder) + "定额_"_cp + RuleSetName(ruleSet);
}

std::string ProjectFolder(std::string_view savePath, std::string_view projectNumber) {
    return JoinPath(savePath, projectNumber);
}

const RuleLibraryFiles& LibraryFiles() {
    // Filled by position in the field order of RuleLibraryFiles; every field is a string, so a
    // swapped pair would still compile.
    static const RuleLibraryFiles files{
        "建筑2013.DB"_cp, "工程库.DB"_cp, "000.GC", "Setup.ini", "DeHuansuan.ini",
        "定额库"_cp,      "资源库"_cp,    "项目库"_cp, "001清单"_cp,
    };
    return files;
}

const ArchiveKeys& Archive() {
    static const ArchiveKeys keys{"工程版本"_cp, "工程版本"_cp, "工程档案"_cp, "工程号"_cp,
                                  "工程编号"_cp};
    return keys;
}

std::vector<IniEntry> ProjectDbArchiveEntries(std::string_view projectNumber) {
    const ArchiveKeys& keys = Archive();
    const std::string number(projectNumber);
    return {{keys.recordSection, keys.projectNumber, number},
            {keys.recordSection, keys.projectCode, number}};
}

std::vector<IniEntry> LegacyArchiveEntries(std::string_view projectNumber) {
    const ArchiveKeys& keys = Archive();
    const std::string& record = keys.recordSection;
    return {
        {keys.versionSection, keys.versionKey, "V2010"},
        {record, keys.projectNumber, std::string(projectNumber)},
        {record, keys.projectCode, std::string()},
        {record, "计价规范"_cp, "广西2008清单计价规范"_cp},
        {record, "定额规则"_cp, RuleSetName(RuleSet::Building2005)},
        {record, "资源编码"_cp, "2013编码"_cp},
        {record, "计价方式"_cp, "清单"_cp},
        {record, "编制类别"_cp, "预算"_cp},
    };
}

std::string ProjectDbSeedSection() { return "措施表_自动写入内容"_cp; }
std::string LegacySeedSection() { return "001措施_自动写入内容"_cp; }

const std::array<std::string, kMixSectionCount>& MixSections() {
    // Fewer than kMixSectionCount names would leave empty strings at the end; more would not
    // compile.
    static const std::array<std::string, kMixSectionCount> sections{
        "砼类型"_cp, "石径"_cp, "砼"_cp, "水泥"_cp, "石子"_cp, "材料"_cp, "砂子"_cp};
    return sections;
}

}  // namespace p2q
