#pragma once
// The columns that an import reads from the source file, checked before it writes anything into
// it: a file that lacks one ends the import before the first write-back, with an error naming the
// column, the table and the file, instead of in the middle of the import.

#include <string>
#include <vector>

#include "source/source_connection.h"

namespace p2q {

// The QDGCLJK columns of the imports by bill: the fill pass, the grouped statement and the detail
// rows. (编号 is read only for a quota that the rule library lacks, and only then required.)
const std::vector<std::string>& BillImportColumns();
// The DEGCLJK columns of the project-database import by quota: the key pass, the grouped statement
// and the detail rows.
const std::vector<std::string>& QuotaImportColumns();

// Throws Error(NotFound) naming the table and the file when the source file has no table `table`,
// and naming the column, the table and the file when the table lacks one of `columns` (letter case
// ignored, as the source engine ignores it); Error(Invalid) when its XL column does not hold
// numbers (its quantities cannot be summed).
void RequireSourceColumns(SourceConnection& connection, const char* table, const std::vector<std::string>& columns);

}  // namespace p2q
