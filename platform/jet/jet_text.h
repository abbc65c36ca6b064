#pragma once
// Text as Jet 4 stores it: UTF-16 little-endian, or "compressed unicode" (0xFF 0xFE, then runs of
// one byte per character and runs of two, switched by a 0x00 byte), to and from code page 936.

#include <string>
#include <string_view>

namespace p2q::jet {

// Appends the code page 936 form of stored text bytes to `out`. Never fails: an odd trailing
// byte is ignored, characters without a mapping become "?".
void AppendCp936FromStored(std::string& out, std::string_view stored);

// The stored form of a code page 936 text: compressed when `compress` and every character fits
// in one byte, plain UTF-16 otherwise.
std::string StoredFromCp936(std::string_view cp936, bool compress);

// Number of UTF-16 code units of a code page 936 text (what a Text column's size limits).
std::size_t Utf16Length(std::string_view cp936);

}  // namespace p2q::jet
