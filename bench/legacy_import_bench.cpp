// Legacy import benchmark (rule set 建筑2005): the import benchmark's large source, with the quota
// codes numbered by chapter as the 2005 rule set numbers them, against a generated large legacy
// library (定额库 10,000 quotas, 资源库 20,000 resources with 4,000 mixes "P…" and "88…" and
// composites, 项目库 5,000 items) whose 资源库 each import rebuilds and codes first. Both bases,
// each import through the import command in a process of its own, at half and at full size.
// Prints the ratio to the plain read of the same source (measured in the same run), peak memory
// against twice the source plus 100 MB, the longest time without a turn of the message pump, and
// the times per source row at both sizes, which must not grow with the size; and beside each import
// what SQLite alone takes for its source statements, with the rebuild of 资源库 that the import
// includes, one after the other (the import opens the detail statements on a second thread beside
// its own work, and makes the rule library ready on a third while it begins with the source).
//
//     legacy_import_bench [--runs N]   (data generated once into <build>/bench-data/legacy/)
//
// With --runs N every time is the median of N runs, and the peak and the longest time without a
// turn the largest of them; each run of an import follows a plain read of its own, and its ratio is
// the median of the N ratios of an import to the read just before it. On a machine whose speed
// drifts for seconds at a time, a run measured apart from its reference can land in a slow spell
// that the reference missed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/import_command.h"
#include "bench/bench_run.h"
#include "bench/large_source.h"
#include "bench/source_statements.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/heap_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/paradox/px_table.h"
#include "platform/paradox/px_table_files.h"
#include "platform/text/codepage.h"
#include "target/legacy/legacy_mix_coding.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using p2q::Cp936FromUtf8;
using p2q::bench::LargeQuotaCode;
using p2q::bench::QuotaNumbering;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

template <std::size_t N>
std::string Pick(std::mt19937& random, const char* const (&items)[N]) {
    return items[random() % N];
}

const char* const kWorks[] = {"挖土方", "砖基础", "混水砖墙", "矩形柱", "有梁板", "构造柱", "找平层", "墙面抹灰", "乳胶漆", "外架"};
const char* const kGrades[] = {"C15", "C20", "C25", "C30", "C35"};
const char* const kStones[] = {"GD10", "GD20", "GD40"};
const char* const kCements[] = {"水泥32.5", "水泥42.5"};
const char* const kSands[] = {"粗砂", "中砂", "细砂"};

// A table made from field definitions ("name:TYPE[:size]", UTF-8) and rows of UTF-8 texts.
class TableWriter {
public:
    TableWriter(const fs::path& folder, const std::string& table, const std::vector<p2q::ParadoxField>& fields)
        : table_([&] {
              p2q::CreateParadoxTable(p2q::SystemPath(folder), Cp936FromUtf8(table), fields);
              return p2q::ParadoxTable::Open(p2q::SystemPath(folder), Cp936FromUtf8(table));
          }()) {}
    void Add(const std::vector<std::string>& utf8) {
        table_.Append();
        for (std::size_t i = 0; i < utf8.size(); ++i) table_.SetText(static_cast<int>(i), Cp936FromUtf8(utf8[i]));
        table_.Post();
    }

private:
    p2q::ParadoxTable table_;
};

p2q::ParadoxField Field(const char* utf8, p2q::ParadoxType type, std::uint16_t size = 0) {
    return {Cp936FromUtf8(utf8), type, size};
}

std::string Pad(int number, std::size_t digits) {
    std::string text = std::to_string(number);
    return std::string(digits - std::min(digits, text.size()), '0') + text;
}

// The large legacy library: the sample's settings and template, generated tables.
void GenerateLibrary(const fs::path& folder) {
    using p2q::ParadoxType;
    fs::create_directories(folder);
    const fs::path sample = fs::path(P2Q_BINARY_DIR) / "bin" / "定额_建筑2005";
    for (const char* name : {"Setup.ini", "DeHuansuan.ini", "001清单.DB", "001清单.MB"}) {
        fs::copy_file(sample / name, folder / name, fs::copy_options::overwrite_existing);
    }
    std::mt19937 random(7);
    const auto price = [&] { return std::to_string(1 + random() % 500) + "." + std::to_string(10 + random() % 90); };
    constexpr int plain = 15000, machines = 1000, labour = 10;
    constexpr int mixes = p2q::bench::kLargeResources - plain - machines - labour;
    constexpr int concretes = mixes * 4 / 5;
    const auto plainCode = [](int i) { return std::to_string(10000000 + i); };
    {
        TableWriter resources(folder, "资源库",
                              {Field("材料编号", ParadoxType::Alpha, 20), Field("材料名称", ParadoxType::Alpha, 60),
                               Field("单位", ParadoxType::Alpha, 10), Field("基价", ParadoxType::Number),
                               Field("信息价", ParadoxType::Number), Field("三材", ParadoxType::Alpha, 10),
                               Field("材料", ParadoxType::Memo, 40), Field("标志", ParadoxType::Alpha, 10)});
        for (int i = 1; i <= labour; ++i) resources.Add({"000100" + std::to_string(10 + i), "综合人工", "工日", "45", "62", "", "", "人工"});
        for (int i = 0; i < plain; ++i) {
            const std::string mark = i % 10 == 0 ? (i % 20 == 0 ? "主材" : "设备") : "材料";
            resources.Add({plainCode(i), "材料" + std::to_string(i), "kg", price(), price(), i % 7 == 0 ? "钢材" : "", "", mark});
        }
        for (int i = 0; i < machines; ++i) {
            resources.Add({std::to_string(99000000 + i), "机械" + std::to_string(i), "台班", price(), price(), "",
                           "00010011=1\n" + plainCode(static_cast<int>(random() % plain)) + "=" + std::to_string(1 + random() % 40) + ".5",
                           "机械"});
        }
        for (int i = 0; i < mixes; ++i) {
            const bool concrete = i < concretes;
            const std::string code = concrete ? "P05" + Pad(i + 1, 4) : "8801" + Pad(i - concretes + 1, 4);
            const std::string name = concrete ? "现浇砼 碎石" + Pick(random, kStones) + " " + Pick(random, kGrades) + " " +
                                                    Pick(random, kCements) + " " + Pick(random, kSands)
                                              : "水泥砂浆 M" + std::to_string(5 + i % 3) + " " + Pick(random, kCements) + " 中砂";
            std::string parts;
            for (int c = 0; c < 4; ++c) parts += plainCode(static_cast<int>(random() % plain)) + "=" + std::to_string(random() % 400) + "\n";
            resources.Add({code, name, "m3", price(), price(), "", parts, "配比"});
        }
    }
    {
        TableWriter quotas(folder, "定额库",
                           {Field("定额编号", ParadoxType::Alpha, 20), Field("定额名称", ParadoxType::Alpha, 60),
                            Field("单位", ParadoxType::Alpha, 20), Field("基价1", ParadoxType::Number),
                            Field("基价2", ParadoxType::Number), Field("人工费1", ParadoxType::Number),
                            Field("材料费1", ParadoxType::Number), Field("机械费1", ParadoxType::Number),
                            Field("综合费", ParadoxType::Number), Field("附加费", ParadoxType::Number),
                            Field("材料", ParadoxType::Memo, 60)});
        const char* units[] = {"100m2", "10m3", "m3", "t", "100m3", "m2|10m2"};
        for (int q = 0; q < p2q::bench::kLargeQuotas; ++q) {
            std::string list = "0001001" + std::to_string(1 + q % 9) + "=" + std::to_string(1 + random() % 30) + ".20\n";
            for (int m = 0; m < 4; ++m) list += plainCode(static_cast<int>(random() % plain)) + "=" + std::to_string(random() % 90) + ".5\n";
            list += "P05" + Pad(static_cast<int>(1 + random() % concretes), 4) + "=" + std::to_string(1 + random() % 10) + ".15\n";
            list += std::to_string(99000000 + random() % machines) + "/1=0." + std::to_string(10 + random() % 80) + "\n";
            list += std::to_string(99000000 + random() % machines) + "/2=0." + std::to_string(10 + random() % 80);
            quotas.Add({LargeQuotaCode(q, QuotaNumbering::Chapters), Pick(random, kWorks) + std::string(" ") + Pick(random, kGrades),
                        units[q % 6], price(), price(), price(), price(), price(), price(), price(), list});
        }
    }
    TableWriter items(folder, "项目库",
                      {Field("项目编号", ParadoxType::Alpha, 12), Field("项目名称", ParadoxType::Alpha, 60),
                       Field("单位", ParadoxType::Alpha, 20), Field("工程内容", ParadoxType::Memo, 20)});
    for (int i = 0; i < p2q::bench::kLargeItems; ++i) {
        items.Add({p2q::bench::LargeItemCode(i).substr(0, 9), Pick(random, kWorks), "m3", "1.制作\n2.安装"});
    }
}

using p2q::bench::InChild;
using p2q::bench::Measured;
using p2q::bench::ReadSource;

void CopyLibrary(const fs::path& library, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(library)) fs::copy_file(entry.path(), to / entry.path().filename());
}

double Import(const fs::path& source, const fs::path& library, const fs::path& work, const std::string& basis) {
    fs::remove_all(work);
    fs::create_directories(work / "projects");
    CopyLibrary(library, work / "定额_建筑2005");
    fs::copy_file(source, work / "source.tdb");
    // The copies are on the disk before the clock starts, as a surveyor's files are: the kernel's
    // write-back of what the set-up wrote is not the import's work.
    ::sync();
    p2q::ImportFields fields;
    fields.sourceFile = p2q::SystemPath(work / "source.tdb");
    fields.ruleSet = p2q::RuleSet::Building2005;
    fields.quantityBasis = Cp936FromUtf8(basis);
    fields.savePath = p2q::SystemPath(work / "projects");
    fields.projectNumber = "BENCH";
    fields.executableFolder = p2q::SystemPath(work) + "/";
    return p2q::bench::RunImport(fields, work);
}

// The rebuild and coding of the large 资源库 alone.
double CodeResources(const fs::path& library, const fs::path& work) {
    fs::remove_all(work);
    CopyLibrary(library, work / "lib");
    const auto start = Clock::now();
    p2q::PrepareLegacyResources(p2q::SystemPath(work / "lib"));
    return Seconds(start);
}

struct Size {
    const char* name;
    p2q::bench::LargeSourceShape shape;
};

}  // namespace

double Median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// `once` run `runs` times: the median time and processor time, the largest peak; `after`, when
// given, is called after each run (to read what the run left). With `reference`, each run follows
// a run of it, and `ratio` is the median of the ratios of each run to the reference just before.
Measured Repeated(int runs, const std::function<Measured()>& once, const std::function<void()>& after = {},
                  const std::function<Measured()>& reference = {}, double* ratio = nullptr) {
    std::vector<Measured> all;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
        const double before = reference ? reference().seconds : 0;
        all.push_back(once());
        if (reference) ratios.push_back(all.back().seconds / before);
        if (after) after();
    }
    std::vector<double> seconds, cpu;
    Measured result;
    for (const Measured& m : all) {
        seconds.push_back(m.seconds);
        cpu.push_back(m.cpuSeconds);
        result.peakMb = std::max(result.peakMb, m.peakMb);
    }
    result.seconds = Median(seconds);
    result.cpuSeconds = Median(cpu);
    if (ratio) *ratio = reference ? Median(ratios) : 0;
    return result;
}

// The import's figures, with the longest time without a turn the largest of every run read.
struct FiguresOfRuns {
    p2q::bench::ImportFigures figures;
    void Read(const fs::path& work) {
        const p2q::bench::ImportFigures now = p2q::bench::ReadImportFigures(work);
        const double gap = std::max(figures.longestGap, now.longestGap);
        const double gapCpu = std::max(figures.longestGapCpu, now.longestGapCpu);
        figures = now;
        figures.longestGap = gap;
        figures.longestGapCpu = gapCpu;
    }
};

int main(int argc, char** argv) {
    p2q::GrowHeapInLargePages();  // as the programs do
    int runs = 1;
    if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
    const fs::path data = fs::path(P2Q_BINARY_DIR) / "bench-data" / "legacy";
    const fs::path library = data / "定额_建筑2005";
    const std::vector<Size> sizes = {
        {"half", {150000, 50000, 2500, QuotaNumbering::Chapters}},
        {"full", {300000, 100000, 5000, QuotaNumbering::Chapters}},
    };
    try {
        fs::create_directories(data);
        if (!fs::exists(library / "资源库.DB")) {
            std::printf("generating the large legacy rule library into %s ...\n", library.c_str());
            GenerateLibrary(library);
        }
        const fs::path work = data / "work";
        const Measured coding = InChild([&] { return CodeResources(library, work); });
        // The library as every import after the first finds it: 资源库 coded already.
        const fs::path coded = data / "coded" / "定额_建筑2005";
        fs::remove_all(coded.parent_path());
        CopyLibrary(work / "lib", coded);
        std::printf("资源库 rebuilt with PbVa and coded (20,000 resources): %.3f s (processor %.3f s), peak %.1f MB; each import "
                    "below starts from the uncoded library and includes it\n",
                    coding.seconds, coding.cpuSeconds, coding.peakMb);

        std::vector<double> perRow[2];
        for (const Size& size : sizes) {
            const fs::path source = data / (std::string("source-") + size.name + ".tdb");
            if (!fs::exists(source)) {
                std::printf("generating the %s source ...\n", size.name);
                p2q::bench::GenerateLargeSource(source, size.shape);
            }
            const double sourceMb = static_cast<double>(fs::file_size(source)) / 1048576.0;
            const double memoryLimit = 2 * sourceMb + 100;
            const Measured read = Repeated(runs, [&] { return InChild([&] { return ReadSource(source); }); });
            std::printf("%s size: source %.1f MB (QDGCLJK %d rows, DEGCLJK %d rows in about %d groups); plain read %.3f s "
                        "(processor %.3f s)\n",
                        size.name, sourceMb, size.shape.billRows, size.shape.quotaRows, size.shape.quotaGroups, read.seconds,
                        read.cpuSeconds);
            double statementsAlone[2];
            int b = 0;
            for (const char* basis : {"定额", "清单"}) {
                fs::remove_all(work);
                fs::create_directories(work);
                const Measured alone = Repeated(runs, [&] {
                    return InChild([&] {
                        return p2q::bench::SourceStatementsAlone(source, work, basis, p2q::bench::StatementSet::Building2005);
                    });
                });
                statementsAlone[b++] = alone.seconds;
                std::printf("  statements by %s %.3f s: SQLite alone running the import's source statements on the served rows "
                            "(nothing written): %.2fx the plain read\n",
                            basis, alone.seconds, alone.seconds / read.seconds);
            }
            b = 0;
            for (const char* basis : {"定额", "清单"}) {
                // With several runs, each import follows a plain read of its own.
                const auto readAgain = [&] { return InChild([&] { return ReadSource(source); }); };
                const std::function<Measured()> reference = runs > 1 ? std::function<Measured()>(readAgain) : nullptr;
                // The import with `from` as its library: its time, its ratio to the plain read and its figures.
                const auto importRuns = [&](const fs::path& from, double& ratio, FiguresOfRuns& ofRuns) {
                    const Measured measured = Repeated(
                        runs, [&] { return InChild([&] { return Import(source, from, work, basis); }); },
                        [&] { ofRuns.Read(work); }, reference, &ratio);
                    if (runs == 1) ratio = measured.seconds / read.seconds;
                    return measured;
                };
                FiguresOfRuns ofRuns;
                double ratio = 0;
                const Measured imported = importRuns(library, ratio, ofRuns);
                const p2q::bench::ImportFigures& figures = ofRuns.figures;
                const int sourceRows = std::string(basis) == "定额" ? size.shape.quotaRows : size.shape.billRows;
                perRow[b].push_back(imported.seconds / sourceRows);
                const double floor = statementsAlone[b++] + coding.seconds;
                std::printf("  import by %s  %.3f s: %.2fx the plain read (goal: within 3x) %s (processor %.3f s: %.2fx); %ld groups, "
                            "%ld rows written; peak %.1f MB (limit %.1f MB) %s; longest time without a message turn %.0f ms "
                            "(goal: 50 ms) %s, %.0f ms of the main thread's processor time\n",
                            basis, imported.seconds, ratio, ratio <= 3 ? "ok" : "OVER", imported.cpuSeconds,
                            imported.cpuSeconds / read.cpuSeconds, figures.groups, figures.projectRows, imported.peakMb,
                            memoryLimit, imported.peakMb < memoryLimit ? "ok" : "OVER", figures.longestGap * 1000,
                            figures.longestGap <= 0.05 ? "ok" : "OVER", figures.longestGapCpu * 1000);
                std::printf("                the source statements alone and the rebuild of 资源库, one after the other: %.3f s = "
                            "%.2fx the plain read\n",
                            floor, floor / read.seconds);
                FiguresOfRuns againRuns;
                double againRatio = 0;
                const Measured again = importRuns(coded, againRatio, againRuns);
                const p2q::bench::ImportFigures& againFigures = againRuns.figures;
                std::printf("                with 资源库 coded already (every import after the first): %.3f s = %.2fx the plain read; "
                            "peak %.1f MB; longest time without a message turn %.0f ms\n",
                            again.seconds, againRatio, again.peakMb, againFigures.longestGap * 1000);
            }
        }
        const char* bases[] = {"定额", "清单"};
        for (int b = 0; b < 2; ++b) {
            std::printf("import by %s per source row: %.2f us at half size, %.2f us at full size (%.2fx)\n", bases[b],
                        perRow[b][0] * 1e6, perRow[b][1] * 1e6, perRow[b][1] / perRow[b][0]);
        }
        fs::remove_all(work);
        fs::remove_all(coded.parent_path());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", p2q::Utf8FromCp936(error.what()).c_str());
        return 1;
    }
}
