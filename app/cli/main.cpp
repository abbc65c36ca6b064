// pkpm2quelo-cli: the import command without a window, for batch runs, scripts and tests.
// Arguments and every text it prints are UTF-8; inside, texts are code page 936 as everywhere.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;

void PrintUsage(std::FILE* out) {
    std::fputs(
        "用法: pkpm2quelo-cli <命令> [选项]\n"
        "Usage: pkpm2quelo-cli <command> [options]\n"
        "\n"
        "Turns a PKPM quantity interface file (*.tdb) into a new Quelo project.\n"
        "\n"
        "Options:\n"
        "  -h, --help      show this help and exit\n"
        "  -V, --version   show the version and exit\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string_view first = args.front();
    if (first == "-h" || first == "--help" || first == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (first == "-V" || first == "--version") {
        std::printf("pkpm2quelo %s\n", P2Q_VERSION);
        return kExitOk;
    }
    std::fprintf(stderr, "pkpm2quelo-cli: unknown command \"%.*s\" (see --help)\n",
                 static_cast<int>(first.size()), first.data());
    return kExitUsage;
}
