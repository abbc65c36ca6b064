#pragma once
// Completing rows of the legacy project tables (001清单, 001措施) from the library tables, and a
// quota's material lines from 资源库. Every field is set and read through its text form.
//
// The fills work on the row being edited (a new row after Append or Insert, or the current row,
// which they put in edit mode) and leave it in edit mode: the import sets its own fields over
// them and posts the row once, complete. The record stored is the one that posting after every
// step would store, without storing its intermediate states, which nobody sees (a run that does
// not succeed removes its project).
//
// For one quota the imports: Locate the quota in 定额库; append the row; FillLegacyQuotaRow; take
// the row's 材料 (the resource list); FindLegacyMixReplacements (legacy_mix_coding.h);
// BuildLegacyMaterialLines with level 1; set 材料 to its text and the import's fields; post.
//
// A field named here that a table lacks raises the engine's Error (NotFound, naming the table and
// the field); so does a text that a field cannot take (Invalid). The cost fields of the target are
// the exception: a target without them simply does not get them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paradox/px_table.h"
#include "platform/text/text_list.h"
#include "platform/text/text_map.h"
#include "target/legacy/legacy_libraries.h"
#include "target/legacy/lines_alongside.h"
#include "target/material_lines.h"

namespace p2q {

// Moves `items` (项目库) to the item of `billCode`: the record whose 项目编号 equals the first 9
// bytes of the trimmed bill code (a 12-digit bill code is the 9-digit standard item code and a
// 3-digit serial). False when 项目库 has no field 项目编号 or no such record.
bool LocateLegacyItem(ParadoxTable& items, std::string_view billCode);

// Fills the row being edited in `target` from the record on which `items` stands: 名称 from
// 项目名称, 单位 up to its first "|", 标志 "项" and an empty 材料.
void FillLegacyItemRow(ParadoxTable& target, const ParadoxTable& items);

// Fills the row being edited in `target` from the quota on which `quotas` stands, in three steps:
// 名称, 单位 up to its first "|", 基价 from 基价1, 材料, 附注信息 and 标志 emptied; then the costs
// the target has fields for (定额人工费, 定额材料费, 定额机械费 from 人工费1, 材料费1, 机械费1; 综合费,
// 附加费; 人工费, 材料费, 机械费 again as the 定额 ones); then 编号 from 定额编号, 标志 "定额" and 材料
// with price variant 1 of the quota's resource list.
void FillLegacyQuotaRow(ParadoxTable& target, const ParadoxTable& quotas);

// FillLegacyQuotaRow for an import that fills rows of the same quotas again and again: what the
// fill takes from a quota record is kept by quota code as the row stores it (名称, 单位, 基价, the
// costs and 编号 as stored, the resource list as set), and a later row of the same quota gets it
// as kept instead of from the record's texts anew (the same texts store the same values). A
// target that holds one of those fields in a memo gets every row filled anew. One object serves
// one target table.
class QuotaRowsAhead;
class LegacyQuotaRowFill {
public:
    // What is kept of a quota; `lines` and `factor` are the import's own (null and 0 until it sets
    // them), kept with it: the material lines of its rows without a conversion and the factor of its
    // unit.
    struct Kept {
        std::string stored;   // the stored bytes of 名称, 单位, 基价, the costs and 编号, one after the other
        std::string list;     // 材料 as set
        const std::string* lines = nullptr;
        double factor = 0;
    };
    // FillLegacyQuotaRow for the quota `code` (the 定额编号 on which `quotas` stands). The reference
    // holds until the next Fill.
    Kept& Fill(ParadoxTable& target, const ParadoxTable& quotas, std::string_view code);
    // Makes room for `quotas` quotas at once (a large import's thousands are then not rehashed again
    // and again as they come).
    void Reserve(std::size_t quotas) { kept_.reserve(quotas); }
    // A quota's first row takes what `ahead` has made of the quota, when it has (null: none).
    void TakeAhead(QuotaRowsAhead* ahead) { ahead_ = ahead; }

private:
    std::vector<int> fields_;  // the target's fields that `stored` holds; found at the first Fill
    bool keeps_ = false;       // every one of them is kept in the target's records
    TextMap<Kept> kept_;       // by quota code
    QuotaRowsAhead* ahead_ = nullptr;
};

// What LegacyQuotaRowFill keeps of a quota, made ready on a second thread beside the import for
// the quotas its source names (lines_alongside.h): the kept fields as the target stores them,
// from the texts of the quota's fields, its list as set, and for its rows without a conversion
// the factor of its unit and its material lines, composed there as well. The import claims a
// quota's values when it first fills a row of it: made already, they are the first row's too;
// otherwise the import fills the row itself and the thread passes the quota over. A quota whose
// values cannot be made so (a field that 定额库 lacks or that holds a memo, a text the target
// cannot take) is left to the import, which meets the same fault in its turn and reports it.
class QuotaRowsAhead {
public:
    // Rows of `target`: what of it the rows need is taken here (the fields' definitions).
    explicit QuotaRowsAhead(const ParadoxTable& target);

    // The second thread, while it alone uses `quotas` (before the import takes the library): what
    // the quota on which `quotas` stands gives a row, as stored, under its code `code`; `list` is
    // its list as a row holds it (PriceVariant1Text of its 材料), entry `lines` of the lines
    // composed alongside. Nothing when the code is here already.
    void Read(std::string code, const ParadoxTable& quotas, std::string list, std::size_t lines);
    bool Empty() const { return rows_.empty(); }
    // The import, at any time: the quotas in the order it will first fill their rows. The second
    // thread makes them in this order from then on, and only them.
    void NeedOrder(const std::vector<std::string>& codes);
    // The second thread beside the import: the values of every quota nobody has claimed, in the
    // order read until the import gives its own, until `stop` is set; their lines composed with
    // `library` into `lines`.
    void MakeAll(LinesAlongside& lines, ResourceLibrary& library, const std::atomic<bool>& stop);
    // How many quotas' values the second thread has made so far.
    std::size_t MadeCount() const;

    // The import: the values of `code`, moved out to it, when the second thread has made them;
    // false when the code is not here or the import is to fill the row itself.
    bool Claim(std::string_view code, LegacyQuotaRowFill::Kept& kept);

private:
    struct Row {
        std::string stored;     // the 定额库 fields' stored bytes, one after the other
        std::size_t lines = 0;  // its entry in the lines composed alongside
        LegacyQuotaRowFill::Kept kept;
        AheadOrClaimed who;
    };
    bool Make(Row& row) const;
    void MakeOne(Row& row, LinesAlongside& lines, ResourceLibrary& library);

    // The target's fields whose values LegacyQuotaRowFill keeps as stored, each with its 定额库
    // field (an index into quotaFields_); none when the target cannot take rows made ahead.
    std::vector<ParadoxField> keptFields_;
    std::vector<std::size_t> sources_;
    std::uint16_t codePage_ = 0;
    std::vector<ParadoxField> quotaFields_;  // taken at the first Read; empty: 定额库 cannot give them
    std::vector<int> quotaIndexes_;
    bool quotaFieldsTaken_ = false;
    std::deque<Row> rows_;
    TextMap<std::size_t> index_;  // fixed once the second thread makes values
    std::mutex orderMutex_;
    std::vector<std::string> needOrder_;  // guarded
    std::atomic<bool> orderGiven_{false};
};

// Sets `output` to the material lines of `resources` as the text of 材料 (each line followed by
// CR LF), looking every resource up in 资源库 by its exact 材料编号; a resource or component that
// 资源库 lacks is left out without a trace. `replacements` as FindLegacyMixReplacements fills it.
void BuildLegacyMaterialLines(LegacyLibraries& libraries, const TextList& resources, const TextList& replacements,
                              std::string& output, int level);

}  // namespace p2q
