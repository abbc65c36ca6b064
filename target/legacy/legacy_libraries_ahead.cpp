#include "target/legacy/legacy_libraries_ahead.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "platform/fs/afterwards.h"
#include "platform/fs/heap_pages.h"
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

LegacyLibrariesAhead::~LegacyLibrariesAhead() { Finish(); }

void LegacyLibrariesAhead::Want() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        wanted_ = true;
    }
    changed_.notify_all();
}

void LegacyLibrariesAhead::Finish() noexcept {
    stop_.store(true, std::memory_order_relaxed);
    Want();
    if (thread_.joinable()) thread_.join();
    if (owned_) owned_->ComposeAlongside(nullptr);
}

void LegacyLibrariesAhead::ComposeAhead(std::vector<std::string> quotaCodes, const ParadoxTable* rowTarget) {
    if (taken_) return;
    std::unique_ptr<QuotaRowsAhead> rows = rowTarget ? std::make_unique<QuotaRowsAhead>(*rowTarget) : nullptr;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quotaCodes_ = std::move(quotaCodes);
        rows_ = std::move(rows);
        codesGiven_ = true;
    }
    changed_.notify_all();
}

void LegacyLibrariesAhead::LetGo(const std::function<void()>& turn) {
    Finish();
    LetGoAfterwards(lines_);
    LetGoAfterwards(rows_);
    turn();
    if (taken_) taken_->LetGo(turn);
}

LegacyLibraries& LegacyLibrariesAhead::Take(const std::function<void()>& turn) {
    if (taken_) return *taken_;
    Want();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return listed_; })) break;
        }
        if (turn) turn();
    }
    if (error_) {
        thread_.join();
        std::rethrow_exception(error_);
    }
    if (!lines_.Empty()) owned_->ComposeAlongside(&lines_);
    taken_ = owned_.get();
    return *taken_;
}

void LegacyLibrariesAhead::FirstError() {
    if (taken_) return;
    composeNoMore_.store(true, std::memory_order_relaxed);
    Want();
    std::unique_lock<std::mutex> lock(mutex_);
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
    GrowThreadHeapInLargePages();
    try {
        MakeReady();
    } catch (...) {
        error_ = std::current_exception();
    }
    if (!error_) {
        try {
            owned_->IndexLookups();
        } catch (...) {
            // Left to the import, whose searches meet it again.
        }
    }
    if (!error_ && composing_) {
        try {
            owned_->KeepAllResources();
        } catch (...) {
            // Left to the import, which meets it again when it looks a resource up: nothing is
            // composed ahead then.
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
    // The lists only where every resource is kept: composing beside the import must not read the
    // table the import uses.
    if (!error_ && owned_->AllResourcesKept()) ReadLists(codes);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        listed_ = true;
    }
    changed_.notify_all();
    if (!error_ && !lines_.Empty()) {
        // Beside the import from here on: the kept resources only, component lines of its own; the
        // quotas' rows first, each with its lines, then the lines left.
        struct KeptResourcesOnly : ResourceLibrary {
            explicit KeptResourcesOnly(const LegacyLibraries& kept) : libraries(kept) {}
            const ResourceRecord* Find(const std::string& code) override { return libraries.FindKept(code); }
            bool PassOverMissingResource() override { return true; }
            bool PassOverMissingComponent() override { return true; }
            ComponentLines* KeptComponentLines() override { return &componentLines; }
            const LegacyLibraries& libraries;
            ComponentLines componentLines;
        } library(*owned_);
        if (rows_ && !rows_->Empty()) rows_->MakeAll(lines_, library, stop_);
        lines_.ComposeAll(library, stop_);
    }
}

void LegacyLibrariesAhead::ReadLists(const std::vector<std::string>& quotaCodes) {
    const LegacyNames& n = LegacyTableNames();
    ParadoxTable& quotas = owned_->Quotas();
    const TextList noReplacements;
    try {
        for (const std::string& sourceCode : quotaCodes) {
            if (stop_.load(std::memory_order_relaxed) || composeNoMore_.load(std::memory_order_relaxed)) return;
            const std::string code = Trim(sourceCode);
            if (code.empty() || !quotas.Locate(n.quotaCode, code)) continue;
            // The list as a quota row holds it (FillLegacyQuotaRow), read back as the import reads it.
            std::string list = PriceVariant1Text(quotas.Text(n.materials));
            std::string key = MaterialLinesKey(list, noReplacements, 1);
            const std::size_t entry = lines_.Add(std::move(key), list);
            if (rows_) rows_->Read(code, quotas, std::move(list), entry);
        }
    } catch (...) {
        // Left to the import, which meets it again when it comes to that quota.
    }
}

}  // namespace p2q
