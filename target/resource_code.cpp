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

}  // namespace

void NormalizeResourceCode(std::string& code) {
    if (code.empty()) return;
    static const std::string marks[] = {"换"_cp, "注"_cp, "补"_cp};
    code = Trim(AnsiUpperCase(code));
    for (const std::string& mark : marks) EraseFirst(code, mark);
    // Library codes have 9 characters; longer ones carry a supplier suffix.
    if (code.size() >= 12) code.resize(9);
    for (std::string_view marker : {"/1", "/2", "$2"}) EraseFirst(code, marker);
}

}  // namespace p2q
