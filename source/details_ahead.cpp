#include "source/details_ahead.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/error.h"
#include "platform/text/codepage.h"

namespace p2q {
namespace {

// Values compare by their bits, so that a value that is not a number equals itself.
bool SameValue(const SourceValue& a, const SourceValue& b) {
    const auto* left = std::get_if<double>(&a);
    const auto* right = std::get_if<double>(&b);
    if (left && right) return std::bit_cast<std::uint64_t>(*left) == std::bit_cast<std::uint64_t>(*right);
    return a == b;
}

bool SameAsk(const DetailsAhead::Ask& a, const DetailsAhead::Ask& b) {
    return a.statement == b.statement &&
           std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), SameValue);
}

}  // namespace

namespace {

void CheckStatements(const std::vector<DetailsAhead::Ask>& asks, std::size_t statements) {
    for (const DetailsAhead::Ask& ask : asks) {
        if (ask.statement >= statements) throw Error(ErrorKind::Invalid, "内部错误：明细语句不存在"_cp);
    }
}

}  // namespace

DetailsAhead::DetailsAhead(SourceConnection& connection, std::string table, std::vector<SourceStatement> statements,
                           std::vector<Ask> asks, std::function<void()> turn, MakeText makeText, bool moreToCome)
    : mirror_(connection.Mirror()),
      table_(std::move(table)),
      statements_(std::move(statements)),
      asks_(std::move(asks)),
      allAsked_(!moreToCome),
      turn_(std::move(turn)),
      makeText_(std::move(makeText)) {
    CheckStatements(asks_, statements_.size());
    // Loaded here, on the import's thread: the thread's statements find it in place.
    connection.Table(table_);
    const std::size_t slots = moreToCome ? kAhead : std::min(asks_.size(), kAhead);
    for (std::size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>(connection));
    if (!moreToCome && asks_.size() < 2) return;  // nothing to gain from a thread
    try {
        thread_ = std::thread([this] { Work(); });
        ahead_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: each detail is opened when it is taken.
    }
}

DetailsAhead::~DetailsAhead() { Stop(); }

void DetailsAhead::Stop() noexcept {
    if (!thread_.joinable()) return;
    bool working = false;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        working = (openedCount_ < asks_.size() || !allAsked_) && !error_;
    }
    taken_.notify_all();
    // A long statement of the thread ends at once. Only while the thread has details left to open:
    // an interruption reaches every statement running on the connection.
    if (working) mirror_.Interrupt();
    thread_.join();
}

void DetailsAhead::Add(std::vector<Ask> asks, bool last) {
    CheckStatements(asks, statements_.size());
    {
        std::lock_guard lock(mutex_);
        if (allAsked_) throw Error(ErrorKind::Invalid, "内部错误：明细已全部给出"_cp);
        asks_.insert(asks_.end(), std::make_move_iterator(asks.begin()), std::make_move_iterator(asks.end()));
        allAsked_ = last;
    }
    taken_.notify_all();
}

void DetailsAhead::Open(std::size_t ask, const Ask& asked, bool makeText) {
    Slot& slot = SlotOf(ask);
    slot.query.SetStatement(statements_[asked.statement], table_);
    slot.query.Open(asked.values);
    slot.text.clear();
    slot.textMade = false;
    slot.textError = nullptr;
    if (!makeText || !makeText_) return;
    try {
        makeText_(slot.query, slot.text);
    } catch (...) {
        slot.textError = std::current_exception();
    }
    slot.textMade = true;
}

void DetailsAhead::Work() {
    for (std::size_t ask = 0;; ++ask) {
        bool makeText = false;
        Ask copied;
        const Ask* asked = &copied;
        {
            std::unique_lock lock(mutex_);
            // An ask still to come is waited for.
            taken_.wait(lock, [&] { return stop_ || ask < asks_.size() || allAsked_; });
            if (stop_ || ask >= asks_.size()) return;
            if (!stop_ && ask >= takenCount_ + kAhead) {
                // The ring is full: go on when half of it is free, so that the import wakes the
                // thread once for many details, not for each.
                threadWaits_ = true;
                taken_.wait(lock, [&] { return stop_ || ask + kAhead / 2 < takenCount_ + kAhead; });
                threadWaits_ = false;
            }
            if (stop_) return;
            // The thread makes the text only while it is well ahead; otherwise the import makes it
            // itself when it takes it, and the two share the work.
            makeText = ask >= takenCount_ + kAhead / 4;
            // Asks still coming may move the others: the thread takes a copy until the last has come.
            if (allAsked_) {
                asked = &asks_[ask];
            } else {
                copied = asks_[ask];
            }
        }
        std::exception_ptr error;
        try {
            Open(ask, *asked, makeText);
        } catch (...) {
            error = std::current_exception();
        }
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            openedCount_ = ask + 1;
            error_ = error;
            wake = importWaits_;
        }
        if (wake) opened_.notify_one();
        if (error) return;
    }
}

SourceQuery& DetailsAhead::Next(const Ask& expected) {
    std::unique_lock lock(mutex_);
    if (next_ >= asks_.size() || !SameAsk(asks_[next_], expected)) {
        throw Error(ErrorKind::Invalid, "内部错误：明细与分组不符"_cp);
    }
    const std::size_t ask = next_++;
    if (!ahead_) {
        lock.unlock();
        Open(ask, asks_[ask], false);
        return SlotOf(ask).query;
    }
    takenCount_ = ask;  // the detail taken before is done with
    // The thread waits to open ask openedCount_ until half of the ring is free.
    if (threadWaits_ && openedCount_ + kAhead / 2 < takenCount_ + kAhead) taken_.notify_one();
    const auto ready = [&] { return openedCount_ > ask || error_; };
    while (!ready()) {
        importWaits_ = true;
        const bool opened = opened_.wait_for(lock, std::chrono::milliseconds(5), ready);
        importWaits_ = false;
        if (opened) break;
        // The pump may throw to stop: the destructor then stops the thread.
        lock.unlock();
        if (turn_) turn_();
        lock.lock();
    }
    if (error_ && ask + 1 >= openedCount_) std::rethrow_exception(error_);
    return SlotOf(ask).query;
}

std::string& DetailsAhead::Text() {
    if (next_ == 0) throw Error(ErrorKind::Invalid, "内部错误：尚未取明细"_cp);
    Slot& slot = SlotOf(next_ - 1);
    if (slot.textError) std::rethrow_exception(slot.textError);
    if (!slot.textMade && makeText_) {
        slot.text.clear();
        makeText_(slot.query, slot.text);
        slot.textMade = true;
    }
    return slot.text;
}

}  // namespace p2q
