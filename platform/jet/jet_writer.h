#pragma once
// Creating a Jet 4 database from nothing: the header, the catalog, tables and their rows. Meant
// for test fixtures, the bundled sample and benchmark data; tables get no indexes.
//
//     JetWriter writer;
//     writer.AddTable({"QDGCLJK", {{"id", JetType::Long}, {"QDH", JetType::Text, 50}, {"SM", JetType::Memo}}});
//     writer.AddRow("QDGCLJK", {JetInteger(1), JetText(code), JetText(description)});
//     writer.Save(path);

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/jet/jet_types.h"

namespace p2q {

// A column of a table to create: its name, type and length.
struct JetColumnShape {
    std::string name;  // code page 936
    JetType type = JetType::Text;
    std::uint16_t length = 255;  // Text: characters; ignored for other types
};

// A table to create: its name and columns.
struct JetTableShape {
    std::string name;  // code page 936
    std::vector<JetColumnShape> columns;
};

class JetWriter {
public:
    JetWriter();
    ~JetWriter();
    JetWriter(const JetWriter&) = delete;
    JetWriter& operator=(const JetWriter&) = delete;

    // Adds an empty table. Fails with Error(Invalid) for an empty or duplicate name, a table
    // without columns, a duplicate column or a column type that cannot be created.
    void AddTable(const JetTableShape& shape);
    // Appends a row (values in column order; missing trailing values are null). Fails with
    // Error(NotFound) for an unknown table, Error(Invalid) for a value that does not suit its
    // column, Error(Refused) for a text longer than its column.
    void AddRow(std::string_view table, std::span<const JetValue> values);
    void AddRow(std::string_view table, std::initializer_list<JetValue> values) {
        AddRow(table, std::span<const JetValue>(values.begin(), values.size()));
    }
    // Writes the database to `path` (replacing a file there atomically). Fails with Error(Io).
    void Save(const std::filesystem::path& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace p2q
