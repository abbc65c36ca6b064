#include "bench/bench_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <span>
#include <string>

#include "platform/jet/jet_database.h"
#include "platform/text/codepage.h"

namespace p2q::bench {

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
