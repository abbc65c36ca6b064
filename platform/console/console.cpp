/*
 * Gives the command-line programs their arguments as UTF-8, paths built from them, and a test for
 * a terminal, with a separate body for each system. On Windows the wide command line is fetched
 * again and converted argument by argument; elsewhere argv is copied as it stands.
 */
#include "platform/console/console.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace p2q {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32

namespace {

std::string Utf8Of(const wchar_t* wide) {
    // With -1 as the length the count includes the closing zero: "ab" gives 3, an empty argument
    // 1, a failed conversion 0. The last two both come back as an empty string.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(length - 1));
    return utf8;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) arguments.push_back(Utf8Of(wide[i]));
        LocalFree(wide);
        return arguments;
    }
    // Reached only when CommandLineToArgvW returns no array; the narrow arguments then go out
    // unconverted.
    return std::vector<std::string>(argv, argv + argc);
}

bool IsTerminal(int stream) { return _isatty(stream == 1 ? _fileno(stdout) : _fileno(stderr)) != 0; }

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool IsTerminal(int stream) { return ::isatty(stream == 1 ? STDOUT_FILENO : STDERR_FILENO) == 1; }

#endif

}  // namespace p2q
