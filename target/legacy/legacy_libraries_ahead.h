#pragma once
// The rule library made ready for a legacy import on a thread of its own, while the import still
// works on the source alone (an import by bill: the fill pass and the groups' statement; by quota:
// the groups' statement): 资源库 rebuilt with PbVa and coded when it has no PbVa yet
// (PrepareLegacyResources), then 定额库, 资源库 and 项目库 opened (LegacyLibraries). An import
// also has the material lines of the quotas its source names composed there, as it composes them
// for a quota row without a conversion (LegacyLibraries keeps lines by their exact lists, so
// nothing the import writes can differ): the thread reads every resource of 资源库 and the quotas'
// lists before the import takes the library, and goes on composing their lines beside the import
// (lines_alongside.h), reading only the resources it has read, until the import has taken its last
// group (Finish). An import by bill has what its quota rows keep of each quota made there too,
// with the quota's lines, in the order its rows will need them (QuotaRowsAhead).
//
// The import takes the libraries when it first needs them; until then the thread alone uses the
// rule library. What making them ready throws is thrown where the import takes them. An error of
// the import before that comes after the library's in the route's order: FirstError() waits until
// the library is ready and throws the library's error, if there is one, in its place. The thread
// turns no window messages; the import does, also while it waits. Where no thread can be had, the
// library is made ready at once, as the route's steps did it one after the other.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "target/legacy/legacy_libraries.h"
#include "target/legacy/legacy_lookups.h"

namespace p2q {

class LegacyLibrariesAhead {
public:
    // Starts making the rule library of `ruleLibraryFolder` ready (without a thread: makes it
    // ready, throwing what that throws). `composing`: the import will have lines composed ahead
    // (ComposeAhead), and the thread reads 资源库 whole for them while it waits for the codes.
    LegacyLibrariesAhead(std::string ruleLibraryFolder, bool composing);
    // Libraries that are open already: nothing is done ahead, composing neither.
    explicit LegacyLibrariesAhead(LegacyLibraries& open);
    // Stops the thread at its next step (a rebuild that stops leaves 资源库 as it was) and waits.
    ~LegacyLibrariesAhead();
    LegacyLibrariesAhead(const LegacyLibrariesAhead&) = delete;
    LegacyLibrariesAhead& operator=(const LegacyLibrariesAhead&) = delete;

    // Has the lines of the quotas `quotaCodes` (the source's texts, trimmed here; those 定额库 lacks
    // passed over) composed once the tables are open; at most once, before Take(). What composing
    // meets is left to the import, which meets it again in its turn. With `rowTarget`, what filling
    // a quota row of that table keeps of each quota is made as well, each quota with its lines
    // (QuotaRowsAhead).
    void ComposeAhead(std::vector<std::string> quotaCodes, const ParadoxTable* rowTarget = nullptr);
    // The quotas (trimmed codes) in the order the import will first fill rows of them, once it knows
    // it: what is made of them for their rows beside the import is made in this order from then on.
    void NeedOrder(const std::vector<std::string>& quotaCodes) {
        if (rows_) rows_->NeedOrder(quotaCodes);
    }

    // Waits until the library is ready and the quotas' lists are read, calling `turn` every few
    // milliseconds (what it throws goes on, and the destructor stops the thread); throws what making
    // it ready threw. The libraries are the caller's from then on; the thread may go on composing
    // lines beside it until Finish().
    LegacyLibraries& Take(const std::function<void()>& turn);
    // Stops composing lines and waits for the thread: before the libraries let go of what they read.
    void Finish() noexcept;
    // Finish(), then lets go of the lines composed beside the import (freed afterwards, as
    // LegacyLibraries::LetGo frees what the libraries taken read); `turn` is called after each part.
    void LetGo(const std::function<void()>& turn);
    // The libraries once taken; null before.
    LegacyLibraries* Taken() { return taken_; }

    // For an error of the import before Take(): waits until the library is ready (composing no
    // more) and throws what making it ready threw, if anything; returns otherwise.
    void FirstError();

    // How many lists the thread has composed beside the import so far.
    std::size_t ListsComposedAlongside() const { return lines_.ComposedCount(); }
    // What the thread makes of the quotas for their rows beside the import, once taken; null when
    // it makes nothing.
    QuotaRowsAhead* RowsAhead() { return taken_ && rows_ && !rows_->Empty() ? rows_.get() : nullptr; }

private:
    // Tells the thread that the import waits for it (Take, FirstError) or stops it.
    void Want();
    void Work() noexcept;
    void MakeReady();
    // The lists of `quotaCodes` as quota rows get them, into lines_.
    void ReadLists(const std::vector<std::string>& quotaCodes);

    const std::string folder_;
    const bool composing_ = false;
    std::unique_ptr<LegacyLibraries> owned_;
    LegacyLibraries* taken_ = nullptr;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> quotaCodes_;  // guarded: given by ComposeAhead
    bool codesGiven_ = false;               // guarded
    bool wanted_ = false;                   // guarded: Take() or FirstError() waits
    bool ready_ = false;                    // guarded: the library is open, or failed
    bool listed_ = false;                   // guarded: the lists are read (or there are none)
    LinesAlongside lines_;
    std::unique_ptr<QuotaRowsAhead> rows_;  // set with the codes
    std::exception_ptr error_;              // set before ready_
    std::atomic<bool> stop_{false};
    std::atomic<bool> composeNoMore_{false};
};

}  // namespace p2q
