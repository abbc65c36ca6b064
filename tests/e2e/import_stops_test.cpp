// An import of pkpm2quelo-cli that is stopped on the way: by SIGINT, SIGTERM or SIGHUP (cleaned up
// as after a failure, ended by the signal), or killed outright (what it leaves, the next run
// removes). Either way the source file is byte for byte as it was, no folder has the project's
// name, and a retry with the same number succeeds.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/held_path.h"
#include "platform/text/codepage.h"
#include "tests/e2e/cli_support.h"
#include "tests/support/source_builder.h"

namespace p2q {
namespace {

namespace fs = std::filesystem;

// A run of the command line in a process of its own, its output in a file.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment,
               const fs::path& output)
        : output_(output) {
        const std::string binary = std::string(P2Q_BINARY_DIR) + "/bin/pkpm2quelo-cli";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            for (const auto& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Waits for the end: the wait status.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        return status;
    }
    std::string Output() const { return test::ReadFileBytes(output_); }

private:
    pid_t pid_ = -1;
    fs::path output_;
};

// The names in `folder` that our runs give to what they make aside.
std::vector<std::string> Aside(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".p2q-") != std::string::npos) names.push_back(entry.path().string());
    }
    return names;
}

class ImportStops : public ::testing::Test {
protected:
    void SetUp() override {
        test::CopySampleRuleLibrary(dir_.path());
        fs::create_directories(dir_ / "source");
    }
    // A source of `groups` bill items with two quota rows each.
    void WriteSource(int groups) {
        test::SourceFileLayout layout;
        for (int i = 0; i < groups; ++i) {
            const std::string floor = std::to_string(i % 7 + 1);
            layout.bills.push_back({3 * i + 1, "010101001" + std::to_string(100 + i % 900), "", "x", std::nullopt, "",
                                    10.5 + i, floor});
            layout.bills.push_back({3 * i + 2, "", "A1-12", "y", std::nullopt, "", 2, floor, "A1-12"});
            layout.bills.push_back({3 * i + 3, "", "A4-18", "z", std::nullopt, "A04B", 3, floor, "A4-18"});
            layout.quotas.push_back({2 * i + 1, i % 2 ? "A1-12" : "A4-18", "q", "", std::nullopt, 1.5 + i, floor});
            layout.quotas.push_back({2 * i + 2, "A15-1", "s", "", std::nullopt, 2, floor});
        }
        test::WriteSourceFile(Source(), layout);
        original_ = test::ReadFileBytes(Source());
    }
    fs::path Source() const { return dir_ / "source" / "source.tdb"; }
    std::vector<std::string> Args(const std::string& basis) const {
        return test::ImportArgs(dir_.path(), Source(), "P", basis);
    }
    // Nothing of a run that did not succeed, apart from what a killed one leaves aside. One killed
    // after its project was put in place (before the source's new copy took the file's place) has
    // succeeded: its project is whole, the source as it was or fully updated; false then, with the
    // run's files taken away for the next.
    bool ExpectNothingLeft(const std::string& what) {
        if (fs::exists(dir_ / "projects" / "P")) {
            EXPECT_TRUE(fs::exists(dir_ / "projects" / "P" / u8"工程库.DB")) << what;
            const std::string now = test::ReadFileBytes(Source());
            EXPECT_TRUE(now == original_ || (!updated_.empty() && now == updated_)) << what;
            fs::remove_all(dir_ / "projects" / "P");
            test::WriteFileBytes(Source(), original_);
            return false;
        }
        EXPECT_EQ(test::ReadFileBytes(Source()), original_) << what;
        return true;
    }
    // A run with the same number succeeds, and removes what killed runs left aside.
    void ExpectRetrySucceeds(const std::string& basis) {
        const auto run = test::RunCli(Args(basis));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(fs::exists(dir_ / "projects" / "P" / u8"工程库.DB"));
        EXPECT_NE(test::ReadFileBytes(Source()), original_);
        EXPECT_EQ(Aside(dir_ / "projects"), std::vector<std::string>{});
        EXPECT_EQ(Aside(dir_ / "source"), std::vector<std::string>{});
        fs::remove_all(dir_ / "projects" / "P");
        test::WriteFileBytes(Source(), original_);
    }

    test::TempDir dir_;
    std::string original_;
    std::string updated_;  // after a run by quota that got through, when known
};

// The process stops dead at its N-th write (as under kill -9), at places spread over the run.
TEST_F(ImportStops, AProcessKilledAtAnyWriteLeavesNothingThatBlocksTheRetry) {
    WriteSource(40);
    int leftAside = 0;
    for (const char* basis : {"清单", "定额"}) {
        for (const int n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144}) {
            const std::string what = std::string(basis) + ", stopped at write " + std::to_string(n);
            CliProcess run(Args(basis), {"P2Q_FAULT_AT=" + std::to_string(n), "P2Q_FAULT_MODE=stop"},
                           dir_ / "output.txt");
            const int status = run.Wait();
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {  // fewer writes than n: done
                fs::remove_all(dir_ / "projects" / "P");
                test::WriteFileBytes(Source(), original_);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what << "\n" << run.Output();
            ExpectNothingLeft(what);
            leftAside += !Aside(dir_ / "projects").empty() + !Aside(dir_ / "source").empty();
            ExpectRetrySucceeds(basis);
        }
    }
    EXPECT_GT(leftAside, 0);  // the retries had leftovers to remove
}

// A save path that cannot take a new folder (its first write fails, as on a full or read-only disk)
// is refused like the other inputs: a Chinese message naming the folder, exit status 2.
TEST_F(ImportStops, ASavePathThatCannotTakeTheProjectIsRefused) {
    WriteSource(2);
    CliProcess run(Args("定额"), {"P2Q_FAULT_AT=1", "P2Q_FAULT_MODE=fail"}, dir_ / "output.txt");
    const int status = run.Wait();
    const std::string output = run.Output();
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 2) << output;
    EXPECT_NE(output.find("工程保存路径 " + (dir_ / "projects").string() + " 无法写入新的工程文件夹"), std::string::npos)
        << output;
    ExpectNothingLeft("refused");
    EXPECT_EQ(Aside(dir_ / "projects"), std::vector<std::string>{});
}

// A run removes what killed runs of ours left aside, and nothing else: not what a live run holds,
// not names that only look alike, not the copies of another file.
TEST_F(ImportStops, ARunRemovesOnlyTheLeftoversOfKilledRuns) {
    WriteSource(5);
    fs::create_directories(dir_ / "projects");
    std::error_code error;
    const HeldPath live = HeldPath::NewFolder(dir_ / "projects", ".p2q-", ".staging", error);
    ASSERT_FALSE(error) << error.message();
    const fs::path projects = dir_ / "projects", source = dir_ / "source";
    const std::vector<fs::path> killed = {projects / ".p2q-1234-5678.staging", source / "source.tdb.p2q-1234-5678.tmp"};
    const std::vector<fs::path> others = {projects / ".p2q-x.staging", projects / "p2q-1-2.staging",
                                          source / "other.tdb.p2q-1234-5678.tmp", source / "source.tdb.p2q-1234-5678.tmp.keep",
                                          live.Path()};
    fs::create_directories(killed[0] / "sub");
    test::WriteFileBytes(killed[0] / "sub" / u8"工程库.DB", "x");
    test::WriteFileBytes(killed[1], "x");
    fs::create_directories(others[0]);
    fs::create_directories(others[1]);
    test::WriteFileBytes(others[2], "x");
    test::WriteFileBytes(others[3], "x");
    const auto run = test::RunCli(Args("定额"));
    ASSERT_EQ(run.status, 0) << run.output;
    for (const auto& path : killed) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : others) EXPECT_TRUE(fs::exists(path)) << path;
}

// SIGINT, SIGTERM and SIGHUP at a write inside the import: the run is cleaned up, says what was
// stopped, and ends by that signal.
TEST_F(ImportStops, AStopSignalCleansUpAndEndsTheProgramByThatSignal) {
    WriteSource(40);
    const struct {
        int signal;
        const char* name;
    } signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    int index = 0;
    for (const auto& s : signals) {
        for (const int n : {3, 30}) {
            const std::string what = std::string(s.name) + " at write " + std::to_string(n);
            const char* basis = index++ % 2 ? "定额" : "清单";
            CliProcess run(Args(basis), {"P2Q_FAULT_AT=" + std::to_string(n), "P2Q_FAULT_MODE=" + std::string(s.name)},
                           dir_ / "output.txt");
            const int status = run.Wait();
            const std::string output = run.Output();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s.signal) << what << "\n" << output;
            EXPECT_NE(output.find("导入已中断（" + std::string(s.name) + "）"), std::string::npos) << what << "\n" << output;
            EXPECT_EQ(output.find("工程导入完成"), std::string::npos) << what << "\n" << output;
            EXPECT_TRUE(ExpectNothingLeft(what));
            EXPECT_EQ(Aside(dir_ / "projects"), std::vector<std::string>{}) << what;
            EXPECT_EQ(Aside(dir_ / "source"), std::vector<std::string>{}) << what;
        }
    }
    ExpectRetrySucceeds("清单");
}

// kill -9 at random moments of a larger import of the real command line.
TEST_F(ImportStops, KillsAtRandomMomentsLeaveTheSourceAndNoProject) {
    WriteSource(20000);
    const auto start = std::chrono::steady_clock::now();
    const auto timed = test::RunCli(Args("定额"));
    const auto length = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(timed.status, 0) << timed.output;
    updated_ = test::ReadFileBytes(Source());
    fs::remove_all(dir_ / "projects" / "P");
    test::WriteFileBytes(Source(), original_);

    std::mt19937 random(std::random_device{}());
    const auto lengthMs = std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
    for (int kill = 0; kill < 6; ++kill) {
        const auto after = std::chrono::milliseconds(random() % std::max<long long>(1, lengthMs));
        const std::string basis = kill % 2 ? "清单" : "定额";
        const std::string what = basis + ", killed after " + std::to_string(after.count()) + " ms";
        CliProcess run(Args(basis), {}, dir_ / "output.txt");
        std::this_thread::sleep_for(after);
        run.Signal(SIGKILL);
        const int status = run.Wait();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {  // it ended first
            fs::remove_all(dir_ / "projects" / "P");
            test::WriteFileBytes(Source(), original_);
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << what << "\n" << run.Output();
        ExpectNothingLeft(what);
    }
    ExpectRetrySucceeds("定额");
}

}  // namespace
}  // namespace p2q
