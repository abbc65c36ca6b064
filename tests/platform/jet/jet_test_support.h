#pragma once
// Reading a table three ways for the engine tests — our reader, mdb-export (mdbtools) and the
// mdb-reader package — into one comparable form, and comparing them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/jet/jet_types.h"

namespace p2q::test {

// A table as texts (UTF-8); nullopt is null.
struct TableDump {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

// Our reader; also gives the column types.
TableDump DumpWithEngine(const std::filesystem::path& file, const std::string& tableUtf8,
                         std::vector<JetType>* types = nullptr);
// mdb-export with dates as yyyy-mm-dd hh:mm:ss; nothing when mdbtools is not installed.
std::optional<TableDump> DumpWithMdbExport(const std::filesystem::path& file, const std::string& tableUtf8);
// The mdb-reader package (in P2Q_MDB_READER_DIR or the build folder's node/node_modules);
// nothing when node or the package is missing.
std::optional<TableDump> DumpWithMdbReader(const std::filesystem::path& file, const std::string& tableUtf8);
// A CSV file as mdb-export writes it.
TableDump ReadCsvDump(const std::string& csvText);

bool HaveMdbExport();
bool HaveMdbReader();

// Adds a test failure for every value where `theirs` differs from `ours`: texts exactly (their
// empty text also matching our null, as mdb-export cannot tell them apart), numbers as numbers
// (to 15 significant digits, 7 for singles), booleans True/False against 1/0 or true/false.
void ExpectSameTable(const TableDump& ours, const TableDump& theirs, const std::vector<JetType>& types,
                     const std::string& label);

}  // namespace p2q::test
