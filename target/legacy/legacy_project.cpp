#include "target/legacy/legacy_project.h"

#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "pub/file_copy.h"
#include "pub/ini_file.h"
#include "target/measure_seed.h"
#include "target/names.h"
#include "target/project_inputs.h"
#include "target/project_folder.h"
#include "target/rule_library.h"
#include "target/rule_set.h"

namespace p2q {
namespace {

// A library file whose absence refuses the project, with the words of its message.
struct RequiredFiles {
    std::vector<std::string> files;  // every one of them must be there
    std::string first, last;         // the message's texts around the save path's library folder
};

std::vector<RequiredFiles> LibraryChecks() {
    const RuleLibraryFiles& f = LibraryFiles();
    const auto table = [](const std::string& stem) { return std::vector<std::string>{stem + ".DB", stem + ".MB"}; };
    return {
        {table(f.legacyQuotaTable), "\r\n缺少定额库文件！请把\r\n"_cp, "\r\n目录中的定额库文件复制到此文件夹！"_cp},
        {table(f.legacyResourceTable), "\r\n缺少资源库文件！请把\r\n"_cp, "\r\n目录中的资源库文件复制到此文件夹！"_cp},
        {table(f.legacyItemTable), "\r\n缺少项目库文件！请把\r\n"_cp, "\r\n目录中的项目库文件复制到此文件夹！"_cp},
        {table(f.legacyBillTemplate), "\r\n缺少001清单文件！请把\r\n"_cp, "\r\n目录中的001清单文件复制到此文件夹！"_cp},
        {{f.setup}, "\r\n缺少Setup.ini文件！请把\r\n"_cp, "\r\n目录中的Setup.ini文件复制到此文件夹！"_cp},
    };
}

bool HasResultTable(SourceConnection& source) {
    for (const std::string& name : source.TableNames()) {
        if (SameTextIgnoringCase(name, "QDGCLJK") || SameTextIgnoringCase(name, "DEGCLJK")) return true;
    }
    return false;
}

// The message of the first check that fails, or empty when all pass.
std::string Refusal(const RouteInputs& inputs, SourceConnection& source) {
    // The save path, then the project number: an existing folder, and one folder name in it.
    if (std::string refusal = ProjectInputRefusal(inputs.savePath, inputs.projectNumber); !refusal.empty()) {
        return refusal;
    }
    if (DirectoryExists(inputs.projectFolder)) {
        return "清单工程 "_cp + inputs.Shown(inputs.projectFolder) + " 已经存在，\r\n请重新输入清单文件名（工程号）！"_cp;
    }
    if (!FileExists(inputs.sourceFile)) return "PKPM工程量接口文件不存在(*.tdb)，请选择！"_cp;
    if (inputs.quantityBasis != "清单"_cp && inputs.quantityBasis != "定额"_cp) return "请选择工程量规则！"_cp;
    if (!inputs.importItems && !inputs.importFormulas) return "请勾选[导入到分部分项]、[导入到算式工程量]!"_cp;
    const std::string library = inputs.Shown(inputs.ruleLibraryFolder);
    // The folder the library files are to be copied from, as the user knows it.
    const std::string fromFolder = inputs.Shown(JoinPath(inputs.savePath, "定额_"_cp + RuleSetName(RuleSet::Building2005)));
    for (const RequiredFiles& check : LibraryChecks()) {
        for (const std::string& file : check.files) {
            if (!FileExists(JoinPath(inputs.ruleLibraryFolder, file))) return library + check.first + fromFolder + check.last;
        }
    }
    if (!FileExists(JoinPath(inputs.ruleLibraryFolder, LibraryFiles().mixSettings))) {
        return library + "\r\n缺少DeHuansuan.ini文件！"_cp;
    }
    if (!HasResultTable(source)) {
        source.Close();
        return "PKPM工程量清单和定额结果不存在！"_cp;
    }
    return {};
}

// Copies every file of the template 001清单 into the project folder under the name `stem`.
void CopyTemplate(const RouteInputs& inputs, const std::string& stem) {
    const std::string templateFiles = JoinPath(inputs.ruleLibraryFolder, LegacyTableNames().billTable + ".*");
    if (CopyFilesByPattern(templateFiles, JoinPath(inputs.projectFolder, stem + ".*"), false) != 1 ||
        !FileExists(JoinPath(inputs.projectFolder, stem + ".DB"))) {
        throw Error(ErrorKind::Io, "无法把模板 "_cp + inputs.Shown(templateFiles) + " 复制到 "_cp + inputs.Shown(inputs.projectFolder));
    }
}

// Appends one row per seed row to the measures table. A piece "Mark" goes into 标志, and only when
// the table has both fields.
void SeedMeasures(const RouteInputs& inputs) {
    const LegacyNames& n = LegacyTableNames();
    const std::vector<MeasureSeedRow> rows =
        ReadMeasureSeedRows(JoinPath(inputs.ruleLibraryFolder, LibraryFiles().setup), LegacySeedSection());
    ParadoxTable measures = ParadoxTable::Open(inputs.projectFolder, n.measuresTable);
    measures.First();
    for (const MeasureSeedRow& row : rows) {
        measures.Append();
        for (const SeedField& piece : row.fields) {
            if (measures.FindField(piece.field) < 0) continue;
            if (SameTextIgnoringCase(piece.field, "Mark")) {
                if (measures.FindField(n.mark) >= 0) measures.SetText(n.mark, piece.text);
                continue;
            }
            measures.SetText(piece.field, piece.text);
        }
        measures.Post();
    }
}

}  // namespace

bool PrepareLegacyProject(const RouteInputs& inputs, SourceConnection& source, MessageSink& messages) {
    if (const std::string refusal = Refusal(inputs, source); !refusal.empty()) {
        messages.InformationBox(refusal, "说明"_cp);
        return false;
    }
    CreateProjectFolder(inputs.projectFolder);
    CopyTemplate(inputs, LegacyTableNames().billTable);
    CopyTemplate(inputs, LegacyTableNames().measuresTable);
    const std::string archive = JoinPath(inputs.projectFolder, LibraryFiles().archive);
    for (const IniEntry& entry : LegacyArchiveEntries(inputs.projectNumber)) {
        WriteIniString(archive, entry.section, entry.key, entry.value);
    }
    SeedMeasures(inputs);
    return true;
}

}  // namespace p2q
