/*
 * Turns CSV text into records of fields in one pass over the characters, with one flag for being
 * inside quotes and another for a record having begun. The file reader loads all bytes, drops a
 * leading byte-order mark and hands the rest to the parser, so text and files are split alike.
 */
#include "tools/csv.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/console/console.h"

namespace p2q::tools {

std::vector<CsvRecord> ParseCsv(const std::string& text) {
    std::vector<CsvRecord> records;
    CsvRecord record;
    CsvField field;
    bool inQuotes = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            // The doubled quote is tested before the single one, or its first half would end the
            // quoted part: "a""b" yields a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field.text += c;
            }
            continue;
        }
        if (c == '"') {
            inQuotes = true;
            field.quoted = true;
            any = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field = {};
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // `any` keeps the empty field after a trailing comma, so `a,` gives two fields, while
            // a blank line gives no record.
            if (any || !field.text.empty()) record.push_back(std::move(field));
            if (!record.empty()) records.push_back(std::move(record));
            record = {};
            field = {};
            any = false;
        } else {
            field.text += c;
            any = true;
        }
    }
    if (any || !field.text.empty()) record.push_back(std::move(field));
    if (!record.empty()) records.push_back(std::move(record));
    return records;
}

std::vector<CsvRecord> ReadCsvFile(const std::string& path) {
    std::ifstream in(p2q::PathFromUtf8(path), std::ios::binary);  // UTF-8 on every system
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return ParseCsv(text);
}

}  // namespace p2q::tools
