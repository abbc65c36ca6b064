#include "target/legacy/legacy_import_by_bill.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/text/codepage.h"
#include "platform/text/text.h"
#include "platform/text/text_map.h"
#include "source/bill_code_fill.h"
#include "source/details_ahead.h"
#include "source/statements.h"
#include "target/group_quantities.h"
#include "target/import_progress.h"
#include "target/legacy/legacy_libraries_ahead.h"
#include "target/legacy/legacy_lookups.h"
#include "target/legacy/legacy_mix_coding.h"
#include "target/material_line.h"
#include "target/names.h"

namespace p2q {
namespace {

const std::string& CodeColumn() {
    static const std::string code = "编号"_cp;
    return code;
}

class BillImport {
public:
    BillImport(ParadoxTable& bill, LegacyLibrariesAhead& libraries, SourceQuery& groups, Ui& ui)
        : bill_(bill), ready_(libraries), groups_(groups), ui_(ui), names_(LegacyTableNames()) {}

    ImportResult Run();

private:
    void RunFillPass();
    void CheckCodeColumnNeeded();
    void AskForDetails();
    DetailsAhead::Ask DetailAsk() const;
    void ImportGroup();
    void ImportItem(const std::string& xlTotal);
    void ImportDescription(const std::string& description);
    void ImportQuota(const std::string& xlTotal);
    void ImportMissingQuota(const std::string& xlTotal);
    void PostRow();
    // Sets the bill table's field `field` (found once; by its name where the table lacks it, which
    // fails as the table does).
    struct BillField {
        const std::string* name;
        int index;
    };
    BillField Field(const std::string& name) const { return {&name, bill_.FindField(name)}; }
    void Set(const BillField& field, std::string_view text) {
        if (field.index >= 0) {
            bill_.SetText(field.index, text);
        } else {
            bill_.SetText(*field.name, text);
        }
    }

    ParadoxTable& bill_;
    LegacyLibrariesAhead& ready_;
    LegacyLibraries* libraries_ = nullptr;  // once taken
    SourceQuery& groups_;
    DetailsAhead* details_ = nullptr;
    SourceQuery* detail_ = nullptr;  // the current group's rows
    Ui& ui_;
    const LegacyNames& names_;
    ImportResult counts_;
    LegacyQuotaRowFill quotaRows_;
    TextList working_, replacements_;
    std::string formula_;  // the formula lines of the current group
    // The columns of the groups and of the details (every detail is the same statement), and the
    // fields every row is written through, found once.
    std::size_t groupBill_ = 0, groupQuota_ = 0, groupTotal_ = 0;
    bool detailColumnsFound_ = false;
    std::size_t detailBill_ = 0, detailQuota_ = 0, detailName_ = 0, detailNote_ = 0, detailConversion_ = 0;
    BillField codeField_{}, nameField_{}, quantityField_{}, formulaField_{}, materialsField_{}, markField_{};
};

ImportResult BillImport::Run() {
    SourceConnection& source = groups_.Connection();
    // The fill pass writes back into the file: its copy is made from the file as read for the load.
    source.KeepFileForWriteBack();
    RequireColumns(source, kBillTable, {"id", "QDH", "DEH", "MC", "SM", "DEHuansuan", "XL", "LCH"});
    // The fill pass and the groups' statement work on the source alone: the library is made ready
    // and composes the quotas' material lines meanwhile.
    ready_.ComposeAhead(source.DistinctTexts(kBillTable, "DEH"), &bill_);
    RunFillPass();
    // The fill pass has made every write-back: the new copy of the file is written meanwhile (the
    // statements read the mirror), and takes the file's place once the import has succeeded.
    source.StageWriteBacks();
    CheckQuantityColumn(source, kBillTable);
    groups_.SetSql(BillGroupsSql(), kBillTable);
    groups_.Open();
    // The groups' details are opened ahead from here on: they need the source alone, and the
    // library may still be being made ready. The first ones open while the rest are named.
    DetailsAhead details(
        source, kBillTable, {LegacyBillGroupDetailStatement(source)}, {}, [this] { ui_.pump.ProcessMessages(); },
        MakeFormulaText, true);
    details_ = &details;
    AskForDetails();
    libraries_ = &ready_.Take([this] { ui_.pump.ProcessMessages(); });
    quotaRows_.TakeAhead(ready_.RowsAhead());
    if (!source.Table(kBillTable)->Column(CodeColumn())) CheckCodeColumnNeeded();

    // At most a quota a group.
    quotaRows_.Reserve(static_cast<std::size_t>(groups_.RecordCount()));
    groupBill_ = groups_.Column("QDH");
    groupQuota_ = groups_.Column("DEH");
    groupTotal_ = groups_.Column("XL_Total");
    codeField_ = Field(names_.code);
    nameField_ = Field(names_.name);
    quantityField_ = Field(names_.quantity);
    formulaField_ = Field(names_.formulaQuantity);
    materialsField_ = Field(names_.materials);
    markField_ = Field(names_.mark);
    ImportProgress progress(ui_);
    progress.Open(groups_.RecordCount());
    for (groups_.First(); !groups_.Eof(); groups_.Next()) {
        progress.Step(groups_.RecNo());
        ++counts_.groups;
        ImportGroup();
    }
    progress.Close();
    groups_.Close();
    return counts_;
}

// Names the detail of every group that ImportGroup imports, in the order of the groups, to the
// details opened ahead, a few hundred at a time. The library learns meanwhile in which order the
// quotas' rows come.
void BillImport::AskForDetails() {
    constexpr std::size_t kAsksAtOnce = 256;
    const std::size_t billColumn = groups_.Column("QDH"), quotaColumn = groups_.Column("DEH");
    std::vector<DetailsAhead::Ask> asks;
    std::vector<std::string> quotas;
    TextMap<bool> seen;
    std::string text;
    for (groups_.First(); !groups_.Eof(); groups_.Next()) {
        text.clear();
        groups_.AppendFieldText(billColumn, text);
        if (text.size() < 9) continue;
        asks.push_back({0, {groups_.Value(billColumn), groups_.Value(quotaColumn)}});
        if (asks.size() == kAsksAtOnce) details_->Add(std::exchange(asks, {}), false);
        text.clear();
        groups_.AppendFieldText(quotaColumn, text);
        const std::string_view code = TrimmedView(text);
        if (code.empty() || seen.contains(code)) continue;
        seen.emplace(code, true);
        quotas.emplace_back(code);
    }
    details_->Add(std::move(asks), true);
    ready_.NeedOrder(quotas);
}

// The current group's rows, by bill code and quota code.
DetailsAhead::Ask BillImport::DetailAsk() const { return {0, {groups_.Value(groupBill_), groups_.Value(groupQuota_)}}; }

void BillImport::RunFillPass() {
    ImportProgress progress(ui_);
    RunBillCodeFillPass(
        groups_, LegacyFillPassStatement(groups_.Connection()), [&progress](long recNo, long) { progress.Step(recNo); },
        [&progress](long count) { progress.Open(count); });
    progress.Close();
}

// A quota that 定额库 lacks takes its code from the source's column 编号: a file without that
// column is refused before anything is written when one of its quotas would need it.
void BillImport::CheckCodeColumnNeeded() {
    for (groups_.First(); !groups_.Eof(); groups_.Next()) {
        if (groups_.FieldByName("QDH").size() < 9) continue;
        const std::string code = Trim(groups_.FieldByName("DEH"));
        if (code.empty() || libraries_->Quotas().Locate(names_.quotaCode, code)) continue;
        throw Error(ErrorKind::NotFound, "表 QDGCLJK 中没有列 编号（源文件 "_cp + groups_.Connection().File() +
                                             "）：定额库中没有的定额 "_cp + code + " 要从此列取编号"_cp);
    }
}

void BillImport::ImportGroup() {
    if (groups_.FieldText(groupBill_).size() < 9) return;
    const std::string xlTotal = groups_.FieldText(groupTotal_);
    detail_ = &details_->Next(DetailAsk());
    if (detail_->RecordCount() == 0) return;
    if (!detailColumnsFound_) {
        detailBill_ = detail_->Column("QDH");
        detailQuota_ = detail_->Column("DEH");
        detailName_ = detail_->Column("MC");
        detailNote_ = detail_->Column("SM");
        detailConversion_ = detail_->Column("DEHuansuan");
        detailColumnsFound_ = true;
    }
    if (Trim(detail_->FieldText(detailQuota_)).empty()) {
        ImportItem(xlTotal);
    } else {
        ImportQuota(xlTotal);
    }
}

void BillImport::PostRow() {
    bill_.Post();
    ++counts_.billRows;
}

void BillImport::ImportItem(const std::string& xlTotal) {
    const std::string billCode = detail_->FieldText(detailBill_);
    const std::string name = detail_->FieldText(detailName_);
    const std::string description = detail_->FieldText(detailNote_);
    bill_.Append();
    if (LocateLegacyItem(libraries_->Items(), billCode)) {
        FillLegacyItemRow(bill_, libraries_->Items());
    } else {
        // An item that 项目库 lacks still is an item row.
        Set(markField_, Kinds().item);
        Set(materialsField_, "");
    }
    // The item row keeps the source's code, name and rendering of the sum.
    Set(codeField_, billCode);
    Set(nameField_, name);
    Set(quantityField_, xlTotal);
    TakeFormulaText(*detail_, details_->Text(), formula_);
    Set(formulaField_, formula_);
    PostRow();
    ImportDescription(description);
}

void BillImport::ImportDescription(const std::string& description) {
    working_.SetText(description);
    for (const std::string& line : working_) {
        if (Trim(line).empty()) continue;
        bill_.Append();
        Set(nameField_, line);
        Set(markField_, Kinds().description);
        PostRow();
    }
}

void BillImport::ImportQuota(const std::string& xlTotal) {
    ParadoxTable& quotas = libraries_->Quotas();
    const std::string code = Trim(detail_->FieldText(detailQuota_));
    if (!quotas.Locate(names_.quotaCode, code)) {
        ImportMissingQuota(xlTotal);
        return;
    }
    bill_.Append();
    LegacyQuotaRowFill::Kept& kept = quotaRows_.Fill(bill_, quotas, code);
    const std::string conversion = Trim(detail_->FieldText(detailConversion_));
    const std::string* lines = kept.lines;
    double factor = kept.factor;
    if (conversion.empty() && lines) {
        // The quota's lines and factor as its first row without a conversion got them.
        replacements_.Clear();
    } else {
        working_.SetText(bill_.Text(names_.materials));
        FindLegacyMixReplacements(libraries_->Resources(), working_, replacements_, conversion);
        lines = &libraries_->MaterialLines(working_, replacements_, 1);
        factor = UnitFactor(Trim(quotas.Text(names_.unit)));
        if (conversion.empty()) {
            kept.lines = lines;
            kept.factor = factor;
        }
    }

    TakeFormulaText(*detail_, details_->Text(), formula_);
    if (!replacements_.Empty()) {
        Set(codeField_, bill_.Text(names_.code) + "换"_cp);
        ++counts_.mixesReplaced;
    }
    Set(nameField_, detail_->FieldText(detailName_));
    Set(quantityField_, QuantityText(xlTotal, factor));
    Set(formulaField_, formula_);
    Set(materialsField_, *lines);
    PostRow();
}

void BillImport::ImportMissingQuota(const std::string& xlTotal) {
    ++counts_.quotasMissing;
    bill_.Append();
    TakeFormulaText(*detail_, details_->Text(), formula_);
    Set(codeField_, detail_->FieldByName(CodeColumn()));
    Set(nameField_, detail_->FieldText(detailName_));
    Set(quantityField_, QuantityText(xlTotal, 1));
    Set(formulaField_, formula_);
    Set(markField_, Kinds().quota);
    PostRow();
}

}  // namespace

ImportResult ImportLegacyByBill(ParadoxTable& bill, LegacyLibrariesAhead& libraries, SourceQuery& groupQuery, Ui& ui) {
    return BillImport(bill, libraries, groupQuery, ui).Run();
}

}  // namespace p2q
