#pragma once
// Running pkpm2quelo-cli on a source file made for the test and reading the project it writes.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace p2q::test {

struct CliRun {
    int status = -1;
    std::string output;  // standard output and standard error, UTF-8
};

// Runs the command line with `args` (UTF-8).
CliRun RunCli(const std::vector<std::string>& args);

// A copy of the sample rule library 定额_建筑2013 in `root`, so that a test may change it (and the
// mix coding of a run never touches the build's own copy). Returns the copy's folder.
std::filesystem::path CopySampleRuleLibrary(const std::filesystem::path& root);

// A copy of the sample rule library 定额_建筑2005 in `root`; the first import rebuilds its 资源库.
std::filesystem::path CopySampleLegacyLibrary(const std::filesystem::path& root);

// The rows of `table` in the SQLite database `file`, ordered by Sort, each the named columns'
// values joined by "|" (UTF-8; NULL as "∅", the material separator as "¦", CR LF as "⏎").
std::vector<std::string> ReadRows(const std::filesystem::path& file, const std::string& table,
                                  const std::vector<std::string>& columns);

// Runs `sql` (UTF-8) on the SQLite database `file`; throws when it fails.
void ExecSql(const std::filesystem::path& file, const std::string& sql);

// Arguments of an import of `source` into `root`/projects/`project` with the rule library root `root`;
// creates the save path `root`/projects.
std::vector<std::string> ImportArgs(const std::filesystem::path& root, const std::filesystem::path& source,
                                    const std::string& project, const std::string& basis);

}  // namespace p2q::test
