// Values set and read through their text form, as the table component converts them.

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>

#include "platform/error.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/paradox/px_value_codec.h"
#include "platform/text/codepage.h"
#include "tests/platform/paradox/px_test_support.h"

namespace p2q {
namespace {

// The order counts: the stored-bytes test below addresses the first eight fields by their index. A
// new type belongs at the end, or those numbers have to change too.
const std::vector<ParadoxField> kEveryType = {
    {"A", ParadoxType::Alpha, 10},  {"N", ParadoxType::Number},   {"C", ParadoxType::Currency},
    {"S", ParadoxType::Short},      {"I", ParadoxType::Long},     {"L", ParadoxType::Logical},
    {"D", ParadoxType::Date},       {"T", ParadoxType::Time},     {"TS", ParadoxType::Timestamp},
    {"Plus", ParadoxType::AutoInc}, {"M", ParadoxType::Memo, 20}, {"B", ParadoxType::Blob, 20},
    {"F", ParadoxType::FormattedMemo, 20}};

// The text a field shows after it was assigned `text` and the record was posted and read again.
std::string Stored(const test::TempDir& dir, const char* field, const std::string& text) {
    // Each call adds one record to the same table "V", which the test must have created, so the
    // table grows from case to case.
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
    table.Append();
    table.SetText(field, text);
    table.Post();
    // A second table object reads the value, so the text comes from the files and not from the
    // record buffer it was assigned in.
    ParadoxTable again = ParadoxTable::Open(dir.path().string(), "V");
    // Open stands on the first record, so RecordCount - 1 steps lead to the last one, the record
    // just posted: with 3 records, Next runs twice.
    for (std::size_t i = 1; i < again.RecordCount(); ++i) again.Next();
    return again.Text(field);
}

TEST(ParadoxValues, TextsConvertAsTheTableComponentConvertsThem) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "V", kEveryType);
    struct Case {
        const char* field;
        std::string text;
        std::string shown;
    };
    // `shown` differs from `text` where the value is put into its standard form. A Number shows at
    // most 15 significant digits, so 123456789012345678 ends in ...346E17; a beginning of a word
    // such as "TR" is enough for a Logical; a Timestamp without a time gets midnight.
    const Case cases[] = {
        {"N", "563.363", "563.363"},
        {"N", "1e-7", "1E-7"},
        {"N", "-0.1", "-0.1"},
        {"N", " 12 ", "12"},
        {"N", "0", "0"},
        {"N", "123456789012345678", "1.23456789012346E17"},
        {"N", "0.1234567890123456789", "0.123456789012346"},
        {"C", "1.5", "1.5"},
        {"C", "-1234.5678", "-1234.5678"},
        {"S", "-32767", "-32767"},
        {"S", "+12", "12"},
        {"I", "2147483647", "2147483647"},
        {"I", "-2147483647", "-2147483647"},
        {"L", "True", "True"},
        {"L", "f", "False"},
        {"L", "TR", "True"},
        {"D", "2024-03-05", "2024-03-05"},
        {"D", "2024/3/5", "2024-03-05"},
        {"D", "0001-01-01", "0001-01-01"},
        {"D", "2000-02-29", "2000-02-29"},
        {"T", "8:05", "08:05:00"},
        {"T", "23:59:59", "23:59:59"},
        {"TS", "2024-03-05 13:14:15", "2024-03-05 13:14:15"},
        {"TS", "1999/12/31", "1999-12-31 00:00:00"},
        {"A", "plain", "plain"},
        {"A", "0123456789", "0123456789"},
        {"A", "0123456789abc", "0123456789"},
        {"A", "一二三四五六", "一二三四五"},  // 12 bytes, cut between characters
        {"A", "a一二三四五", "a一二三四"},    // 11 bytes: the tenth byte would cut 五 in half
        {"M", "short memo", "short memo"},
    };
    for (const Case& c : cases) {
        // The literals are UTF-8 but the table holds code page 936, and the field's size counts
        // those bytes: 一二三四五六 has 12 there and 18 in UTF-8.
        EXPECT_EQ(Stored(dir, c.field, Cp936FromUtf8(c.text)), Cp936FromUtf8(c.shown)) << c.field << " \"" << c.text << "\"";
    }
}

TEST(ParadoxValues, EmptyTextIsNullAndNullReadsAsEmptyText) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "V", kEveryType);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
    table.Append();
    // Zero and False are assigned on purpose, to show that they are stored differently from NULL.
    table.SetText("N", "0");
    table.SetText("L", "False");
    table.SetText("S", "0");
    table.SetText("A", "");
    table.SetText("M", "");
    table.Post();
    for (const ParadoxField& field : kEveryType) {
        // Plus is not assigned here but gets its number with the new record, so it belongs to the
        // fields with a value. The rest are NULL, whether they were given an empty text or left
        // alone.
        const bool zero = field.name == "N" || field.name == "L" || field.name == "S" || field.name == "Plus";
        EXPECT_EQ(table.IsNull(field.name), !zero) << field.name;
        if (!zero) {
            EXPECT_EQ(table.Text(field.name), "") << field.name;
        }
    }
    EXPECT_EQ(table.Text("N"), "0");  // zero is a value, not NULL
    EXPECT_EQ(table.Text("Plus"), "1");
}

TEST(ParadoxValues, TextsThatAreNoValueOfTheTypeAreRefusedNamingTableFieldAndText) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "V", kEveryType);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
    table.Append();
    // Several cases lie just past a limit: 32768 is one above the largest Short, and 2023 has no
    // 29 February. -2147483648 would fit 32 bits but is refused as well; it is the number pxlib
    // shows for a NULL Long.
    const std::pair<const char*, const char*> cases[] = {
        {"N", "abc"}, {"N", "1.2.3"}, {"C", "12元"}, {"S", "32768"}, {"S", "1.5"}, {"I", "2147483648"},
        {"I", "-2147483648"}, {"L", "yes"}, {"D", "2023-02-29"}, {"D", "5.3.2024"}, {"T", "24:00"}, {"TS", "2024-01-01 x"}};
    for (const auto& [field, text] : cases) {
        try {
            table.SetText(field, Cp936FromUtf8(text));
            // Reached only when nothing was thrown; without it an accepted text would pass
            // unnoticed.
            ADD_FAILURE() << field << " took \"" << text << "\"";
        } catch (const Error& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Invalid);
            const std::string message = error.what();
            EXPECT_NE(message.find("V.DB"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + field + "\""), std::string::npos) << message;
            // The message carries the text in code page 936, so the search has to use the
            // converted bytes.
            EXPECT_NE(message.find(Cp936FromUtf8(text)), std::string::npos) << message;
        }
    }
    // The record being edited keeps what was assigned before.
    table.SetText("N", "7");
    EXPECT_THROW(table.SetText("N", "x"), Error);
    EXPECT_EQ(table.Text("N"), "7");
}

TEST(ParadoxValues, ReadOnlyFieldsAndAssignmentsOutsideEditingAreRefused) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "V", kEveryType);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
    try {
        // The table has just been opened and is not editing, so even a plain text field refuses.
        table.SetText("A", "x");
        ADD_FAILURE() << "assigned outside editing";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Refused);
    }
    table.Append();
    try {
        // Append has started a record by now, so the refusal is due to the field's type and not to
        // the state.
        table.SetText("Plus", "5");
        ADD_FAILURE() << "assigned an autoincrement field";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Refused);
        EXPECT_NE(std::string(error.what()).find("Plus"), std::string::npos);
    }
    try {
        // An unknown name has its own error kind, which lets a caller tell it from a field that
        // may not be written.
        table.SetText("Nope", "5");
        ADD_FAILURE() << "assigned a missing field";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotFound);
        EXPECT_NE(std::string(error.what()).find("Nope"), std::string::npos);
    }
}

// A value handed on as stored reads as the value it came from, in every type that has stored
// bytes of its own; memo fields and bytes of another size are refused. The bytes of a text and
// the text of bytes, worked out without a record, are those a record gets and gives.
TEST(ParadoxValues, StoredBytesHandedOnReadAsTheValueTheyCameFrom) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "V", kEveryType);
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
    // The numbers are positions in kEveryType, from 0 for A to 7 for T.
    const std::vector<std::pair<int, std::string>> values = {
        {0, "柱 C30"_cp}, {1, "0.30000000000000004"}, {2, "12.5"}, {3, "-7"}, {4, "123456"},
        {5, "True"},      {6, "2026-12-18"},           {7, "10:30:00"}};
    table.Append();
    for (const auto& [field, text] : values) table.SetText(field, text);
    std::vector<std::string> stored;
    // The bytes are read while the record is still being edited, before Post.
    for (const auto& [field, text] : values) stored.push_back(table.StoredBytes(field));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto& [field, text] = values[i];
        const ParadoxField& definition = table.Fields()[static_cast<std::size_t>(field)];
        std::string bytes, back;
        EXPECT_TRUE(ParadoxTable::StoredBytesFor(definition, 936, text, bytes)) << text;
        EXPECT_EQ(bytes, stored[i]) << text;
        EXPECT_TRUE(ParadoxTable::TextOfStored(definition, stored[i], back)) << text;
        // Compared with the table's text and not with the assigned one, since storing can change
        // what is shown: 0.30000000000000004 has 17 digits and a Number shows at most 15.
        EXPECT_EQ(back, table.Text(field)) << text;
        EXPECT_TRUE(ParadoxTable::StoredBytesFor(definition, 936, "", bytes));
        // NULL has the same size as a value and consists of zero bytes in all eight types, and it
        // reads back as an empty text.
        EXPECT_EQ(bytes, std::string(stored[i].size(), '\0')) << "an empty text is NULL";
        EXPECT_TRUE(ParadoxTable::TextOfStored(definition, bytes, back));
        EXPECT_EQ(back, "");
    }
    {
        // Cut between whole characters in code page 936 only.
        const ParadoxField& alpha = table.Fields()[0];
        std::string bytes, text;
        // Six characters of 2 bytes make 12, and the field holds 10, so five whole characters
        // remain.
        EXPECT_TRUE(ParadoxTable::StoredBytesFor(alpha, 936, "柱柱柱柱柱柱"_cp, bytes));
        EXPECT_TRUE(ParadoxTable::TextOfStored(alpha, bytes, text));
        EXPECT_EQ(text, "柱柱柱柱柱"_cp);
        // Here the text has 11 bytes and is cut at the tenth, through the middle of the last
        // character. Code page 936 would stop at 9; in 1252 each byte is a character, so 10
        // remain.
        EXPECT_TRUE(ParadoxTable::StoredBytesFor(alpha, 1252, "x柱柱柱柱柱"_cp, bytes));
        EXPECT_TRUE(ParadoxTable::TextOfStored(alpha, bytes, text));
        EXPECT_EQ(text.size(), 10u);
    }
    {
        const ParadoxField& number = table.Fields()[1];
        const ParadoxField& memo = table.Fields()[static_cast<std::size_t>(table.FindField("M"))];
        // Both strings start with a known content to show that a failed call leaves its output
        // alone; "keptkept" below checks all four calls.
        std::string bytes = "kept", text = "kept";
        EXPECT_FALSE(ParadoxTable::StoredBytesFor(number, 936, "abc", bytes));
        EXPECT_FALSE(ParadoxTable::TextOfStored(number, "1234", text));
        EXPECT_FALSE(ParadoxTable::StoredBytesFor(memo, 936, "x", bytes));
        // The 20 bytes equal the memo field's declared size, so it is the type that is refused
        // here and not the length.
        EXPECT_FALSE(ParadoxTable::TextOfStored(memo, std::string(20, '\0'), text));
        EXPECT_EQ(bytes + text, "keptkept");
    }
    table.Post();
    table.Append();
    // The second record is built from the first one's bytes alone, with no text involved.
    for (std::size_t i = 0; i < values.size(); ++i) table.SetStoredBytes(values[i].first, stored[i]);
    table.Post();
    ParadoxTable again = ParadoxTable::Open(dir.path().string(), "V");
    // One step leads to the second record, while `first` stays on the original, so both can be
    // read side by side.
    again.Next();
    const ParadoxTable first = ParadoxTable::Open(dir.path().string(), "V");
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(again.Text(values[i].first), first.Text(values[i].first)) << values[i].second;
        // Equal texts would not be enough, as they can hide digits beyond the fifteenth; the bytes
        // must match too.
        EXPECT_EQ(again.StoredBytes(values[i].first), stored[i]) << values[i].second;
    }
    // A new record is opened so that the calls below fail because of the field or the size and not
    // because the table is not editing. It is not posted.
    table.Append();
    for (const char* memo : {"M", "B", "F"}) {
        EXPECT_THROW(table.StoredBytes(table.FindField(memo)), Error) << memo;
        EXPECT_THROW(table.SetStoredBytes(table.FindField(memo), std::string(20, '\0')), Error) << memo;
    }
    try {
        // Field 1 is a Number, which takes 8 bytes and gets 4 here.
        table.SetStoredBytes(1, "1234");
        ADD_FAILURE() << "took bytes of another size";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Invalid);
    }
}

// A number handed from one field to another as its text would hand it gives the bytes the text
// gives, whether it is taken as it is (a number that comes back from its text as itself) or
// through its text: every kind of double, and random bit patterns.
TEST(ParadoxValues, NumbersHandedOnThroughTheirTextGiveTheBytesTheTextGives) {
    const ParadoxField number{"N", ParadoxType::Number, 8}, currency{"C", ParadoxType::Currency, 8};
    const ParadoxField alpha{"A", ParadoxType::Alpha, 30};
    // The first entry is NULL, which has to pass through both ways like the numbers.
    std::vector<std::string> stored = {std::string(8, '\0')};
    // The list mixes short decimals, which survive 15 digits, with values that do not, such as 1.0
    // / 3, and adds the ends of the double range, infinity and NaN.
    const double values[] = {0.0,
                             -0.0,
                             1,
                             -1,
                             123.45,
                             2853.32,
                             0.1,
                             1.0 / 3,
                             0.30000000000000004,
                             1e300,
                             -1e-300,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             123456789012345,
                             1234567890123456,
                             0.123456789012345,
                             0.1234567890123456,
                             1e15,
                             1e16,
                             99999.99,
                             1e-5,
                             1.5e-5,
                             1e21};
    unsigned char bytes[8];
    for (const double value : values) {
        px::EncodeDouble(value, bytes);
        stored.emplace_back(reinterpret_cast<const char*>(bytes), 8);
    }
    // The fixed seed gives the same numbers in each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random();
        // Odd rounds replace the random bits by an amount with two decimals: 1234567 becomes
        // 12345.67. Bare bit patterns would hardly ever give such short numbers.
        if (i % 2) bits = std::bit_cast<std::uint64_t>(static_cast<double>(random() % 10000000) / 100);  // prices
        px::EncodeDouble(std::bit_cast<double>(bits), bytes);
        stored.emplace_back(reinterpret_cast<const char*>(bytes), 8);
    }
    std::size_t taken = 0, converted = 0;
    for (const std::string& from : stored) {
        for (const auto& [source, target] : {std::pair{number, number}, std::pair{currency, currency},
                                             std::pair{number, currency}, std::pair{number, alpha}}) {
            // The two results start out equal but are compared only after success, so "none"
            // cannot pass for a match.
            std::string text, viaText = "none", handed = "none";
            // The slow way serves as the reference: stored bytes to text, then text to the
            // target's bytes. The second step runs only if the first one succeeded.
            const bool textOk = ParadoxTable::TextOfStored(source, from, text) &&
                                ParadoxTable::StoredBytesFor(target, 936, text, viaText);
            converted += textOk ? 1 : 0;
            // Both ways must also agree on failure, so the flags are compared before the bytes.
            EXPECT_EQ(ParadoxTable::StoredBytesThroughText(source, from, target, 936, handed), textOk) << text;
            if (textOk) {
                EXPECT_EQ(handed, viaText) << text;
            }
        }
        // Counted once for each stored number, while `converted` counts each of the four field
        // pairs.
        taken += px::NumberKeepsThroughText(reinterpret_cast<const unsigned char*>(from.data())) ? 1 : 0;
    }
    // The odd rounds give 1000 prices, so passing 1000 also takes some of the other values. These
    // two bounds make sure that both ways through StoredBytesThroughText are tried.
    EXPECT_GT(taken, 1000u) << "most prices are taken as they are";
    EXPECT_LT(taken, stored.size()) << "some numbers go through their text";
    // There are 2026 stored values and four pairs, 8104 attempts in all, of which more than 6078
    // must succeed. Otherwise the loop could pass by comparing failures only.
    EXPECT_GT(converted, 3 * stored.size()) << "the texts of almost every number are numbers";
}

TEST(ParadoxValues, AutoincrementNumbersNewRecordsOnwards) {
    test::TempDir dir;
    CreateParadoxTable(dir.path().string(), "V", kEveryType);
    {
        // The table object ends with this block, so the number for the fourth record has to come
        // from the files and not from memory.
        ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
        for (int i = 0; i < 3; ++i) {
            table.Append();
            table.SetText("A", "x");
            table.Post();
        }
    }
    ParadoxTable table = ParadoxTable::Open(dir.path().string(), "V");
    table.Append();
    table.SetText("A", "y");
    table.Post();
    std::vector<std::string> numbers;
    for (table.First(); !table.Eof(); table.Next()) numbers.push_back(table.Text("Plus"));
    // Numbering starts at 1 and goes on with 4 after reopening, neither starting again nor leaving
    // a gap.
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
}

}  // namespace
}  // namespace p2q
