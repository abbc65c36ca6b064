/*
 * Runs pieces of work one at a time on a background thread that the first piece starts. Add queues
 * a piece and signals the condition variable; Work takes the front one, runs it unlocked and
 * signals again, which is what Finish waits for. The static instance's destructor joins the thread
 * once the queue has drained.
 */
#include "platform/fs/afterwards.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace p2q {
namespace {

// The process the thread belongs to: a child made with fork() has no such thread, and does the
// work itself.
long ThisProcess() {
#ifdef _WIN32
    return 0;
#else
    return static_cast<long>(::getpid());
#endif
}

class Afterwards {
public:
    static Afterwards& Instance() {
        static Afterwards afterwards;
        return afterwards;
    }

    ~Afterwards() {
        if (!thread_) return;
        if (owner_ != ThisProcess()) {
            (void)thread_.release();  // the parent's: not ours to end
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_->join();
    }

    void Add(std::function<void()> work) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (thread_ && owner_ != ThisProcess()) {
                // Unlocked before the call because mutex_ is not recursive: a piece that hands
                // over more work would otherwise block on it.
                lock.unlock();
                work();
                return;
            }
            if (!thread_) {
                try {
                    thread_ = std::make_unique<std::thread>([this] { Work(); });
                    owner_ = ThisProcess();
                } catch (const std::system_error&) {
                    lock.unlock();
                    work();  // no thread to be had: here
                    return;
                }
            }
            queue_.push_back(std::move(work));
        }
        // Threads in Finish wait on the same condition variable, so waking just one could miss the
        // worker.
        changed_.notify_all();
    }

    void Finish() {
        std::unique_lock<std::mutex> lock(mutex_);
        // An empty queue is not enough, since a running piece has already left it; working_ covers
        // that time. A piece must not call this itself: working_ stays true until it returns.
        changed_.wait(lock, [this] { return queue_.empty() && !working_; });
    }

private:
    Afterwards() = default;

    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty()) return;  // ending, and nothing left
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            working_ = true;
            lock.unlock();
            work();
            work = nullptr;  // what it holds goes here, on this thread
            lock.lock();
            // Cleared only after the piece's captures are destroyed, so memory given up is freed
            // before Finish returns.
            working_ = false;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool working_ = false;
    bool ending_ = false;
    std::unique_ptr<std::thread> thread_;
    long owner_ = 0;
};

}  // namespace

void DoAfterwards(std::function<void()> work) { Afterwards::Instance().Add(std::move(work)); }

void FinishAfterwards() { Afterwards::Instance().Finish(); }

}  // namespace p2q
