#pragma once
// The import benchmarks' large source file: DEGCLJK in quota groups (a tenth with a conversion
// text, one in a hundred with a quota code that the library lacks), QDGCLJK as bill items on four
// floors with four quotas each. The quota codes are those of the benchmarks' large libraries, in
// the numbering of either rule set.

#include <filesystem>
#include <string>

namespace p2q::bench {

// The large libraries' sizes.
inline constexpr int kLargeQuotas = 10000;
inline constexpr int kLargeResources = 20000;
inline constexpr int kLargeItems = 5000;

enum class QuotaNumbering {
    Ranges,    // 建筑2013: "A1-1" … "A22-…"
    Chapters,  // 建筑2005: the chapter ("0101" … "0114", "0201" … "0210") and a four-digit number
};

// The code of quota `index` (0 .. kLargeQuotas - 1) of the large library.
std::string LargeQuotaCode(int index, QuotaNumbering numbering);
// The 12-digit bill code of item `index` (its first 9 digits the standard item code).
std::string LargeItemCode(int index);

struct LargeSourceShape {
    int quotaRows = 300000;
    int billRows = 100000;
    int quotaGroups = 5000;
    QuotaNumbering numbering = QuotaNumbering::Ranges;
};

// Writes the source file; the same shape always gives the same bytes.
void GenerateLargeSource(const std::filesystem::path& file, const LargeSourceShape& shape);

}  // namespace p2q::bench
