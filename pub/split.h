#pragma once
// Taking texts apart at a separator. Positions count bytes; searches are plain and case-sensitive.

#include <string>
#include <string_view>

#include "platform/text/text_list.h"

namespace p2q {

// The pieces of `text` between occurrences of `separator`, untrimmed, the last one even when
// empty; no piece for an empty text; the whole text for an empty separator.
void SplitText(std::string_view text, std::string_view separator, TextList& list);

// Head before and tail after the first occurrence of `separator`; both empty when it does not
// occur (or is empty).
void SplitFirst(std::string_view text, std::string_view separator, std::string& head, std::string& tail);

}  // namespace p2q
