// Damaged files give a p2q::Error that names the file (and where known the table and page):
// never a crash, a hang, or another exception. Files from fuzzing are kept in damaged_files/.

#include <gtest/gtest.h>

#include <random>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_format.h"
#include "platform/jet/jet_table_def.h"
#include "platform/jet/jet_update.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "tests/support/test_support.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t kPage = jet::kPageSize;

// Reads everything; the error's message when there is one.
std::optional<std::string> ReadEverything(const std::string& bytes) {
    try {
        const JetDatabase db = JetDatabase::FromBytes(bytes, "damaged.mdb");
        for (const std::string& name : db.TableNames()) {
            db.Scan(name, [](const JetRowLocation&, std::span<const JetValue> row) {
                for (const JetValue& value : row) JetValueText(value);
            });
        }
        return std::nullopt;
    } catch (const Error& error) {
        return std::string(error.what());
    }
}

// A small file with a chained memo, many rows over several pages.
std::string SampleFile(const test::TempDir& dir) {
    JetWriter writer;
    writer.AddTable({"QDGCLJK", {{"id", JetType::Long}, {"QDH", JetType::Text, 50}, {"SM", JetType::Memo}}});
    const std::string chained(9000, 'm'), single(2000, 's'), code = "010101001";
    for (int i = 0; i < 200; ++i) {
        const std::string& memo = i == 7 ? chained : (i == 3 || i == 5) ? single : code;
        writer.AddRow("QDGCLJK", {jet::JetInteger(i), jet::JetText(code), jet::JetText(memo)});
    }
    writer.Save(dir / "sample.tdb");
    return test::ReadFileBytes(dir / "sample.tdb");
}

void Put32At(std::string& bytes, std::size_t offset, std::uint32_t value) {
    jet::Put32(reinterpret_cast<unsigned char*>(bytes.data()) + offset, value);
}

std::uint32_t FirstDataPageOf(const std::string& bytes, std::uint32_t tdef) {
    for (std::uint32_t p = 0; p < bytes.size() / kPage; ++p) {
        const auto* page = reinterpret_cast<const unsigned char*>(bytes.data()) + p * kPage;
        if (page[0] == 1 && jet::Get32(page + 4) == tdef) return p;
    }
    return 0;
}

TEST(JetBadInput, CraftedDamageIsReportedWithFileTableAndPage) {
    test::TempDir dir;
    const std::string good = SampleFile(dir);
    ASSERT_EQ(ReadEverything(good), std::nullopt);
    const std::uint32_t tdef = JetDatabase::FromBytes(good, "x").Definition("QDGCLJK").tdefPage;
    // One long-value page with the memos of rows 3 and 5, then the chained memo's three pieces,
    // written last piece first: pages A, B, C with C -> B -> A.
    std::vector<std::uint32_t> lvalPages;
    for (std::uint32_t p = 0; p < good.size() / kPage; ++p) {
        if (good.compare(p * kPage + 4, 4, "LVAL") == 0) lvalPages.push_back(p);
    }
    ASSERT_EQ(lvalPages.size(), 4u);
    const std::uint32_t lvalPage = lvalPages[1];

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::vector<std::string> messageParts;
    };
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }, {"damaged.mdb"}},
        {"truncated inside the header", [](std::string& b) { b.resize(100); }, {"damaged.mdb"}},
        {"truncated after the catalog", [](std::string& b) { b.resize(3 * kPage + 17); }, {"damaged.mdb", "page"}},
        {"definition loops onto itself", [&](std::string& b) { Put32At(b, tdef * kPage + 4, tdef); }, {"QDGCLJK", "loop"}},
        {"catalog points at a data page", [&](std::string& b) { b[tdef * kPage] = 0x01; }, {"QDGCLJK", "not a table definition"}},
        {"slot offset outside the page", [&](std::string& b) {
             for (std::uint32_t p = 0; p < b.size() / kPage; ++p) {
                 if (b[p * kPage] == 1 && jet::Get32(reinterpret_cast<const unsigned char*>(b.data()) + p * kPage + 4) == tdef) {
                     b[p * kPage + 14] = 0x05;  // slot 0 now starts inside the slot table
                     b[p * kPage + 15] = 0x00;
                     break;
                 }
             }
         }, {"QDGCLJK", "page", "outside"}},
        {"row count beyond the page", [&](std::string& b) {
             for (std::uint32_t p = 0; p < b.size() / kPage; ++p) {
                 if (b[p * kPage] == 1 && jet::Get32(reinterpret_cast<const unsigned char*>(b.data()) + p * kPage + 4) == tdef) {
                     b[p * kPage + 12] = '\xFF';
                     b[p * kPage + 13] = '\x7F';
                     break;
                 }
             }
         }, {"page", "row count"}},
        {"long value chain loops", [&](std::string& b) {
             // The middle piece points back at the first: C -> B -> C.
             const auto* page = reinterpret_cast<const unsigned char*>(b.data()) + lvalPages[2] * kPage;
             Put32At(b, lvalPages[2] * kPage + (jet::Get16(page + 14) & 0x1FFF), lvalPages[3] << 8);
         }, {"QDGCLJK", "SM", "loop"}},
        {"two rows share one long value", [&](std::string& b) {
             // Rows 3 and 5 each keep 2,000 compressed characters on a long-value page; row 5's
             // header is made to point at row 3's data.
             std::string header(4, '\0');
             jet::Put32(reinterpret_cast<unsigned char*>(header.data()), (2000 + 2) | 0x40000000u);
             const std::size_t first = b.find(header);
             const std::size_t second = b.find(header, first + 1);
             ASSERT_NE(second, std::string::npos);
             b.replace(second + 4, 4, b.substr(first + 4, 4));
         }, {"QDGCLJK", "SM", "another value"}},
        {"a data page zeroed", [&](std::string& b) {
             const std::uint32_t p = FirstDataPageOf(b, tdef);
             std::fill(b.begin() + p * kPage, b.begin() + (p + 1) * kPage, '\0');
         }, {"QDGCLJK", "page " + std::to_string(FirstDataPageOf(good, tdef)), "page type 0"}},
        {"a data page of another table listed", [&](std::string& b) {
             Put32At(b, FirstDataPageOf(b, tdef) * kPage + 4, tdef + 1);
         }, {"QDGCLJK", "belongs to page"}},
        {"the definition counts another number of rows", [&](std::string& b) {
             Put32At(b, tdef * kPage + jet::kTdefRowCountOffset, 201);
         }, {"QDGCLJK", "201 rows", "hold 200"}},
        {"long value pointer beyond the file", [&](std::string& b) {
             b.resize(lvalPage * kPage + kPage / 2);  // the chain's pages are gone
         }, {"page", "beyond the end"}},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const auto message = ReadEverything(bytes);
        ASSERT_TRUE(message.has_value()) << c.what << ": read without complaint";
        for (const std::string& part : c.messageParts) {
            EXPECT_NE(message->find(part), std::string::npos) << c.what << ": \"" << *message << "\" lacks \"" << part << "\"";
        }
    }
}

// Every row's text, or the error's message.
std::string DumpOrError(const std::string& bytes) {
    try {
        const JetDatabase db = JetDatabase::FromBytes(bytes, "damaged.mdb");
        std::string dump;
        for (const std::string& name : db.TableNames()) {
            db.Scan(name, [&](const JetRowLocation&, std::span<const JetValue> row) {
                for (const JetValue& value : row) dump += JetValueText(value) + '|';
                dump += '\n';
            });
        }
        return dump;
    } catch (const Error& error) {
        return std::string("error: ") + error.what();
    }
}

// A zeroed page of a file (as a disk fault leaves it) either changes nothing that is read or gives
// an error: rows never go missing without a word.
TEST(JetBadInput, AZeroedPageNeverLosesRowsSilently) {
    test::TempDir dir;
    std::vector<std::string> files = {SampleFile(dir)};
    if (test::HaveFixtures()) files.push_back(test::ReadFileBytes(test::FixturesDir() / "jet" / "wencui_data.mdb"));
    for (const std::string& good : files) {
        const std::string expected = DumpOrError(good);
        ASSERT_EQ(expected.rfind("error: ", 0), std::string::npos) << expected;
        for (std::size_t p = 0; p < good.size() / kPage; ++p) {
            std::string zeroed = good;
            std::fill(zeroed.begin() + static_cast<long>(p * kPage), zeroed.begin() + static_cast<long>((p + 1) * kPage), '\0');
            const std::string read = DumpOrError(zeroed);
            if (read.rfind("error: ", 0) != 0) {
                EXPECT_EQ(read, expected) << "page " << p << " zeroed";
            }
        }
    }
}

TEST(JetBadInput, ZeroedAndRandomPagesNeverCrash) {
    test::TempDir dir;
    std::vector<std::string> files = {SampleFile(dir)};
    if (test::HaveFixtures()) files.push_back(test::ReadFileBytes(test::FixturesDir() / "jet" / "wencui_data.mdb"));
    std::mt19937 random(20240601);
    for (const std::string& good : files) {
        for (std::size_t p = 0; p < good.size() / kPage; ++p) {
            std::string zeroed = good;
            std::fill(zeroed.begin() + static_cast<long>(p * kPage), zeroed.begin() + static_cast<long>((p + 1) * kPage), '\0');
            ReadEverything(zeroed);
            std::string noisy = good;
            for (std::size_t i = p * kPage; i < (p + 1) * kPage; ++i) noisy[i] = static_cast<char>(random());
            ReadEverything(noisy);
            std::string flipped = good;  // a few bytes of a page changed keep the rest of the structure
            for (int k = 0; k < 8; ++k) flipped[p * kPage + random() % kPage] = static_cast<char>(random());
            ReadEverything(flipped);
        }
    }
}

// Damaged files kept from fuzzing (each reaches a different check) and any file the fuzz target
// ever failed on: every one gives a clear error that names the file.
TEST(JetBadInput, KeptDamagedFilesGiveAnErrorNamingTheFile) {
    const fs::path folder = fs::path(P2Q_SOURCE_DIR) / "tests/platform/jet/damaged_files/read";
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto message = ReadEverything(test::ReadFileBytes(entry.path()));
        ASSERT_TRUE(message.has_value()) << entry.path() << " read without complaint";
        EXPECT_EQ(message->rfind("damaged.mdb: ", 0), 0u) << entry.path() << ": " << *message;
        ++files;
    }
    EXPECT_GE(files, 7u);
}

// Files the updater's fuzz target failed on: updating some rows of every table (longest value,
// short, empty, null) ends in success or a p2q::Error, and what was written reads without error.
TEST(JetBadInput, UpdatesOfKeptDamagedFilesEndCleanly) {
    const fs::path folder = fs::path(P2Q_SOURCE_DIR) / "tests/platform/jet/damaged_files/update";
    test::TempDir dir;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const fs::path copy = dir / entry.path().filename().string();
        fs::copy_file(entry.path(), copy);
        ++files;
        try {
            JetUpdateBatch batch(copy);
            const JetDatabase db = JetDatabase::Open(copy);
            std::size_t n = 0;
            for (const std::string& name : db.TableNames()) {
                const JetTableInfo& info = db.Table(name);
                for (const JetColumn& column : info.columns) {
                    if ((column.type != JetType::Text && column.type != JetType::Memo) || column.indexed) continue;
                    const std::size_t longest = column.type == JetType::Memo ? 3000 : column.TextLength();
                    db.Scan(name, [&](const JetRowLocation& at, std::span<const JetValue>) {
                        const std::size_t kind = n++ % 4;
                        if (kind == 3) {
                            batch.Set(name, at, column.name, std::nullopt);
                        } else {
                            batch.Set(name, at, column.name, std::string(kind == 0 ? longest : kind == 1 ? 1 : 0, 'q'));
                        }
                    });
                }
            }
            batch.Commit();
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(entry.path().filename().string()), std::string::npos) << error.what();
            continue;
        }
        EXPECT_EQ(ReadEverything(test::ReadFileBytes(copy)), std::nullopt) << entry.path();
    }
    EXPECT_GE(files, 1u);
}

}  // namespace
}  // namespace p2q
