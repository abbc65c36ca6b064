#pragma once
// The catalog: the system table at page 2 that names every object of the database and, for a
// table, the page where its definition starts.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/jet_file.h"

namespace p2q::jet {

struct CatalogEntry {
    std::string name;  // code page 936
    std::uint32_t tdefPage = 0;
    std::int32_t type = 0;
    std::uint32_t flags = 0;
    bool IsUserTable() const;
};

// Every entry of the catalog in its physical order. Fails with Error(Format) naming the file when
// the catalog is missing, damaged or lacks its Id, Name, Type or Flags column.
std::vector<CatalogEntry> ReadCatalog(const JetFile& file);

}  // namespace p2q::jet
