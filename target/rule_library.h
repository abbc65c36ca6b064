#pragma once
// The rule library folder beside the executable, the target project folder, and the settings
// files of both: the project archive 000.GC, the rule library's Setup.ini (measures seed rows)
// and DeHuansuan.ini (mix coding sections). Every text is a system text (code page 936).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "target/rule_set.h"

namespace p2q {

// The rule library folder of `ruleSet`: the executable's folder (with its trailing separator, as
// ExecutableFolder gives it), "定额_" and the rule set's name; a plain concatenation.
std::string RuleLibraryFolder(std::string_view executableFolder, RuleSet ruleSet);

// The target project folder: the save path and the project number joined by the platform's
// separator (none added when the save path ends in one).
std::string ProjectFolder(std::string_view savePath, std::string_view projectNumber);

// File names in the rule library folder and in the project folder.
struct RuleLibraryFiles {
    // Rule set 建筑2013.
    std::string ruleDatabase;      // 建筑2013.DB: 资源库, 定额库, 项目库
    std::string projectDatabase;   // 工程库.DB: template of the project database (and its name)
    std::string archive;           // 000.GC: template of the project archive (and its name)
    std::string setup;             // Setup.ini
    std::string mixSettings;       // DeHuansuan.ini
    // Rule set 建筑2005 (base names; each table has its .DB and .MB files).
    std::string legacyQuotaTable;     // 定额库
    std::string legacyResourceTable;  // 资源库
    std::string legacyItemTable;      // 项目库
    std::string legacyBillTemplate;   // 001清单: template of both project tables
};
const RuleLibraryFiles& LibraryFiles();

// One entry of a settings file.
struct IniEntry {
    std::string section;
    std::string key;
    std::string value;
};

// 000.GC: section 工程档案 and the keys that carry the project number.
struct ArchiveKeys {
    std::string versionSection;   // 工程版本
    std::string versionKey;       // 工程版本
    std::string recordSection;    // 工程档案
    std::string projectNumber;    // 工程号
    std::string projectCode;      // 工程编号
};
const ArchiveKeys& Archive();

// The two entries written over the template 000.GC of a project database, in the order written:
// 工程号 and 工程编号, both the project number.
std::vector<IniEntry> ProjectDbArchiveEntries(std::string_view projectNumber);

// The eight entries of a new legacy 000.GC, in the order written (工程编号 with an empty value).
std::vector<IniEntry> LegacyArchiveEntries(std::string_view projectNumber);

// Setup.ini sections with the measures seed rows of each generation.
std::string ProjectDbSeedSection();  // 措施表_自动写入内容
std::string LegacySeedSection();     // 001措施_自动写入内容

// DeHuansuan.ini: the seven mix coding sections in the order the coding applies them. The first
// is matched against a mix's code, the others against its name.
inline constexpr std::size_t kMixSectionCount = 7;
const std::array<std::string, kMixSectionCount>& MixSections();  // 砼类型 石径 砼 水泥 石子 材料 砂子

// Measures anchors of the project database: scaffolding and formwork quotas are inserted in
// front of the 措施表 row with this 编号.
inline constexpr std::string_view kScaffoldingAnchor = "011702";
inline constexpr std::string_view kFormworkAnchor = "011703";

}  // namespace p2q
