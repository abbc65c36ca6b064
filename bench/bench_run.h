#pragma once
// What the import benchmarks share to measure a run: each case in a child process of its own (so
// that peak memory is the case's alone), and the yardstick they divide by, the plain read of the
// source's two tables.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/import_command.h"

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

// Runs the import command with `fields` in this process, with faces that show nothing (a failure's
// message goes to standard error) and a pump that records the gaps between its turns; the figures
// go into `work`/figures for the parent (ReadImportFigures). Returns the import's seconds; throws
// when it did not succeed.
double RunImport(const ImportFields& fields, const std::filesystem::path& work);

// The time SQLite has spent so far on files in this process (sqlite_files_time.cpp): on those whose
// path begins with `under` when `inside`, on the others otherwise.
double SqliteFilesSeconds(std::string_view under, bool inside);

// What an import run in a child process reports back through its work folder.
struct ImportFigures {
    long groups = 0;
    long projectRows = 0;  // rows written into the bill table and quota rows placed among the measures
    // The longest time between two turns of the message pump, as a window's event loop would see
    // it, and the main thread's processor time in the longest such stretch: the same gap without
    // the time the thread waited for a processor, which a busy machine adds.
    double longestGap = 0;
    double longestGapCpu = 0;
    // SQLite's own time on the project database and on the rule library during the import.
    double sqliteProject = 0;
    double sqliteLibrary = 0;
};
ImportFigures ReadImportFigures(const std::filesystem::path& work);

}  // namespace p2q::bench
