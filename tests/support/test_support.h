#pragma once
// Helpers shared by the tests: temporary folders, the shared fixtures, reading files whole.

#include <filesystem>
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
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace p2q::test
