// make-tdb OUT.tdb TABLE=FILE.csv ...: builds a Jet 4 file from readable tables (UTF-8 CSV).
//
// The first line of each CSV names the columns, each as NAME or NAME:TYPE or NAME:text:LENGTH,
// TYPE one of long, integer, byte, double, single, currency, datetime, boolean, text, memo, ole
// (an OLE value holds the field's bytes as they stand).
// A column without a type gets the type of the quantity tables' column of that name (id long,
// SM memo, XL double, the others text of 255). Every further line is a row: an empty unquoted
// field is null, a quoted one ("") empty text. Quoted fields may hold commas, quotes ("") and
// line breaks. With no TABLE=FILE argument, empty QDGCLJK and DEGCLJK tables are made.

#include <iostream>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/error.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"
#include "platform/text/number_format.h"
#include "tools/csv.h"

namespace {

using p2q::tools::CsvField;

std::optional<p2q::JetType> TypeNamed(const std::string& name) {
    static const std::pair<const char*, p2q::JetType> kTypes[] = {
        {"long", p2q::JetType::Long},         {"integer", p2q::JetType::Integer}, {"byte", p2q::JetType::Byte},
        {"double", p2q::JetType::Double},     {"single", p2q::JetType::Single},   {"currency", p2q::JetType::Currency},
        {"datetime", p2q::JetType::DateTime}, {"boolean", p2q::JetType::Boolean}, {"text", p2q::JetType::Text},
        {"memo", p2q::JetType::Memo},         {"ole", p2q::JetType::Ole}};
    for (const auto& [type_name, type] : kTypes) {
        if (name == type_name) return type;
    }
    return std::nullopt;
}

// The quantity tables' columns: what a column of that name is when the header does not say.
p2q::JetColumnShape StandardColumn(const std::string& utf8Name) {
    p2q::JetColumnShape shape{p2q::Cp936FromUtf8(utf8Name), p2q::JetType::Text, 255};
    if (utf8Name == "id") shape.type = p2q::JetType::Long;
    if (utf8Name == "SM") shape.type = p2q::JetType::Memo;
    if (utf8Name == "XL") shape.type = p2q::JetType::Double;
    return shape;
}

p2q::JetColumnShape ParseColumn(const std::string& header) {
    const auto colon = header.find(':');
    if (colon == std::string::npos) return StandardColumn(header);
    p2q::JetColumnShape shape{p2q::Cp936FromUtf8(header.substr(0, colon)), p2q::JetType::Text, 255};
    std::string rest = header.substr(colon + 1);
    const auto second = rest.find(':');
    const auto type = TypeNamed(rest.substr(0, second));
    if (!type) throw p2q::Error(p2q::ErrorKind::Invalid, "unknown column type in \"" + header + "\"");
    shape.type = *type;
    if (second != std::string::npos) shape.length = static_cast<std::uint16_t>(std::stoi(rest.substr(second + 1)));
    return shape;
}

p2q::JetValue ValueOf(const CsvField& field, const p2q::JetColumnShape& column, std::string& storage) {
    if (field.text.empty() && !field.quoted) return p2q::jet::JetNull();
    if (column.type == p2q::JetType::Text || column.type == p2q::JetType::Memo) {
        storage = p2q::Cp936FromUtf8(field.text);
        return p2q::jet::JetText(storage);
    }
    if (column.type == p2q::JetType::Boolean) {
        const bool truth = field.text == "True" || field.text == "true" || field.text == "1" || field.text == "-1";
        return p2q::jet::JetInteger(truth ? 1 : 0);
    }
    storage = field.text;
    return p2q::jet::JetText(storage);
}

void AddCsvTable(p2q::JetWriter& writer, const std::string& tableUtf8, const std::string& csvPath) {
    const auto records = p2q::tools::ReadCsvFile(csvPath);
    if (records.empty()) throw p2q::Error(p2q::ErrorKind::Invalid, csvPath + ": no header line");
    p2q::JetTableShape shape{p2q::Cp936FromUtf8(tableUtf8), {}};
    for (const CsvField& header : records[0]) shape.columns.push_back(ParseColumn(header.text));
    writer.AddTable(shape);
    std::vector<p2q::JetValue> values(shape.columns.size());
    std::vector<std::string> storage(shape.columns.size());
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() > shape.columns.size()) {
            throw p2q::Error(p2q::ErrorKind::Invalid, csvPath + ": line " + std::to_string(r + 1) + " has too many fields");
        }
        for (std::size_t c = 0; c < shape.columns.size(); ++c) {
            values[c] = c < records[r].size() ? ValueOf(records[r][c], shape.columns[c], storage[c]) : p2q::jet::JetNull();
        }
        writer.AddRow(shape.name, values);
    }
}

void AddStandardTables(p2q::JetWriter& writer) {
    writer.AddTable({"QDGCLJK",
                     {StandardColumn("id"), StandardColumn("QDH"), StandardColumn("DEH"), StandardColumn("MC"),
                      StandardColumn("SM"), StandardColumn("DEHuansuan"), StandardColumn("XL"), StandardColumn("LCH"),
                      StandardColumn("编号")}});
    writer.AddTable({"DEGCLJK",
                     {StandardColumn("id"), StandardColumn("DEH"), StandardColumn("MC"), StandardColumn("DEHuansuan"),
                      StandardColumn("XL"), StandardColumn("LCH"), StandardColumn("Mark")}});
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const kUsage = "usage: make-tdb OUT.tdb [TABLE=FILE.csv ...]\n";
    const std::vector<std::string> args = p2q::Utf8Arguments(argc, argv);
    argc = static_cast<int>(args.size());
    const std::string first = argc < 2 ? std::string() : args[1];
    if (first == "--help" || first == "-h") {
        std::cout << kUsage;
        return 0;
    }
    // An option is never taken for the name of the file to write.
    if (argc < 2 || first.empty() || first[0] == '-') {
        if (!first.empty()) std::cerr << "make-tdb: unknown option \"" << first << "\"\n";
        std::cerr << kUsage;
        return 2;
    }
    try {
        p2q::JetWriter writer;
        if (argc == 2) AddStandardTables(writer);
        for (int i = 2; i < argc; ++i) {
            const std::string& arg = args[static_cast<std::size_t>(i)];
            const auto equals = arg.find('=');
            if (equals == std::string::npos || equals == 0) {
                std::cerr << "make-tdb: expected TABLE=FILE.csv, got \"" << arg << "\"\n";
                return 2;
            }
            AddCsvTable(writer, arg.substr(0, equals), arg.substr(equals + 1));
        }
        writer.Save(p2q::PathFromUtf8(args[1]));
        return 0;
    } catch (const p2q::Error& error) {
        std::cerr << "make-tdb: " << p2q::Utf8FromCp936(error.what()) << "\n";
        return 1;
    } catch (const std::runtime_error& error) {
        std::cerr << "make-tdb: " << error.what() << "\n";
        return 1;
    }
}
