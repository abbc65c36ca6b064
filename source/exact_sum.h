#pragma once
// The sum of a group's quantities, exact: the numbers are added without rounding on the way
// (as non-overlapping partial sums) and rounded once at the end. The total is then the same
// whatever order the rows come in: the order of a file's rows, which a write-back changes, or
// the order a query plan reads them in.

#include <cstdint>

namespace p2q {

// Plain data, so that SQLite can keep it in an aggregate's zeroed memory.
struct ExactSum {
    static constexpr int kMaxPartials = 64;  // doubles never need more than about 40

    std::int64_t count = 0;          // numbers added
    bool anyReal = false;            // a number that was not an integer was added
    bool integerOverflow = false;
    std::int64_t integerTotal = 0;   // the total while every number is an integer
    int partialCount = 0;
    double partials[kMaxPartials] = {};
    double naive = 0;                // the plain running total, for infinities and NaNs

    void AddInteger(std::int64_t value);
    void AddReal(double value);
    // The correctly rounded total of every number added, integers included.
    double RealTotal() const;

private:
    void AddToPartials(double value);
};

}  // namespace p2q
