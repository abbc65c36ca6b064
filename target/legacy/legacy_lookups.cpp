#include "target/legacy/legacy_lookups.h"

#include <array>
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

// The quota fields a row's costs come from, read first: 人工费1, 材料费1, 机械费1, 综合费, 附加费.
std::array<const std::string*, 5> CostSources() {
    const LegacyNames& n = LegacyTableNames();
    return {&n.labour1, &n.material1, &n.machine1, &n.compositeCharge, &n.extraCharge};
}

// The cost fields of a quota row that the target may have, in the order they are set, each with
// its source (an index into CostSources()): 定额人工费, 定额材料费, 定额机械费 from 人工费1, 材料费1,
// 机械费1, then 综合费 and 附加费, then 人工费, 材料费, 机械费 again as the 定额 ones.
struct CostField {
    const std::string* field;
    std::size_t source;
};
std::array<CostField, 8> CostFields() {
    const LegacyNames& n = LegacyTableNames();
    return {{{&n.quotaLabour, 0},
             {&n.quotaMaterial, 1},
             {&n.quotaMachine, 2},
             {&n.compositeCharge, 3},
             {&n.extraCharge, 4},
             {&n.labour, 0},
             {&n.material, 1},
             {&n.machine, 2}}};
}

// Sets the cost fields of the row that `target` has fields for, from the quota on which `quotas`
// stands. The quota's costs are all read first.
void SetCosts(ParadoxTable& target, const ParadoxTable& quotas) {
    std::array<std::string, 5> costs;
    const auto sources = CostSources();
    for (std::size_t i = 0; i < costs.size(); ++i) costs[i] = quotas.Text(*sources[i]);
    for (const CostField& cost : CostFields()) {
        const int index = target.FindField(*cost.field);
        if (index >= 0) target.SetText(index, costs[cost.source]);
    }
}

// The fill's steps before and after 基价: 名称 and 单位; then 材料, 附注信息 and 标志 emptied.
void SetNameAndUnit(ParadoxTable& target, const ParadoxTable& quotas) {
    const LegacyNames& n = LegacyTableNames();
    target.Edit();
    target.SetText(n.name, quotas.Text(n.quotaName));
    target.SetText(n.unit, FirstUnitAlternative(quotas.Text(n.unit)));
}

void EmptyListNoteAndMark(ParadoxTable& target) {
    const LegacyNames& n = LegacyTableNames();
    target.SetText(n.materials, "");
    target.SetText(n.note, "");
    target.SetText(n.mark, "");
}

// The resource list a quota row gets: price variant 1 of the quota's.
std::string QuotaRowList(const ParadoxTable& quotas) {
    TextList resources;
    resources.SetText(quotas.Text(LegacyTableNames().materials));
    KeepPriceVariant1(resources);
    return resources.Text();
}

// The last step: 编号, 标志 "定额" and 材料 with `list`.
void SetQuotaCodeAndList(ParadoxTable& target, const ParadoxTable& quotas, std::string_view list) {
    const LegacyNames& n = LegacyTableNames();
    target.SetText(n.code, quotas.Text(n.quotaCode));
    target.SetText(n.mark, Kinds().quota);
    target.SetText(n.materials, list);
}

}  // namespace

void FillLegacyQuotaRow(ParadoxTable& target, const ParadoxTable& quotas) {
    SetNameAndUnit(target, quotas);
    target.SetText(LegacyTableNames().basePrice, quotas.Text(LegacyTableNames().basePrice1));
    EmptyListNoteAndMark(target);
    SetCosts(target, quotas);
    SetQuotaCodeAndList(target, quotas, QuotaRowList(quotas));
}

LegacyQuotaRowFill::Kept& LegacyQuotaRowFill::Fill(ParadoxTable& target, const ParadoxTable& quotas,
                                                   std::string_view code) {
    if (const auto found = kept_.find(code); found != kept_.end()) {
        // The steps of FillLegacyQuotaRow with what is kept: 基价 first of the number fields.
        Kept& kept = found->second;
        std::size_t at = 0;
        const auto setStored = [&](int field) {
            const std::size_t size = target.Fields()[static_cast<std::size_t>(field)].size;
            target.SetStoredBytes(field, std::string_view(kept.numbers).substr(at, size));
            at += size;
        };
        SetNameAndUnit(target, quotas);
        setStored(fields_.front());
        EmptyListNoteAndMark(target);
        for (std::size_t i = 1; i < fields_.size(); ++i) setStored(fields_[i]);
        SetQuotaCodeAndList(target, quotas, kept.list);
        return kept;
    }
    FillLegacyQuotaRow(target, quotas);
    if (fields_.empty()) {
        fields_.push_back(target.FindField(LegacyTableNames().basePrice));
        for (const CostField& cost : CostFields()) {
            const int index = target.FindField(*cost.field);
            if (index >= 0) fields_.push_back(index);
        }
    }
    Kept kept;
    for (const int field : fields_) kept.numbers += target.StoredBytes(field);
    kept.list = target.Text(LegacyTableNames().materials);
    return kept_.emplace(code, std::move(kept)).first->second;
}

void BuildLegacyMaterialLines(LegacyLibraries& libraries, const TextList& resources, const TextList& replacements,
                              std::string& output, int level) {
    output = libraries.MaterialLines(resources, replacements, level);
}

}  // namespace p2q
