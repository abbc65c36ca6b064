// pkpm2quelo-cli: the import command without a window, for batch runs, scripts and tests.
// Arguments and every text it prints are UTF-8; inside, texts are code page 936 as everywhere.
//
// Exit status: 0 success, 1 failure (an import stopped, or an error ended it), 2 refused input
// (bad options, an empty or missing save path, a save path that cannot take a new folder, a project
// number that is no folder name, or a preparation that refused the project). SIGINT, SIGTERM and
// SIGHUP stop an import, which is then cleaned up as after a failure, and end the program by that
// signal, after a line that says what was stopped.

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/terminal_ui.h"
#include "app/import_command.h"
#include "app/startup/drive_map.h"
#include "app/startup/rule_set_selection.h"
#include "app/startup/save_path_discovery.h"
#include "platform/console/console.h"
#include "platform/error.h"
#include "platform/fs/fs.h"
#include "platform/fs/heap_pages.h"
#include "platform/fs/write_faults.h"
#include "platform/text/codepage.h"
#include "source/rule_set_detection.h"

namespace p2q {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

const char* const kUsage =
    "用法 Usage:\n"
    "  pkpm2quelo-cli import --source FILE.tdb --project NUMBER [options]\n"
    "  pkpm2quelo-cli detect FILE.tdb\n"
    "  pkpm2quelo-cli --help | --version\n"
    "\n"
    "import: turns a PKPM quantity interface file into a new Quelo project, as the window's\n"
    "\"导 入\" button does. Options (defaults as the window's):\n"
    "  --source FILE        PKPM算量数据路径: the source file (*.tdb)\n"
    "  --rule-set NAME      定额规则: 建筑2013 (default) or 建筑2005\n"
    "  --basis NAME         工程量规则: 定额 (default, by quota) or 清单 (by bill item)\n"
    "  --save-path DIR      工程保存路径: the folder in which the project folder is created,\n"
    "                       native or in Windows form (C:\\...) on the Wine prefix's drives\n"
    "                       (default: the save path the window would offer)\n"
    "  --project NUMBER     文件名（工程号）: the project number, the new folder's name\n"
    "  --no-items           clear 导入到分部分项: create the project without importing into it\n"
    "  --formulas           tick 导入到算式工程量\n"
    "  --library-root DIR   folder holding the rule library folders 定额_建筑2013 and\n"
    "                       定额_建筑2005 (default: the executable's folder)\n"
    "\n"
    "detect: prints the rule set that the window would choose for FILE, and why.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 refused input. SIGINT, SIGTERM or SIGHUP stop an import:\n"
    "nothing of it is left, and the program ends by that signal.\n";

int Usage(const std::string& problem) {
    std::fprintf(stderr, "pkpm2quelo-cli: %s\n\n%s", problem.c_str(), kUsage);
    return kExitRefused;
}

// "--name value" pairs and "--flag" switches after the command.
struct Options {
    std::map<std::string, std::string> values;
    std::vector<std::string> flags;
    std::vector<std::string> positional;
};

std::optional<Options> ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
                                    const std::vector<std::string>& switches, std::string& problem) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            options.positional.push_back(arg);
            continue;
        }
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
            if (equals != std::string::npos) {
                options.values[name] = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                options.values[name] = args[++i];
            } else {
                problem = "选项 " + name + " 缺少值 (option needs a value)";
                return std::nullopt;
            }
        } else if (std::find(switches.begin(), switches.end(), arg) != switches.end()) {
            options.flags.push_back(arg);
        } else {
            problem = "未知选项 " + arg + " (unknown option)";
            return std::nullopt;
        }
    }
    return options;
}

bool Has(const Options& options, const std::string& flag) {
    return std::find(options.flags.begin(), options.flags.end(), flag) != options.flags.end();
}

std::string Value(const Options& options, const std::string& name, const std::string& fallback = "") {
    const auto found = options.values.find(name);
    return found == options.values.end() ? fallback : found->second;
}

// The save path that the window starts with for `ruleSet`, if any.
std::string DefaultSavePath(RuleSet ruleSet) {
    const SavePathDiscovery discovery = DiscoverSavePaths(DefaultDriveMap(), ExecutableFolder());
    if (discovery.fromInstallation) return discovery.text;
    const int index = SavePathIndexForRuleSet(discovery.items, RuleSetIndex(ruleSet));
    return index >= 0 ? discovery.items[static_cast<std::size_t>(index)] : std::string();
}

void PrintSummary(const ImportSummary& summary) {
    std::printf("%s\n", Utf8FromCp936("工程已创建: "_cp + summary.projectFolder).c_str());
    std::printf("  清单表写入 %ld 行; 措施表写入 %ld 条定额\n", summary.billRows, summary.measureRows);
    std::printf("  定额库中没有的定额: %ld; 换算配合比的定额: %ld\n", summary.quotasMissing, summary.mixesReplaced);
}

// After a stop signal: what became of the import, on standard error.
void SayWhatWasStopped(int signal, const ImportOutcome& outcome, const ImportFields& fields) {
    std::string text;
    if (outcome.status == ImportStatus::Succeeded) {
        text = "收到 "_cp + SignalName(signal) + " 时导入已经完成：工程 "_cp + outcome.summary.projectFolder + " 已建立。"_cp;
    } else if (outcome.status == ImportStatus::Stopped) {
        text = "导入已中断（"_cp + SignalName(signal) + "）：工程 "_cp + outcome.summary.projectFolder +
               " 没有建立，源文件 "_cp + fields.sourceFile + " 未被修改。"_cp;
    } else {
        text = "导入已结束（收到 "_cp + SignalName(signal) + "）：工程没有建立，源文件 "_cp + fields.sourceFile + " 未被修改。"_cp;
    }
    std::fprintf(stderr, "%s\n", Utf8FromCp936(text).c_str());
}

int RunImport(const std::vector<std::string>& args) {
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    std::string problem;
    const auto options = ParseOptions(
        args, {"--source", "--rule-set", "--basis", "--save-path", "--project", "--library-root"},
        {"--no-items", "--formulas"}, problem);
    if (!options) return Usage(problem);
    if (!options->positional.empty()) return Usage("多余的参数 " + options->positional.front() + " (unexpected argument)");

    ImportFields fields;
    fields.sourceFile = Cp936FromUtf8(Value(*options, "--source"));
    const std::optional<RuleSet> ruleSet = RuleSetNamed(Cp936FromUtf8(Value(*options, "--rule-set", "建筑2013")));
    if (!ruleSet) return Usage("定额规则 --rule-set 只能是 建筑2013 或 建筑2005");
    fields.ruleSet = *ruleSet;
    fields.quantityBasis = Cp936FromUtf8(Value(*options, "--basis", "定额"));
    const auto bases = QuantityBasisItems();
    if (std::find(bases.begin(), bases.end(), fields.quantityBasis) == bases.end()) {
        return Usage("工程量规则 --basis 只能是 定额 或 清单");
    }
    fields.projectNumber = Cp936FromUtf8(Value(*options, "--project"));
    fields.savePath = options->values.count("--save-path") ? Cp936FromUtf8(Value(*options, "--save-path"))
                                                           : DefaultSavePath(fields.ruleSet);
    fields.drives = DefaultDriveMap();  // a save path or source file may be given in Windows form
    fields.importItems = !Has(*options, "--no-items");
    fields.importFormulas = Has(*options, "--formulas");
    fields.executableFolder = options->values.count("--library-root")
                                  ? JoinPath(Cp936FromUtf8(Value(*options, "--library-root")), "")
                                  : ExecutableFolder();
    // An empty or unusable save path or project number is refused by the import command itself,
    // with the window's messages; here only what the command line lacks altogether.
    if (fields.sourceFile.empty()) return Usage("请给出PKPM算量数据路径 --source");
    if (!options->values.count("--project")) return Usage("请给出文件名（工程号） --project");
    if (!options->values.count("--save-path") && fields.savePath.empty()) {
        return Usage("请给出工程保存路径 --save-path（没有找到可用的工程保存路径）");
    }

#ifdef P2Q_FAULT_SWITCH
    ArmWriteFaultFromEnvironment();  // the tests' injected write faults
#endif
    TerminalMessages messages;
    TerminalProgress progress;
    StopSignalPump pump;
    Ui ui{messages, progress, pump};
    CatchStopSignals();
    const ImportOutcome outcome = SpdSLClick(fields, ui);
#ifdef P2Q_FAULT_SWITCH
    if (WriteFaultFired()) {
        std::fprintf(stderr, "P2Q_FAULT: the write armed (%s) failed\n", WriteFaultSite().c_str());
    }
#endif
    if (const int signal = StopSignal()) {
        SayWhatWasStopped(signal, outcome, fields);
        EndBySignal(signal);
    }
    switch (outcome.status) {
        case ImportStatus::Succeeded:
            PrintSummary(outcome.summary);
            return kExitOk;
        // A preparation that refused the project (an existing folder, a rule library file missing
        // or not readable): the input needs mending, not the run repeating.
        case ImportStatus::Refused: return kExitRefused;
        default: return kExitFailed;
    }
}

int RunDetect(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage("detect 只接受一个源文件 (detect takes one source file)");
    try {
        const RuleSetGuess guess = DetectRuleSet(Cp936FromUtf8(args.front()));
        std::string why;
        if (guess.fromHint) {
            why = "datapath.ini [STATE] DIR=" + Utf8FromCp936(guess.hint);
        } else {
            why = "DEGCLJK 定额编号: " + std::to_string(guess.rangeStyleCount) + " of " +
                  std::to_string(guess.sampleCount) + " codes are of the form A…-…";
        }
        std::printf("%s\t(%s)\n", Utf8FromCp936(RuleSetName(guess.ruleSet)).c_str(), why.c_str());
        return kExitOk;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "错误: %s\n", Utf8FromCp936(error.what()).c_str());
        return kExitFailed;
    }
}

}  // namespace
}  // namespace p2q

int main(int argc, char** argv) {
    p2q::GrowHeapInLargePages();
    using namespace p2q;
    const std::vector<std::string> all = Utf8Arguments(argc, argv);
    const std::vector<std::string> args(all.empty() ? all.end() : all.begin() + 1, all.end());
    if (args.empty()) return Usage("没有给出命令 (no command given)");
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "-V" || command == "--version") {
        std::printf("pkpm2quelo %s\n", P2Q_VERSION);
        return kExitOk;
    }
    if (command == "import") return RunImport(rest);
    if (command == "detect") return RunDetect(rest);
    return Usage("未知命令 \"" + command + "\" (unknown command)");
}
