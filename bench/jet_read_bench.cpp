// Reader benchmark: reads a large quantity file (QDGCLJK 100,000 rows, DEGCLJK 300,000 rows, Chinese
// names, multi-line memos) completely with our engine and with mdb-export, and prints the ratio of
// the two times measured in this run and our peak memory against the file's size. The file is
// generated once into the build folder.
//
//     jet_read_bench [FILE]      (default: <build>/bench-data/quantities.tdb)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/fs/heap_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_update.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// These literals are UTF-8; every text built from them passes through Cp936FromUtf8 before it goes
// to the writer.
const char* const kParts[] = {"混凝土", "钢筋", "模板", "砌体", "基础", "柱", "梁", "板", "墙", "楼梯", "屋面", "防水",
                              "保温", "抹灰", "涂料", "门窗", "脚手架", "垫层", "土方", "回填", "独立基础", "现浇", "预制", "构造柱"};
const char* const kGrades[] = {"C15", "C20", "C25", "C30", "C35", "C40", "M5.0", "M7.5", "M10", "HRB400", "HPB300"};

// Uses the raw generator output, since the standard distributions may give different values in
// different standard libraries. count must not be zero.
std::string Pick(std::mt19937& random, const char* const* items, std::size_t count) {
    return items[random() % count];
}

std::string Name(std::mt19937& random) {
    std::string name = Pick(random, kParts, std::size(kParts)) + Pick(random, kParts, std::size(kParts));
    return name + " " + Pick(random, kGrades, std::size(kGrades));
}

// random() % 5 is 0 to 4, so a memo has 2 to 6 numbered lines, each ending in CRLF, the last one
// included.
std::string Memo(std::mt19937& random) {
    std::string memo;
    const int lines = 2 + static_cast<int>(random() % 5);
    for (int i = 1; i <= lines; ++i) {
        memo += std::to_string(i) + "." + Pick(random, kParts, std::size(kParts)) + "种类:" + Name(random) + "，厚度" +
                std::to_string(50 + random() % 300) + "mm\r\n";
    }
    return memo;
}

// Each AddRow lists its values in the order of the AddTable columns, so a column added or moved
// there must change in both places. One generator with a fixed seed serves the whole file: an
// extra draw shifts the values of everything after it.
void Generate(const fs::path& file) {
    std::mt19937 random(42);
    p2q::JetWriter writer;
    using p2q::JetType;
    writer.AddTable({"QDGCLJK",
                     {{"id", JetType::Long}, {"QDH", JetType::Text, 50}, {"DEH", JetType::Text, 50}, {"MC", JetType::Text, 255},
                      {"SM", JetType::Memo}, {"DEHuansuan", JetType::Text, 255}, {"XL", JetType::Double},
                      {"LCH", JetType::Text, 50}, {p2q::Cp936FromUtf8("编号"), JetType::Text, 50}}});
    writer.AddTable({"DEGCLJK",
                     {{"id", JetType::Long}, {"DEH", JetType::Text, 50}, {"MC", JetType::Text, 255},
                      {"DEHuansuan", JetType::Text, 255}, {"XL", JetType::Double}, {"LCH", JetType::Text, 50},
                      {"Mark", JetType::Text, 50}}});
    std::vector<std::string> s(8);
    std::string bill;
    for (int i = 1; i <= 100000; ++i) {
        // Rows 1, 6, 11 and so on are bill rows with a code in QDH; the four rows after each have
        // one in DEH instead, so exactly one of the two columns is filled.
        const bool billRow = i % 5 == 1;
        // "0104" plus a number from 10000000 to 99999998 always makes 12 digits.
        if (billRow) bill = "0104" + std::to_string(10000000 + random() % 89999999);
        s[0] = billRow ? bill : std::string();
        s[1] = billRow ? std::string() : "A" + std::to_string(1 + random() % 20) + "-" + std::to_string(1 + random() % 300);
        s[2] = p2q::Cp936FromUtf8(Name(random));
        s[3] = p2q::Cp936FromUtf8(Memo(random));
        s[4] = random() % 4 == 0 ? p2q::Cp936FromUtf8("换:" + Name(random)) : std::string();
        s[5] = std::to_string(1 + random() % 30);
        s[6] = std::to_string(i);
        writer.AddRow("QDGCLJK", {p2q::jet::JetInteger(i), p2q::jet::JetText(s[0]), p2q::jet::JetText(s[1]),
                                  p2q::jet::JetText(s[2]), p2q::jet::JetText(s[3]), p2q::jet::JetText(s[4]),
                                  p2q::jet::JetNumber(static_cast<double>(random() % 1000000) / 100.0), p2q::jet::JetText(s[5]),
                                  p2q::jet::JetText(s[6])});
    }
    for (int i = 1; i <= 300000; ++i) {
        s[0] = "A" + std::to_string(1 + random() % 20) + "-" + std::to_string(1 + random() % 300);
        s[1] = p2q::Cp936FromUtf8(Name(random));
        s[2] = random() % 4 == 0 ? p2q::Cp936FromUtf8("换:" + Name(random)) : std::string();
        s[3] = std::to_string(1 + random() % 30);
        // Mark stays null here; UpdateEveryMark fills it later, in a copy of the file.
        writer.AddRow("DEGCLJK", {p2q::jet::JetInteger(i), p2q::jet::JetText(s[0]), p2q::jet::JetText(s[1]),
                                  p2q::jet::JetText(s[2]), p2q::jet::JetNumber(static_cast<double>(random() % 1000000) / 1000.0),
                                  p2q::jet::JetText(s[3]), p2q::jet::JetNull()});
    }
    writer.Save(file);
}

// Reads both tables completely, every value rendered as text; returns the rows read.
std::size_t ReadWithEngine(const fs::path& file, std::size_t& textBytes) {
    // textBytes is added to and never reset, so the caller has to start it at zero.
    const p2q::JetDatabase db = p2q::JetDatabase::Open(file);
    std::size_t rows = 0;
    std::string text;
    for (const char* table : {"QDGCLJK", "DEGCLJK"}) {
        db.Scan(table, [&](const p2q::JetRowLocation&, std::span<const p2q::JetValue> row) {
            ++rows;
            for (const p2q::JetValue& value : row) {
                // AppendJetValueText adds to the string, hence the clearing for each value: values
                // of 3 and 5 bytes count as 8, while without it they would count as 3 + 8 = 11.
                text.clear();
                p2q::AppendJetValueText(text, value);
                textBytes += text.size();
            }
        });
    }
    return rows;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The write-back of the by-quota import: an order key into Mark of every DEGCLJK row, one commit.
double UpdateEveryMark(const fs::path& original) {
    // quantities.tdb becomes quantities.update.tdb beside it, so the original keeps its null Marks
    // for the next run. A copy left from an earlier run is overwritten.
    const fs::path copy = fs::path(original).replace_extension(".update.tdb");
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
    // The clock starts once the copy exists and is read before the copy is removed, so only scan,
    // update and commit are timed.
    const auto start = Clock::now();
    std::vector<p2q::JetRowLocation> rows;
    // The temporary database lives until Scan returns and is gone before the batch is created;
    // only the collected locations carry over.
    p2q::JetDatabase::Open(copy).Scan("DEGCLJK", [&](const p2q::JetRowLocation& at, std::span<const p2q::JetValue>) {
        rows.push_back(at);
    });
    p2q::JetUpdateBatch batch(copy);
    char key[16];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Keys run from 000000 to 004999 and then repeat: index 5001 gets 000001. Six digits and
        // the terminator fit the 16 bytes.
        std::snprintf(key, sizeof key, "%06zu", i % 5000);
        batch.Set("DEGCLJK", rows[i], "Mark", key);
    }
    batch.Commit();
    const double seconds = Seconds(start);
    fs::remove(copy);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    p2q::GrowHeapInLargePages();  // as the programs do
    const fs::path file = argc > 1 ? fs::path(argv[1]) : fs::path(P2Q_BENCH_DATA_DIR) / "quantities.tdb";
    try {
        if (!fs::exists(file)) {
            fs::create_directories(file.parent_path());
            std::cout << "generating " << file << " ..." << std::endl;
            // In a child, so that the writer's memory does not count as the reader's.
            const pid_t child = fork();
            if (child == 0) {
                Generate(file);
                // _Exit skips the exit handlers and stream flushing inherited from the parent. If
                // Generate throws a p2q::Error, the child never gets here: its own copy of the
                // catch block below prints the message and returns 1.
                std::_Exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            // If fork fails, status stays 0 and looks like a normal exit; the exists test is what
            // catches that case.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(file)) {
                std::cerr << "generating the benchmark file failed\n";
                return 1;
            }
        }
        const double fileMb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);

        const auto oursStart = Clock::now();
        std::size_t textBytes = 0;
        const std::size_t rows = ReadWithEngine(file, textBytes);
        const double ours = Seconds(oursStart);
        rusage usage{};
        // ru_maxrss is the peak over the whole life of the process, in kilobytes on Linux. It has
        // to be read before UpdateEveryMark runs, whose memory would otherwise count as the
        // reader's.
        getrusage(RUSAGE_SELF, &usage);
        const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

        std::printf("file            %.1f MB, %zu rows, %.1f MB of text\n", fileMb, rows, static_cast<double>(textBytes) / 1048576.0);
        std::printf("our reader      %.3f s\n", ours);
        std::printf("peak memory     %.1f MB (limit: file + 64 MB = %.1f MB) %s\n", peakMb, fileMb + 64,
                    peakMb < fileMb + 64 ? "ok" : "OVER");

        std::printf("update          %.3f s to set Mark in every DEGCLJK row and commit (scan, update, write)\n",
                    UpdateEveryMark(file));

        // A missing command gives a non-zero shell status. The run still ends with 0, because our
        // own figures stand without the comparison.
        if (std::system("mdb-export --version > /dev/null 2>&1") != 0) {
            std::printf("mdb-export      not installed: no ratio\n");
            return 0;
        }
        const auto theirsStart = Clock::now();
        for (const char* table : {"QDGCLJK", "DEGCLJK"}) {
            // Each table gets its own process, so program start is part of the measured time. The
            // quotes keep a path with spaces in one argument.
            const std::string command = "mdb-export '" + file.string() + "' " + table + " > /dev/null";
            if (std::system(command.c_str()) != 0) {
                std::cerr << "mdb-export failed on " << table << "\n";
                return 1;
            }
        }
        const double theirs = Seconds(theirsStart);
        std::printf("mdb-export      %.3f s\n", theirs);
        // For example, 1.5 s against 0.5 s prints 3.0x and ok. BELOW, like OVER above, is only
        // printed and leaves the exit code at 0.
        std::printf("ratio           %.1fx faster (goal: at least 2x) %s\n", theirs / ours, theirs / ours >= 2 ? "ok" : "BELOW");
        return 0;
    } catch (const p2q::Error& error) {
        std::cerr << p2q::Utf8FromCp936(error.what()) << "\n";
        return 1;
    }
}
