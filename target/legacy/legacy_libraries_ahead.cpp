#include "target/legacy/legacy_libraries_ahead.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/text/text.h"
#include "platform/text/text_list.h"
#include "platform/ui/ui.h"
#include "target/legacy/legacy_mix_coding.h"
#include "target/material_line.h"
#include "target/names.h"

namespace p2q {

LegacyLibrariesAhead::LegacyLibrariesAhead(std::string ruleLibraryFolder, bool composing)
    : folder_(std::move(ruleLibraryFolder)), composing_(composing) {
    try {
        thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the library is made ready here and now.
        MakeReady();
        taken_ = owned_.get();
    }
}

LegacyLibrariesAhead::LegacyLibrariesAhead(LegacyLibraries& open) : taken_(&open) {}

LegacyLibrariesAhead::~LegacyLibrariesAhead() {
    stop_.store(true, std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void LegacyLibrariesAhead::ComposeAhead(std::vector<std::string> quotaCodes) {
    if (taken_) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quotaCodes_ = std::move(quotaCodes);
        codesGiven_ = true;
    }
    changed_.notify_all();
}

LegacyLibraries& LegacyLibrariesAhead::Take(const std::function<void()>& turn) {
    if (taken_) return *taken_;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
    }
    changed_.notify_all();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return done_; })) break;
        }
        if (turn) turn();
    }
    thread_.join();
    if (error_) std::rethrow_exception(error_);
    taken_ = owned_.get();
    return *taken_;
}

void LegacyLibrariesAhead::FirstError() {
    if (taken_) return;
    composeNoMore_.store(true, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return ready_; });
    if (error_) std::rethrow_exception(error_);
}

void LegacyLibrariesAhead::MakeReady() {
    // A stop of the import ends the thread at its next step.
    const auto stopping = [this] {
        if (stop_.load(std::memory_order_relaxed)) throw StopRequested("import stopped");
    };
    PrepareLegacyResources(folder_, RebuildHooks{stopping, {}});
    owned_ = std::make_unique<LegacyLibraries>(folder_, stopping);
}

void LegacyLibrariesAhead::Work() noexcept {
    try {
        MakeReady();
    } catch (...) {
        error_ = std::current_exception();
    }
    if (!error_ && composing_) {
        try {
            owned_->KeepAllResources();
        } catch (...) {
            // Left to the import, which meets it again when it looks a resource up.
        }
    }
    std::vector<std::string> codes;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_ = true;
        changed_.notify_all();
        if (!error_) {
            changed_.wait(lock, [this] { return codesGiven_ || wanted_; });
            codes = std::move(quotaCodes_);
        }
    }
    if (!error_) Compose(codes);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
}

void LegacyLibrariesAhead::Compose(const std::vector<std::string>& quotaCodes) {
    const LegacyNames& n = LegacyTableNames();
    ParadoxTable& quotas = owned_->Quotas();
    TextList resources;
    const TextList noReplacements;
    try {
        for (const std::string& sourceCode : quotaCodes) {
            if (stop_.load(std::memory_order_relaxed) || composeNoMore_.load(std::memory_order_relaxed)) return;
            const std::string code = Trim(sourceCode);
            if (code.empty() || !quotas.Locate(n.quotaCode, code)) continue;
            // The list as a quota row holds it (FillLegacyQuotaRow), read back as the import reads it.
            resources.SetText(quotas.Text(n.materials));
            KeepPriceVariant1(resources);
            resources.SetText(resources.Text());
            owned_->MaterialLines(resources, noReplacements, 1);
        }
    } catch (...) {
        // Left to the import, which meets it again when it comes to that quota.
    }
}

}  // namespace p2q
