#pragma once
// The detail statements of an import's groups, opened ahead of the import on a thread of their
// own while the import fills the rows of the groups before them. The import names every detail it
// will want, in order, before the first (at once, or the first ones at once and the rest as it
// walks its groups, so that the thread begins meanwhile); it then takes them one by one, each
// opened as a SourceQuery that stays its own until it takes the next.
//
// While the details are opened ahead, that thread alone uses the connection's mirror: the import
// runs no other statement on it until the last detail is taken or the object goes. Statements that
// the thread runs do not let window messages through (the pump turns only on the thread that set
// it); the import does, also while it waits for a detail. An error that opening a detail throws is
// thrown to the import when it takes that detail, as if it had opened it itself then; details
// after it are not opened. Where no thread can be had, each detail is opened when it is taken.
//
// The thread may also make a text from each detail as it is opened (the formula lines), while it
// is well ahead of the import; the import takes it with Text(), which makes it when the thread has
// not, and throws what making it threw.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/source_query.h"
#include "source/source_value.h"

namespace p2q {

class DetailsAhead {
public:
    // One detail: the statement (an index into the statements given) and the values bound to it.
    struct Ask {
        std::size_t statement = 0;
        std::vector<SourceValue> values;
    };

    // Makes the text of an opened detail; leaves its first row current.
    using MakeText = std::function<void(SourceQuery& detail, std::string& text)>;

    // Starts opening `asks` in order. `statements` are statements on `table` (SourceStatement),
    // which is loaded here and stays loaded; `turn` lets window messages through and may throw to
    // stop; `makeText`, when given, runs on each detail as soon as it is opened.
    // With `moreToCome`, Add() gives the asks that follow.
    DetailsAhead(SourceConnection& connection, std::string table, std::vector<SourceStatement> statements,
                 std::vector<Ask> asks, std::function<void()> turn, MakeText makeText = {}, bool moreToCome = false);
    // Stops the thread at its next detail, ending a statement it is running, and waits for it.
    ~DetailsAhead();
    DetailsAhead(const DetailsAhead&) = delete;
    DetailsAhead& operator=(const DetailsAhead&) = delete;

    // The asks that follow those given so far; `last` once there are no more. Only with
    // `moreToCome`, and before the first Next().
    void Add(std::vector<Ask> asks, bool last);

    // The next ask's detail, opened, its first row current; `ask` is the ask the import would make
    // now, which must be the next one asked for (Error(Invalid) otherwise, and past the last ask).
    // Waits for it, turning `turn` every few milliseconds; throws what opening it threw.
    SourceQuery& Next(const Ask& ask);
    // The text made from the detail Next() gave last (empty without `makeText`); throws what
    // making it threw.
    std::string& Text();

private:
    // How many opened details may wait for the import.
    static constexpr std::size_t kAhead = 64;

    struct Slot {
        explicit Slot(SourceConnection& connection) : query(connection, "detail") { query.StartSmall(); }
        SourceQuery query;
        std::string text;
        bool textMade = false;
        std::exception_ptr textError;
    };
    Slot& SlotOf(std::size_t ask) { return *slots_[ask % kAhead]; }
    void Open(std::size_t ask, const Ask& asked, bool makeText);
    void Work();
    void Stop() noexcept;

    SqliteDatabase& mirror_;
    std::string table_;
    std::vector<SourceStatement> statements_;
    std::vector<Ask> asks_;  // guarded while more are to come
    bool allAsked_ = true;   // guarded
    std::function<void()> turn_;
    MakeText makeText_;
    std::vector<std::unique_ptr<Slot>> slots_;

    std::mutex mutex_;
    std::condition_variable opened_;  // the thread has opened another detail, or failed
    std::condition_variable taken_;   // the import is done with another detail, or stops
    std::size_t openedCount_ = 0;     // asks the thread is done with (the last one may have failed)
    std::size_t takenCount_ = 0;      // asks the import is done with
    std::exception_ptr error_;        // what opening ask openedCount_ - 1 threw
    bool stop_ = false;
    bool threadWaits_ = false;   // for room in the ring
    bool importWaits_ = false;   // for a detail

    std::size_t next_ = 0;  // the import's next ask
    bool ahead_ = false;    // a thread opens the details
    std::thread thread_;
};

}  // namespace p2q
