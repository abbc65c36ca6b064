#pragma once
// Where a table's files are: "001清单" (or "001清单.DB") in a folder is 001清单.DB with its
// companions 001清单.MB (memos), 001清单.PX (primary index), .VAL, .TV, .FAM and the secondary
// indexes .Xnn, .Ynn, .XGn, .YGn. Names are matched without regard to letter case, as on Windows.

#include <string>
#include <string_view>
#include <vector>

namespace p2q::px {

// The table's name without a ".DB" ending.
std::string TableStem(std::string_view table);

// The system path of the table's file with `extension` (".DB", ".MB", ...) in `folder`: the
// existing file whose name differs only in letter case when there is one, else the name as given.
std::string TableFilePath(std::string_view folder, std::string_view table, std::string_view extension);

// Every file of the table's family in the folder (letter case ignored), as system paths; other
// files of the same stem (001清单.xlsx) are not the table's.
std::vector<std::string> CompanionFiles(std::string_view folder, std::string_view table);

// The table's index files among them (.PX, .Xnn, .Ynn, .XGn, .YGn).
std::vector<std::string> IndexFiles(std::string_view folder, std::string_view table);

}  // namespace p2q::px
