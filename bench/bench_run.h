#pragma once
// What the import benchmarks share to measure a run: each case in a child process of its own (so
// that peak memory is the case's alone), and the yardstick they divide by, the plain read of the
// source's two tables.

#include <filesystem>
#include <functional>

namespace p2q::bench {

// A case's time in seconds (what its work returned; -1 when it failed), the processor time of the
// whole child (every thread; steadier than the clock on a machine that others share) and its peak
// memory.
struct Measured {
    double seconds = -1;
    double cpuSeconds = 0;
    double peakMb = 0;
};

// Runs `work` in a child process; a failure's message goes to standard error.
Measured InChild(const std::function<double()>& work);

// Reads every row of QDGCLJK and DEGCLJK and forms each value's text, as the plain read that an
// import cannot avoid; returns its seconds.
double ReadSource(const std::filesystem::path& source);

}  // namespace p2q::bench
