#include "target/legacy/legacy_lookups.h"

#include <string>
#include <utility>

#include "platform/text/text.h"
#include "target/material_line.h"
#include "target/names.h"

namespace p2q {

bool LocateLegacyItem(ParadoxTable& items, std::string_view billCode) {
    const LegacyNames& n = LegacyTableNames();
    if (items.FindField(n.itemCode) < 0) return false;
    return items.Locate(n.itemCode, Trim(billCode).substr(0, 9));
}

void FillLegacyItemRow(ParadoxTable& target, const ParadoxTable& items) {
    const LegacyNames& n = LegacyTableNames();
    target.Edit();
    target.SetText(n.name, items.Text(n.itemName));
    target.SetText(n.unit, FirstUnitAlternative(items.Text(n.unit)));
    target.SetText(n.mark, Kinds().item);
    target.SetText(n.materials, "");
}

namespace {

// Sets the cost fields of the row that `target` has fields for, from the quota on which `quotas`
// stands: 定额人工费, 定额材料费, 定额机械费 from 人工费1, 材料费1, 机械费1, then 综合费 and 附加费,
// then 人工费, 材料费, 机械费 again as the 定额 ones. The quota's costs are all read first.
void SetCosts(ParadoxTable& target, const ParadoxTable& quotas) {
    const LegacyNames& n = LegacyTableNames();
    const std::string labour = quotas.Text(n.labour1), material = quotas.Text(n.material1),
                      machine = quotas.Text(n.machine1), composite = quotas.Text(n.compositeCharge),
                      extra = quotas.Text(n.extraCharge);
    const std::pair<const std::string&, const std::string&> costs[] = {
        {n.quotaLabour, labour}, {n.quotaMaterial, material}, {n.quotaMachine, machine},
        {n.compositeCharge, composite}, {n.extraCharge, extra}, {n.labour, labour},
        {n.material, material}, {n.machine, machine}};
    for (const auto& [field, value] : costs) {
        const int index = target.FindField(field);
        if (index >= 0) target.SetText(index, value);
    }
}

}  // namespace

void FillLegacyQuotaRow(ParadoxTable& target, const ParadoxTable& quotas) {
    const LegacyNames& n = LegacyTableNames();
    target.Edit();
    target.SetText(n.name, quotas.Text(n.quotaName));
    target.SetText(n.unit, FirstUnitAlternative(quotas.Text(n.unit)));
    target.SetText(n.basePrice, quotas.Text(n.basePrice1));
    target.SetText(n.materials, "");
    target.SetText(n.note, "");
    target.SetText(n.mark, "");

    SetCosts(target, quotas);

    TextList resources;
    resources.SetText(quotas.Text(n.materials));
    KeepPriceVariant1(resources);
    target.SetText(n.code, quotas.Text(n.quotaCode));
    target.SetText(n.mark, Kinds().quota);
    target.SetText(n.materials, resources.Text());
}

void BuildLegacyMaterialLines(LegacyLibraries& libraries, const TextList& resources, const TextList& replacements,
                              std::string& output, int level) {
    output = libraries.MaterialLines(resources, replacements, level);
}

}  // namespace p2q
