#include "target/legacy/legacy_import_by_quota.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/text/text.h"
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

struct ChapterRow {
    const char* chapter;
    const char* name;
    const char* feeClass;
};

constexpr std::array<ChapterRow, 24> kChapters = {{
    {"0101", "A.1 土（石）方工程", "机械大型土石方工程"},
    {"0102", "A.2 桩与地基基础工程", "桩基础工程"},
    {"0103", "A.3 砌筑工程", "建筑工程"},
    {"0104", "A.4 混凝土及钢筋混凝土工程", "建筑工程"},
    {"0105", "A.5 厂库房大门、特种门、木结构", "建筑工程"},
    {"0106", "A.6 金属结构工程", "建筑工程"},
    {"0107", "A.7 屋面及防水工程", "建筑工程"},
    {"0108", "A.8 防腐、隔热、保温工程", "建筑工程"},
    {"0109", "A.9 建筑工程脚手架工程", "建筑工程"},
    {"0110", "A.10 土建垂直运输工程", "建筑工程"},
    {"0111", "A.11 模板工程", "建筑工程"},
    {"0112", "A.12 泵送工程", "建筑工程"},
    {"0113", "A.13 高层建筑增加费工程", "建筑工程"},
    {"0114", "A.14 土建二次运输工程", "建筑工程"},
    {"0201", "B.1 楼地面工程", "装饰装修工程"},
    {"0202", "B.2 墙柱面", "装饰装修工程"},
    {"0203", "B.3 天棚工程", "装饰装修工程"},
    {"0204", "B.4 金属门窗、木门窗工程", "装饰装修工程"},
    {"0205", "B.5 油漆、涂料、裱糊工程", "装饰装修工程"},
    {"0206", "B.6 其他工程", "装饰装修工程"},
    {"0207", "B.7 装修脚手架工程", "装饰装修工程"},
    {"0208", "B.8 垂直运输（装饰）工程", "装饰装修工程"},
    {"0209", "B.9 装修超高工程", "装饰装修工程"},
    {"0210", "B.10 成品保护工程", "装饰装修工程"},
}};

// The chapters as system texts, converted once.
const std::vector<std::pair<std::string, Division>>& Chapters() {
    static const auto chapters = [] {
        std::vector<std::pair<std::string, Division>> rows;
        for (const auto& row : kChapters) {
            rows.push_back({row.chapter, Division{Cp936FromUtf8(row.name), Cp936FromUtf8(row.feeClass)}});
        }
        return rows;
    }();
    return chapters;
}

// The measures section whose heading row a division's quotas follow; empty for the bill table.
std::string SectionWord(const std::string& divisionName) {
    static const std::string scaffolding = "脚手架"_cp;
    static const std::string formwork = "模板"_cp;
    if (Contains(divisionName, scaffolding)) return scaffolding;
    if (Contains(divisionName, formwork)) return formwork;
    return {};
}

class QuotaImport {
public:
    QuotaImport(ParadoxTable& bill, ParadoxTable& measures, LegacyLibrariesAhead& libraries, SourceQuery& quotas, Ui& ui)
        : bill_(bill), measures_(measures), ready_(libraries), quotas_(quotas), ui_(ui),
          names_(LegacyTableNames()) {}

    ImportResult Run();

private:
    std::vector<DetailsAhead::Ask> DetailAsks();
    DetailsAhead::Ask DetailAsk(const std::string& code, bool found) const;
    void ImportGroup();
    ParadoxTable& PlaceInMeasures(const std::string& division, const std::string& word);
    ParadoxTable& PlaceInBill(const Division& division);
    void StartRowAfterCursor(ParadoxTable& target);
    void ImportFound(ParadoxTable& target, const std::string& code);
    void ImportMissing(ParadoxTable& target, const std::string& code);

    ParadoxTable& bill_;
    ParadoxTable& measures_;
    LegacyLibrariesAhead& ready_;
    LegacyLibraries* libraries_ = nullptr;  // once taken
    SourceQuery& quotas_;
    DetailsAhead* details_ = nullptr;
    SourceQuery* detail_ = nullptr;  // the current group's rows
    Ui& ui_;
    const LegacyNames& names_;
    ImportResult counts_;
    std::string division_;
    TextList working_, replacements_;
    std::string materials_;
    std::string formula_;  // the formula lines of the current group
};

ImportResult QuotaImport::Run() {
    SourceConnection& source = quotas_.Connection();
    RequireColumns(source, kQuotaTable, {"DEH", "MC", "DEHuansuan", "XL", "LCH"});
    CheckQuantityColumn(source, kQuotaTable);
    // The groups' statement works on the source alone: the library is made ready and composes
    // the quotas' material lines meanwhile.
    ready_.ComposeAhead(source.DistinctTexts(kQuotaTable, "DEH"));
    quotas_.SetSql(LegacyQuotaGroupsSql(), kQuotaTable);
    quotas_.Open();
    libraries_ = &ready_.Take([this] { ui_.pump.ProcessMessages(); });
    DetailsAhead details(
        source, kQuotaTable, {LegacyQuotaGroupDetailStatement(source), LegacyMissingQuotaGroupDetailStatement(source)},
        DetailAsks(), [this] { ui_.pump.ProcessMessages(); }, MakeFormulaText);
    details_ = &details;
    ImportProgress progress(ui_);
    progress.Open(quotas_.RecordCount());
    for (quotas_.First(); !quotas_.Eof(); quotas_.Next()) {
        progress.Step(quotas_.RecNo());
        ++counts_.groups;
        ImportGroup();
    }
    progress.Close();
    quotas_.Close();
    return counts_;
}

// The detail of every group that ImportGroup imports, in the order of the groups: the quota's own
// group when 定额库 has the quota, all of its rows by code and name when it lacks it.
std::vector<DetailsAhead::Ask> QuotaImport::DetailAsks() {
    std::vector<DetailsAhead::Ask> asks;
    for (quotas_.First(); !quotas_.Eof(); quotas_.Next()) {
        const std::string code = Trim(quotas_.FieldByName("DEH"));
        if (code.empty()) continue;
        asks.push_back(DetailAsk(code, libraries_->Quotas().Locate(names_.quotaCode, code)));
    }
    return asks;
}

// The current group's rows: by code, name and conversion for a quota that 定额库 has (`found`), by
// code and name for one it lacks.
DetailsAhead::Ask QuotaImport::DetailAsk(const std::string& code, bool found) const {
    if (found) return {0, {code, quotas_.ValueByName("MC"), quotas_.ValueByName("DEHuansuan")}};
    return {1, {code, quotas_.ValueByName("MC")}};
}

void QuotaImport::ImportGroup() {
    const std::string code = Trim(quotas_.FieldByName("DEH"));
    if (code.empty()) return;
    const Division division = FindLegacyDivision(code);
    const std::string word = SectionWord(division.name);
    ParadoxTable& target = word.empty() ? PlaceInBill(division) : PlaceInMeasures(division.name, word);
    StartRowAfterCursor(target);
    if (libraries_->Quotas().Locate(names_.quotaCode, code)) {
        ImportFound(target, code);
    } else {
        ImportMissing(target, code);
    }
}

// A new division starts the search for its heading row from the first record; the quotas of the
// same division follow one another after it.
ParadoxTable& QuotaImport::PlaceInMeasures(const std::string& division, const std::string& word) {
    ++counts_.measureRows;
    if (division == division_) return measures_;
    division_ = division;
    measures_.First();
    while (!measures_.Eof() && !Contains(measures_.Text(names_.name), word)) measures_.Next();
    return measures_;
}

ParadoxTable& QuotaImport::PlaceInBill(const Division& division) {
    ++counts_.billRows;
    if (division.name == division_) return bill_;
    division_ = division.name;
    bill_.Append();
    bill_.SetText(names_.name, division.name);
    bill_.SetText(names_.mark, Kinds().division);
    bill_.SetText(names_.feeClass, division.feeClass);
    bill_.Post();
    ++counts_.billRows;
    return bill_;
}

// The new row goes right after the record on which the cursor stands (at the end when that is the
// last record, or when the table is empty); it is posted once filled.
void QuotaImport::StartRowAfterCursor(ParadoxTable& target) {
    if (target.RecNo() == target.RecordCount()) {
        target.Append();
    } else {
        target.Next();
        target.Insert();
    }
}

void QuotaImport::ImportFound(ParadoxTable& target, const std::string& code) {
    ParadoxTable& quotas = libraries_->Quotas();
    FillLegacyQuotaRow(target, quotas);
    working_.SetText(target.Text(names_.materials));
    FindLegacyMixReplacements(libraries_->Resources(), working_, replacements_, Trim(quotas_.FieldByName("DEHuansuan")));
    BuildLegacyMaterialLines(*libraries_, working_, replacements_, materials_, 1);
    const double factor = UnitFactor(Trim(quotas.Text(names_.unit)));

    detail_ = &details_->Next(DetailAsk(code, true));
    TakeFormulaText(*detail_, details_->Text(), formula_);

    if (!replacements_.Empty()) {
        target.SetText(names_.code, target.Text(names_.code) + "换"_cp);
        ++counts_.mixesReplaced;
    }
    target.SetText(names_.name, quotas_.FieldByName("MC"));
    target.SetText(names_.quantity, QuantityText(quotas_.FieldByName("XL_Total"), factor));
    target.SetText(names_.formulaQuantity, formula_);
    target.SetText(names_.materials, materials_);
    target.Post();
}

void QuotaImport::ImportMissing(ParadoxTable& target, const std::string& code) {
    ++counts_.quotasMissing;
    detail_ = &details_->Next(DetailAsk(code, false));
    TakeFormulaText(*detail_, details_->Text(), formula_);
    target.SetText(names_.code, quotas_.FieldByName("DEH"));
    target.SetText(names_.name, quotas_.FieldByName("MC"));
    target.SetText(names_.quantity, QuantityText(quotas_.FieldByName("XL_Total"), 1));
    target.SetText(names_.formulaQuantity, formula_);
    target.SetText(names_.mark, Kinds().quota);
    target.Post();
}

}  // namespace

Division FindLegacyDivision(std::string_view quotaCode) {
    const std::string_view chapter = quotaCode.substr(0, 4);
    if (chapter.size() == 4) {
        for (const auto& [code, division] : Chapters()) {
            if (chapter == code) return division;
        }
    }
    return Division{"补充分部"_cp, ""};
}

ImportResult ImportLegacyByQuota(ParadoxTable& bill, ParadoxTable& measures, LegacyLibrariesAhead& libraries,
                                 SourceQuery& quotaQuery, Ui& ui) {
    return QuotaImport(bill, measures, libraries, quotaQuery, ui).Run();
}

}  // namespace p2q
