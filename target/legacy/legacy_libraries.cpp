/*
 * Looks up resource records and composes material lines for an import, keeping both so that
 * repeated requests skip the table and the composing. A resource request goes to the kept records
 * first and reaches the table only on a miss, unless the whole table has been read already.
 * Material lines are sought among those composed here, then among those of a second thread, and
 * are composed on the spot last. Letting go empties these stores together, after which look-ups
 * read the table again.
 */
#include "target/legacy/legacy_libraries.h"

#include <utility>

#include "platform/fs/afterwards.h"
#include "target/names.h"

namespace p2q {

namespace {

ParadoxTable OpenThenTurn(std::string_view folder, const std::string& table, const std::function<void()>& turn) {
    ParadoxTable opened = ParadoxTable::Open(folder, table);
    if (turn) turn();
    return opened;
}

}  // namespace

LegacyLibraries::LegacyLibraries(std::string_view ruleLibraryFolder, const std::function<void()>& turn)
    : quotas_(OpenThenTurn(ruleLibraryFolder, LegacyTableNames().quotaTable, turn)),
      resources_(OpenThenTurn(ruleLibraryFolder, LegacyTableNames().resourceTable, turn)),
      items_(OpenThenTurn(ruleLibraryFolder, LegacyTableNames().itemTable, turn)) {}

// A miss is not remembered: until allKept_ is set, each request for an absent code searches the
// table again. A request that reaches the table may move its cursor. The pointer returned stays
// good while more records are added, because a deque does not move its elements when it grows at
// the end.
const ResourceRecord* LegacyLibraries::Find(const std::string& code) {
    if (const ResourceRecord* kept = found_.Find(code)) return kept;
    if (allKept_) return nullptr;
    const LegacyNames& n = LegacyTableNames();
    if (!resources_.Locate(n.resourceCode, code)) return nullptr;
    const std::array<int, 8> fields = ResourceFields();
    return &found_.Add(ReadResource(fields, resources_.Text(fields[0])));
}

void LegacyLibraries::KeepAllResources() {
    if (allKept_) return;
    const std::array<int, 8> fields = ResourceFields();
    found_.Reserve(resources_.RecordCount());
    for (resources_.First(); !resources_.Eof(); resources_.Next()) {
        // The first record of a code is the one Locate finds.
        std::string code = resources_.Text(fields[0]);
        if (found_.Find(code)) continue;
        found_.Add(ReadResource(fields, std::move(code)));
    }
    // Set only after the whole loop: if a read throws, the records kept so far still serve and
    // Find goes on asking the table for the others.
    allKept_ = true;
}

void LegacyLibraries::IndexLookups() {
    const LegacyNames& n = LegacyTableNames();
    const std::pair<ParadoxTable*, const std::string*> lookups[] = {
        {&quotas_, &n.quotaCode}, {&resources_, &n.resourceCode}, {&resources_, &n.mixCode}, {&items_, &n.itemCode}};
    for (const auto& [table, field] : lookups) {
        if (table->FindField(*field) >= 0) table->Locate(*field, std::string_view());
    }
}

std::array<int, 8> LegacyLibraries::ResourceFields() const {
    const LegacyNames& n = LegacyTableNames();
    std::array<int, 8> fields{};
    const std::string* names[] = {&n.resourceCode, &n.resourceName,   &n.unit,      &n.basePrice,
                                  &n.infoPrice,    &n.threeMaterials, &n.materials, &n.mark};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        fields[i] = resources_.FindField(*names[i]);
        // The table's own error for a field it lacks.
        if (fields[i] < 0) resources_.Text(*names[i]);
    }
    return fields;
}

ResourceRecord LegacyLibraries::ReadResource(const std::array<int, 8>& fields, std::string code) const {
    return {std::move(code),            resources_.Text(fields[1]), resources_.Text(fields[2]),
            resources_.Text(fields[3]), resources_.Text(fields[4]), resources_.Text(fields[5]),
            resources_.Text(fields[6]), resources_.Text(fields[7])};
}

const ResourceRecord* LegacyLibraries::KeptResources::Find(std::string_view code) const {
    if (slots_.empty()) return nullptr;
    const std::size_t hash = std::hash<std::string_view>()(code);
    const std::size_t mask = slots_.size() - 1;
    // Linear probing that wraps at the end: with 16 slots, a hash of 35 starts at slot 3 (35 &
    // 15), and slot 15 is followed by slot 0. At least half the slots are free, so an absent code
    // ends at an empty one.
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (!slot.record) return nullptr;
        if (slot.hash == hash && slot.record->code == code) return slot.record;
    }
}

const ResourceRecord& LegacyLibraries::KeptResources::Add(ResourceRecord record) {
    // Grows before the table would be more than half taken: the ninth record in 16 slots gives 18
    // > 16, and Reserve(9) makes 32.
    if (2 * (records_.size() + 1) > slots_.size()) Reserve(records_.size() + 1);
    const ResourceRecord& kept = records_.emplace_back(std::move(record));
    // The hash is taken from the stored record, since `record` has been moved from.
    Place({std::hash<std::string_view>()(kept.code), &kept});
    return kept;
}

// For 100 records the size doubles from 16 to 256, the first power of two not below 200. It never
// shrinks, and only slots are placed anew, by their stored hashes; the records stay where they
// are.
void LegacyLibraries::KeptResources::Reserve(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (size <= slots_.size()) return;
    std::vector<Slot> old(size);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.record) Place(slot);
    }
}

void LegacyLibraries::KeptResources::Place(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].record) at = (at + 1) & mask;
    slots_[at] = slot;
}

void LegacyLibraries::LetGo(const std::function<void()>& turn) {
    // Hundreds of thousands of blocks: freed on a thread of their own, while the run goes on.
    LetGoAfterwards(composed_);
    LetGoAfterwards(componentLines_);
    LetGoAfterwards(found_);
    // Without this reset, Find would report every code as missing once the records are gone.
    allKept_ = false;
    turn();
}

// Lines claimed from the second thread are returned from its store, not copied into composed_.
// When composing with replacements yields no value, an empty text is kept under the key.
const std::string& LegacyLibraries::MaterialLines(const TextList& resources, const TextList& replacements, int level) {
    std::string key = MaterialLinesKey(resources, replacements, level);
    if (const auto kept = composed_.find(key); kept != composed_.end()) return kept->second;
    if (alongside_ && level == 1 && replacements.Empty()) {
        if (const std::string* lines = alongside_->Claim(key)) return *lines;
    }
    std::string text = replacements.Empty()
                           ? ComposeMaterialLinesText(*this, resources, level)
                           : ComposeMaterialLines(*this, resources, replacements, level).value_or(TextList()).Text();
    return composed_.emplace(std::move(key), std::move(text)).first->second;
}

}  // namespace p2q
