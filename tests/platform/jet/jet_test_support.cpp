/*
 * Loads a table into a TableDump in one of several ways, through our engine, mdb-export,
 * mdb-reader or CSV text, and compares two dumps cell by cell. A dump holds UTF-8 text, with
 * nullopt for null. The outside tools run as shell commands: a missing tool gives no dump and one
 * message, while a tool that fails gives an empty dump. Because the tools write the same value
 * differently, cells are compared by the column type that DumpWithEngine reports.
 */
#include "tests/platform/jet/jet_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/jet/jet_database.h"
#include "tests/support/test_support.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"

namespace p2q::test {
namespace {

// Paths and table names can hold spaces or quotes, and each has to reach the command as a single
// argument.
std::string Quote(const std::string& text) { return ShellQuoted(text); }

// The standard output of a command that succeeded; nothing when it failed.
std::optional<std::string> Run(const std::string& command) {
    // A command that is not installed also ends with a nonzero status, which is how the Have
    // functions detect it; its error text is dropped.
    const CommandResult result = RunCommand(command + " 2>/dev/null");
    if (result.status != 0) return std::nullopt;
    return result.output;
}

std::filesystem::path MdbReaderDir() {
    // A variable set to an empty string still counts as set and gives an empty path.
    if (const char* dir = std::getenv("P2Q_MDB_READER_DIR")) return dir;
    return std::filesystem::path(P2Q_BINARY_DIR) / "node" / "node_modules" / "mdb-reader";
}

// Turns \t, \n and \r back into control characters; a backslash before another character yields
// that character, and a lone one at the end is kept. Lines must be split first, because an
// unescaped tab would look like a separator.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char c = field[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Empty fields are kept, so "a", tab, tab, "b" gives three fields and an empty line gives one.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool IsNumeric(JetType type) {
    switch (type) {
    case JetType::Byte:
    case JetType::Integer:
    case JetType::Long:
    case JetType::Currency:
    case JetType::Single:
    case JetType::Double:
    case JetType::Decimal: return true;
    default: return false;
    }
}

bool SameValue(const std::optional<std::string>& ours, const std::optional<std::string>& theirs, JetType type) {
    const std::string a = ours.value_or("");
    const std::string b = theirs.value_or("");
    // This comes before the null check because a missing value counts as False here: our "False"
    // equals an empty field, "0" or any other text not listed as true.
    if (type == JetType::Boolean) {
        const bool truthA = a == "True";
        const bool truthB = b == "1" || b == "True" || b == "true" || b == "-1";
        return truthA == truthB;
    }
    // For Text and Memo, null and the empty string count as equal. For other types both sides must
    // be null: a null Long against an empty string is a difference.
    if (!ours || !theirs) return a.empty() && b.empty() && (type == JetType::Text || type == JetType::Memo || !ours == !theirs);
    if (IsNumeric(type)) {
        const auto x = ParseDecimal(a);
        const auto y = ParseDecimal(b);
        if (!x || !y) return a == b;
        // The tolerance is relative above 1 and absolute below it: for Single, 2000 may differ by
        // 0.002, while 0.001 may differ by 0.000001.
        const double tolerance = type == JetType::Single ? 1e-6 : 1e-14;
        return std::fabs(*x - *y) <= tolerance * std::max(1.0, std::max(std::fabs(*x), std::fabs(*y)));
    }
    // Our texts pass through code page 936; theirs must too before they can be equal.
    return a == Utf8FromCp936(Cp936FromUtf8(b));
}

}  // namespace

TableDump DumpWithEngine(const std::filesystem::path& file, const std::string& tableUtf8, std::vector<JetType>* types) {
    const JetDatabase db = JetDatabase::Open(file);
    const std::string table = Cp936FromUtf8(tableUtf8);
    TableDump dump;
    for (const JetColumn& column : db.Table(table).columns) {
        dump.columns.push_back(Utf8FromCp936(column.name));
        // Types are appended in column order and the vector is not cleared first.
        if (types) types->push_back(column.type);
    }
    db.Scan(table, [&](const JetRowLocation&, std::span<const JetValue> values) {
        auto& row = dump.rows.emplace_back();
        for (const JetValue& value : values) {
            // JetValueText gives an empty string for null, so null has to be caught here to stay
            // distinct from empty text.
            if (value.IsNull()) {
                row.emplace_back(std::nullopt);
            } else {
                row.emplace_back(Utf8FromCp936(JetValueText(value)));
            }
        }
    });
    return dump;
}

bool HaveMdbExport() { return Run("mdb-export --version").has_value(); }

bool HaveMdbReader() {
    return Run("node --version").has_value() && std::filesystem::exists(MdbReaderDir() / "lib" / "node" / "index.js");
}

// The flag belongs to the caller, and each dump function keeps its own static one, so a missing
// tool is reported once per run and not once per table.
void SayOnce(bool& said, const std::string& message) {
    if (said) return;
    said = true;
    std::cout << message << std::endl;
}

std::optional<TableDump> DumpWithMdbExport(const std::filesystem::path& file, const std::string& tableUtf8) {
    static bool said = false;
    if (!HaveMdbExport()) {
        SayOnce(said, "mdb-export (mdbtools) is not installed: its cross-checks are skipped");
        return std::nullopt;
    }
    // Dates are compared as text, so the formats are set to the form JetValueText writes, such as
    // 2009-07-06 12:00:01.
    const auto out = Run("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " + Quote(file.string()) + " " + Quote(tableUtf8));
    // An empty dump, unlike nullopt, makes the comparison with a table that has columns fail
    // instead of looking like a missing tool.
    if (!out) return TableDump{};
    return ReadCsvDump(*out);
}

// The script's output is read as one line of column names and then one line per row, with tabs
// between fields, backslash escapes and \N for null.
std::optional<TableDump> DumpWithMdbReader(const std::filesystem::path& file, const std::string& tableUtf8) {
    static bool said = false;
    if (!HaveMdbReader()) {
        SayOnce(said, "node or the mdb-reader package (" + MdbReaderDir().string() +
                          ", or set P2Q_MDB_READER_DIR) is missing: its cross-checks are skipped");
        return std::nullopt;
    }
    const std::filesystem::path script = std::filesystem::path(P2Q_SOURCE_DIR) / "tests/platform/jet/mdb_reader_dump.mjs";
    const auto out = Run("node " + Quote(script.string()) + " " + Quote(MdbReaderDir().string()) + " " +
                         Quote(file.string()) + " " + Quote(tableUtf8));
    if (!out) return TableDump{};
    TableDump dump;
    std::size_t start = 0;
    bool header = true;
    while (start < out->size()) {
        const auto end = out->find('\n', start);
        const std::string line = out->substr(start, end - start);
        // A last line without a newline is still read; moving start to the end of the output then
        // stops the loop.
        start = end == std::string::npos ? out->size() : end + 1;
        if (header) {
            for (const auto& name : SplitTabs(line)) dump.columns.push_back(Unescape(name));
            header = false;
            continue;
        }
        auto& row = dump.rows.emplace_back();
        for (const auto& field : SplitTabs(line)) {
            // The raw field is tested, since Unescape would turn \N into a plain N and the null
            // would be lost.
            if (field == "\\N") {
                row.emplace_back(std::nullopt);
            } else {
                row.emplace_back(Unescape(field));
            }
        }
    }
    return dump;
}

// Parses character by character, because quoted fields may contain commas and line breaks. An
// empty field is null without quotes and an empty string with them: 1,,"" gives "1", null and "".
// The first record supplies the column names.
TableDump ReadCsvDump(const std::string& text) {
    std::vector<std::vector<std::optional<std::string>>> records;
    std::vector<std::optional<std::string>> record;
    std::string field;
    // quoted remembers that the current field had quotes even after they close; any tells that the
    // line has held something, so a blank line adds no record.
    bool quoted = false, inQuotes = false, any = false;
    auto endField = [&] {
        record.push_back(field.empty() && !quoted ? std::nullopt : std::optional<std::string>(field));
        field.clear();
        quoted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            inQuotes = quoted = any = true;
        } else if (c == ',') {
            endField();
            any = true;
        } else if (c == '\n') {
            // After a trailing comma any is still true, so "a," ends with a second, null field.
            if (any || !field.empty()) endField();
            if (!record.empty()) records.push_back(std::move(record));
            // A moved-from vector has no specified contents, so it is cleared before the next
            // record.
            record.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Text that does not end in a newline still has its last record open here.
    if (any || !field.empty()) endField();
    if (!record.empty()) records.push_back(std::move(record));
    TableDump dump;
    if (records.empty()) return dump;
    for (const auto& name : records[0]) dump.columns.push_back(name.value_or(""));
    dump.rows.assign(records.begin() + 1, records.end());
    return dump;
}

void ExpectSameTable(const TableDump& ours, const TableDump& theirs, const std::vector<JetType>& types,
                     const std::string& label) {
    EXPECT_EQ(ours.columns, theirs.columns) << label;
    // Rows are paired by position, so both dumps must be in the same order. The size checks are
    // ASSERTs because the loops index theirs by the sizes of ours; they leave this function only,
    // and the caller carries on.
    ASSERT_EQ(ours.rows.size(), theirs.rows.size()) << label;
    for (std::size_t r = 0; r < ours.rows.size(); ++r) {
        ASSERT_EQ(ours.rows[r].size(), theirs.rows[r].size()) << label << " row " << r;
        for (std::size_t c = 0; c < ours.rows[r].size(); ++c) {
            // A column without a known type is compared as text, with no numeric tolerance.
            const JetType type = c < types.size() ? types[c] : JetType::Text;
            EXPECT_TRUE(SameValue(ours.rows[r][c], theirs.rows[r][c], type))
                << label << " row " << r << " column " << ours.columns[c] << ": ours \""
                << ours.rows[r][c].value_or("<null>") << "\", theirs \"" << theirs.rows[r][c].value_or("<null>") << "\"";
        }
    }
}

}  // namespace p2q::test
