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

// The quota fields a row's kept values come from: 基价1, then the costs, read first: 人工费1,
// 材料费1, 机械费1, 综合费, 附加费; then 定额名称, 单位 and 定额编号.
constexpr std::size_t kSources = 9;
std::array<const std::string*, kSources> Sources() {
    const LegacyNames& n = LegacyTableNames();
    return {&n.basePrice1,  &n.labour1,   &n.material1, &n.machine1, &n.compositeCharge,
            &n.extraCharge, &n.quotaName, &n.unit,      &n.quotaCode};
}
constexpr std::size_t kFirstCostSource = 1, kCostSourcesEnd = 6, kNameSource = 6, kUnitSource = 7, kCodeSource = 8;

// The cost fields of a quota row that the target may have, in the order they are set, each with
// its source (an index into Sources()): 定额人工费, 定额材料费, 定额机械费 from 人工费1, 材料费1,
// 机械费1, then 综合费 and 附加费, then 人工费, 材料费, 机械费 again as the 定额 ones.
struct CostField {
    const std::string* field;
    std::size_t source;
};
std::array<CostField, 8> CostFields() {
    const LegacyNames& n = LegacyTableNames();
    return {{{&n.quotaLabour, 1},
             {&n.quotaMaterial, 2},
             {&n.quotaMachine, 3},
             {&n.compositeCharge, 4},
             {&n.extraCharge, 5},
             {&n.labour, 1},
             {&n.material, 2},
             {&n.machine, 3}}};
}

// Sets the cost fields of the row that `target` has fields for, from the quota on which `quotas`
// stands. The quota's costs are all read first.
void SetCosts(ParadoxTable& target, const ParadoxTable& quotas) {
    const auto sources = Sources();
    std::array<std::string, kCostSourcesEnd> costs;
    for (std::size_t i = kFirstCostSource; i < costs.size(); ++i) costs[i] = quotas.Text(*sources[i]);
    for (const CostField& cost : CostFields()) {
        const int index = target.FindField(*cost.field);
        if (index >= 0) target.SetText(index, costs[cost.source]);
    }
}

// The fields of `target` whose values the fill takes from the quota's fields, in the order the
// kept values hold them (名称, 单位, 基价, the costs it has fields for, 编号), each with its source
// (an index into Sources()); -1 for a field the target lacks.
void KeptFieldsOf(const ParadoxTable& target, std::vector<int>& fields, std::vector<std::size_t>& sources) {
    const LegacyNames& n = LegacyTableNames();
    fields = {target.FindField(n.name), target.FindField(n.unit), target.FindField(n.basePrice)};
    sources = {kNameSource, kUnitSource, 0};
    for (const CostField& cost : CostFields()) {
        const int index = target.FindField(*cost.field);
        if (index < 0) continue;
        fields.push_back(index);
        sources.push_back(cost.source);
    }
    fields.push_back(target.FindField(n.code));
    sources.push_back(kCodeSource);
}

// Whether the target keeps every one of `fields` in its records (no field missing, none a memo).
bool AllStoredInRecords(const ParadoxTable& target, const std::vector<int>& fields) {
    for (const int field : fields) {
        if (field < 0 || IsParadoxBlobType(target.Fields()[static_cast<std::size_t>(field)].type)) return false;
    }
    return true;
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
    SetQuotaCodeAndList(target, quotas, PriceVariant1Text(quotas.Text(LegacyTableNames().materials)));
}

LegacyQuotaRowFill::Kept& LegacyQuotaRowFill::Fill(ParadoxTable& target, const ParadoxTable& quotas,
                                                   std::string_view code) {
    if (fields_.empty()) {
        std::vector<std::size_t> sources;
        KeptFieldsOf(target, fields_, sources);
        keeps_ = AllStoredInRecords(target, fields_);
    }
    auto found = kept_.find(code);
    if (found == kept_.end() && ahead_) {
        if (Kept made; ahead_->Claim(code, made)) found = kept_.emplace(code, std::move(made)).first;
    }
    if (found == kept_.end()) {
        FillLegacyQuotaRow(target, quotas);
        // A target that holds one of these fields in a memo gets every row filled anew.
        if (!keeps_) return kept_.emplace(code, Kept()).first->second;
        Kept kept;
        for (const int field : fields_) kept.stored += target.StoredBytes(field);
        kept.list = target.Text(LegacyTableNames().materials);
        return kept_.emplace(code, std::move(kept)).first->second;
    }
    Kept& kept = found->second;
    if (!keeps_) {
        FillLegacyQuotaRow(target, quotas);
        return kept;
    }
    // The row FillLegacyQuotaRow leaves, from what is kept.
    const LegacyNames& n = LegacyTableNames();
    target.Edit();
    std::size_t at = 0;
    for (const int field : fields_) {
        const std::size_t size = target.Fields()[static_cast<std::size_t>(field)].size;
        target.SetStoredBytes(field, std::string_view(kept.stored).substr(at, size));
        at += size;
    }
    target.SetText(n.note, "");
    target.SetText(n.mark, Kinds().quota);
    target.SetText(n.materials, kept.list);
    return kept;
}

QuotaRowsAhead::QuotaRowsAhead(const ParadoxTable& target) : codePage_(target.Options().code_page) {
    std::vector<int> fields;
    KeptFieldsOf(target, fields, sources_);
    // Rows whose kept fields or 材料 the target cannot take as kept are the import's alone.
    const int materials = target.FindField(LegacyTableNames().materials);
    if (!AllStoredInRecords(target, fields) || materials < 0 ||
        !IsParadoxBlobType(target.Fields()[static_cast<std::size_t>(materials)].type)) {
        return;
    }
    for (const int field : fields) keptFields_.push_back(target.Fields()[static_cast<std::size_t>(field)]);
}

void QuotaRowsAhead::Read(std::string code, const ParadoxTable& quotas, std::string list, std::size_t lines) {
    if (keptFields_.empty()) return;
    if (!quotaFieldsTaken_) {
        quotaFieldsTaken_ = true;
        for (const std::string* name : Sources()) {
            const int index = quotas.FindField(*name);
            if (index < 0 || IsParadoxBlobType(quotas.Fields()[static_cast<std::size_t>(index)].type)) {
                quotaFields_.clear();
                quotaIndexes_.clear();
                break;
            }
            quotaIndexes_.push_back(index);
            quotaFields_.push_back(quotas.Fields()[static_cast<std::size_t>(index)]);
        }
    }
    if (quotaFields_.empty() || index_.contains(code)) return;
    Row& row = rows_.emplace_back();
    for (const int field : quotaIndexes_) row.stored += quotas.StoredBytes(field);
    row.kept.list = std::move(list);
    row.lines = lines;
    index_.emplace(std::move(code), rows_.size() - 1);
}

bool QuotaRowsAhead::Make(Row& row) const {
    // Where each 定额库 field's bytes begin in `stored`.
    std::array<std::size_t, kSources + 1> at{};
    for (std::size_t i = 0; i < quotaFields_.size(); ++i) at[i + 1] = at[i] + quotaFields_[i].size;
    const auto storedOf = [&](std::size_t source) {
        return std::string_view(row.stored).substr(at[source], at[source + 1] - at[source]);
    };
    std::string unit, bytes;
    for (std::size_t i = 0; i < keptFields_.size(); ++i) {
        const std::size_t source = sources_[i];
        if (source == kUnitSource) {
            // 单位 up to its first "|", as the fill sets it; the whole 单位 gives the factor.
            if (!ParadoxTable::TextOfStored(quotaFields_[source], storedOf(source), unit) ||
                !ParadoxTable::StoredBytesFor(keptFields_[i], codePage_, FirstUnitAlternative(unit), bytes)) {
                return false;
            }
            row.kept.factor = UnitFactor(Trim(unit));
        } else if (!ParadoxTable::StoredBytesThroughText(quotaFields_[source], storedOf(source), keptFields_[i],
                                                         codePage_, bytes)) {
            return false;
        }
        row.kept.stored += bytes;
    }
    return true;
}

void QuotaRowsAhead::MakeOne(Row& row, LinesAlongside& lines, ResourceLibrary& library) {
    if (!row.who.Start()) return;
    bool made = false;
    try {
        made = Make(row);
    } catch (...) {
    }
    if (!made) {
        row.kept = LegacyQuotaRowFill::Kept();
        row.who.GiveBack();  // the import's: it meets the fault itself
        return;
    }
    // The lines of its rows without a conversion, unless the import composes them itself.
    row.kept.lines = lines.ComposeOne(row.lines, library);
    row.who.Done();
}

void QuotaRowsAhead::NeedOrder(const std::vector<std::string>& codes) {
    {
        const std::lock_guard<std::mutex> lock(orderMutex_);
        needOrder_ = codes;
    }
    orderGiven_.store(true, std::memory_order_release);
}

void QuotaRowsAhead::MakeAll(LinesAlongside& lines, ResourceLibrary& library, const std::atomic<bool>& stop) {
    for (std::size_t at = 0; at < rows_.size(); ++at) {
        if (stop.load(std::memory_order_relaxed)) return;
        if (orderGiven_.load(std::memory_order_acquire)) break;
        MakeOne(rows_[at], lines, library);
    }
    if (!orderGiven_.load(std::memory_order_acquire)) return;
    std::vector<std::string> order;
    {
        const std::lock_guard<std::mutex> lock(orderMutex_);
        order.swap(needOrder_);
    }
    for (const std::string& code : order) {
        if (stop.load(std::memory_order_relaxed)) return;
        if (const auto found = index_.find(code); found != index_.end()) MakeOne(rows_[found->second], lines, library);
    }
}

std::size_t QuotaRowsAhead::MadeCount() const {
    std::size_t made = 0;
    for (const Row& row : rows_) made += row.who.IsDone() ? 1 : 0;
    return made;
}

bool QuotaRowsAhead::Claim(std::string_view code, LegacyQuotaRowFill::Kept& kept) {
    const auto found = index_.find(code);
    if (found == index_.end()) return false;
    Row& row = rows_[found->second];
    if (!row.who.Claim()) return false;
    kept = std::move(row.kept);
    return true;
}

void BuildLegacyMaterialLines(LegacyLibraries& libraries, const TextList& resources, const TextList& replacements,
                              std::string& output, int level) {
    output = libraries.MaterialLines(resources, replacements, level);
}

}  // namespace p2q
