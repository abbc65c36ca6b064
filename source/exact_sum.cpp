#include "source/exact_sum.h"

#include <cmath>
#include <utility>

namespace p2q {

void ExactSum::AddInteger(std::int64_t value) {
    ++count;
    if (__builtin_add_overflow(integerTotal, value, &integerTotal)) integerOverflow = true;
    AddToPartials(static_cast<double>(value));
}

void ExactSum::AddReal(double value) {
    ++count;
    anyReal = true;
    AddToPartials(value);
}

void ExactSum::AddToPartials(double value) {
    naive += value;
    // Shewchuk's partials: each addition is split into its rounded sum and the exact error, and
    // only non-zero errors are kept.
    int kept = 0;
    for (int i = 0; i < partialCount; ++i) {
        double y = partials[i];
        if (std::fabs(value) < std::fabs(y)) std::swap(value, y);
        const double high = value + y;
        const double low = y - (high - value);
        if (low != 0.0) partials[kept++] = low;
        value = high;
    }
    if (kept == kMaxPartials) {
        // Cannot happen for finite doubles; keep going with one rounding more rather than fail.
        partials[kept - 2] += partials[kept - 1];
        --kept;
    }
    partials[kept++] = value;
    partialCount = kept;
}

double ExactSum::RealTotal() const {
    if (!std::isfinite(naive)) return naive;
    int n = partialCount;
    if (n == 0) return 0.0;
    double high = partials[--n];
    double low = 0.0;
    while (n > 0) {
        const double x = high;
        const double y = partials[--n];
        high = x + y;
        low = y - (high - x);
        if (low != 0.0) break;
    }
    // Round half to even across the partials that are left: when the rest pushes the same way
    // as the discarded half, the total goes one step further.
    if (n > 0 && ((low < 0.0 && partials[n - 1] < 0.0) || (low > 0.0 && partials[n - 1] > 0.0))) {
        const double y = low * 2.0;
        const double x = high + y;
        if (y == x - high) high = x;
    }
    return std::isfinite(high) ? high : naive;
}

}  // namespace p2q
