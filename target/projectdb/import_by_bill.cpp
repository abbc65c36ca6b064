/*
 * Writes the rows of 清单表 from the source's bill groups, inside one transaction. Run fills the bill
 * codes, stages the source copy, begins the transaction and walks the groups; ImportGroup opens
 * the detail rows of a group and hands them to ImportItem or ImportQuota. The steps share sort_:
 * InsertRow advances it and adds a bare row, and the later updates find that row by it. They also
 * share lists_.working, which is refilled as they go. A failed step clears commit_, and Run then
 * leaves out the COMMIT.
 */
#include "target/projectdb/import_by_bill.h"

#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "source/bill_code_fill.h"
#include "source/needed_columns.h"
#include "source/statements.h"
#include "target/material_line.h"
#include "target/names.h"
#include "target/projectdb/library_lookups.h"

namespace p2q {
namespace {

// One pass over the bill groups; each Import... step returns false when the import must stop.
class BillImport {
public:
    BillImport(ProjectDatabases& databases, SourceQuery& groups, SourceQuery& detail, Ui& ui)
        : db_(databases), groups_(groups), detail_(detail), ui_(ui), names_(ProjectNames()) {}

    ImportResult Run();

private:
    bool ImportGroup();
    bool ImportItem(const std::string& billCode, const std::string& xlTotal);
    void ImportDescription(const std::string& description);
    bool ImportQuota(const std::string& xlTotal);
    bool ImportMissingQuota(const std::string& xlTotal);
    bool InsertRow(const std::string& failureMessage);
    // Shows `message` with the project database's reason and lets nothing of the import be committed.
    void Stop(const std::string& message) {
        db_.Messages().PlainMessage(WithReason(message, *db_.Project()));
        commit_ = false;
    }
    std::string SortText() const { return std::to_string(sort_); }

    ProjectDatabases& db_;
    SourceQuery& groups_;
    SourceQuery& detail_;
    Ui& ui_;
    const ProjectDbNames& names_;
    ImportResult result_;
    // Sort of the row inserted last; 0 before the first.
    int sort_ = 0;
    // Once false it stays false: no later group can bring the COMMIT back.
    bool commit_ = true;
    QuotaLists lists_;
    std::string detailSql_;
};

ImportResult BillImport::Run() {
    RequireSourceColumns(groups_.Connection(), kBillTable, BillImportColumns());
    // The fill pass shows no progress window, but lets window messages through now and then.
    RunBillCodeFillPass(groups_, [this](long recNo, long) {
        if (recNo % 2048 == 0) ui_.pump.ProcessMessages();
    });
    // The groups are read from the mirror: the new copy of the file is written meanwhile, and takes
    // the file's place once the import has succeeded.
    groups_.Connection().StageWriteBacks();

    if (!db_.Project()->Run("BEGIN")) {
        groups_.Close();
        db_.Messages().PlainMessage(WithReason("无法初始化写入操作"_cp, *db_.Project()));
        return result_;
    }
    detailSql_ = BillGroupDetailSql(detail_.Connection());
    groups_.SetSql(BillGroupsSql(), kBillTable);
    groups_.Open();
    ImportProgress progress(ui_);
    progress.Open(groups_.RecordCount());
    for (groups_.First(); !groups_.Eof(); groups_.Next()) {
        progress.Step(groups_.RecNo());
        ++result_.groups;
        if (!ImportGroup()) break;
    }
    progress.Close();
    // commit_ is asked rather than how the loop ended, because a failed description line clears it
    // without ending the loop.
    if (commit_) {
        if (db_.Project()->RunWhilePumping("COMMIT")) {
            result_.committed = true;
        } else {
            db_.Messages().PlainMessage(WithReason("清单表无法完成写入操作"_cp, *db_.Project()));
        }
    }
    groups_.Close();
    detail_.Close();
    return result_;
}

bool BillImport::ImportGroup() {
    const SourceValue billCode = groups_.ValueByName("QDH");
    const std::string billCodeText = groups_.FieldByName("QDH");
    // Shorter codes, counted in bytes, are skipped without stopping the import: an 8-byte code
    // adds no row, a 9-byte one goes on.
    if (billCodeText.size() < 9) return true;
    const std::string xlTotal = groups_.FieldByName("XL_Total");

    detail_.SetSql(detailSql_, kBillTable);
    detail_.Open({billCode, groups_.ValueByName("DEH")});
    if (detail_.RecordCount() == 0) return true;
    // A blank DEH marks the group of the bill item itself; any other value makes it a quota row.
    if (Trim(detail_.FieldByName("DEH")).empty()) return ImportItem(billCodeText, xlTotal);
    return ImportQuota(xlTotal);
}

// Adds a row that holds only its Sort, for the caller to complete by that number. sort_ is
// advanced first, so the numbering starts at 1, and it keeps the new row's number until the next
// insert.
bool BillImport::InsertRow(const std::string& failureMessage) {
    ++sort_;
    static const std::string sql = "insert into 清单表(Sort) values(?)"_cp;
    if (db_.Project()->Run(sql, {SortText()})) {
        ++result_.billRows;
        return true;
    }
    Stop(failureMessage);
    return false;
}

bool BillImport::ImportItem(const std::string& billCode, const std::string& xlTotal) {
    if (!InsertRow("清单表无法增加行"_cp)) return false;
    const std::string description = detail_.FieldByName("SM");
    const std::string sourceName = detail_.FieldByName("MC");

    SqliteStatement item = db_.Library()->Prepare(ProjectItemLookupSql(), {billCode});
    const bool found = item.Found();
    if (found && !FillProjectItemRow(db_, names_.billTable, item, sort_)) {
        commit_ = false;  // its own message has been shown
        return false;
    }
    item.Finalize();

    // The item row carries its bill code and its quantity as the source renders the sum; an item
    // that 项目库 lacks still gets its name from the source and its row kind.
    CollectFormulaLines(detail_, lists_.working);
    std::vector<std::string> values = {billCode, xlTotal, lists_.working.Text()};
    static const std::string foundSql = "update 清单表 set 编号=?,工程量=?,算式工程量=? where Sort=?"_cp;
    static const std::string missingSql = "update 清单表 set 编号=?,工程量=?,算式工程量=?,名称=?,Mark=? where Sort=?"_cp;
    // The values must follow the order of the question marks: 名称 and Mark come between 算式工程量 and
    // the closing Sort, and only in the statement for an item that was not found.
    if (!found) {
        values.push_back(sourceName);
        values.push_back(Kinds().item);
    }
    values.push_back(SortText());
    if (!db_.Project()->Run(found ? foundSql : missingSql, values)) {
        Stop("无法写入算式工程量"_cp);
        return false;
    }
    // Comes after the item's own update because every description line advances sort_, which until
    // here names the item row.
    ImportDescription(description);
    return true;
}

// Gives each non-blank line of the description its own row, in order, directly after the item row.
// With the item at Sort 5, the lines "a", "", "b" become rows 6 and 7; the blank line takes no
// number. A line is trimmed only for the blank test and written as it stands.
void BillImport::ImportDescription(const std::string& description) {
    lists_.working.SetText(description);
    for (const auto& line : lists_.working) {
        if (Trim(line).empty()) continue;
        ++sort_;
        static const std::string sql = "insert into 清单表(Sort,名称,Mark) values(?,?,?)"_cp;
        if (!db_.Project()->Run(sql,
                          {SortText(), line, Kinds().description})) {
            // The import goes on with the next group, but nothing of it will be committed.
            Stop("无法写入描述"_cp);
            return;
        }
        ++result_.billRows;
    }
}

bool BillImport::ImportQuota(const std::string& xlTotal) {
    std::string code = Trim(detail_.FieldByName("DEH"));
    const std::string conversion = Trim(detail_.FieldByName("DEHuansuan"));

    const QuotaRow* quota = FindProjectQuota(db_, code);
    if (!quota) return ImportMissingQuota(xlTotal);
    if (!InsertRow("清单表无法增加定额"_cp)) return false;
    if (!FillProjectQuotaRow(db_, names_.billTable, *quota, sort_)) {
        Stop("清单表无法读取定额"_cp);
        return false;
    }
    const double factor = UnitFactor(quota->unit);

    if (!BuildQuotaMaterials(db_, names_.billTable, sort_, conversion, lists_)) {
        Stop("清单表无法读取材料"_cp);
        return false;
    }
    // Reuses lists_.working, which held the resource list until BuildQuotaMaterials was done with
    // it, so this must not move above that call; the material lines are kept apart in
    // lists_.materials.
    CollectFormulaLines(detail_, lists_.working);
    if (!lists_.replacements.Empty()) {
        // With a mix replaced, a code such as A4-1 is written as A4-1换.
        code += "换"_cp;
        ++result_.mixesReplaced;
    }
    static const std::string sql = "update 清单表 set 编号=?,名称=?,工程量=?,算式工程量=?,材料=? where Sort=?"_cp;
    if (!db_.Project()->Run(sql,
                      {code, detail_.FieldByName("MC"), QuantityText(xlTotal, factor), lists_.working.Text(),
                       lists_.materials.Text(), SortText()})) {
        Stop("清单表无法写入材料"_cp);
        return false;
    }
    return true;
}

// Keeps a quota that 定额库 lacks: the row gets its texts from the source, a quantity with factor 1
// and no material lines. Mark is written here as well, which ImportQuota leaves out of its own
// update.
bool BillImport::ImportMissingQuota(const std::string& xlTotal) {
    if (!InsertRow("清单表无法增加定额"_cp)) return false;
    ++result_.quotasMissing;
    CollectFormulaLines(detail_, lists_.working);
    static const std::string sql = "update 清单表 set 编号=?,名称=?,工程量=?,算式工程量=?,Mark=? where Sort=?"_cp;
    static const std::string codeColumn = "编号"_cp;
    if (!db_.Project()->Run(sql,
                      {detail_.FieldByName(codeColumn), detail_.FieldByName("MC"), QuantityText(xlTotal, 1),
                       lists_.working.Text(), Kinds().quota, SortText()})) {
        Stop("清单表无法写入材料"_cp);
        return false;
    }
    return true;
}

}  // namespace

ImportResult ImportProjectByBill(ProjectDatabases& databases, SourceQuery& groupQuery,
                                        SourceQuery& detailQuery, Ui& ui) {
    return BillImport(databases, groupQuery, detailQuery, ui).Run();
}

}  // namespace p2q
