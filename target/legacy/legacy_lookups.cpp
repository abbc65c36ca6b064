#include "target/legacy/legacy_lookups.h"

#include <string>

#include "platform/text/text.h"
#include "pub/split.h"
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

// The cost fields of a quota row, each with its value, in the order they are written.
TextList CostList(const ParadoxTable& quotas) {
    const LegacyNames& n = LegacyTableNames();
    TextList costs({n.quotaLabour + "=" + quotas.Text(n.labour1), n.quotaMaterial + "=" + quotas.Text(n.material1),
                    n.quotaMachine + "=" + quotas.Text(n.machine1), n.compositeCharge + "=" + quotas.Text(n.compositeCharge),
                    n.extraCharge + "=" + quotas.Text(n.extraCharge)});
    // The plain cost fields carry the same values as the 定额 ones.
    costs.Add(n.labour + "=" + costs.ValueOf(n.quotaLabour));
    costs.Add(n.material + "=" + costs.ValueOf(n.quotaMaterial));
    costs.Add(n.machine + "=" + costs.ValueOf(n.quotaMachine));
    return costs;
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

    const TextList costs = CostList(quotas);
    for (std::size_t i = 0; i < costs.Count(); ++i) {
        const std::string field = costs.Name(i);
        if (target.FindField(field) >= 0) target.SetText(field, costs.Value(i));
    }

    TextList resources;
    resources.SetText(quotas.Text(n.materials));
    KeepPriceVariant1(resources);
    target.SetText(n.code, quotas.Text(n.quotaCode));
    target.SetText(n.mark, Kinds().quota);
    target.SetText(n.materials, resources.Text());
}

void BuildLegacyMaterialLines(LegacyLibraries& libraries, const TextList& resources, const TextList& replacements,
                              TextList& output, int level) {
    output = libraries.MaterialLines(resources, replacements, level);
}

}  // namespace p2q
