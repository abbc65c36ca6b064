/*
 * Cuts texts at a separator, either into a list of all pieces or into one head and one tail.
 */
#include "pub/split.h"

namespace p2q {

void SplitText(std::string_view text, std::string_view separator, TextList& list) {
    list.Clear();
    if (text.empty()) return;
    if (!separator.empty()) {
        std::size_t found;
        while ((found = text.find(separator)) != std::string_view::npos) {
            list.Add(std::string(text.substr(0, found)));
            text.remove_prefix(found + separator.size());
        }
    }
    list.Add(std::string(text));
}

void SplitFirst(std::string_view text, std::string_view separator, std::string& head, std::string& tail) {
    // Both results are cleared before `text` is read, so `text` must not be a view into either of
    // them.
    head.clear();
    tail.clear();
    if (separator.empty()) return;
    const auto found = text.find(separator);
    if (found == std::string_view::npos) return;
    head = text.substr(0, found);
    tail = text.substr(found + separator.size());
}

}  // namespace p2q
