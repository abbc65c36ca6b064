// The exact sum of quantities: the correctly rounded total, whatever the order of the rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "source/exact_sum.h"

namespace p2q {
namespace {

double Total(const std::vector<double>& values) {
    ExactSum sum;
    for (double value : values) sum.AddReal(value);
    return sum.RealTotal();
}

TEST(ExactSum, GivesTheCorrectlyRoundedTotalInEveryOrder) {
    struct Case {
        std::vector<double> values;
        double total;
    };
    const std::vector<Case> cases = {
        // Plain addition gives ...785 one way round and ...7851 the other.
        {{0.655013742607864, 0.085243356028389, 0.667953215807276, 0.091178274626917, 0.124791625935339}, 1.624180215005785},
        {{1e16, 1.0, -1e16}, 1.0},  // plain addition loses the 1 in one order
        {{0.1, 0.2, 0.3}, 0.6},
        // Ties and near-ties of the last rounding.
        {{9007199254740992.0, -0.5, -5.551115123125783e-17}, 9007199254740991.0},
        {{9007199254740992.0, 1.0, 7.888609052210118e-31}, 9007199254740994.0},
        {{9007199254740988.0, 0.5, 5.551115123125783e-17}, 9007199254740989.0},
        {{}, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<double> values = c.values;
        std::sort(values.begin(), values.end());
        do {
            EXPECT_EQ(Total(values), c.total) << values.size() << " values, first " << (values.empty() ? 0 : values[0]);
        } while (std::next_permutation(values.begin(), values.end()));
    }
}

TEST(ExactSum, KeepsWholeNumbersWholeAndSeesTheirOverflow) {
    ExactSum whole;
    whole.AddInteger(3);
    whole.AddInteger(-10);
    EXPECT_EQ(whole.count, 2);
    EXPECT_FALSE(whole.anyReal);
    EXPECT_EQ(whole.integerTotal, -7);

    ExactSum mixed = whole;
    mixed.AddReal(0.25);
    EXPECT_TRUE(mixed.anyReal);
    EXPECT_EQ(mixed.RealTotal(), -6.75);

    ExactSum huge;
    huge.AddInteger(std::numeric_limits<std::int64_t>::max());
    huge.AddInteger(1);
    EXPECT_TRUE(huge.integerOverflow);

    ExactSum infinite;
    infinite.AddReal(std::numeric_limits<double>::infinity());
    infinite.AddReal(1.0);
    EXPECT_EQ(infinite.RealTotal(), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace p2q
