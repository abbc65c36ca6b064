#pragma once
// Copying template files by wildcard pattern under names formed from a second pattern.

#include <string>
#include <string_view>

namespace p2q {

// Copies every file matching `sourcePattern` (a path whose file-name part may hold "*" and "?",
// matched as the platform's file search matches them: letter case ignored, folders matched but
// skipped) into the folder of `targetPattern`, named by MakeTargetName with its file-name part.
// Returns -2 when the source folder does not exist, -1 when the target folder does not exist and
// cannot be created one level deep, 0 when nothing matches, 1 otherwise (a refused copy is
// skipped silently). Never throws.
int CopyFilesByPattern(std::string_view sourcePattern, std::string_view targetPattern, bool failIfExists);

// The target name of `foundName` under the name pattern `pattern` ("001措施.*" makes 001清单.MB
// into 001措施.MB; "*_1.*" makes x.DB into x_1.DB).
std::string MakeTargetName(std::string_view foundName, std::string_view pattern);

// Whether `name` matches the wildcard `pattern` as the platform's file search does.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace p2q
