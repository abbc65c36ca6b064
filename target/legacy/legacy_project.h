#pragma once
// The preparation of a legacy project (rule set "建筑2005"): the checks of the window's inputs, the
// rule library folder and the source file, then the project folder with its two Paradox tables
// (001清单 and 001措施, both copies of the rule library's template 001清单), the project archive
// 000.GC and the measures seed rows from the rule library's Setup.ini.

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"
#include "source/source_connection.h"

namespace p2q {

// What the legacy route takes from the window's fields, with the paths native as the command made
// them (system texts).
struct LegacyInputs {
    std::string savePath;          // CmbQdGcPath
    std::string projectNumber;     // EditGcBh
    std::string sourceFile;        // EditGclFile
    std::string quantityBasis;     // CmbGclGz: "清单" or "定额"
    bool importItems = true;       // CheckBox1 "导入到分部分项"
    bool importFormulas = false;   // CheckBox2 "导入到算式工程量"
    std::string ruleLibrary;       // the executable's folder, "定额_", "建筑2005"
    std::string project;           // the save path and the project number
    // How messages name a path, as the user knows it; the path itself when unset.
    std::function<std::string(std::string_view)> shown;
    std::string Shown(std::string_view path) const { return shown ? shown(path) : std::string(path); }
};

// Runs the checks in order; the first that fails shows its message (information box, caption
// "说明") and gives false with nothing created. `source` is pointed at the source file; it is
// closed when its check fails. Otherwise creates the project and gives true. Throws Error when the
// source file is not readable, when a file of the project cannot be written, or when a seed text
// cannot be stored in its field (naming table, field and text); the folder may then be partly made
// and is the caller's to remove.
bool PrepareLegacyProject(const LegacyInputs& inputs, SourceConnection& source, MessageSink& messages);

}  // namespace p2q
