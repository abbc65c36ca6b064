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
    const LegacyNames& n = LegacyTableNames();
    if (!resources_.Locate(n.resourceCode, code)) return nullptr;
    ResourceRecord record{resources_.Text(n.resourceCode), resources_.Text(n.resourceName),
                          resources_.Text(n.unit),         resources_.Text(n.basePrice),
                          resources_.Text(n.infoPrice),    resources_.Text(n.threeMaterials),
                          resources_.Text(n.materials),    resources_.Text(n.mark)};
    return &found_.emplace(code, std::move(record)).first->second;
}

void LegacyLibraries::LetGo(const std::function<void()>& turn) {
    decltype(composed_)().swap(composed_);
    turn();
    decltype(componentLines_)().swap(componentLines_);
    turn();
    decltype(found_)().swap(found_);
    turn();
}

const std::string& LegacyLibraries::MaterialLines(const TextList& resources, const TextList& replacements, int level) {
    std::string key = MaterialLinesKey(resources, replacements, level);
    if (const auto kept = composed_.find(key); kept != composed_.end()) return kept->second;
    std::string text = ComposeMaterialLines(*this, resources, replacements, level).value_or(TextList()).Text();
    return composed_.emplace(std::move(key), std::move(text)).first->second;
}

}  // namespace p2q
