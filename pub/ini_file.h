#pragma once
// Settings files in the profile-file (INI) format, read and written by the platform's rules:
// section and key names compared without regard to letter case, blanks around keys and values
// not part of them, a value read by key cut at 2047 bytes, a section's key list read in one piece
// of at most 16 KB, entries in file order. Each call opens the file, does one thing and closes it.

#include <string>
#include <string_view>

#include "platform/text/text_list.h"

namespace p2q {

// The value of `key` in `section`; `defaultValue` when the file, section or key is missing or the
// value is empty. Never fails.
std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue);

// `list` holds the section's entries as "key=value" lines in file order, each value read by its
// key (so a repeated key gives the first value every time); lines without "=", comments and lines
// with an empty key are no entries. Empty when the file or section is missing. Never fails.
void ReadIniSection(std::string_view file, std::string_view section, TextList& list);

// Writes one entry, creating a missing file, section or key and replacing an existing value in
// place; every other line of the file stays as it was. An empty section or key writes nothing.
// Throws Error(Settings, "Unable to write to <file>") when the file cannot be written.
void WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value);

}  // namespace p2q
