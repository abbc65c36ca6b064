/*
 * Gives access by name to the user tables of one database file. Opening reads the catalog at once,
 * while a table's definition is read on first use and then kept. Table, Definition and Scan go
 * through Load, which finds the catalog entry and fills that cache. The cache changes inside const
 * calls and has no lock, so threads that share one object must take turns.
 */
#include "platform/jet/jet_database.h"

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/jet/jet_catalog.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_table_scan.h"
#include "platform/text/text.h"

namespace p2q {

struct JetDatabase::Impl {
    // The catalog is read through the member, as `f` has been moved from by then. This needs
    // `file` to stay declared before `catalog`, since members are initialised in the order of
    // their declaration.
    explicit Impl(jet::JetFile f) : file(std::move(f)), catalog(jet::ReadCatalog(file)) {}

    struct Loaded {
        jet::TableDef def;
        JetTableInfo info;
    };

    // Two passes, so that an exact name wins over an earlier one that differs only in case: with
    // "Orders" and then "ORDERS" in the catalog, "ORDERS" finds the second and "orders" the first.
    const jet::CatalogEntry* Find(std::string_view name) const {
        for (const auto& entry : catalog) {
            if (entry.IsUserTable() && entry.name == name) return &entry;
        }
        for (const auto& entry : catalog) {
            if (entry.IsUserTable() && SameTextIgnoringCase(entry.name, name)) return &entry;
        }
        return nullptr;
    }

    const Loaded& Load(std::string_view name) const {
        const jet::CatalogEntry* entry = Find(name);
        if (!entry) throw Error(ErrorKind::NotFound, file.DisplayName() + ": no table \"" + std::string(name) + "\"");
        // Looked up by the catalog's spelling, not the caller's, so that "orders" and "ORDERS"
        // share one cached definition when they lead to the same entry.
        auto found = tables.find(entry->name);
        if (found != tables.end()) return found->second;
        // Filled completely before it enters the map: a definition that cannot be read throws here
        // and leaves no half-made entry behind.
        Loaded loaded;
        loaded.def = jet::ReadTableDef(file, entry->tdefPage, entry->name);
        loaded.info.name = entry->name;
        loaded.info.columns = loaded.def.columns;
        loaded.info.rowCount = loaded.def.rowCount;
        return tables.emplace(entry->name, std::move(loaded)).first->second;
    }

    jet::JetFile file;
    std::vector<jet::CatalogEntry> catalog;
    // A std::map does not move its elements when others are added, so the references that Table
    // and Definition return outlast later loads. A hash map with open addressing or a vector would
    // break that.
    mutable std::map<std::string, Loaded> tables;
};

int JetTableInfo::ColumnIndex(std::string_view wanted) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == wanted) return static_cast<int>(i);
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (SameTextIgnoringCase(columns[i].name, wanted)) return static_cast<int>(i);
    }
    return -1;
}

JetDatabase::JetDatabase(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to destroy it.
JetDatabase::JetDatabase(JetDatabase&&) noexcept = default;
JetDatabase& JetDatabase::operator=(JetDatabase&&) noexcept = default;
JetDatabase::~JetDatabase() = default;

JetDatabase JetDatabase::Open(const std::filesystem::path& path) {
    return JetDatabase(std::make_unique<Impl>(jet::JetFile::Open(path)));
}

JetDatabase JetDatabase::OpenSystemPath(std::string_view path) { return Open(NativePath(ResolvePath(path))); }

JetDatabase JetDatabase::FromBytes(std::string bytes, std::string displayName) {
    return JetDatabase(std::make_unique<Impl>(jet::JetFile::FromBytes(std::move(bytes), std::move(displayName))));
}

std::vector<std::string> JetDatabase::TableNames() const {
    std::vector<std::string> names;
    for (const auto& entry : impl_->catalog) {
        if (entry.IsUserTable()) names.push_back(entry.name);
    }
    return names;
}

bool JetDatabase::HasTable(std::string_view name) const { return impl_->Find(name) != nullptr; }

const JetTableInfo& JetDatabase::Table(std::string_view name) const { return impl_->Load(name).info; }

const jet::TableDef& JetDatabase::Definition(std::string_view name) const { return impl_->Load(name).def; }

void JetDatabase::Scan(std::string_view name, const RowCallback& callback) const {
    // Load comes first, so an unknown table throws NotFound before the callback has seen a row.
    jet::ScanRows(impl_->file, impl_->Load(name).def, callback);
}

const std::string& JetDatabase::DisplayName() const { return impl_->file.DisplayName(); }
const std::filesystem::path& JetDatabase::Path() const { return impl_->file.Path(); }
const jet::JetFile& JetDatabase::File() const { return impl_->file; }

// Gives up the whole object: the file is moved out before the Impl goes, and the catalog and
// cached tables go with it. References obtained from Table or Definition end here, and afterwards
// the object may only be destroyed or assigned to, as impl_ is null.
jet::JetFile JetDatabase::TakeFile() && {
    jet::JetFile file = std::move(impl_->file);
    impl_.reset();
    return file;
}

}  // namespace p2q
