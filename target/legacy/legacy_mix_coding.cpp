#include "target/legacy/legacy_mix_coding.h"

#include <string>

#include "platform/fs/fs.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/text.h"
#include "target/names.h"
#include "target/rule_library.h"

namespace p2q {

MixSlots LegacyMixDefaults() { return {"0", "0", "0", "0", "0", "0", "0"}; }

bool IsLegacyMix(std::string_view code) { return StartsWith(code, "P") || StartsWith(code, "88"); }

void CodeLegacyMixes(ParadoxTable& resources, const MixCodingRules& rules, const std::function<void()>& pump) {
    const LegacyNames& n = LegacyTableNames();
    const bool started = resources.Locate(n.resourceCode, kLegacyCodingStart);
    if (pump) pump();  // the first Locate has indexed the table
    if (!started) return;
    const MixSlots defaults = LegacyMixDefaults();
    for (long count = 1; !resources.Eof(); resources.Next(), ++count) {
        if (pump && count % 64 == 0) pump();
        const std::string code = resources.Text(n.resourceCode);
        if (!IsLegacyMix(code)) continue;
        const std::string mixCode =
            ComposeMixCode(code, resources.Text(n.resourceName), rules, defaults, TypeKeyMatch::Anywhere);
        resources.Edit();
        resources.SetText(n.mixCode, mixCode);
        resources.Post();
    }
}

void PrepareLegacyResources(std::string_view ruleLibraryFolder, const RebuildHooks& hooks) {
    const LegacyNames& n = LegacyTableNames();
    const std::string workName = n.resourceTable + "_1";
    // Coded by an earlier import, as every import after the first finds it: the table's header
    // says so, and the table (which the import opens right after) is not read for it. An import
    // that was stopped after its new table was in place may have left the old memo file.
    if (FindParadoxField(ParadoxTableFields(ruleLibraryFolder, n.resourceTable), n.mixCode) >= 0) {
        RemoveRebuildLeftovers(ruleLibraryFolder, n.resourceTable, workName);
        return;
    }
    ParadoxTable resources = ParadoxTable::Open(ruleLibraryFolder, n.resourceTable);
    const MixCodingRules rules = ReadMixCodingRules(JoinPath(ruleLibraryFolder, LibraryFiles().mixSettings));
    RebuildTableWithField(
        std::move(resources), ruleLibraryFolder, n.resourceTable, workName, ParadoxField{n.mixCode, ParadoxType::Alpha, 16},
        [&](ParadoxTable& rebuilt) { CodeLegacyMixes(rebuilt, rules, hooks.pump); }, hooks);
}

void FindLegacyMixReplacements(ParadoxTable& resourceTable, const TextList& resources, TextList& replacements,
                               std::string_view conversion) {
    const LegacyNames& n = LegacyTableNames();
    replacements.Clear();
    if (conversion.empty()) return;
    for (const std::string& line : resources) {
        if (!IsLegacyMix(line)) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string code = line.substr(0, equals);
        if (!resourceTable.Locate(n.resourceCode, code)) continue;
        const std::string oldCode = resourceTable.Text(n.mixCode);
        const std::string newCode = OverlayConversionText(oldCode, conversion);
        if (newCode == oldCode) continue;
        if (resourceTable.Locate(n.mixCode, newCode)) {
            replacements.Add(code + "=" + Trim(resourceTable.Text(n.resourceCode)));
        }
    }
}

}  // namespace p2q
