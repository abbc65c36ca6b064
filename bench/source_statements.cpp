/*
 * Measures how long SQLite needs for an import's source statements, apart from the rest of the
 * import. One connection on a private copy of the source serves the whole run: first a pass over
 * the table where the route has one, then the grouped statement, whose keys are collected, then
 * one detail statement for each key. Rows are stepped through and their values read, but nothing
 * is kept except the group keys. The order matters, because the keys of the grouped statement
 * supply the parameters of the detail statements.
 */
#include "bench/source_statements.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/text/text.h"
#include "source/source_connection.h"
#include "source/source_value.h"
#include "source/statements.h"
#include "target/projectdb/import_by_quota.h"

namespace p2q::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

// The folder `work` must exist, since copy_file does not create it. Any basis other than 定额 is
// measured by bill. A statement that cannot be prepared or breaks off throws, so no time is
// returned for a partial run.
double SourceStatementsAlone(const fs::path& original, const fs::path& work, const std::string& basis, StatementSet set) {
    fs::copy_file(original, work / "source.tdb", fs::copy_options::overwrite_existing);
    const bool byQuota = basis == "定额";
    const bool legacy = set == StatementSet::Building2005;
    // The clock starts after the copy, so copying is not counted, while opening the connection and
    // serving the table are.
    const auto start = Clock::now();
    p2q::SourceConnection connection;
    connection.SetFile(p2q::SystemPath(work / "source.tdb"));
    const char* table = byQuota ? p2q::kQuotaTable : p2q::kBillTable;
    connection.Table(table);
    // Steps through every row, reading each value; the keys of each row when `keys` is given.
    const auto stepAll = [](p2q::SqliteStatement& statement, std::vector<std::vector<p2q::SourceValue>>* keys,
                            int keyCount) {
        while (statement.Step()) {
            for (int c = 0; c < statement.ColumnCount(); ++c) statement.ValueAt(c);
            if (!keys) continue;
            std::vector<p2q::SourceValue> key;
            for (int c = 0; c < keyCount; ++c) {
                const p2q::SqliteStatement::ColumnValue value = statement.ValueAt(c);
                // The key owns its text, because SQLite's column memory does not outlast the next
                // step.
                key.push_back(value.type == SQLITE_TEXT ? p2q::SourceValue(std::string(value.bytes)) : p2q::SourceValue());
            }
            keys->push_back(std::move(key));
        }
        // Step also returns false on an error; Done tells that apart from the end of the rows.
        if (!statement.Done()) throw std::runtime_error("a source statement failed");
    };
    const auto run = [&](const std::string& sql, std::vector<std::vector<p2q::SourceValue>>* keys, int keyCount) {
        p2q::SqliteStatement statement = connection.PrepareStatement(sql);  // as the imports prepare them
        if (!statement.Prepared()) throw std::runtime_error("a source statement cannot be prepared");
        stepAll(statement, keys, keyCount);
    };
    double untimed = 0;
    if (byQuota && !legacy) {
        run(p2q::KeyPassSql(), nullptr, 0);
        const auto keysStart = Clock::now();
        std::unordered_map<std::string, std::string> keyOf;
        // Each distinct code gets its key computed once: a code met 30 times calls OrderKey once.
        // The returned pointers stay valid while the map grows, since rehashing an unordered_map
        // does not move its elements.
        p2q::UpdateOrderKeys(connection, [&](std::string_view code) -> const std::string* {
            auto [found, made] = keyOf.try_emplace(std::string(code));
            if (made) found->second = p2q::OrderKey(code);
            return &found->second;
        });
        // Taken off the result at the end: 2.0 s in all with 0.3 s here returns 1.7 s.
        untimed = Seconds(keysStart);
    } else if (!byQuota) {
        run(legacy ? p2q::LegacyFillPassStatement(connection).sql : p2q::FillPassSql(connection), nullptr, 0);
    }
    std::vector<std::vector<p2q::SourceValue>> groups;
    // By quota the grouped statement gives DEH,MC,Mark,DEHuansuan (建筑2005: DEH,MC,DEHuansuan); the
    // detail statement takes DEH,MC,DEHuansuan. By bill it gives and takes QDH,DEH.
    const std::string groupsSql = !byQuota ? p2q::BillGroupsSql() : legacy ? p2q::LegacyQuotaGroupsSql() : p2q::QuotaGroupsSql();
    const int keyCount = !byQuota ? 2 : legacy ? 3 : 4;
    run(groupsSql, &groups, keyCount);
    // The legacy route's detail statements select the rows' rowids; the import takes the columns
    // from the served rows, not through SQLite.
    const std::string detailSql = legacy ? (byQuota ? p2q::LegacyQuotaGroupDetailStatement(connection)
                                                    : p2q::LegacyBillGroupDetailStatement(connection))
                                               .sql
                                  : byQuota ? p2q::QuotaGroupDetailSql(connection)
                                            : p2q::BillGroupDetailSql(connection);
    for (const auto& key : groups) {
        // Outside 建筑2005 the quota key has four columns, and Mark, key[2], is left out.
        std::vector<p2q::SourceValue> bound = byQuota && !legacy ? std::vector<p2q::SourceValue>{key[0], key[1], key[3]} : key;
        if (byQuota) {
            // By quota the import takes the group's code trimmed, and passes over a group without one.
            const std::string* code = std::get_if<std::string>(&bound[0]);
            const std::string trimmed = code ? p2q::Trim(*code) : std::string();
            if (trimmed.empty()) continue;
            bound[0] = trimmed;
        }
        // Prepared inside the loop, so the cost of PrepareStatement counts for every group.
        p2q::SqliteStatement detail = connection.PrepareStatement(detailSql);
        for (std::size_t i = 0; i < bound.size(); ++i) {
            const std::string* text = std::get_if<std::string>(&bound[i]);
            if (text) {
                // SQLite numbers parameters from 1, so bound[0] goes to parameter 1.
                detail.BindBytes(static_cast<int>(i) + 1, *text);
            } else {
                detail.BindNull(static_cast<int>(i) + 1);
            }
        }
        stepAll(detail, nullptr, 0);
    }
    return Seconds(start) - untimed;
}


}  // namespace p2q::bench
