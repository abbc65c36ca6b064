/*
 * Reads the catalog table into a list of entries and refuses one in which two tables share a
 * definition page. The catalog is read like any table: its definition comes first, the needed
 * columns are looked up in it by name, and a row scan then fills the list. The check for shared
 * pages runs after the scan, so a caller gets a complete list or an error.
 */
#include "platform/jet/jet_catalog.h"

#include <unordered_set>

#include "platform/jet/jet_format.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_table_scan.h"

namespace p2q::jet {
namespace {

std::size_t ColumnIndex(const JetFile& file, const TableDef& def, const char* name) {
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (def.columns[i].name == name) return i;
    }
    file.Fail(std::string("the catalog has no column ") + name);
}

}  // namespace

bool CatalogEntry::IsUserTable() const {
    // Only the low seven bits of the type are compared, so 0x81 counts as 0x01.
    return (type & 0x7F) == kObjectTypeTable && (flags & kSystemObjectFlags) == 0;
}

std::vector<CatalogEntry> ReadCatalog(const JetFile& file) {
    const TableDef def = ReadTableDef(file, kCatalogTdefPage, "MSysObjects");
    const std::size_t id = ColumnIndex(file, def, "Id");
    const std::size_t name = ColumnIndex(file, def, "Name");
    const std::size_t type = ColumnIndex(file, def, "Type");
    const std::size_t flags = ColumnIndex(file, def, "Flags");
    std::vector<CatalogEntry> entries;
    ScanRows(file, def, [&](const JetRowLocation&, std::span<const JetValue> values) {
        // A row without an integer Id or Type is skipped, not refused; one without integer Flags
        // is kept with 0, that is, as no system object.
        if (values[id].kind != JetValueKind::Integer || values[type].kind != JetValueKind::Integer) return;
        CatalogEntry entry;
        entry.name = std::string(values[name].bytes);
        // The page is the low three bytes of the Id: 0x80000005, a negative number when signed,
        // gives page 5.
        entry.tdefPage = static_cast<std::uint32_t>(values[id].integer) & 0x00FFFFFFu;
        entry.type = static_cast<std::int32_t>(values[type].integer);
        entry.flags = values[flags].kind == JetValueKind::Integer ? static_cast<std::uint32_t>(values[flags].integer) : 0;
        entries.push_back(std::move(entry));
    });
    // Each table has a definition of its own; a catalog that shares one is damaged (and would
    // make every reader walk the same pages again and again).
    std::unordered_set<std::uint32_t> pages;
    for (const CatalogEntry& entry : entries) {
        if ((entry.type & 0x7F) != kObjectTypeTable) continue;
        if (!pages.insert(entry.tdefPage).second) {
            file.Fail("the catalog gives table \"" + entry.name + "\" the definition page " +
                      std::to_string(entry.tdefPage) + " of another table");
        }
    }
    return entries;
}

}  // namespace p2q::jet
