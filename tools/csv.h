#pragma once
// The readable tables of the generators (make-tdb, the sample libraries): CSV as RFC 4180 has it,
// UTF-8, CR LF or LF line ends, a byte-order mark at the start skipped.

#include <string>
#include <vector>

namespace p2q::tools {

struct CsvField {
    std::string text;
    bool quoted = false;  // an empty unquoted field is a null value, a quoted one ("") empty text
};

using CsvRecord = std::vector<CsvField>;

// The records of `text`; quoted fields may hold commas, quotes ("") and line breaks.
std::vector<CsvRecord> ParseCsv(const std::string& text);

// The records of the file at `path` (a native path). Throws std::runtime_error when it cannot be read.
std::vector<CsvRecord> ReadCsvFile(const std::string& path);

}  // namespace p2q::tools
