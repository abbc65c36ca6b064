#include "target/legacy/material_lines_ahead.h"

#include <system_error>
#include <utility>

#include "platform/text/text.h"
#include "platform/text/text_list.h"
#include "target/material_line.h"
#include "target/names.h"

namespace p2q {

MaterialLinesAhead::MaterialLinesAhead(LegacyLibraries& libraries, std::vector<std::string> quotaCodes)
    : libraries_(libraries), quotaCodes_(std::move(quotaCodes)) {
    if (quotaCodes_.empty()) return;
    try {
        thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the import composes every quota in its turn.
    }
}

void MaterialLinesAhead::Finish() noexcept {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
}

void MaterialLinesAhead::Complete() noexcept {
    if (thread_.joinable()) thread_.join();
}

void MaterialLinesAhead::Work() noexcept {
    const LegacyNames& n = LegacyTableNames();
    ParadoxTable& quotas = libraries_.Quotas();
    TextList resources;
    const TextList noReplacements;
    try {
        for (const std::string& sourceCode : quotaCodes_) {
            if (stop_.load(std::memory_order_relaxed)) return;
            const std::string code = Trim(sourceCode);
            if (code.empty() || !quotas.Locate(n.quotaCode, code)) continue;
            // The list as a quota row keeps it (FillLegacyQuotaRow), with no replacement.
            resources.SetText(quotas.Text(n.materials));
            KeepPriceVariant1(resources);
            resources.SetText(resources.Text());
            libraries_.MaterialLines(resources, noReplacements, 1);
        }
    } catch (...) {
        // Left to the import, which meets it again when it comes to that quota.
    }
}

}  // namespace p2q
