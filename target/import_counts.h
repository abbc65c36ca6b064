#pragma once
// What an import wrote, for the summary of a successful run.

namespace p2q {

struct ImportCounts {
    long groups = 0;         // groups of the grouped statement handled
    long billRows = 0;       // rows written into the bill table
    long measureRows = 0;    // quota rows placed among the measures
    long quotasMissing = 0;  // quota rows whose quota is not in the quota library
    long mixesReplaced = 0;  // quota rows whose mixes were replaced
};

}  // namespace p2q
