#include "target/resource_code.h"

#include <string_view>

#include "platform/text/codepage.h"
#include "platform/text/text.h"

namespace p2q {

namespace {

void EraseFirst(std::string& text, std::string_view part) {
    const auto at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
}

// Whether `code` holds ASCII letters and digits alone, as nearly every code does: then there is
// nothing to trim, no mark and no marker in it.
bool IsPlainCode(std::string_view code) {
    for (const char c : code) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

void NormalizeResourceCode(std::string& code) {
    if (code.empty()) return;
    if (IsPlainCode(code)) {
        for (char& c : code) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (code.size() >= 12) code.resize(9);
        return;
    }
    static const std::string marks[] = {"换"_cp, "注"_cp, "补"_cp};
    code = Trim(AnsiUpperCase(code));
    for (const std::string& mark : marks) EraseFirst(code, mark);
    // Library codes have 9 characters; longer ones carry a supplier suffix.
    if (code.size() >= 12) code.resize(9);
    for (std::string_view marker : {"/1", "/2", "$2"}) EraseFirst(code, marker);
}

}  // namespace p2q
