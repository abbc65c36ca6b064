#include "pub/ini_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_faults.h"
#include "platform/text/text.h"

namespace p2q {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxValueBytes = 2047;         // what a read by key returns at most
constexpr std::size_t kKeyListBufferBytes = 16384;   // one piece for a section's key names

// One physical line of a settings file, with its line end kept so that a write changes nothing
// but the entry it writes.
struct IniLine {
    std::string content;
    std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
};

enum class LineKind { Blank, Comment, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Blank;
    std::string name;                  // section name or key
    std::optional<std::string> value;  // none for a line without "="
};

std::vector<IniLine> SplitLines(const std::string& bytes) {
    std::vector<IniLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        IniLine line{bytes.substr(start, end - start), ""};
        if (end < bytes.size()) {
            const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            line.ending = crlf ? "\r\n" : std::string(1, bytes[end]);
        }
        start = end + line.ending.size();
        lines.push_back(std::move(line));
    }
    return lines;
}

// A value written in matching quotes reads without them.
std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

ParsedLine Parse(const std::string& content) {
    ParsedLine parsed;
    const std::string trimmed = Trim(content);
    if (trimmed.empty()) return parsed;
    if (trimmed.front() == ';') {
        parsed.kind = LineKind::Comment;
    } else if (trimmed.front() == '[') {
        parsed.kind = LineKind::Section;
        const auto close = trimmed.rfind(']');
        parsed.name = Trim(trimmed.substr(1, close == std::string::npos || close == 0 ? std::string::npos : close - 1));
    } else {
        parsed.kind = LineKind::Entry;
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) {
            parsed.name = trimmed;
        } else {
            parsed.name = Trim(trimmed.substr(0, equals));
            parsed.value = Unquote(Trim(trimmed.substr(equals + 1)));
        }
    }
    return parsed;
}

std::string ReadAll(std::string_view file) {
    std::ifstream in(NativePath(ResolvePath(file)), std::ios::binary);
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parsed lines of the file; an unreadable file has none.
std::vector<ParsedLine> ParseFile(std::string_view file) {
    std::vector<ParsedLine> parsed;
    for (const auto& line : SplitLines(ReadAll(file))) parsed.push_back(Parse(line.content));
    return parsed;
}

// Index range [first, last) of the entries of the first section named `section`; nothing when
// there is no such section.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<ParsedLine>& lines,
                                                               std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && SameTextIgnoringCase(lines[i].name, section)) {
            std::size_t end = i + 1;
            while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
            return std::make_pair(i + 1, end);
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<ParsedLine>& lines, std::pair<std::size_t, std::size_t> range,
                                   std::string_view key) {
    for (std::size_t i = range.first; i < range.second; ++i) {
        if (lines[i].kind == LineKind::Entry && SameTextIgnoringCase(lines[i].name, key)) return i;
    }
    return std::nullopt;
}

std::string ValueOf(const std::vector<ParsedLine>& lines, std::string_view section, std::string_view key) {
    const auto range = FindSection(lines, section);
    if (!range) return std::string();
    const auto index = FindKey(lines, *range, key);
    if (!index || !lines[*index].value) return std::string();
    std::string value = *lines[*index].value;
    if (value.size() > kMaxValueBytes) value.resize(kMaxValueBytes);
    return value;
}

[[noreturn]] void ThrowUnableToWrite(std::string_view file) {
    throw Error(ErrorKind::Settings, "Unable to write to " + std::string(file));
}

// Replaces the file's content by writing a copy beside it and renaming it over the original, so
// that a failed write never leaves the file half written.
void ReplaceFile(std::string_view file, const std::string& bytes) {
    const fs::path target = NativePath(ResolvePath(file));
    std::error_code error;
    if (fs::exists(target, error)) {
        // Opened for reading and writing ("r+b"), by its native path (wide on Windows).
        const std::fstream probe(target, std::ios::in | std::ios::out | std::ios::binary);
        if (!probe) ThrowUnableToWrite(file);
    }
    fs::path temporary = target;
    temporary += ".p2q-tmp";
    if (WriteFails("settings-write")) ThrowUnableToWrite(file);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) ThrowUnableToWrite(file);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, error);
            ThrowUnableToWrite(file);
        }
    }
    ReplaceWithFile(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        ThrowUnableToWrite(file);
    }
}

}  // namespace

std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    const std::string value = ValueOf(ParseFile(file), section, key);
    return value.empty() ? std::string(defaultValue) : value;
}

void ReadIniSection(std::string_view file, std::string_view section, TextList& list) {
    list.Clear();
    const auto lines = ParseFile(file);
    const auto range = FindSection(lines, section);
    if (!range) return;

    // The key names arrive in one buffer of names, each ended by a zero, the list ended by one
    // more; what does not fit is cut off, the last name possibly in the middle.
    std::size_t room = kKeyListBufferBytes - 2;
    std::vector<std::string> names;
    for (std::size_t i = range->first; i < range->second && room > 0; ++i) {
        // A line without "=" is no key of the list (a read by its name still finds it and gives
        // the default). A line with an empty key would end the platform's list early, losing every
        // key after it: it is passed over instead.
        if (lines[i].kind != LineKind::Entry || !lines[i].value || lines[i].name.empty()) continue;
        std::string name = lines[i].name;
        if (name.size() + 1 > room) {
            name.resize(room);
            room = 0;
        } else {
            room -= name.size() + 1;
        }
        names.push_back(std::move(name));
    }
    for (const auto& name : names) list.Add(name + "=" + ValueOf(lines, section, name));
}

void WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) {
    if (section.empty() || key.empty()) return;

    std::vector<IniLine> lines = SplitLines(ReadAll(file));
    std::string ending = "\r\n";
    for (const auto& line : lines) {
        if (!line.ending.empty()) {
            ending = line.ending;
            break;
        }
    }
    std::vector<ParsedLine> parsed;
    for (const auto& line : lines) parsed.push_back(Parse(line.content));

    const std::string entry = std::string(key) + "=" + std::string(value);
    const auto range = FindSection(parsed, section);
    if (range) {
        if (const auto index = FindKey(parsed, *range, key)) {
            lines[*index].content = parsed[*index].name + "=" + std::string(value);
        } else {
            // After the section's last entry (or its header), before any blank lines that follow.
            std::size_t at = range->first;
            for (std::size_t i = range->first; i < range->second; ++i) {
                if (parsed[i].kind != LineKind::Blank) at = i + 1;
            }
            if (lines[at - 1].ending.empty()) lines[at - 1].ending = ending;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), IniLine{entry, ending});
        }
    } else {
        if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = ending;
        lines.push_back(IniLine{"[" + std::string(section) + "]", ending});
        lines.push_back(IniLine{entry, ending});
    }

    std::string bytes;
    for (const auto& line : lines) bytes += line.content + line.ending;
    ReplaceFile(file, bytes);
}

}  // namespace p2q
