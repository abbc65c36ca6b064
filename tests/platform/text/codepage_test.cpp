// The code page layer against Microsoft's published table for code page 936: every byte
// sequence -> Unicode mapping, and every Unicode -> bytes entry including the best-fit ones.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {
namespace {

// One table row. The bytes hold one or two characters, as BytesOf builds them, and the Unicode
// side is a single UTF-16 unit.
struct Mapping {
    std::string bytes;
    char16_t unicode;
};

// The two directions are kept apart because they are not inverses: "²" and "2" both become the
// byte for "2", while that byte converts back to "2" alone.
struct BestFitTable {
    std::vector<Mapping> toUnicode;    // MBTABLE and DBCSTABLE entries
    std::vector<Mapping> fromUnicode;  // WCTABLE entries
};

// Writes the high byte first: 0x8140 gives 81 40, while 0x80 gives the single byte 80. The
// count-and-character constructor matters for 0, which must give one NUL byte and not an empty
// text.
std::string BytesOf(unsigned value) {
    if (value > 0xFF) return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
    return std::string(1, static_cast<char>(value));
}

// Walks the file line by line, and the last heading seen decides how the "0x" rows below it are
// read. If the file cannot be opened the table comes back empty, which SetUp turns into a skip.
BestFitTable LoadBestFit() {
    std::ifstream in(std::string(P2Q_SHARED_DIR) + "/reference/bestfit936.txt", std::ios::binary);
    BestFitTable table;
    if (!in) return table;
    enum { None, Single, Double, Wide } section = None;
    unsigned lead = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MBTABLE", 0) == 0) {
            section = Single;
        } else if (line.rfind("DBCSRANGE", 0) == 0) {
            // Rows under this heading are not mappings, so they are passed over until the next
            // table heading.
            section = None;
        } else if (line.rfind("DBCSTABLE", 0) == 0) {
            section = Double;
            // The heading itself names the lead byte that the rows below it share. A heading
            // without "0x" would make substr throw, as find then returns npos.
            lead = static_cast<unsigned>(std::stoul(line.substr(line.find("0x")), nullptr, 16));
        } else if (line.rfind("WCTABLE", 0) == 0) {
            section = Wide;
        } else if (line.rfind("0x", 0) == 0 && section != None) {
            unsigned from = 0, to = 0;
            if (std::sscanf(line.c_str(), "%x %x", &from, &to) != 2) continue;
            if (section == Single) table.toUnicode.push_back({BytesOf(from), static_cast<char16_t>(to)});
            // These rows give only the trail byte. With lead 0x81, a row starting 0x40 stands for
            // 0x8140, so the bytes 81 40.
            if (section == Double) table.toUnicode.push_back({BytesOf(lead << 8 | from), static_cast<char16_t>(to)});
            // Here the first column is the character and the second its bytes, the reverse of the
            // other two sections.
            if (section == Wide) table.fromUnicode.push_back({BytesOf(to), static_cast<char16_t>(from)});
        }
    }
    return table;
}

// Parsed on the first call and then shared by the tests in this process; it is const, so no test
// can change it for the next.
const BestFitTable& Table() {
    static const BestFitTable table = LoadBestFit();
    return table;
}

// Going through unsigned char keeps bytes from 0x80 up from being sign-extended to something like
// ffffffb1. Each byte is followed by a space, which is why the messages below continue without
// one.
std::string Hex(std::string_view bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes) out << std::hex << static_cast<unsigned>(c) << ' ';
    return out.str();
}

class BestFit936 : public ::testing::Test {
protected:
    // Without this, the loops over an empty table would pass having checked nothing. A skip in
    // SetUp also keeps the test body from running.
    void SetUp() override {
        if (Table().toUnicode.empty()) GTEST_SKIP() << "../shared/reference/bestfit936.txt is not there";
    }
};

// Fixed counts catch a parser that loses rows; the mapping tests only look at the rows that were
// read.
TEST_F(BestFit936, TableIsComplete) {
    EXPECT_EQ(Table().toUnicode.size(), 24070u);
    EXPECT_EQ(Table().fromUnicode.size(), 24482u);
}

TEST_F(BestFit936, EveryByteSequenceConvertsToItsUnicodeCharacter) {
    int failures = 0;
    for (const auto& mapping : Table().toUnicode) {
        const std::u16string wide = Utf16FromCp936(mapping.bytes);
        // The counter is raised only on a mismatch, so it ends as the full number of failures
        // while just the first ten are printed.
        if (wide != std::u16string(1, mapping.unicode) && ++failures <= 10) {
            ADD_FAILURE() << "bytes " << Hex(mapping.bytes) << "should give U+" << std::hex
                          << static_cast<unsigned>(mapping.unicode);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(BestFit936, EveryUnicodeEntryConvertsToItsBytesIncludingBestFit) {
    int failures = 0;
    for (const auto& mapping : Table().fromUnicode) {
        const std::string bytes = Cp936FromUtf16(std::u16string(1, mapping.unicode));
        if (bytes != mapping.bytes && ++failures <= 10) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(mapping.unicode) << " should give "
                          << Hex(mapping.bytes) << "but gave " << Hex(bytes);
        }
    }
    EXPECT_EQ(failures, 0);
}

// Starts from the bytes, since starting from Unicode would fail for best-fit entries: "²" becomes
// "2" and stays "2".
TEST_F(BestFit936, EveryMappedCharacterRoundTripsThroughUtf16AndUtf8) {
    int failures = 0;
    for (const auto& mapping : Table().toUnicode) {
        if (mapping.bytes == std::string(1, '\0')) continue;
        const bool utf16 = Cp936FromUtf16(Utf16FromCp936(mapping.bytes)) == mapping.bytes;
        const bool utf8 = Cp936FromUtf8(Utf8FromCp936(mapping.bytes)) == mapping.bytes;
        if (!(utf16 && utf8) && ++failures <= 10) ADD_FAILURE() << "no round trip for " << Hex(mapping.bytes);
    }
    EXPECT_EQ(failures, 0);
}

// Encodes without the code under test, so that the expected text is independent of it. One unit
// needs at most three bytes: U+E02F gives EE 80 AF. Surrogate halves get no special treatment.
std::string Utf8Of(char16_t unit) {
    if (unit < 0x80) return std::string(1, static_cast<char>(unit));
    if (unit < 0x800) return {static_cast<char>(0xC0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3F))};
    return {static_cast<char>(0xE0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3F)),
            static_cast<char>(0x80 | (unit & 0x3F))};
}

// Every character within a text, among ASCII and other characters: the same UTF-8 as alone.
TEST_F(BestFit936, EveryCharacterConvertsToUtf8WithinAText) {
    int failures = 0;
    std::string all, expected;
    for (const auto& mapping : Table().toUnicode) {
        if (mapping.bytes.size() != 2) continue;
        const std::string utf8 = Utf8Of(mapping.unicode);
        // "b" is 0x62, which is also a valid trail byte, so a converter that loses its place
        // between lead and trail would swallow it and show up here.
        if (Utf8FromCp936("a" + mapping.bytes + "b") != "a" + utf8 + "b" && ++failures <= 10) {
            ADD_FAILURE() << "bytes " << Hex(mapping.bytes) << "within a text";
        }
        all += mapping.bytes + "-";
        expected += utf8 + "-";
    }
    EXPECT_EQ(failures, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts; the loop above
    // already names single characters that go wrong.
    EXPECT_TRUE(Utf8FromCp936(all) == expected);
    // One byte that starts no character in a long text: the rest is converted all the same.
    EXPECT_TRUE(Utf8FromCp936("\x80" + all) == "€" + expected);
    // A lead byte with nothing after it becomes one "?", and the text before it must stay as it
    // was.
    EXPECT_TRUE(Utf8FromCp936(all + "\x81") == expected + "?");
}

TEST(Codepage, ConvertsTheSystemsOwnCharacters) {
    EXPECT_EQ(Cp936FromUtf8("\xEE\x80\xAF"), std::string(kMaterialSeparator));  // U+E02F
    EXPECT_EQ(Utf8FromCp936(kMaterialSeparator), std::string(kMaterialSeparatorUtf8));
    EXPECT_EQ(Cp936FromUtf8("€"), "\x80");
    EXPECT_EQ(Cp936FromUtf8("m²"), "m2");
    EXPECT_EQ(Utf8FromCp936(Cp936FromUtf8("说明: 工程导入完成!")), "说明: 工程导入完成!");
    EXPECT_EQ("编号"_cp, "\xB1\xE0\xBA\xC5");
}

// Input that cannot be converted has to leave a visible "?" in its place, in both directions, with
// the text around it kept.
TEST(Codepage, NothingIsDroppedSilently) {
    // The literals with an emoji are split before "b" because a hex escape takes in every hex
    // digit that follows, and "b" is one.
    struct Case {
        std::string utf8;
        std::string cp936;
    } cases[] = {
#ifdef _WIN32
        {"a\xF0\x9F\x98\x80" "b", "a??b"},  // outside the code page: the platform's "?" for each UTF-16 unit
#else
        {"a\xF0\x9F\x98\x80" "b", "a?b"},  // a character outside the code page
#endif
        {"\xE0\xB8\x81", "?"},             // Thai has no mapping
        {"x\xFFy", "x?y"},                 // invalid UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(Cp936FromUtf8(c.utf8), c.cp936) << c.utf8;

    struct Invalid {
        std::string cp936;
        std::string utf8;
    } invalid[] = {
        {"a\x81", "a?"},         // a lead byte at the end
#ifndef _WIN32  // the platform's own rule there (Wine takes the byte along: "?b")
        {"\x81 b", "? b"},       // a lead byte before a byte that cannot follow it keeps that byte
#endif
        {"\xA1\xA1z", "　z"},    // the ideographic space, then ASCII
    };
    // The message shows the input as hex, as these bytes are not valid text to print.
    for (const auto& c : invalid) EXPECT_EQ(Utf8FromCp936(c.cp936), c.utf8) << Hex(c.cp936);
}

}  // namespace
}  // namespace p2q
