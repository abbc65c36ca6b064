#pragma once
// Helpers shared by the tests: temporary folders, the shared fixtures, reading files whole.

#include <filesystem>
#include <optional>
#include <string>

namespace p2q::test {

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The native path of `name` inside the folder.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The shared fixtures folder (../shared/fixtures beside the project).
std::filesystem::path FixturesDir();
// True when the fixtures folder is there; tests that need it GTEST_SKIP() with a message otherwise.
bool HaveFixtures();

std::string ReadFileBytes(const std::filesystem::path& file);

// `text` between single quotes for the shell.
std::string ShellQuoted(const std::string& text);
// Runs a shell command and returns its exit status and standard output (standard error too when
// the command says 2>&1).
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult RunCommand(const std::string& command);
// mdb-export's CSV of `table` in `file`, or nothing when mdbtools is not installed.
std::optional<std::string> MdbExport(const std::filesystem::path& file, const std::string& table);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace p2q::test
