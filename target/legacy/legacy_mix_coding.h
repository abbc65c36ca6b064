#pragma once
// Mix codes in the legacy resource library 资源库.DB: PrepareLegacyResources gives it the field
// PbVa and codes its mixes (材料编号 beginning "P" or "88", from the record "P050001" to the end),
// once per rule library; FindLegacyMixReplacements applies a source row's conversion text to the
// mixes of a quota's resource list and lists the mixes that replace them.

#include <functional>
#include <string_view>

#include "platform/paradox/px_table.h"
#include "platform/text/text_list.h"
#include "target/legacy/table_rebuild.h"
#include "target/mix_code.h"

namespace p2q {

// The record from which the coding runs to the end of the table.
inline constexpr std::string_view kLegacyCodingStart = "P050001";

// Slot defaults of the legacy route: every slot "0".
MixSlots LegacyMixDefaults();

// Whether a 材料编号 is a mix's: it begins with "P" or "88".
bool IsLegacyMix(std::string_view code);

// Codes the mixes of `resources` (资源库 with the field PbVa) from the start record to the end of
// the table, each record posted on its own; nothing when there is no start record. `pump` is
// called now and then.
void CodeLegacyMixes(ParadoxTable& resources, const MixCodingRules& rules, const std::function<void()>& pump);

// When 资源库.DB of `ruleLibraryFolder` has no field PbVa: rebuilds it with that field (a text of
// 16 characters) beside the old table as 资源库_1, codes its mixes with DeHuansuan.ini of the
// folder, and puts it in place of the old one (table_rebuild.h); nothing when the field is there.
// Shows nothing. Throws Error naming the file when a step fails; the old library then stays as it
// was.
void PrepareLegacyResources(std::string_view ruleLibraryFolder, const RebuildHooks& hooks = {});

// Fills `replacements` (cleared first) with "resource code=replacement code" lines for the mixes
// of `resources` whose mix code, with `conversion` laid over it, changes and belongs to another
// record of 资源库: the first such record in table order, whatever its code, its 材料编号 trimmed.
// Nothing for an empty conversion text. Moves the cursor of `resourceTable`.
void FindLegacyMixReplacements(ParadoxTable& resourceTable, const TextList& resources, TextList& replacements,
                               std::string_view conversion);

}  // namespace p2q
