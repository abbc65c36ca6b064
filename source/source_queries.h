#pragma once
// The source connection of the main window and its three queries, for one run of the import
// command: the routes read the source file through them.

#include "source/source_connection.h"
#include "source/source_query.h"

namespace p2q {

struct SourceQueries {
    SourceConnection connPKPM;
    SourceQuery queryDeGcl{connPKPM, "QueryDeGcl"};  // key pass, key updates, grouped quotas
    SourceQuery queryQdGcl{connPKPM, "QueryQdGcl"};  // fill pass, grouped bills
    SourceQuery adoQuery1{connPKPM, "ADOQuery1"};    // detail rows of a group
};

}  // namespace p2q
