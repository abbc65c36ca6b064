#pragma once
// The preparation of a legacy project (rule set "建筑2005"): the checks of the window's inputs, the
// rule library folder and the source file, then the project folder with its two Paradox tables
// (001清单 and 001措施, both copies of the rule library's template 001清单), the project archive
// 000.GC and the measures seed rows from the rule library's Setup.ini.

#include "platform/ui/ui.h"
#include "source/source_connection.h"
#include "target/route.h"

namespace p2q {

// Runs the checks in order; the first that fails shows its message (information box, caption
// "说明") and gives false with nothing created. `source` is pointed at the source file; it is
// closed when its check fails. Otherwise creates the project and gives true. Throws Error when the
// source file is not readable, when a file of the project cannot be written, or when a seed text
// cannot be stored in its field (naming table, field and text); the folder may then be partly made
// and is the caller's to remove.
// `inputs` gives the window's fields and the two folders, the paths native; messages name paths as
// its Shown() does.
bool PrepareLegacyProject(const RouteInputs& inputs, SourceConnection& source, MessageSink& messages);

}  // namespace p2q
