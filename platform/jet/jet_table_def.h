#pragma once
// A table definition: the chain of definition pages, the columns with their names and storage
// places, which columns indexes cover, and where the table's page maps are.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/jet/jet_data_page.h"
#include "platform/jet/jet_file.h"
#include "platform/jet/jet_types.h"

namespace p2q::jet {

struct TableDef {
    std::string name;  // code page 936, as the catalog names it
    std::uint32_t tdefPage = 0;
    std::uint32_t rowCount = 0;
    std::uint16_t varColumnCount = 0;
    std::vector<JetColumn> columns;  // in column-number order
    RowPointer ownedMap;             // the usage map of the pages that hold the table's rows
    RowPointer freeMap;              // the usage map of its pages with free space
    std::uint16_t maxColumnNumber = 0;
};

// Reads the definition that starts at `tdefPage`. `name` is used in messages. Fails with
// Error(Format) naming the file, table and page when the pages are not a table definition,
// loop, or hold lengths and offsets that do not fit.
TableDef ReadTableDef(const JetFile& file, std::uint32_t tdefPage, const std::string& name);

}  // namespace p2q::jet
