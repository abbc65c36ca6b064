/*
 * Gives the tests scratch folders, whole-file reads and writes, path conversions and child
 * processes with their output caught. On Windows RunProgram starts the process itself over a pipe;
 * elsewhere it quotes everything into one shell line and hands that to RunCommand. MdbExport goes
 * through RunCommand on both, so on Windows its probe gets 127 and it returns nothing. A file that
 * cannot be opened throws std::runtime_error, while a child's own failure comes back in
 * CommandResult::status.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace p2q::test {

TempDir::TempDir() {
    // Shared by the whole process, so two folders made in one run differ even if the random part
    // repeats; the process id keeps parallel test programs apart.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
#ifdef _WIN32
        const int process = _getpid();
#else
        const int process = ::getpid();
#endif
        auto candidate = base / ("p2q-test-" + std::to_string(process) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(random() % 100000));
        // create_directory returns false without throwing when the folder already exists, so a
        // taken name only costs an attempt and an old folder is never adopted. Other failures
        // throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken write permission from the folder, and then its entries could not be
    // removed. Errors go to `ignored` in both calls, since an exception leaving a destructor ends
    // the program.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path FixturesDir() { return std::filesystem::path(P2Q_SHARED_DIR) / "fixtures"; }

bool HaveFixtures() { return std::filesystem::is_directory(FixturesDir()); }

std::string ReadFileBytes(const std::filesystem::path& file) {
    // Binary, as text mode on Windows would turn CR LF into LF and change the bytes compared.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so the quote closes them, adds an
            // escaped quote and opens them again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::filesystem::path ProgramFile(const std::string& name) {
#ifdef _WIN32
    return std::filesystem::path(P2Q_BINARY_DIR) / "bin" / (name + ".exe");
#else
    return std::filesystem::path(P2Q_BINARY_DIR) / "bin" / name;
#endif
}

#ifdef _WIN32

CommandResult RunCommand(const std::string&) { return CommandResult{127, std::string()}; }

namespace {

std::wstring Wide(const std::string& utf8) {
    // MultiByteToWideChar fails on a length of 0, so the empty text is answered here. With an
    // explicit length no terminating null is counted.
    if (utf8.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// One argument of a command line as the C runtime's parser reads it back.
std::wstring QuotedArgument(const std::wstring& argument) {
    // An empty argument must still get its quotes, or it would vanish from the command line and
    // shift those after it.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows what they mean. One before a quote
    // is written as 1 * 2 + 1 = 3 and then the quote; the one in C:\x stays single.
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped; elsewhere they stand.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');  // before the closing quote
    return quoted + L"\"";
}

}  // namespace

CommandResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingFolder) {
    std::wstring commandLine = QuotedArgument(program.wstring());
    for (const auto& argument : arguments) commandLine += L" " + QuotedArgument(Wide(argument));

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("cannot make a pipe");
    // CreatePipe made both ends inheritable; the child is to get the write end alone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const std::wstring folder = workingFolder.wstring();
    // CreateProcessW may write into the command line, hence the mutable data(). With no
    // application name given, it takes the program from the first quoted argument.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // Must come before the reading: ReadFile reports the end only once every write handle is
    // closed, so with this one open the loop below would never finish.
    CloseHandle(writeEnd);
    CloseHandle(nothing);
    if (!started) {
        CloseHandle(readEnd);
        throw std::runtime_error("cannot start " + Utf8(program) + " (Windows error " + std::to_string(GetLastError()) + ")");
    }
    CommandResult result;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) result.output.append(buffer, read);
    CloseHandle(readEnd);
    // Waits only after the output is drained; a child blocked on a full pipe would otherwise never
    // exit.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.status = static_cast<int>(status);
    return result;
}

#else

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    char buffer[4096];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, read);
    const int status = ::pclose(pipe);
    // An exit with 3 gives 3; a shell ended by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingFolder) {
    std::string command;
    // With && a failed cd keeps the program from running in the wrong folder, and the status is
    // then that of cd.
    if (!workingFolder.empty()) command = "cd " + ShellQuoted(workingFolder.string()) + " && ";
    command += ShellQuoted(program.string());
    for (const auto& argument : arguments) command += " " + ShellQuoted(argument);
    // A program that cannot be started shows here as the shell's nonzero status, where the Windows
    // branch throws.
    return RunCommand(command + " 2>&1 </dev/null");
}

#endif

std::optional<std::string> MdbExport(const std::filesystem::path& file, const std::string& table) {
    // Only the probe's status decides between nothing and a text; the export's own status is not
    // passed on.
    if (RunCommand("command -v mdb-export >/dev/null 2>&1").status != 0) return std::nullopt;
    return RunCommand("mdb-export " + ShellQuoted(file.string()) + " " + ShellQuoted(table)).output;
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
    // Replaces what the file held; its folder must exist, as ofstream makes none.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out << bytes;
}

}  // namespace p2q::test
