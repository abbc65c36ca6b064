// pxdump TABLE.DB: a Paradox table's properties, its fields and every record, one record a line, in
// table order. Records are CSV like tdbdump's: a header line of field names, texts quoted with '"'
// (quotes doubled), numbers bare, NULL empty; line breaks, tabs and backslashes inside texts are
// written \r, \n, \t and \\ so that a record never spans lines, and blobs (B, G, O, Y, #) show as
// <N bytes>. Output is UTF-8; with --cp936 texts are written as the system holds them.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/paradox/px_table.h"
#include "platform/text/codepage.h"

namespace {

// Dates and times are quoted like texts; a type that neither this nor IsBinary accepts is written
// bare.
bool IsQuoted(p2q::ParadoxType type) {
    return type == p2q::ParadoxType::Alpha || type == p2q::ParadoxType::Memo || type == p2q::ParadoxType::FormattedMemo ||
           type == p2q::ParadoxType::Date || type == p2q::ParadoxType::Time || type == p2q::ParadoxType::Timestamp;
}

// A type code the platform does not know counts as binary, so Dump shows its byte count instead of
// its content.
bool IsBinary(p2q::ParadoxType type) {
    return type == p2q::ParadoxType::Blob || type == p2q::ParadoxType::Graphic || type == p2q::ParadoxType::Ole ||
           type == p2q::ParadoxType::Bytes || type == p2q::ParadoxType::Bcd || !p2q::IsKnownParadoxType(static_cast<std::uint8_t>(type));
}

// Doubling the backslash keeps a backslash followed by n in the text distinct from an escaped line
// break. For example, a"b and a tab become "a""b\t".
void AppendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\"\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    out += '"';
}

// Returns two lines that start with #, with names left unconverted; Dump converts the whole text
// at once.
std::string Describe(const p2q::ParadoxTable& table) {
    const p2q::ParadoxTableOptions options = table.Options();
    // Each half of the version picks one hex digit, so 12 gives 0x0C. The first digit is wrapped
    // in a string because adding a char to a literal would move a pointer instead of joining text.
    std::string out = "# version 0x" + std::string(1, "0123456789ABCDEF"[options.version >> 4]) +
                      "0123456789ABCDEF"[options.version & 0xF] + ", code page " + std::to_string(options.code_page) +
                      ", sort order " + options.sort_order_name + ", " + std::to_string(options.block_kb) + " KB blocks, " +
                      std::to_string(table.RecordCount()) + " records, " + (table.Keyed() ? "keyed" : "not keyed") + "\n# fields:";
    for (std::size_t i = 0; i < table.Fields().size(); ++i) {
        const p2q::ParadoxField& field = table.Fields()[i];
        out += (i ? ", " : " ") + field.name + " " + p2q::ParadoxTypeLetter(field.type) + std::to_string(field.size);
    }
    return out + "\n";
}

// Moves the table's own cursor from the first record to the end and gathers the output in one
// buffer.
void Dump(p2q::ParadoxTable& table, bool utf8) {
    auto convert = [&](const std::string& text) { return utf8 ? p2q::Utf8FromCp936(text) : text; };
    std::string out = convert(Describe(table));
    const auto& fields = table.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + convert(fields[i].name);
    out += '\n';
    for (table.First(); !table.Eof(); table.Next()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ',';
            const int field = static_cast<int>(i);
            // A null leaves nothing between its commas, whereas an empty text that is not null
            // still gets its pair of quotes.
            if (table.IsNull(field)) continue;
            const std::string text = table.Text(field);
            if (IsBinary(fields[i].type)) {
                out += "<" + std::to_string(text.size()) + " bytes>";
            } else if (IsQuoted(fields[i].type)) {
                // For UTF-8 output the conversion must come before the escaping: the second byte
                // of a CP936 character can equal the backslash, and escaping first would split
                // that character.
                AppendQuoted(out, convert(text));
            } else {
                out += text;
            }
        }
        out += '\n';
        // Checked only after a complete record, so each write ends at a line end and the buffer
        // can pass 1 MiB by up to one record.
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

// Options may stand before or after the table name and are handled in order. The exit code is 0
// for success or help, 2 for wrong usage and 1 for a platform error.
int main(int argc, char** argv) {
    static const char* const kUsage = "usage: pxdump [--cp936] TABLE.DB\n";
    bool utf8 = true;
    const std::vector<std::string> given = p2q::Utf8Arguments(argc, argv);
    std::vector<std::string> args;
    for (std::size_t i = 1; i < given.size(); ++i) {
        const std::string& arg = given[i];
        if (arg == "--cp936") {
            utf8 = false;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "pxdump: unknown option \"" << arg << "\"\n" << kUsage;
            return 2;
        } else {
            args.push_back(arg);
        }
    }
    if (args.size() != 1) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        const std::string path = p2q::Cp936FromUtf8(args[0]);
        p2q::ParadoxTable table = p2q::ParadoxTable::Open(p2q::ExtractFilePath(path), p2q::ExtractFileName(path));
        Dump(table, utf8);
        return 0;
    } catch (const p2q::Error& error) {
        // Pushes out the records already handed to stdout before the message goes to stderr, which
        // keeps their order when both share a terminal.
        std::fflush(stdout);
        std::cerr << "pxdump: " << p2q::Utf8FromCp936(error.what()) << "\n";
        return 1;
    }
}
