/*
 * Builds a synthetic source file whose codes are computed from an index, so that they can be
 * matched with libraries numbered by the same functions. GenerateLargeSource first prepares the
 * code, name and conversion of each quota group, then writes the DEGCLJK rows by cycling through
 * the groups, and finally the QDGCLJK rows, which reuse the group names. All draws come from one
 * seeded generator, so a draw added early changes everything after it.
 */
#include "bench/large_source.h"

#include <array>
#include <random>
#include <vector>

#include "platform/jet/jet_value_encoder.h"
#include "platform/jet/jet_writer.h"
#include "platform/text/codepage.h"

namespace p2q::bench {
namespace {

const char* const kWorks[] = {"挖土方", "回填土", "砖基础", "混水砖墙", "砌块墙", "矩形柱", "有梁板", "构造柱", "圈梁",
                              "楼梯", "找平层", "地砖楼面", "墙面抹灰", "天棚吊顶", "乳胶漆", "防水卷材", "外墙保温",
                              "铝合金窗", "成品木门", "钢筋制作"};
const char* const kGrades[] = {"C15", "C20", "C25", "C30", "C35"};

template <std::size_t N>
std::string Pick(std::mt19937& random, const char* const (&items)[N]) {
    return items[random() % N];
}

constexpr std::array<const char*, 24> kChapters = {"0101", "0102", "0103", "0104", "0105", "0106", "0107", "0108",
                                                   "0109", "0110", "0111", "0112", "0113", "0114", "0201", "0202",
                                                   "0203", "0204", "0205", "0206", "0207", "0208", "0209", "0210"};

// A code that the large library lacks.
std::string MissingCode(int group, QuotaNumbering numbering) {
    // LargeQuotaCode stops at A22 and at chapter 0210, so A23 and 0301 can't collide with its
    // codes. Group 99 gives "A23-99" or "030199".
    return numbering == QuotaNumbering::Ranges ? "A23-" + std::to_string(group) : "0301" + std::to_string(group);
}

}  // namespace

std::string LargeQuotaCode(int index, QuotaNumbering numbering) {
    // The part before the dash changes fastest: index 0 is A1-1, 21 is A22-1 and 22 is A1-2.
    if (numbering == QuotaNumbering::Ranges) return "A" + std::to_string(1 + index % 22) + "-" + std::to_string(1 + index / 22);
    // Index 25 is chapter 0102, number 2, hence "01020002". The number must not exceed four
    // digits, as the padding length is an unsigned subtraction; index 9999 gives only 417.
    std::string number = std::to_string(1 + index / static_cast<int>(kChapters.size()));
    return kChapters[static_cast<std::size_t>(index) % kChapters.size()] + std::string(4 - number.size(), '0') + number;
}

// Steps of 1000 leave the last three digits at 001: index 0 is "010101001001", index 1 is
// "010101002001". The value is too large for 32 bits, hence the LL.
std::string LargeItemCode(int index) { return "0" + std::to_string(10101001001LL + index * 1000LL); }

void GenerateLargeSource(const std::filesystem::path& file, const LargeSourceShape& shape) {
    using namespace p2q::jet;
    std::mt19937 random(11);
    JetWriter writer;
    writer.AddTable({"QDGCLJK",
                     {{"id", JetType::Long}, {"QDH", JetType::Text, 50}, {"DEH", JetType::Text, 50}, {"MC", JetType::Text, 255},
                      {"SM", JetType::Memo}, {"DEHuansuan", JetType::Text, 50}, {"XL", JetType::Double},
                      {"LCH", JetType::Text, 20}, {Cp936FromUtf8("编号"), JetType::Text, 50}}});
    writer.AddTable({"DEGCLJK",
                     {{"id", JetType::Long}, {"DEH", JetType::Text, 50}, {"MC", JetType::Text, 255},
                      {"DEHuansuan", JetType::Text, 50}, {"XL", JetType::Double}, {"LCH", JetType::Text, 20},
                      {"Mark", JetType::Text, 50}}});
    const auto groups = static_cast<std::size_t>(shape.quotaGroups);
    // Three parallel lists indexed by group, already in code page 936. quotaGroups must be at
    // least 1 if rows are wanted, as it is used as a divisor below.
    std::vector<std::string> groupCode(groups), groupName(groups), groupConversion(groups);
    for (int g = 0; g < shape.quotaGroups; ++g) {
        const auto at = static_cast<std::size_t>(g);
        // Groups 99, 199 and so on get the missing code; they never coincide with the conversion
        // groups 0, 10, 20.
        groupCode[at] = g % 100 == 99 ? MissingCode(g, shape.numbering)
                                      : LargeQuotaCode(static_cast<int>(random() % kLargeQuotas), shape.numbering);
        groupName[at] = Cp936FromUtf8(Pick(random, kWorks) + " " + Pick(random, kGrades));
        groupConversion[at] = g % 10 == 0 ? "A04B" : "";
    }
    for (int i = 0; i < shape.quotaRows; ++i) {
        const auto g = static_cast<std::size_t>(i % shape.quotaGroups);
        // The floor rises after each full pass over the groups and returns to 1 after 30. By
        // default, 300,000 rows make 60 passes, so each group meets every floor twice.
        const std::string floor = std::to_string(1 + (i / shape.quotaGroups) % 30);
        writer.AddRow("DEGCLJK", {JetInteger(i + 1), JetText(groupCode[g]), JetText(groupName[g]), JetText(groupConversion[g]),
                                  JetNumber(static_cast<double>(random() % 100000) / 100.0), JetText(floor), JetNull()});
    }
    const std::string memo = Cp936FromUtf8("1.混凝土种类：商品混凝土\r\n2.混凝土强度等级：C30\r\n3.部位：标准层");
    int id = 0;
    // The row count ends this loop, not the item count. A full item takes 4 x (1 + 4) = 20 rows,
    // so the default 100,000 rows use each of the 5,000 item codes once.
    for (int b = 0; id < shape.billRows; ++b) {
        const std::string bill = LargeItemCode(b % kLargeItems);
        const std::string& name = groupName[static_cast<std::size_t>(b % shape.quotaGroups)];
        std::vector<std::string> quotas;
        // Drawn once per item, so that all its floors repeat the same four codes.
        for (int q = 0; q < 4; ++q) quotas.push_back(LargeQuotaCode(static_cast<int>(random() % kLargeQuotas), shape.numbering));
        for (int floor = 1; floor <= 4 && id < shape.billRows; ++floor) {
            const std::string lch = std::to_string(floor);
            writer.AddRow("QDGCLJK", {JetInteger(++id), JetText(bill), JetText(""), JetText(name), JetText(floor == 1 ? memo : ""),
                                      JetText(""), JetNumber(10.5 * floor), JetText(lch), JetText(bill)});
            for (const auto& quota : quotas) {
                // The limit may cut an item short: with billRows 7, floor 2 ends after its bill
                // row and one quota.
                if (id >= shape.billRows) break;
                writer.AddRow("QDGCLJK", {JetInteger(++id), JetText(""), JetText(quota), JetText(name), JetNull(),
                                          JetText(b % 10 == 0 ? "A04B" : ""), JetNumber(2.5 * floor), JetText(lch), JetText(quota)});
            }
        }
    }
    writer.Save(file);
}

}  // namespace p2q::bench
