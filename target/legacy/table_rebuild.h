#pragma once
// Rebuilding a library table with one field more, without ever leaving the rule library without
// the table: the new table is built and completed beside the old one under a working name, then
// put in its place by renames that each leave a complete table (old or new) under the table's
// name.
//
// A table is its .DB and, with memo fields, its .MB. The working table's .MB starts as a copy of
// the old .MB, so the memo values of the copied records are added behind the old ones: the new
// .MB serves the old .DB as well. It goes into place first (the old .DB then reads the old values
// in it), the new .DB second. The old .MB is kept under a second name until the new .DB is in
// place, so that a failure in between puts it back unchanged.
//
// After success the working name and the kept .MB are gone; after a failure the old table is as
// it was and the working files are removed. Files of an earlier run that was stopped half-way
// are removed before the next rebuild starts.

#include <functional>
#include <string_view>

#include "platform/paradox/px_table.h"
#include "platform/paradox/px_types.h"

namespace p2q {

// The steps of a rebuild, in order.
enum class RebuildStep {
    CreateTable,   // the working table: the old fields, the new one, the old table's properties
    CopyMemos,     // the old .MB copied as the working table's .MB
    CopyRecords,   // every record of the old table appended, the new field empty
    Complete,      // the caller's work on the working table
    KeepOldMemos,  // the old .MB kept under a second name
    ReplaceMemos,  // the working .MB renamed over the old .MB
    ReplaceTable,  // the working .DB renamed over the old .DB: the new table is in place
    Tidy,          // the kept .MB and the old table's index files removed
};

struct RebuildHooks {
    // Called now and then during the long steps, to let window messages through.
    std::function<void()> pump;
    // Called before each step (for tests: throwing makes that step fail).
    std::function<void(RebuildStep)> beforeStep;
};

// Rebuilds `old` (the open table `table` of `folder`, which this closes first) as an unkeyed
// table with `field` added behind the old fields, as `workName` first; `complete` works on the open
// working table before it replaces the old one. Throws Error naming the file when a step fails
// (what `complete` throws passes through), with the old table as it was.
void RebuildTableWithField(ParadoxTable old, std::string_view folder, std::string_view table,
                           std::string_view workName, const ParadoxField& field,
                           const std::function<void(ParadoxTable&)>& complete, const RebuildHooks& hooks);

// Removes what a rebuild of `table` as `workName` that was stopped half-way left in `folder`: the
// working table and the kept .MB. Never fails.
void RemoveRebuildLeftovers(std::string_view folder, std::string_view table, std::string_view workName);

}  // namespace p2q
