// tdbdump FILE [TABLE]: the user tables of a Jet 4 file (or one table) as CSV in the layout of
// mdb-export's default output — header line, text quoted with '"' (quotes doubled), numbers bare,
// null empty, rows in physical order — so that any file can be compared with mdbtools directly.
// Output is UTF-8; with --cp936 texts are written as the system holds them (binary values are
// always written as their raw bytes). Values are the platform's texts; with --mdb-export numbers,
// booleans and dates are written as mdb-export writes them by default (doubles to 16 digits,
// singles to 8, currency with 4 decimals, 1/0, mm/dd/yy), so that
// `diff <(tdbdump --mdb-export F T) <(mdb-export F T)` shows only real differences.

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/console/console.h"
#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"

namespace {

bool IsText(p2q::JetType type) {
    return type == p2q::JetType::Text || type == p2q::JetType::Memo || type == p2q::JetType::Guid;
}

bool IsBinary(p2q::JetType type) { return type == p2q::JetType::Binary || type == p2q::JetType::Ole; }

// mdb-export quotes binary values too, as their raw bytes (an empty one as ""), and dates.
bool IsQuoted(p2q::JetType type, bool mdbExport) {
    return IsText(type) || (mdbExport && (type == p2q::JetType::DateTime || IsBinary(type)));
}

// The value as mdb-export renders it by default, where that differs from the platform's text.
void AppendAsMdbExport(std::string& out, const p2q::JetValue& value) {
    char buffer[64];
    switch (value.type) {
    case p2q::JetType::Boolean: out += value.integer ? "1" : "0"; return;
    case p2q::JetType::Single: std::snprintf(buffer, sizeof buffer, "%.8g", value.floating); break;
    case p2q::JetType::Double: std::snprintf(buffer, sizeof buffer, "%.16g", value.floating); break;
    case p2q::JetType::Currency: std::snprintf(buffer, sizeof buffer, "%.4f", static_cast<double>(value.integer) / 10000.0); break;
    case p2q::JetType::DateTime: {
        const std::string iso = p2q::JetValueText(value);  // yyyy-mm-dd hh:nn:ss, or a number out of range
        if (iso.size() != 19) {
            out += iso;
            return;
        }
        out += iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(2, 2) + iso.substr(10);
        return;
    }
    default: p2q::AppendJetValueText(out, value); return;
    }
    out += buffer;
}

void DumpTable(const p2q::JetDatabase& db, const std::string& name, bool utf8, bool mdbExport, std::string& out) {
    const p2q::JetTableInfo& info = db.Table(name);
    auto convert = [&](const std::string& text) { return utf8 ? p2q::Utf8FromCp936(text) : text; };
    for (std::size_t i = 0; i < info.columns.size(); ++i) {
        if (i) out += ',';
        out += convert(info.columns[i].name);
    }
    out += '\n';
    std::string text;
    db.Scan(name, [&](const p2q::JetRowLocation&, std::span<const p2q::JetValue> row) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i) out += ',';
            // mdb-export prints an empty text like a null: nothing between the commas.
            if (row[i].IsNull() || (IsText(info.columns[i].type) && row[i].bytes.empty())) continue;
            text.clear();
            if (mdbExport) {
                AppendAsMdbExport(text, row[i]);
            } else {
                p2q::AppendJetValueText(text, row[i]);
            }
            if (!IsQuoted(info.columns[i].type, mdbExport)) {
                out += text;
                continue;
            }
            out += '"';
            for (char c : IsBinary(info.columns[i].type) ? text : convert(text)) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
        out += '\n';
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    static const char* const kUsage = "usage: tdbdump [--cp936] [--mdb-export] FILE [TABLE]\n";
    bool utf8 = true;
    bool mdbExport = false;
    const std::vector<std::string> given = p2q::Utf8Arguments(argc, argv);
    std::vector<std::string> args;
    for (std::size_t i = 1; i < given.size(); ++i) {
        const std::string& arg = given[i];
        if (arg == "--cp936") {
            utf8 = false;
        } else if (arg == "--mdb-export") {
            mdbExport = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "tdbdump: unknown option \"" << arg << "\"\n" << kUsage;
            return 2;
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty() || args.size() > 2) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const p2q::JetDatabase db = p2q::JetDatabase::Open(p2q::PathFromUtf8(args[0]));
        std::vector<std::string> tables;
        if (args.size() == 2) {
            tables.push_back(p2q::Cp936FromUtf8(args[1]));
        } else {
            tables = db.TableNames();
        }
        std::string out;
        for (std::size_t t = 0; t < tables.size(); ++t) {
            if (args.size() == 1) {
                if (t) out += '\n';
                out += "# " + (utf8 ? p2q::Utf8FromCp936(tables[t]) : tables[t]) + "\n";
            }
            DumpTable(db, tables[t], utf8, mdbExport, out);
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    } catch (const p2q::Error& error) {
        std::fflush(stdout);
        std::cerr << "tdbdump: " << p2q::Utf8FromCp936(error.what()) << "\n";
        return 1;
    }
}
