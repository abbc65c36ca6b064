#pragma once
// The import command: what "导 入" runs. It turns the window's fields into the two folders, points
// the source at the file, runs the rule set's route (target/route.h) step by step, shows the
// completion message, and closes everything it opened, on every path.

#include <string>

#include "app/startup/drive_map.h"
#include "platform/ui/ui.h"
#include "target/rule_set.h"

namespace p2q {

// The window's fields that the command reads, as plain values (system texts).
struct ImportFields {
    std::string sourceFile;                   // EditGclFile
    RuleSet ruleSet = RuleSet::Building2013;  // CmbDeGz
    std::string quantityBasis;                // text of CmbGclGz: "清单" or "定额"
    std::string savePath;                     // text of CmbQdGcPath
    std::string projectNumber;                // text of EditGcBh
    bool importItems = true;                  // CheckBox1 "导入到分部分项"
    bool importFormulas = false;              // CheckBox2 "导入到算式工程量"
    std::string executableFolder;             // folder of the executable, with its trailing separator
    // The drives of the Windows paths: the save path and the source file may be given in Windows
    // form ("C:\quelosoft\...") and are made native through them; messages name folders so.
    DriveMap drives;
};

enum class ImportStatus {
    Succeeded,  // the import ran to its end and committed (or was not asked for: CheckBox1 clear)
    Refused,    // a preparation refused the input and showed its message
    Failed,     // an import stopped with its own message, or an error ended the command
    Ignored,    // a run was already in progress: the click does nothing
};

// Counts for the summary of a successful run.
struct ImportSummary {
    std::string projectFolder;
    long groups = 0;          // source groups handled
    long billRows = 0;        // rows written into the bill table
    long measureRows = 0;     // quota rows placed among the measures
    long quotasMissing = 0;   // quota codes not found in the quota library
    long mixesReplaced = 0;   // quota rows whose mixes were replaced
    std::string sourceNote;   // set when the source file was left unchanged, with the reason
};

struct ImportOutcome {
    ImportStatus status = ImportStatus::Failed;
    ImportSummary summary;
};

// Runs the import command once (SpdSLClick) and returns how it ended. Never throws: an error that
// ends the command is shown through ui.messages.ErrorMessage and reported as Failed. The completion
// message follows only an import that committed; a project folder that this run created is removed
// again when the run does not succeed, so that nothing half-made is left. A call while a run is in
// progress does nothing (Ignored): this is the one guard against starting the import twice.
ImportOutcome SpdSLClick(const ImportFields& fields, Ui& ui);

}  // namespace p2q
