#include "bench/bench_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"

namespace p2q::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct NullMessages : MessageSink {
    void InformationBox(const std::string&, const std::string&) override {}
    void PlainMessage(const std::string& text) override { std::fprintf(stderr, "  message: %s\n", Utf8FromCp936(text).c_str()); }
    void ErrorMessage(const std::string& text) override { std::fprintf(stderr, "  error: %s\n", Utf8FromCp936(text).c_str()); }
};

struct NullProgress : ProgressSink {
    void ShowProgress(const std::string&, const std::string&, int, int, int, int) override {}
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Turns as the windows' pumps do: when at least 10 ms have passed since its last turn (asked more
// often, it returns at once, at the cost of reading the clock). Records the longest time between
// two turns, in time and in the thread's processor time. (Reading the thread's processor time is
// a system call: taken at every ask, as once it was, it cost a large import more than the turns
// of the window cost it.)
struct GapPump : MessagePump {
    static constexpr auto kTurnInterval = std::chrono::milliseconds(10);
    Clock::time_point last = Clock::now();
    double lastCpu = ThreadCpuSeconds();
    double longest = 0;
    double longestCpu = 0;
    void Start() {
        last = Clock::now();
        lastCpu = ThreadCpuSeconds();
    }
    void ProcessMessages() override {
        const auto now = Clock::now();
        if (now - last >= kTurnInterval) Turn(now);
    }
    // The end of the import closes the last gap, however short.
    void Finish() { Turn(Clock::now()); }
    void Turn(Clock::time_point now) {
        const double cpu = ThreadCpuSeconds();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        longestCpu = std::max(longestCpu, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
    }
};

}  // namespace

double RunImport(const ImportFields& fields, const std::filesystem::path& work) {
    NullMessages messages;
    NullProgress progress;
    GapPump pump;
    Ui ui{messages, progress, pump};
    // The project lies under the save path; every other file is the rule library's.
    const std::string projects = Utf8FromCp936(fields.savePath);
    const double projectBefore = SqliteFilesSeconds(projects, true);
    const double libraryBefore = SqliteFilesSeconds(projects, false);
    const auto start = Clock::now();
    pump.Start();
    const ImportOutcome outcome = SpdSLClick(fields, ui);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    pump.Finish();
    if (outcome.status != ImportStatus::Succeeded) throw std::runtime_error("the import did not succeed");
    std::FILE* out = std::fopen((work / "figures").c_str(), "w");
    if (!out) throw std::runtime_error("the figures cannot be written");
    std::fprintf(out, "%ld %ld %.6f %.6f %.6f %.6f\n", outcome.summary.groups,
                 outcome.summary.billRows + outcome.summary.measureRows, pump.longest, pump.longestCpu,
                 SqliteFilesSeconds(projects, true) - projectBefore, SqliteFilesSeconds(projects, false) - libraryBefore);
    std::fclose(out);
    return seconds;
}

ImportFigures ReadImportFigures(const std::filesystem::path& work) {
    ImportFigures figures;
    std::FILE* in = std::fopen((work / "figures").c_str(), "r");
    if (!in) return figures;
    if (std::fscanf(in, "%ld %ld %lf %lf %lf %lf", &figures.groups, &figures.projectRows, &figures.longestGap,
                    &figures.longestGapCpu, &figures.sqliteProject, &figures.sqliteLibrary) != 6) {
        figures = {};
    }
    std::fclose(in);
    return figures;
}

Measured InChild(const std::function<double()>& work) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        double seconds = -1;
        try {
            seconds = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", Utf8FromCp936(error.what()).c_str());
        }
        if (write(pipeFds[1], &seconds, sizeof seconds) != sizeof seconds) std::_Exit(1);
        std::_Exit(0);
    }
    close(pipeFds[1]);
    Measured measured;
    if (read(pipeFds[0], &measured.seconds, sizeof measured.seconds) != sizeof measured.seconds) measured.seconds = -1;
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    measured.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    measured.cpuSeconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    return measured;
}

double ReadSource(const std::filesystem::path& source) {
    const auto start = std::chrono::steady_clock::now();
    const JetDatabase database = JetDatabase::Open(source);
    std::string text;
    for (const char* table : {"QDGCLJK", "DEGCLJK"}) {
        database.Scan(table, [&](const JetRowLocation&, std::span<const JetValue> row) {
            for (const auto& value : row) {
                text.clear();
                AppendJetValueText(text, value);
            }
        });
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace p2q::bench
