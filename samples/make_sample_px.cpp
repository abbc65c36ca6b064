// Builds Paradox tables from readable tables, for the sample rule library 建筑2005:
//   p2q_make_sample_px <output folder> TABLE=FILE.csv ...
// The first line of each CSV (UTF-8) names the fields as NAME:TYPE or NAME:TYPE:SIZE, TYPE the
// letter the table designer shows (A alpha, N number, $ money, S short, I long, L logical, D date,
// T time, @ timestamp, M memo, B blob, F formatted memo), SIZE the bytes of an alpha field or of a
// memo field in the record (its leader and the 10 bytes that point into the .MB). Every further
// line is a record in table order: an empty field is NULL, a line break inside a value is stored
// as CR LF, every text as code page 936. A CSV with only its first line makes an empty table.
//
// The tables are made by the system's own Paradox engine in a folder beside the output and moved
// into it once all of them are complete, so a failed run never leaves a half-built table where
// the build expects a finished one.

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/console/console.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"
#include "tools/csv.h"

namespace {

namespace fs = std::filesystem;

p2q::ParadoxType TypeOfLetter(const std::string& letter, const std::string& header) {
    static const std::pair<const char*, p2q::ParadoxType> kTypes[] = {
        {"A", p2q::ParadoxType::Alpha},    {"N", p2q::ParadoxType::Number},   {"$", p2q::ParadoxType::Currency},
        {"S", p2q::ParadoxType::Short},    {"I", p2q::ParadoxType::Long},     {"L", p2q::ParadoxType::Logical},
        {"D", p2q::ParadoxType::Date},     {"T", p2q::ParadoxType::Time},     {"@", p2q::ParadoxType::Timestamp},
        {"M", p2q::ParadoxType::Memo},     {"B", p2q::ParadoxType::Blob},     {"F", p2q::ParadoxType::FormattedMemo}};
    for (const auto& [name, type] : kTypes) {
        if (letter == name) return type;
    }
    throw std::runtime_error("unknown field type in \"" + header + "\"");
}

p2q::ParadoxField FieldOf(const std::string& header) {
    const auto colon = header.find(':');
    if (colon == std::string::npos) throw std::runtime_error("field \"" + header + "\" has no type");
    const std::string rest = header.substr(colon + 1);
    const auto second = rest.find(':');
    p2q::ParadoxField field{p2q::Cp936FromUtf8(header.substr(0, colon)), TypeOfLetter(rest.substr(0, second), header), 0};
    if (second != std::string::npos) field.size = static_cast<std::uint16_t>(std::stoi(rest.substr(second + 1)));
    return field;
}

// A value as stored: code page 936, every line break CR LF.
std::string StoredText(const std::string& utf8) {
    std::string text;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
        if (utf8[i] == '\n' || utf8[i] == '\r') {
            text += "\r\n";
        } else {
            text += utf8[i];
        }
    }
    return p2q::Cp936FromUtf8(text);
}

void MakeTable(const std::string& folder, const std::string& table, const std::string& csvPath) {
    const auto records = p2q::tools::ReadCsvFile(csvPath);
    if (records.empty()) throw std::runtime_error(csvPath + ": no header line");
    std::vector<p2q::ParadoxField> fields;
    for (const auto& header : records[0]) fields.push_back(FieldOf(header.text));
    p2q::CreateParadoxTable(folder, table, fields);
    p2q::ParadoxTable written = p2q::ParadoxTable::Open(folder, table);
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() > fields.size()) {
            throw std::runtime_error(csvPath + ": line " + std::to_string(r + 1) + " has too many fields");
        }
        written.Append();
        for (std::size_t f = 0; f < records[r].size(); ++f) written.SetText(static_cast<int>(f), StoredText(records[r][f].text));
        written.Post();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = p2q::Utf8Arguments(argc, argv);
    if (args.size() < 3) {
        std::cerr << "usage: p2q_make_sample_px <output folder> TABLE=FILE.csv ...\n";
        return 2;
    }
    const fs::path output = p2q::PathFromUtf8(args[1]);
    fs::path partial = output;
    partial += ".partial";
    std::error_code code;
    fs::remove_all(partial, code);
    try {
        fs::create_directories(partial);
        fs::create_directories(output);
        const std::string folder = p2q::SystemPath(partial);
        for (std::size_t i = 2; i < args.size(); ++i) {
            const std::string& arg = args[i];
            const auto equals = arg.find('=');
            if (equals == std::string::npos || equals == 0) throw std::runtime_error("expected TABLE=FILE.csv, got \"" + arg + "\"");
            MakeTable(folder, p2q::Cp936FromUtf8(arg.substr(0, equals)), arg.substr(equals + 1));
        }
        for (const auto& entry : fs::directory_iterator(partial)) fs::rename(entry.path(), output / entry.path().filename());
        fs::remove(partial);
        return 0;
    } catch (const p2q::Error& error) {
        std::cerr << "p2q_make_sample_px: " << p2q::Utf8FromCp936(error.what()) << "\n";
    } catch (const std::exception& error) {
        std::cerr << "p2q_make_sample_px: " << error.what() << "\n";
    }
    fs::remove_all(partial, code);
    return 1;
}
