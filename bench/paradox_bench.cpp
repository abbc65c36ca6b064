// Paradox engine benchmark, on generated library tables (a code, a name, a unit, a price and a memo
// per record, Chinese texts, memos from a few bytes to several kilobytes):
//   - create a table of 100,000 records and append them all;
//   - read every field of every record, with our engine and with pxlib on the same table (ratio in
//     this run; pxlib is linked into this program only, never into the product);
//   - Locate 10,000 random codes, in tables of 20,000 and 100,000 records (first search builds the
//     index, printed apart);
//   - insert 1,000 records in the middle of tables of 10,000 and 100,000 records;
//   - our peak memory against the table's size.
// Tables go to <build>/bench-data/paradox/.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/fs/heap_pages.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"

#ifdef P2Q_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const char* const kParts[] = {"混凝土", "钢筋", "模板", "砌体", "基础", "碎石", "水泥", "砂子", "防水", "保温", "涂料", "门窗"};

std::string Code(std::size_t n) { return "P" + std::to_string(1000000 + n); }

std::string Memo(std::mt19937& random) {
    std::string memo;
    const std::size_t lines = random() % 100 == 0 ? 120 : 1 + random() % 8;  // now and then a long one
    for (std::size_t i = 0; i < lines; ++i) {
        memo += Code(random() % 100000) + "=" + std::to_string(random() % 1000) + ".5/1\r\n";
    }
    return memo;
}

void Fill(p2q::ParadoxTable& table, std::size_t count, std::mt19937& random) {
    for (std::size_t n = 0; n < count; ++n) {
        table.Append();
        table.SetText(0, Code(n));
        table.SetText(1, p2q::Cp936FromUtf8(std::string(kParts[n % 12]) + kParts[(n / 12) % 12] + " C" + std::to_string(n % 60)));
        table.SetText(2, "m3");
        table.SetText(3, std::to_string(n % 977) + "." + std::to_string(n % 100));
        table.SetText(4, Memo(random));
        table.Post();
    }
}

std::string MakeTable(const fs::path& folder, const std::string& name, std::size_t count) {
    fs::create_directories(folder);
    p2q::CreateParadoxTable(folder.string(), name,
                            {{"Code", p2q::ParadoxType::Alpha, 20}, {"Name", p2q::ParadoxType::Alpha, 60},
                             {"Unit", p2q::ParadoxType::Alpha, 10}, {"Price", p2q::ParadoxType::Number},
                             {"Memo", p2q::ParadoxType::Memo, 50}});
    p2q::ParadoxTable table = p2q::ParadoxTable::Open(folder.string(), name);
    std::mt19937 random(static_cast<unsigned>(count));
    Fill(table, count, random);
    return name;
}

double ReadAllOurs(const fs::path& folder, const std::string& name, std::size_t& bytes) {
    const auto start = Clock::now();
    p2q::ParadoxTable table = p2q::ParadoxTable::Open(folder.string(), name);
    const int fields = static_cast<int>(table.Fields().size());
    for (table.First(); !table.Eof(); table.Next()) {
        for (int f = 0; f < fields; ++f) {
            const std::string text = table.Text(f);
            if (f != 3) bytes += text.size();  // texts and memos; pxlib gives the price as a double
        }
    }
    return Seconds(start);
}

#ifdef P2Q_HAVE_PXLIB
// The same work with pxlib: every record, every field as a value (memos read from the .MB).
double ReadAllPxlib(const fs::path& folder, const std::string& name, std::size_t& bytes) {
    const fs::path copy = folder / "pxlib-copy.MB";  // pxlib refuses a .MB of whole 4 KB blocks
    fs::copy_file(folder / (name + ".MB"), copy, fs::copy_options::overwrite_existing);
    { std::FILE* f = std::fopen(copy.c_str(), "ab"); std::fputc(0, f); std::fclose(f); }
    const auto start = Clock::now();
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, (folder / (name + ".DB")).c_str()) < 0 || PX_set_blob_file(doc, copy.c_str()) < 0) return -1;
    const int fields = PX_get_num_fields(doc);
    pxfield_t* field = PX_get_fields(doc);
    std::vector<char> data(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int r = 0, records = PX_get_num_records(doc); r < records; ++r) {
        if (!PX_get_record(doc, r, data.data())) return -1;
        int offset = 0;
        for (int f = 0; f < fields; ++f) {
            char* text = nullptr;
            double number = 0;
            int mod = 0, size = 0;
            if (field[f].px_ftype == pxfAlpha && PX_get_data_alpha(doc, data.data() + offset, field[f].px_flen, &text) > 0) {
                bytes += std::char_traits<char>::length(text);
                doc->free(doc, text);
            } else if (field[f].px_ftype == pxfNumber) {
                PX_get_data_double(doc, data.data() + offset, field[f].px_flen, &number);
            } else if (field[f].px_ftype == pxfMemoBLOb &&
                       PX_get_data_blob(doc, data.data() + offset, field[f].px_flen, &mod, &size, &text) > 0) {
                bytes += static_cast<std::size_t>(size);
                doc->free(doc, text);
            }
            offset += field[f].px_flen;
        }
    }
    PX_close(doc);
    PX_delete(doc);
    return Seconds(start);
}
#endif

// Locates `count` random codes; returns seconds per search after the first (which builds the index).
double LocatePerSearch(const fs::path& folder, const std::string& name, std::size_t records, std::size_t count, double& first) {
    p2q::ParadoxTable table = p2q::ParadoxTable::Open(folder.string(), name);
    std::mt19937 random(5);
    auto start = Clock::now();
    table.Locate("Code", Code(random() % records));
    first = Seconds(start);
    start = Clock::now();
    std::size_t found = 0;
    for (std::size_t i = 0; i < count; ++i) found += table.Locate("Code", Code(random() % records)) ? 1 : 0;
    if (found != count) std::printf("  (only %zu of %zu codes found!)\n", found, count);
    return Seconds(start) / static_cast<double>(count);
}

// Inserts `count` records in the middle; returns seconds per insert.
double InsertPerRecord(const fs::path& folder, const std::string& name, std::size_t records, std::size_t count) {
    p2q::ParadoxTable table = p2q::ParadoxTable::Open(folder.string(), name);
    table.Locate("Code", Code(records / 2));  // the cursor to the middle
    std::mt19937 random(9);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        table.Insert();
        table.SetText(0, "NEW" + std::to_string(i));
        table.SetText(3, "1.5");
        table.SetText(4, Memo(random));
        table.Post();
    }
    const double seconds = Seconds(start);
    if (table.RecordCount() != records + count) std::printf("  (record count wrong!)\n");
    return seconds / static_cast<double>(count);
}

std::uintmax_t TableSize(const fs::path& folder, const std::string& name) {
    return fs::file_size(folder / (name + ".DB")) + fs::file_size(folder / (name + ".MB"));
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
    p2q::GrowHeapInLargePages();  // as the programs do
    const fs::path folder = fs::path(P2Q_BENCH_DATA_DIR) / "paradox";
    fs::remove_all(folder);
    try {
        auto start = Clock::now();
        MakeTable(folder, "big", 100000);
        const double create = Seconds(start);
        const double table_mb = static_cast<double>(TableSize(folder, "big")) / 1048576.0;
        std::printf("create + append 100,000 records with a memo each: %.2f s (%.1f us a record); table %.1f MB\n", create,
                    create * 10, table_mb);

        std::size_t ours_bytes = 0;
        const double ours = ReadAllOurs(folder, "big", ours_bytes);
        std::printf("read every field of 100,000 records: ours %.3f s\n", ours);
#ifdef P2Q_HAVE_PXLIB
        std::size_t their_bytes = 0;
        const double theirs = ReadAllPxlib(folder, "big", their_bytes);
        std::printf("                                     pxlib %.3f s -> ours is %.1fx faster%s\n", theirs, theirs / ours,
                    their_bytes == ours_bytes ? "" : " (pxlib read other bytes!)");
#else
        std::printf("                                     pxlib not installed: no ratio\n");
#endif

        MakeTable(folder, "lib20k", 20000);
        MakeTable(folder, "ins10k", 10000);
        MakeTable(folder, "ins100k", 100000);
        for (const auto& [name, records] : {std::pair<std::string, std::size_t>{"lib20k", 20000}, {"big", 100000}}) {
            double first = 0;
            const double each = LocatePerSearch(folder, name, records, 10000, first);
            std::printf("Locate 10,000 random codes in %zu records: first (builds the index) %.1f ms, then %.2f us each\n",
                        records, first * 1e3, each * 1e6);
        }
        for (const auto& [name, records] : {std::pair<std::string, std::size_t>{"ins10k", 10000}, {"ins100k", 100000}}) {
            const double each = InsertPerRecord(folder, name, records, 1000);
            std::printf("insert 1,000 records in the middle of %zu records: %.1f us each\n", records, each * 1e6);
        }
        std::printf("peak memory %.0f MB; largest table %.1f MB (+ 64 MB = %.0f MB)\n", PeakMegabytes(), table_mb, table_mb + 64);
    } catch (const p2q::Error& error) {
        std::fprintf(stderr, "paradox_bench: %s\n", p2q::Utf8FromCp936(error.what()).c_str());
        return 1;
    }
    return 0;
}
