#pragma once
// Helpers for the Paradox engine's tests: the fixtures' reference reads (a small JSON reader and
// SHA-256), texts of other code pages as UTF-8, and pxlib as a second reader.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace p2q::test {

// A parsed JSON value; numbers keep their text.
struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::string text;  // number text or string (UTF-8)
    std::vector<Json> items;
    std::map<std::string, Json> members;

    const Json& operator[](const std::string& key) const;
    const Json& operator[](std::size_t index) const { return items.at(index); }
    double Number() const;
};
Json ParseJson(const std::string& text);

std::string Sha256Hex(const std::string& bytes);

// Bytes of code page `code_page` (936, 1252, 437, 866, ...) as UTF-8.
std::string Utf8FromCodePage(const std::string& bytes, int code_page);

// Copies every file of `from` into `to`.
void CopyFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// A table read into lines of tab-separated values in pxlib_dump's form (see pxlib_dump.cpp),
// first line the record count.
using Dump = std::vector<std::string>;
// Our engine's reading.
Dump DumpWithEngine(const std::filesystem::path& folder, const std::string& table);
// pxlib's reading, given a copy of the .MB with one byte appended; nothing when pxlib_dump was not
// built (pxlib-dev missing).
std::optional<Dump> DumpWithPxlib(const std::filesystem::path& folder, const std::string& table);
bool HavePxlib();
// Adds a test failure for every line and value where pxlib's reading differs from ours: texts
// exactly, doubles to 15 significant digits; a NULL Long or Date that pxlib reads as a value (a
// known fault of pxlib) is accepted.
void ExpectSameDump(const Dump& ours, const Dump& theirs, const std::string& label);

}  // namespace p2q::test
