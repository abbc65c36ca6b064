/*
 * Writes one quota row for each source group that has a code, either into 清单表 under its division
 * or into 措施表 before an anchor row. RunKeyPass must come first: it writes the order keys into the
 * source and stages the copy before the groups are read. For each group, PlaceInMeasures or
 * PlaceInBill inserts a bare row and leaves its table and number in table_ and rowSort_;
 * ImportFound or ImportMissing then completes that row. A failure clears commit_ and ends the
 * loop, and Run then leaves out the COMMIT.
 */
#include "target/projectdb/import_by_quota.h"

#include <array>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "pub/split.h"
#include "source/needed_columns.h"
#include "source/statements.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/projectdb/library_lookups.h"
#include "target/rule_library.h"

namespace p2q {
namespace {

struct DivisionRow {
    const char* prefix;
    const char* name;
    const char* feeClass;
};

// The texts are UTF-8 here and converted by Divisions(). The names also steer placement:
// PlacementOf looks for words in them, so with this table the codes beginning A15- and A17- go to
// 措施表, and rewording a name can move its quotas to the other table.
constexpr std::array<DivisionRow, 22> kDivisions = {{
    {"A1-", "A.1 土（石）方工程", "土石方及其他工程"},
    {"A2-", "A.2 桩与地基基础工程", "地基及桩基础工程"},
    {"A3-", "A.3 砌筑工程", "建筑工程"},
    {"A4-", "A.4 混凝土及钢筋混凝土工程", "建筑工程"},
    {"A5-", "A.5 木结构工程", "建筑工程"},
    {"A6-", "A.6 金属结构工程", "建筑工程"},
    {"A7-", "A.7 屋面及防水工程", "建筑工程"},
    {"A8-", "A.8 保温、隔热、防腐工程", "建筑工程"},
    {"A9-", "A.9 楼地面工程", "装饰装修工程"},
    {"A10-", "A.10 墙、柱面工程", "装饰装修工程"},
    {"A11-", "A.11 天棚工程", "装饰装修工程"},
    {"A12-", "A.12 门窗工程", "装饰装修工程"},
    {"A13-", "A.13 油漆、涂料、裱糊工程", "装饰装修工程"},
    {"A14-", "A.14 其他装饰工程", "装饰装修工程"},
    {"A15-", "A.15 脚手架工程", "建筑工程"},
    {"A16-", "A.16 垂直运输工程", "土石方及其他工程"},
    {"A17-", "A.17 模板工程", "建筑工程"},
    {"A18-", "A.18 混凝土运输及泵送工程", "土石方及其他工程"},
    {"A19-", "A.19 建筑物超高增加费", "建筑工程"},
    {"A20-", "A.20 大型机械设备基础、安拆及进退场费", "建筑工程"},
    {"A21-", "A.21 材料二次运输", "土石方及其他工程"},
    {"A22-", "A.22 成品保护工程", "装饰装修工程"},
}};

// The divisions as system texts, converted once.
const std::vector<std::pair<std::string, Division>>& Divisions() {
    static const auto divisions = [] {
        std::vector<std::pair<std::string, Division>> rows;
        for (const auto& row : kDivisions) {
            rows.push_back({row.prefix, Division{Cp936FromUtf8(row.name), Cp936FromUtf8(row.feeClass)}});
        }
        return rows;
    }();
    return divisions;
}

// Where a group's quota row goes.
struct Placement {
    bool measures = false;
    std::string anchor;  // 编号 of the measures row in front of which it goes
};

Placement PlacementOf(const std::string& divisionName) {
    if (Contains(divisionName, "脚手架"_cp)) return {true, std::string(kScaffoldingAnchor)};
    if (Contains(divisionName, "模板"_cp)) return {true, std::string(kFormworkAnchor)};
    return {};
}

class QuotaImport {
public:
    QuotaImport(ProjectDatabases& databases, SourceQuery& quotas, SourceQuery& detail, Ui& ui)
        : db_(databases), quotas_(quotas), detail_(detail), ui_(ui), names_(ProjectNames()) {}

    ImportResult Run();

private:
    void RunKeyPass();
    bool ImportGroup();
    bool PlaceInMeasures(const std::string& anchor);
    bool PlaceInBill(const Division& division);
    bool ImportFound(const QuotaRow& quota, std::string code);
    bool ImportMissing();
    // "update <the group's table>" and `rest`, as a system text; the texts of both tables are
    // formed once.
    const std::string& UpdateSql(const char* rest) {
        // The key holds the literal's address, not its text, so rest must be a string literal or
        // live as long as the map. A std::map keeps its elements in place, so the returned
        // reference outlasts later insertions.
        std::string& sql = updateSql_[{table_, rest}];
        if (sql.empty()) sql = "update "_cp + table_ + Cp936FromUtf8(rest);
        return sql;
    }
    // Shows `message` with the project database's reason and lets nothing of the import be committed.
    void Stop(const std::string& message) {
        db_.Messages().PlainMessage(WithReason(message, *db_.Project()));
        commit_ = false;
    }

    ProjectDatabases& db_;
    SourceQuery& quotas_;
    SourceQuery& detail_;
    Ui& ui_;
    const ProjectDbNames& names_;
    ImportResult result_;
    bool commit_ = true;
    // Last Sort used in 清单表; rows of 措施表 do not advance it.
    int sort_ = 0;
    // Name of the division of the latest group placed, in either table; PlaceInBill opens a
    // division row when it changes.
    std::string division_;
    // Per group.
    std::string table_;
    int rowSort_ = 0;
    QuotaLists lists_;
    std::string detailSql_, missingDetailSql_;
    std::map<std::pair<std::string, const char*>, std::string> updateSql_;
};

void QuotaImport::RunKeyPass() {
    SourceConnection& connection = quotas_.Connection();
    RequireSourceColumns(connection, kQuotaTable, QuotaImportColumns());

    quotas_.SetSql(KeyPassSql(), kQuotaTable);
    quotas_.Open();
    std::vector<std::pair<std::string, std::string>> codes;  // code, order key
    ImportProgress progress(ui_);
    progress.Open(quotas_.RecordCount());
    for (quotas_.First(); !quotas_.Eof(); quotas_.Next()) {
        const std::string code = quotas_.FieldByName("DEH");
        // Compares with the previous code only, which drops runs of equal codes; a code that comes
        // back later is stored again, and emplace below keeps its first entry.
        if (code.empty() || (!codes.empty() && codes.back().first == code)) continue;
        codes.emplace_back(code, OrderKey(code));
        progress.Step(quotas_.RecNo());
    }
    progress.Close();
    quotas_.Close();

    // One statement over the table sets every row's key; the window steps once per code, when
    // the statement first meets it.
    struct CodeKey {
        const std::string* key;
        bool met = false;
    };
    // The views and pointers refer into codes, which must therefore not change or go away while
    // this map is in use.
    std::unordered_map<std::string_view, CodeKey> keys;
    keys.reserve(codes.size());
    for (const auto& [code, key] : codes) keys.emplace(code, CodeKey{&key});
    long met = 0;
    progress.Open(static_cast<long>(codes.size()));
    UpdateOrderKeys(connection, [&](std::string_view code) -> const std::string* {
        const auto found = keys.find(code);
        if (found == keys.end()) return nullptr;  // an empty code has no key
        // Rows with the same code ask again for its key; met makes the progress count codes
        // instead of rows.
        if (!found->second.met) {
            found->second.met = true;
            progress.Step(met++);
        }
        return found->second.key;
    });
    progress.Close();
    // The groups are read from the mirror: the new copy of the file is written meanwhile, and takes
    // the file's place once the import has succeeded.
    connection.StageWriteBacks();
}

ImportResult QuotaImport::Run() {
    RunKeyPass();
    detailSql_ = QuotaGroupDetailSql(detail_.Connection());
    missingDetailSql_ = MissingQuotaGroupDetailSql(detail_.Connection());
    quotas_.SetSql(QuotaGroupsSql(), kQuotaTable);
    quotas_.Open();
    if (!db_.Project()->Run("BEGIN")) {
        quotas_.Close();
        db_.Messages().PlainMessage(WithReason("无法初始化写入操作"_cp, *db_.Project()));
        return result_;
    }
    ImportProgress progress(ui_);
    progress.Open(quotas_.RecordCount());
    for (quotas_.First(); !quotas_.Eof(); quotas_.Next()) {
        progress.Step(quotas_.RecNo());
        ++result_.groups;
        if (!ImportGroup()) break;
    }
    if (commit_) {
        if (db_.Project()->RunWhilePumping("COMMIT")) {
            result_.committed = true;
        } else {
            db_.Messages().PlainMessage(WithReason("清单表无法完成写入操作"_cp, *db_.Project()));
        }
    }
    progress.Close();
    quotas_.Close();
    detail_.Close();
    return result_;
}

bool QuotaImport::ImportGroup() {
    const std::string code = Trim(quotas_.FieldByName("DEH"));
    // A blank code adds no row and does not stop the import. For the others the row is placed
    // before the library is asked, so a quota that 定额库 lacks also gets its place.
    if (code.empty()) return true;
    const Division division = FindDivision(code);
    const Placement placement = PlacementOf(division.name);
    if (placement.measures) {
        // Recorded here too, so the next quota of 清单表 opens its division with a new row.
        division_ = division.name;
        if (!PlaceInMeasures(placement.anchor)) return false;
    } else if (!PlaceInBill(division)) {
        return false;
    }

    if (const QuotaRow* quota = FindProjectQuota(db_, code)) return ImportFound(*quota, code);
    return ImportMissing();
}

// Puts the new row in front of the anchor by taking over its Sort. With the anchor at 40, every
// row from 40 on moves up by one, the anchor to 41, and the new row gets 40. A later row for the
// same anchor looks it up again and lands at 41, after the first, so the groups keep their order.
bool QuotaImport::PlaceInMeasures(const std::string& anchor) {
    table_ = names_.measuresTable;
    static const std::string anchorSql = "select Sort,编号 from 措施表 where 编号=?"_cp;
    SqliteStatement anchorRow = db_.Project()->Prepare(anchorSql, {anchor});
    if (!anchorRow.Found()) {
        anchorRow.Finalize();
        Stop("措施表缺少分部"_cp);
        return false;
    }
    const int anchorSort = anchorRow.Int(0);
    anchorRow.Finalize();
    static const std::string shiftSql = "update 措施表 set Sort=Sort+1 where Sort>"_cp;
    if (!db_.Project()->Run(shiftSql + std::to_string(anchorSort - 1))) {
        Stop("无法更新措施表"_cp);
        return false;
    }
    static const std::string insertSql = "insert into 措施表(Sort) values(?)"_cp;
    if (!db_.Project()->Run(insertSql, {std::to_string(anchorSort)})) {
        Stop("无法向措施表插入新纪录"_cp);
        return false;
    }
    rowSort_ = anchorSort;
    ++result_.measureRows;
    return true;
}

// Numbers rows as they are appended: a group that opens a division takes two numbers, the
// following ones in that division one each. With sort_ at 7, a new division gets 8 and its quota
// row 9, the next quota 10. Both kinds of row carry the division's fee class.
bool QuotaImport::PlaceInBill(const Division& division) {
    table_ = names_.billTable;
    if (division.name != division_) {
        division_ = division.name;
        ++sort_;
        static const std::string divisionSql = "insert into 清单表(Sort,名称,Mark,取费信息) values(?,?,?,?)"_cp;
        if (!db_.Project()->Run(divisionSql,
                          {std::to_string(sort_), division.name, Kinds().division, division.feeClass})) {
            Stop("无法向清单表增加分部"_cp);
            return false;
        }
        ++result_.billRows;
    }
    ++sort_;
    rowSort_ = sort_;
    static const std::string quotaSql = "insert into 清单表(Sort,Mark,取费信息) values(?,?,?)"_cp;
    if (!db_.Project()->Run(quotaSql,
                      {std::to_string(rowSort_), Kinds().quota, division.feeClass})) {
        Stop("无法向清单表增加定额"_cp);
        return false;
    }
    ++result_.billRows;
    return true;
}

bool QuotaImport::ImportFound(const QuotaRow& quota, std::string code) {
    if (!FillProjectQuotaRow(db_, table_, quota, rowSort_)) {
        commit_ = false;  // its own message has been shown
        return false;
    }
    const double factor = UnitFactor(quota.unit);

    if (!BuildQuotaMaterials(db_, table_, rowSort_, Trim(quotas_.FieldByName("DEHuansuan")), lists_)) {
        Stop("清单表无法读取材料"_cp);
        return false;
    }

    detail_.SetSql(detailSql_, kQuotaTable);
    detail_.Open({code, quotas_.ValueByName("MC"), quotas_.ValueByName("DEHuansuan")});
    CollectFormulaLines(detail_, lists_.working);

    // The mark is added only after the detail query has used the plain code: A4-1 is written as
    // A4-1换.
    if (!lists_.replacements.Empty()) {
        code += "换"_cp;
        ++result_.mixesReplaced;
    }
    if (!db_.Project()->Run(UpdateSql(" set 编号=?,名称=?,工程量=?,算式工程量=?,材料=? where Sort=?"),
                      {code, quotas_.FieldByName("MC"), QuantityText(quotas_.FieldByName("XL_Total"), factor),
                       lists_.working.Text(), lists_.materials.Text(), std::to_string(rowSort_)})) {
        Stop("清单表无法写入材料1"_cp + code);
        return false;
    }
    return true;
}

// Completes the row of a quota that 定额库 lacks from the source alone: no material lines, and the
// quantity with factor 1. The detail rows are sought by code and MC, without the DEHuansuan that
// ImportFound adds.
bool QuotaImport::ImportMissing() {
    ++result_.quotasMissing;
    const std::string code = Trim(quotas_.FieldByName("DEH"));
    detail_.SetSql(missingDetailSql_, kQuotaTable);
    detail_.Open({code, quotas_.ValueByName("MC")});
    CollectFormulaLines(detail_, lists_.working);
    // PlaceInBill has already set this Mark; a row of 措施表 gets it only here.
    if (!db_.Project()->Run(UpdateSql(" set 编号=?,名称=?,工程量=?,算式工程量=?,Mark=? where Sort=?"),
                      {quotas_.FieldByName("DEH"), quotas_.FieldByName("MC"),
                       QuantityText(quotas_.FieldByName("XL_Total"), 1), lists_.working.Text(), Kinds().quota,
                       std::to_string(rowSort_)})) {
        Stop("清单表无法写入材料2"_cp);
        return false;
    }
    return true;
}

}  // namespace

// A code with none of the prefixes falls into 补充分部, with an empty fee class, so every code has a
// division.
Division FindDivision(std::string_view quotaCode) {
    for (const auto& [prefix, division] : Divisions()) {
        if (StartsWith(quotaCode, prefix)) return division;
    }
    return Division{"补充分部"_cp, ""};
}

// Padding makes a comparison of texts follow the numbers: A2-5 gives 020005 and A10-23 gives
// 100023, whereas the raw codes would sort A10 before A2. Parts that are already long enough stay
// as they are, so an item number of five digits gives a longer key.
std::string OrderKey(std::string_view quotaCode) {
    std::string head, tail;
    SplitFirst(quotaCode, "-", head, tail);
    if (!head.empty()) head.erase(0, 1);  // the chapter letter
    if (head.size() == 1) head = "0" + head;
    if (tail.size() < 4 && !tail.empty()) tail = std::string(4 - tail.size(), '0') + tail;
    return head + tail;
}

ImportResult ImportProjectByQuota(ProjectDatabases& databases, SourceQuery& quotaQuery,
                                         SourceQuery& detailQuery, Ui& ui) {
    return QuotaImport(databases, quotaQuery, detailQuery, ui).Run();
}

}  // namespace p2q
