// Import benchmark: a large project (DEGCLJK 300,000 rows in about 5,000 quota groups, QDGCLJK
// 100,000 rows) against a large rule library (10,000 quotas, 20,000 resources with mixes and
// composites), and the same project at half its size. Measures at each size, each in a process of
// its own and in this one run: reading the source with our engine (the yardstick); the source
// access of the by-bill import (loading both tables, fill pass with its write-back, grouped
// statement); both imports through the import command; and both imports against the bundled
// sample library, which lacks nearly every quota of the project (the missing-quota case). Prints
// the ratios to the plain read, groups and project rows written per second, peak memory and the
// longest time between two turns of the message pump, and each process's CPU time (all threads,
// the copying of the inputs included: steadier than the wall time on a shared machine); then, for
// comparison, what SQLite takes to hold copies of the rows (the mirror before the rows were served
// as they are).
//
//     import_bench            (data generated once into <build>/bench-data/import/)

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <map>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/import_command.h"
#include "bench/bench_run.h"
#include "bench/large_source.h"
#include "bench/source_statements.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/heap_pages.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_value_encoder.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/text/codepage.h"
#include "source/bill_code_fill.h"
#include "source/mirror_schema.h"
#include "source/source_loader.h"
#include "source/source_query.h"
#include "source/statements.h"
#include "target/projectdb/import_by_quota.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using p2q::Cp936FromUtf8;

using p2q::bench::kLargeItems;
using p2q::bench::kLargeQuotas;
using p2q::bench::kLargeResources;
constexpr p2q::bench::LargeSourceShape kShape;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string QuotaCode(int index) { return p2q::bench::LargeQuotaCode(index, p2q::bench::QuotaNumbering::Ranges); }

const char* const kWorks[] = {"挖土方", "回填土", "砖基础", "混水砖墙", "砌块墙", "矩形柱", "有梁板", "构造柱", "圈梁",
                              "楼梯", "找平层", "地砖楼面", "墙面抹灰", "天棚吊顶", "乳胶漆", "防水卷材", "外墙保温",
                              "铝合金窗", "成品木门", "钢筋制作"};
const char* const kGrades[] = {"C15", "C20", "C25", "C30", "C35"};
const char* const kStones[] = {"GD10", "GD20", "GD40"};
const char* const kCements[] = {"水泥32.5", "水泥42.5"};
const char* const kSands[] = {"粗砂", "中砂", "细砂"};

template <std::size_t N>
std::string Pick(std::mt19937& random, const char* const (&items)[N]) {
    return items[random() % N];
}

class LibraryWriter {
public:
    explicit LibraryWriter(const fs::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
        Exec("begin");
    }
    ~LibraryWriter() { sqlite3_close(db_); }
    void Exec(const std::string& sql) {
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    void Insert(const std::string& sql, const std::vector<std::string>& utf8Values) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
        for (std::size_t i = 0; i < utf8Values.size(); ++i) {
            sqlite3_bind_text(statement, static_cast<int>(i) + 1, utf8Values[i].c_str(), -1, SQLITE_TRANSIENT);
        }
        if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_finalize(statement);
    }

private:
    sqlite3* db_ = nullptr;
};

// The rule library: the sample's settings and project template, and a large 建筑2013.DB.
void GenerateLibrary(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path sample = fs::path(P2Q_BINARY_DIR) / "bin" / "定额_建筑2013";
    for (const char* name : {"工程库.DB", "000.GC", "Setup.ini", "DeHuansuan.ini"}) {
        fs::copy_file(sample / name, folder / name, fs::copy_options::overwrite_existing);
    }
    std::mt19937 random(7);
    LibraryWriter library(folder / "建筑2013.DB");
    library.Exec(
        "create table 资源库(Sort integer not null, 编号 text not null, 名称 text, 单位 text, 基价 text, 信息价 text, "
        "三材 text, 材料 text, Mark text);"
        "create index 资源库_编号 on 资源库(编号); create index 资源库_Sort on 资源库(Sort);"
        "create table 定额库(编号 text not null, 名称 text, 单位 text, 基价1 text, 基价2 text, 人工费1 text, 材料费1 text,"
        " 机械费1 text, 材料 text, 取费信息 text); create index 定额库_编号 on 定额库(编号);"
        "create table 项目库(编号 text not null, 名称 text, 单位 text); create index 项目库_编号 on 项目库(编号);");
    const std::string resource = "insert into 资源库 values(?,?,?,?,?,?,?,?,?)";
    int sort = 0;
    const auto price = [&] { return std::to_string(1 + random() % 500) + "." + std::to_string(10 + random() % 90); };
    // Labour, plain materials, main materials and equipment, machines with components, mixes.
    for (int i = 1; i <= 10; ++i) library.Insert(resource, {std::to_string(++sort), "000100" + std::to_string(10 + i), "综合人工", "工日", "102.00", "128.00", "", "", "人工"});
    const int plain = 15000;
    for (int i = 0; i < plain; ++i) {
        const std::string mark = i % 10 == 0 ? (i % 20 == 0 ? "主材" : "设备") : "材料";
        library.Insert(resource, {std::to_string(++sort), std::to_string(10000000 + i), "材料" + std::to_string(i), "kg", price(), price(),
                                  i % 7 == 0 ? "钢材" : "", "", mark});
    }
    for (int i = 0; i < 1000; ++i) {
        library.Insert(resource, {std::to_string(++sort), std::to_string(99000000 + i), "机械" + std::to_string(i), "台班", price(), price(), "",
                                  "00010011=1\r\n" + std::to_string(10000000 + random() % plain) + "=" + std::to_string(1 + random() % 40) + ".5",
                                  "机械"});
    }
    for (int i = 0; sort < kLargeResources; ++i) {
        const bool concrete = i % 5 != 0;
        const std::string code = concrete ? std::to_string(80210000 + i) : std::to_string(4310000 + i).insert(0, "0");
        const std::string name = concrete ? "现浇砼 碎石" + Pick(random, kStones) + " " + Pick(random, kGrades) + " " +
                                                Pick(random, kCements) + " " + Pick(random, kSands)
                                          : "水泥砂浆 M" + std::to_string(5 + i % 3) + " " + Pick(random, kCements) + " 中砂";
        std::string parts;
        for (int c = 0; c < 4; ++c) parts += std::to_string(10000000 + random() % plain) + "=" + std::to_string(random() % 400) + "\r\n";
        library.Insert(resource, {std::to_string(++sort), code, name, "m3", price(), price(), "", parts, "配比"});
    }
    const auto mix = [&] { return std::to_string(80210000 + 5 * (random() % 800) + 1); };
    for (int q = 0; q < kLargeQuotas; ++q) {
        std::string list = "0001001" + std::to_string(1 + q % 9) + "=" + std::to_string(1 + random() % 30) + ".20\r\n";
        for (int m = 0; m < 4; ++m) list += std::to_string(10000000 + random() % plain) + "=" + std::to_string(random() % 90) + ".5\r\n";
        list += mix() + "=" + std::to_string(1 + random() % 10) + ".15\r\n";
        list += std::to_string(99000000 + random() % 1000) + "/1=0." + std::to_string(10 + random() % 80) + "\r\n";
        list += std::to_string(99000000 + random() % 1000) + "/2=0." + std::to_string(10 + random() % 80);
        const char* units[] = {"100m2", "10m3", "m3", "t", "100m3", "m2|10m2"};
        library.Insert("insert into 定额库 values(?,?,?,?,?,?,?,?,?,?)",
                       {QuotaCode(q), Pick(random, kWorks) + std::string(" ") + Pick(random, kGrades), units[q % 6], price(), price(),
                        price(), price(), price(), list, "建筑工程"});
    }
    for (int i = 0; i < kLargeItems; ++i) library.Insert("insert into 项目库 values(?,?,?)", {p2q::bench::LargeItemCode(i), Pick(random, kWorks), "m3"});
    library.Exec("commit");
}

using p2q::bench::InChild;
using p2q::bench::Measured;
using p2q::bench::ReadSource;

// A yardstick for the two above: what SQLite alone takes to hold the source's rows the way the
// mirror holds them. The rows are decoded into memory first (not timed); then they are inserted
// with one prepared statement and nothing else (no journal, values bound without copies), the
// mirror's detail indexes are built, Mark is set on every DEGCLJK row by one statement, and the
// quota groups are formed.
struct Floor {
    double insertBoth = 0, indexBoth = 0, insertQuotas = 0, indexQuotas = 0, markUpdate = 0, grouped = 0;
};

Floor SqliteFloor(const fs::path& source) {
    const p2q::JetDatabase database = p2q::JetDatabase::Open(source);
    Floor floor;
    const auto mirror = p2q::SqliteDatabase::OpenInMemory();
    sqlite3* db = mirror->Handle();
    sqlite3_exec(db, "pragma journal_mode=off", nullptr, nullptr, nullptr);
    const auto exec = [&](const std::string& sql) {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    };
    for (const std::string table : {"QDGCLJK", "DEGCLJK"}) {
        std::vector<std::vector<p2q::JetValue>> rows;
        std::deque<std::string> texts;  // the bytes the decoded values point into (never moved)
        database.Scan(table, [&](const p2q::JetRowLocation&, std::span<const p2q::JetValue> row) {
            std::vector<p2q::JetValue> copy(row.begin(), row.end());
            for (auto& value : copy) {
                if (value.IsNull() || value.bytes.empty()) continue;
                texts.emplace_back(value.bytes);
                value.bytes = texts.back();
            }
            rows.push_back(std::move(copy));
        });
        // The table as the mirror names its columns, so that the mirror's own indexes can be built.
        p2q::MirrorTable mirrored;
        mirrored.name = table;
        std::string create = "create table " + table + "(", insert = "insert into " + table + " values(";
        for (const auto& column : database.Table(table).columns) {
            create += (mirrored.columns.empty() ? "" : ",") + p2q::Utf8FromCp936(p2q::QuoteIdentifier(column.name));
            insert += mirrored.columns.empty() ? "?" : ",?";
            mirrored.columns.push_back({column.name, p2q::SourceKind::Text});
        }
        exec(create + ")");
        const auto start = Clock::now();
        exec("begin");
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i) {
                const p2q::JetValue& value = row[i];
                const int at = static_cast<int>(i) + 1;
                if (value.IsNull()) {
                    sqlite3_bind_null(statement, at);
                } else if (value.kind == p2q::JetValueKind::Integer) {
                    sqlite3_bind_int64(statement, at, value.integer);
                } else if (value.kind == p2q::JetValueKind::Floating) {
                    sqlite3_bind_double(statement, at, value.floating);
                } else {
                    sqlite3_bind_text(statement, at, value.bytes.data(), static_cast<int>(value.bytes.size()), SQLITE_STATIC);
                }
            }
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        exec("commit");
        const double inserted = Seconds(start);
        const auto indexStart = Clock::now();
        if (table == "QDGCLJK") {
            exec("create index bill_detail on QDGCLJK(QDH,DEH,LCH)");
            exec("create index bill_id on QDGCLJK(id)");
        } else {
            exec("create index quota_detail on DEGCLJK(DEH,MC,DEHuansuan,LCH,id,XL)");
        }
        const double indexed = Seconds(indexStart);
        floor.insertBoth += inserted;
        floor.indexBoth += indexed;
        if (table == "DEGCLJK") {
            floor.insertQuotas = inserted;
            floor.indexQuotas = indexed;
        }
    }
    const auto updateStart = Clock::now();
    exec("update DEGCLJK set Mark=substr(DEH,2,2)||substr(DEH,5)");
    floor.markUpdate = Seconds(updateStart);
    const auto groupStart = Clock::now();
    exec("create table groups as select DEH,MC,Mark,DEHuansuan,sum(XL) from DEGCLJK not indexed group by DEH,MC,Mark,DEHuansuan "
         "order by Mark,DEH,MC,DEHuansuan");
    floor.grouped = Seconds(groupStart);
    return floor;
}

// The source access of the by-bill import as the goal counts it: loading both tables, the fill
// pass with its write-back, the grouped statement. (The by-bill import itself never loads
// DEGCLJK.)
double SourceAccess(const fs::path& original, const fs::path& work) {
    fs::copy_file(original, work / "source.tdb", fs::copy_options::overwrite_existing);
    const auto start = Clock::now();
    p2q::SourceConnection connection;
    connection.SetFile(p2q::SystemPath(work / "source.tdb"));
    connection.Table(p2q::kQuotaTable);
    p2q::SourceQuery query(connection, "QueryQdGcl");
    p2q::RunBillCodeFillPass(query);
    connection.CommitWriteBacks();
    query.SetSql(p2q::BillGroupsSql(), p2q::kBillTable);
    query.Open();
    return Seconds(start);
}

double Import(const fs::path& source, const fs::path& library, const fs::path& work, const std::string& basis) {
    fs::remove_all(work);
    fs::create_directories(work / "定额_建筑2013");
    fs::create_directories(work / "projects");
    for (const auto& entry : fs::directory_iterator(library)) fs::copy_file(entry.path(), work / "定额_建筑2013" / entry.path().filename());
    fs::copy_file(source, work / "source.tdb");
    p2q::ImportFields fields;
    fields.sourceFile = p2q::SystemPath(work / "source.tdb");
    fields.ruleSet = p2q::RuleSet::Building2013;
    fields.quantityBasis = Cp936FromUtf8(basis);
    fields.savePath = p2q::SystemPath(work / "projects");
    fields.projectNumber = "BENCH";
    fields.executableFolder = p2q::SystemPath(work) + "/";
    return p2q::bench::RunImport(fields, work);
}

const char* Verdict(bool met) { return met ? "ok" : "OVER"; }

// The source at one size: the plain read, the source access and the imports, each in a process of
// its own. Returns the plain read's time.
double MeasureSize(const char* label, const fs::path& source, const p2q::bench::LargeSourceShape& shape, const fs::path& library,
                   const fs::path& sampleLibrary, const fs::path& work) {
    const double sourceMb = static_cast<double>(fs::file_size(source)) / 1048576.0;
    std::printf("\n== %s: source %.1f MB (QDGCLJK %d rows, DEGCLJK %d rows in about %d groups)\n", label, sourceMb, shape.billRows,
                shape.quotaRows, shape.quotaGroups);
    const Measured read = InChild([&] { return ReadSource(source); });
    std::printf("plain read      %.3f s, peak %.1f MB; process CPU %.3f s\n", read.seconds, read.peakMb, read.cpuSeconds);

    const Measured access = InChild([&] { return SourceAccess(source, work); });
    std::printf("source access   %.3f s (load of both tables, fill pass with write-back, grouped statement): %.2fx the plain read "
                "(goal: within 1.5x) %s; peak %.1f MB; process CPU %.3f s = %.2fx the read's\n",
                access.seconds, access.seconds / read.seconds, Verdict(access.seconds <= 1.5 * read.seconds), access.peakMb,
                access.cpuSeconds, access.cpuSeconds / read.cpuSeconds);

    std::map<std::string, Measured> statementsAlone;
    for (const char* basis : {"定额", "清单"}) {
        const Measured alone = InChild([&] { return p2q::bench::SourceStatementsAlone(source, work, basis, p2q::bench::StatementSet::Building2013); });
        statementsAlone[basis] = alone;
        std::printf("statements by %s %.3f s: SQLite alone running the import's source statements on the served rows "
                    "(nothing written): %.2fx the plain read; process CPU %.3f s = %.2fx the read's\n",
                    basis, alone.seconds, alone.seconds / read.seconds, alone.cpuSeconds, alone.cpuSeconds / read.cpuSeconds);
    }

    struct Case {
        const char* name;
        const char* basis;
        const fs::path* library;
        double peakBefore;  // MB, the full size's peak before the rows were served without a copy
        bool rowsGoal;      // the case is held to 100,000 project rows a second
    };
    const Case cases[] = {
        {"import by 定额", "定额", &library, 123.5, false},
        {"import by 清单", "清单", &library, 110.7, false},
        {"missing quotas", "定额", &sampleLibrary, 123.5, true},
        {"missing (清单)", "清单", &sampleLibrary, 110.7, false},
    };
    for (const Case& each : cases) {
        const Measured imported = InChild([&] { return Import(source, *each.library, work, each.basis); });
        const p2q::bench::ImportFigures figures = p2q::bench::ReadImportFigures(work);
        const double rowsPerSecond = static_cast<double>(figures.projectRows) / imported.seconds;
        std::printf("%-15s %.3f s: %.2fx the plain read (goal: within 3x) %s; %.0f groups/s; %ld project rows, %.0f rows/s%s; "
                    "peak %.1f MB (before: %.1f MB at full size); longest time without a message turn %.0f ms (goal: 50 ms) %s, "
                    "%.0f ms of the main thread's processor time; "
                    "process CPU %.3f s = %.2fx the read's\n",
                    each.name, imported.seconds, imported.seconds / read.seconds, Verdict(imported.seconds <= 3 * read.seconds),
                    static_cast<double>(figures.groups) / imported.seconds, figures.projectRows, rowsPerSecond,
                    each.rowsGoal ? (rowsPerSecond >= 100000 ? " (goal: 100,000) ok" : " (goal: 100,000) OVER") : "",
                    imported.peakMb, each.peakBefore, figures.longestGap * 1000, Verdict(figures.longestGap <= 0.050),
                    figures.longestGapCpu * 1000,
                    imported.cpuSeconds, imported.cpuSeconds / read.cpuSeconds);
        // What no change of ours can take away while the statements run in SQLite as they do: the
        // source statements alone (the table's load included) and SQLite's own time on the project
        // database (the rule library's lookups are counted apart: fewer of them would do).
        const Measured& alone = statementsAlone[each.basis];
        const double floorSeconds = alone.seconds + figures.sqliteProject;
        std::printf("%-15s SQLite's own time on the project database %.3f s, on the rule library %.3f s; the source "
                    "statements alone and the project database's: %.3f s = %.2fx the plain read%s\n",
                    "", figures.sqliteProject, figures.sqliteLibrary, floorSeconds, floorSeconds / read.seconds,
                    floorSeconds > 3 * read.seconds ? ": above the goal of 3x" : "");
    }
    return read.seconds;
}

}  // namespace

int main() {
    p2q::GrowHeapInLargePages();  // as the programs do
    const fs::path data = fs::path(P2Q_BINARY_DIR) / "bench-data" / "import";
    const fs::path library = data / "定额_建筑2013";
    const fs::path sampleLibrary = fs::path(P2Q_BINARY_DIR) / "bin" / "定额_建筑2013";
    const fs::path source = data / "large.tdb";
    const fs::path halfSource = data / "large-half.tdb";
    p2q::bench::LargeSourceShape half = kShape;
    half.quotaRows /= 2;
    half.billRows /= 2;
    half.quotaGroups /= 2;
    try {
        if (!fs::exists(source) || !fs::exists(library / "建筑2013.DB")) {
            std::printf("generating the large rule library and source into %s ...\n", data.c_str());
            fs::create_directories(data);
            GenerateLibrary(library);
            p2q::bench::GenerateLargeSource(source, kShape);
        }
        if (!fs::exists(halfSource)) p2q::bench::GenerateLargeSource(halfSource, half);

        const fs::path work = data / "work";
        fs::create_directories(work);
        const double halfRead = MeasureSize("half size", halfSource, half, library, sampleLibrary, work);
        const double read = MeasureSize("full size", source, kShape, library, sampleLibrary, work);
        std::printf("\nplain read at full size / half size: %.2f\n", read / halfRead);

        Floor floor;
        InChild([&] {
            floor = SqliteFloor(source);
            std::FILE* out = std::fopen((data / "floor").c_str(), "w");
            std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f %.6f\n", floor.insertBoth, floor.indexBoth, floor.insertQuotas,
                         floor.indexQuotas, floor.markUpdate, floor.grouped);
            std::fclose(out);
            return 0.0;
        });
        if (std::FILE* in = std::fopen((data / "floor").c_str(), "r")) {
            if (std::fscanf(in, "%lf %lf %lf %lf %lf %lf", &floor.insertBoth, &floor.indexBoth, &floor.insertQuotas,
                            &floor.indexQuotas, &floor.markUpdate, &floor.grouped) != 6) {
                floor = {};
            }
            std::fclose(in);
        }
        std::printf("for comparison, SQLite holding copies of the rows (full size): both tables: insert %.3f s + indexes %.3f s = "
                    "%.2fx the plain read; DEGCLJK: insert %.3f s + index %.3f s + Mark on every row %.3f s + quota groups %.3f s "
                    "= %.2fx\n",
                    floor.insertBoth, floor.indexBoth, (floor.insertBoth + floor.indexBoth) / read, floor.insertQuotas,
                    floor.indexQuotas, floor.markUpdate, floor.grouped,
                    (floor.insertQuotas + floor.indexQuotas + floor.markUpdate + floor.grouped) / read);
        fs::remove_all(work);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", p2q::Utf8FromCp936(error.what()).c_str());
        return 1;
    }
}
