#include "tests/platform/paradox/px_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unicode/ucnv.h>
#endif

#include "platform/fs/fs.h"
#include "platform/paradox/px_table.h"

namespace p2q::test {
namespace {

// A recursive-descent reader for the reference files (well-formed JSON, UTF-8).
class JsonReader {
public:
    // Keeps a reference, so the text must outlive the reader; ParseJson makes and uses the reader
    // within one expression.
    explicit JsonReader(const std::string& text) : text_(text) {}

    // Chooses the kind by the first character after blanks, calls itself for nested values and
    // leaves at_ just behind the value. Text after the outermost value is not looked at.
    Json Value() {
        Blanks();
        Json value;
        const char c = Peek();
        if (c == '{') {
            value.kind = Json::Kind::Object;
            ++at_;
            // The comma operator skips blanks before each test, so "{ }" ends at once. Peek throws
            // at the end of the text, which also ends the loop for an object that is not closed.
            while (Blanks(), Peek() != '}') {
                std::string key = String();
                Blanks();
                Expect(':');
                // A key that occurs twice keeps its later value.
                value.members[key] = Value();
                Blanks();
                if (Peek() == ',') ++at_;
            }
            ++at_;
        } else if (c == '[') {
            value.kind = Json::Kind::Array;
            ++at_;
            while (Blanks(), Peek() != ']') {
                value.items.push_back(Value());
                Blanks();
                if (Peek() == ',') ++at_;
            }
            ++at_;
        } else if (c == '"') {
            value.kind = Json::Kind::String;
            value.text = String();
        } else if (text_.compare(at_, 4, "null") == 0) {
            // kind is Null by default, so only the position has to move.
            at_ += 4;
        } else if (text_.compare(at_, 4, "true") == 0 || text_.compare(at_, 5, "false") == 0) {
            value.kind = Json::Kind::Bool;
            value.boolean = text_[at_] == 't';
            at_ += value.boolean ? 4 : 5;
        } else {
            value.kind = Json::Kind::Number;
            const std::size_t start = at_;
            while (at_ < text_.size() && std::string_view("+-.eE0123456789").find(text_[at_]) != std::string_view::npos) ++at_;
            // The digits are kept as written and converted only by Json::Number, so a caller can
            // also compare the text exactly.
            value.text = text_.substr(start, at_ - start);
        }
        return value;
    }

private:
    // Throws at the end of the text instead of returning a marker; the loops in Value and String
    // depend on that to stop.
    char Peek() const {
        if (at_ >= text_.size()) throw std::runtime_error("JSON ends early");
        return text_[at_];
    }
    void Blanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++at_;
    }
    // Appends one code point in one to four bytes. The lead byte holds the top bits and each
    // following byte holds six: 0x5DE5 gives E5 B7 A5.
    void Utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    unsigned Hex4() {
        const unsigned code = static_cast<unsigned>(std::stoul(text_.substr(at_, 4), nullptr, 16));
        at_ += 4;
        return code;
    }
    std::string String() {
        Expect('"');
        std::string out;
        while (Peek() != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            c = text_[at_++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned code = Hex4();
                if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
                    at_ += 2;
                    code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
                }
                Utf8(out, code);
                break;
            }
            // A quote, backslash or slash behind a backslash stands for itself.
            default: out += c;
            }
        }
        ++at_;
        return out;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers pass 2 to 25.
std::uint32_t Rotr(std::uint32_t x, int n) { return x >> n | x << (32 - n); }

// Doubling the backslash keeps a text that reads \N apart from the NULL mark: it comes out as \\N.
// The loop variable is unsigned so that bytes from 0x80 up are not taken for control characters
// and pass unchanged.
std::string Escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

// Empty parts are kept, so n tabs give n + 1 parts: "a\t\tb" gives "a", "" and "b", and an empty
// line gives one empty part.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

// True only when strtod uses up the whole text: "12x" and the empty text are no numbers.
bool AsNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace

// Throws for a missing key and names it, so a wrong name in a test does not read as a null value.
const Json& Json::operator[](const std::string& key) const {
    const auto found = members.find(key);
    if (found == members.end()) throw std::runtime_error("JSON: no member " + key);
    return found->second;
}

double Json::Number() const { return std::strtod(text.c_str(), nullptr); }

Json ParseJson(const std::string& text) { return JsonReader(text).Value(); }

// Pads the message to whole 64-byte blocks and mixes them one after another into the eight words
// of h, which are the result.
std::string Sha256Hex(const std::string& bytes) {
    static const std::uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
        0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
        0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
        0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
        0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
        0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
        0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string data = bytes;
    // The length has to be taken before padding, as the hash covers the message's own size in
    // bits.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    // Zeros follow until 8 bytes are left in the block for the length. 3 bytes grow to 56 and then
    // 64; 56 bytes no longer fit and grow to 120 and then 128, two blocks.
    data += static_cast<char>(0x80);
    while (data.size() % 64 != 56) data += '\0';
    // The length goes in with its highest byte first.
    for (int i = 7; i >= 0; --i) data += static_cast<char>(bits >> (8 * i));
    for (std::size_t chunk = 0; chunk < data.size(); chunk += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + chunk + 4 * i;
            // Words are put together byte by byte, highest first, so the result does not depend on
            // the machine's byte order. The casts come before the shifts because a byte from 0x80
            // up shifted by 24 would overflow int.
            w[i] = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value, so hh is replaced
            // first and a last.
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    std::string hex;
    for (std::uint32_t word : h) {
        char buffer[9];
        // The leading zeros are needed for a fixed length of 64 digits.
        std::snprintf(buffer, sizeof buffer, "%08x", word);
        hex += buffer;
    }
    return hex;
}

std::string Utf8FromCodePage(const std::string& bytes, int code_page) {
#ifdef _WIN32
    // MultiByteToWideChar fails on a length of 0, which would be reported below as a conversion
    // error.
    if (bytes.empty()) return std::string();
    const UINT page = static_cast<UINT>(code_page);
    // A call without a buffer only measures; the second call fills a string of exactly that size.
    // The same pair follows for UTF-8.
    const int wideLength = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (wideLength <= 0) throw std::runtime_error("cannot convert from code page " + std::to_string(code_page));
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
    return out;
#else
    // ICU wants a converter name: 1252 becomes "windows-1252" and 866 "ibm-866". 936 is picked out
    // first, since it is below 1250 and would otherwise get an "ibm-" name.
    const std::string name = code_page == 936 ? "windows-936-2000" : code_page >= 1250 ? "windows-" + std::to_string(code_page)
                                                                                        : "ibm-" + std::to_string(code_page);
    UErrorCode error = U_ZERO_ERROR;
    // One UTF-8 character takes at most 4 bytes, and the 4 extra bytes keep the buffer non-empty
    // for an empty text.
    std::string out(bytes.size() * 4 + 4, '\0');
    const int32_t length = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &error);
    if (U_FAILURE(error)) throw std::runtime_error("cannot convert from " + name);
    out.resize(static_cast<std::size_t>(length));
    return out;
#endif
}

// `to` must exist and must not yet hold a file of the same name, because copy_file throws then.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        std::filesystem::copy_file(entry.path(), to / entry.path().filename());
        // A copy of a read-only file would be read-only as well, and a test could not change it;
        // the other permissions stay as they are.
        std::filesystem::permissions(to / entry.path().filename(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
}

Dump DumpWithEngine(const std::filesystem::path& folder, const std::string& table_name) {
    ParadoxTable table = ParadoxTable::Open(SystemPath(folder), table_name);
    Dump dump{std::to_string(table.RecordCount())};
    for (table.First(); !table.Eof(); table.Next()) {
        std::string line;
        for (std::size_t f = 0; f < table.Fields().size(); ++f) {
            if (f) line += '\t';
            const int field = static_cast<int>(f);
            line += table.IsNull(field) ? "\\N" : Escaped(table.Text(field));
        }
        dump.push_back(line);
    }
    return dump;
}

bool HavePxlib() { return std::string(P2Q_PXLIB_DUMP).size() > 0 && std::filesystem::exists(P2Q_PXLIB_DUMP); }

std::optional<Dump> DumpWithPxlib(const std::filesystem::path& folder, const std::string& table) {
    if (!HavePxlib()) return std::nullopt;
    // The folder must live until the command has run, as the copied .MB lies in it.
    TempDir scratch;
    // `table` is a system text (code page 936); the file names are native.
    std::string command = ShellQuoted(P2Q_PXLIB_DUMP) + " " + ShellQuoted((folder / NativePath(table + ".DB")).string());
    const std::filesystem::path mb = folder / NativePath(table + ".MB");
    if (std::filesystem::exists(mb)) {
        const std::filesystem::path copy = scratch / "copy.MB";
        WriteFileBytes(copy, ReadFileBytes(mb) + std::string(1, '\0'));
        command += " " + ShellQuoted(copy.string());
    }
    // The error output is dropped so that its messages do not mix with the records.
    const CommandResult result = RunCommand(command + " 2>/dev/null");
    Dump dump;
    // The dump starts behind this 9-character mark: "#records 3" gives "3" as the first line, in
    // the form DumpWithEngine uses. Without the mark the whole output is taken.
    std::size_t start = result.output.find("#records ");
    start = start == std::string::npos ? 0 : start + 9;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos; start = end + 1) {
        dump.push_back(result.output.substr(start, end - start));
    }
    // A failed run adds a line instead of throwing, so the comparison gets to see it together with
    // what was printed before.
    if (result.status != 0) dump.push_back("pxlib_dump failed with status " + std::to_string(result.status));
    return dump;
}

void ExpectSameDump(const Dump& ours, const Dump& theirs, const std::string& label) {
    // ASSERT_EQ leaves only this function, not the calling test. The equal sizes make the index
    // into theirs valid below.
    ASSERT_EQ(ours.size(), theirs.size()) << label << ": lines differ";
    for (std::size_t line = 0; line < ours.size(); ++line) {
        const std::vector<std::string> a = Split(ours[line]), b = Split(theirs[line]);
        ASSERT_EQ(a.size(), b.size()) << label << " line " << line;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            double x = 0, y = 0;
            // The tolerance is relative from 1 upwards and absolute below: 2853.32 may differ by
            // about 2.9e-11, 0.5 by 1e-14.
            if (AsNumber(a[i], x) && AsNumber(b[i], y) && std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), 1.0)) continue;
            // pxlib reads a NULL Long as -2147483648 and a NULL Date as the day that number gives.
            if (a[i] == "\\N" && (b[i] == "-2147483648" || b[i].rfind("00", 0) == 0 || b[i].rfind("-", 0) == 0)) continue;
            // Does not stop the loop, so one run shows all differing fields; long values are cut
            // to 200 bytes to keep the message readable.
            ADD_FAILURE() << label << " line " << line << " field " << i << ": ours \"" << a[i].substr(0, 200)
                          << "\", pxlib \"" << b[i].substr(0, 200) << "\"";
        }
    }
}

}  // namespace p2q::test
