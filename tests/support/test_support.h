#pragma once
// Helpers shared by the tests: temporary folders, the shared fixtures, reading files whole.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace p2q::test {

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The native path of `name` (UTF-8) inside the folder.
    std::filesystem::path operator/(const std::string& name) const {
        return path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
    }
    std::filesystem::path operator/(const char8_t* name) const { return path_ / name; }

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
// the command says 2>&1). For the Linux tools that the tests compare with (mdbtools, pxlib, node):
// on Windows there is no such shell and the status is 127, as for a command not found.
struct CommandResult {
    int status = -1;
    std::string output;
};
CommandResult RunCommand(const std::string& command);

// A program of this build in its bin/ folder (with the platform's executable suffix).
std::filesystem::path ProgramFile(const std::string& name);
// Runs `program` with `arguments` (UTF-8) as they are, no shell between, in `workingFolder` (the
// current folder when empty), with empty standard input; returns its exit status and its standard
// output and standard error together.
CommandResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingFolder = {});

// A path as UTF-8, and a UTF-8 text as a path: std::filesystem's narrow texts are not UTF-8 on
// Windows, so a test that names a file with Chinese in it goes through these.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path PathOf(const std::string& utf8);

// mdb-export's CSV of `table` in `file`, or nothing when mdbtools is not installed.
std::optional<std::string> MdbExport(const std::filesystem::path& file, const std::string& table);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace p2q::test
