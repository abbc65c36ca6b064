#pragma once
// Cleaning of resource codes read from a composition text, shared by both routes.

#include <string>

namespace p2q {

// Cleans `code` in place: upper case, blanks trimmed, the first 换, 注 and 补 removed (in this
// order), cut to its first 9 bytes when it is 12 bytes or longer, then the first "/1", "/2" and
// "$2" removed. An empty code stays empty. Never fails.
void NormalizeResourceCode(std::string& code);

}  // namespace p2q
