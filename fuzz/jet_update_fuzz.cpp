// libFuzzer target for the Jet 4 updater: writes the bytes to a file, updates text and memo
// columns of some rows of each user table (growing past the page, shrinking, null), commits, and
// reads the result again. A p2q::Error is the expected answer to bad input; anything else is a fault.

#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/jet/jet_database.h"
#include "platform/jet/jet_update.h"

namespace {

void ReadAll(const p2q::JetDatabase& db) {
    for (const std::string& name : db.TableNames()) {
        db.Scan(name, [](const p2q::JetRowLocation&, std::span<const p2q::JetValue> row) {
            for (const p2q::JetValue& value : row) p2q::JetValueText(value);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("p2q-jet-update-fuzz-" + std::to_string(::getpid()) + ".mdb");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        struct Target {
            std::string table;
            p2q::JetRowLocation at;
            std::string column;
            std::size_t longest;  // characters the column takes (a long memo for memo columns)
        };
        std::vector<Target> targets;
        {
            const p2q::JetDatabase db = p2q::JetDatabase::Open(file);
            for (const std::string& name : db.TableNames()) {
                const p2q::JetTableInfo& info = db.Table(name);
                const p2q::JetColumn* column = nullptr;
                for (const p2q::JetColumn& c : info.columns) {
                    if ((c.type == p2q::JetType::Text || c.type == p2q::JetType::Memo) && !c.indexed) column = &c;
                }
                if (!column) continue;
                const std::size_t longest = column->type == p2q::JetType::Memo ? 3000 : column->TextLength();
                std::size_t taken = 0;
                db.Scan(name, [&](const p2q::JetRowLocation& at, std::span<const p2q::JetValue>) {
                    if (taken++ < 12) targets.push_back({name, at, column->name, longest});
                });
            }
        }
        if (targets.empty()) return 0;
        p2q::JetUpdateBatch batch(file);
        std::size_t n = 0;
        for (const Target& target : targets) {
            const std::size_t kind = n++ % 4;
            if (kind == 3) {
                batch.Set(target.table, target.at, target.column, std::nullopt);
            } else {
                const std::size_t length = kind == 0 ? target.longest : kind == 1 ? std::min<std::size_t>(3, target.longest) : 0;
                batch.Set(target.table, target.at, target.column, std::string(length, 'q'));
            }
        }
        batch.Commit();
        ReadAll(p2q::JetDatabase::Open(file));
    } catch (const p2q::Error&) {
    }
    return 0;
}
