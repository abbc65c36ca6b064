#include "target/legacy/legacy_libraries.h"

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

const ResourceRecord* LegacyLibraries::Find(const std::string& code) {
    if (const auto kept = found_.find(code); kept != found_.end()) return &kept->second;
    if (allKept_) return nullptr;
    const LegacyNames& n = LegacyTableNames();
    if (!resources_.Locate(n.resourceCode, code)) return nullptr;
    return &found_.emplace(code, ReadResource(ResourceFields())).first->second;
}

void LegacyLibraries::KeepAllResources() {
    if (allKept_) return;
    const std::array<int, 8> fields = ResourceFields();
    found_.reserve(resources_.RecordCount());
    for (resources_.First(); !resources_.Eof(); resources_.Next()) {
        // The first record of a code is the one Locate finds.
        std::string code = resources_.Text(fields[0]);
        if (found_.contains(code)) continue;
        found_.emplace(std::move(code), ReadResource(fields));
    }
    allKept_ = true;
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

ResourceRecord LegacyLibraries::ReadResource(const std::array<int, 8>& fields) const {
    return {resources_.Text(fields[0]), resources_.Text(fields[1]), resources_.Text(fields[2]),
            resources_.Text(fields[3]), resources_.Text(fields[4]), resources_.Text(fields[5]),
            resources_.Text(fields[6]), resources_.Text(fields[7])};
}

void LegacyLibraries::LetGo(const std::function<void()>& turn) {
    decltype(composed_)().swap(composed_);
    turn();
    decltype(componentLines_)().swap(componentLines_);
    turn();
    decltype(found_)().swap(found_);
    allKept_ = false;
    turn();
}

const std::string& LegacyLibraries::MaterialLines(const TextList& resources, const TextList& replacements, int level) {
    std::string key = MaterialLinesKey(resources, replacements, level);
    if (const auto kept = composed_.find(key); kept != composed_.end()) return kept->second;
    std::string text = ComposeMaterialLines(*this, resources, replacements, level).value_or(TextList()).Text();
    return composed_.emplace(std::move(key), std::move(text)).first->second;
}

}  // namespace p2q
