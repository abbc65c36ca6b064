#pragma once
// A division (分部) of the bill table: the heading row that opens a run of quota rows in an import
// by quota, and the fee class its quotas are charged by. Each route finds a quota's division by
// its own table of code prefixes.

#include <string>

namespace p2q {

struct Division {
    std::string name;      // for example "A.4 混凝土及钢筋混凝土工程"; "补充分部" when none matches
    std::string feeClass;  // for example "建筑工程"; empty for "补充分部"
};

}  // namespace p2q
