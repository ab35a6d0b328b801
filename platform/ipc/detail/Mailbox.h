#pragma once

// The work waiting for one thread: the engine of a link queue (LinkQueue.h).
//
// A link queue's thread runs its mailbox: incoming calls, the replies to the
// calls it makes, work posted with async and delayed work (after, timers). When
// that thread makes a call of its own and waits for the reply, it keeps running
// the mailbox, so that a call coming back to it within that call (A calls B, B
// calls A back) is served instead of deadlocking. The reply itself arrives as
// one more job.
//
// A mailbox of no queue is a private one: a thread that serves no link queue
// waits in one for its reply alone.
//
// A mailbox made to watch descriptors (a link queue's own thread) waits in
// poll() instead of on a condition: a watched descriptor that becomes
// readable queues its handler as a job, so that a socket is read on the
// thread whose work it brings, without a reader thread handing it over.

#include "platform/DelayedWork.h"
#include "platform/Queue.h"
#include "platform/Mutex.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::ipc::detail {

class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    using Job = std::function<void()>;
    using Duration = Queue::Duration;
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    // Runs one job on the calling thread (marked as its queue's work).
    using Runner = std::function<void(const Job&)>;
    // Told after each post, with the job's delay, when the jobs also run
    // elsewhere (the main thread's event loop); a job posted while a thread
    // waits in runUntil is told only if that thread leaves it behind.
    using PostObserver = std::function<void(Duration delay)>;

    Mailbox() = default;
    Mailbox(const Queue* queue, Runner runner, PostObserver observer = nullptr, bool watchesDescriptors = false);
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    // Descriptors watched while the mailbox's thread waits for work; only
    // where watchesDescriptors() holds. When one is readable or has ended,
    // `onReady` is queued as a job, and not again before it has run.
    // `onReady` holds what keeps the descriptors open; unwatch() lets it go.
    using WatchId = quint64;
    bool watchesDescriptors() const { return wakeDescriptor_ >= 0; }
    WatchId watch(std::vector<int> descriptors, Job onReady);
    void unwatch(WatchId id);
    std::size_t watchCount() const;  // (exposed for tests)

    // The queue whose jobs these are, or nullptr for a private mailbox.
    const Queue* queue() const { return queue_; }

    void post(Job job);
    // A job that becomes ready `delay` from now, by the system clock.
    void postAfter(Duration delay, Job job);

    // Runs jobs on the calling thread, in order, until `done()` holds (checked
    // before each job) or the deadline passes. False on time-out.
    bool runUntil(const std::function<bool()>& done, Deadline deadline);
    // Runs the jobs that are ready now, without waiting for more.
    void runReady();
    // For the thread of a link queue: runs jobs until stop(), then those still
    // ready. Delayed jobs not yet due are dropped.
    void runUntilStopped();
    void stop();

    // The mailbox whose jobs the calling thread is running, or nullptr.
    static std::shared_ptr<Mailbox> ofCallingThread();

private:
    // Waits until a job is ready and takes it; nothing at the deadline, or once
    // stopped when `untilStopped`.
    std::optional<Job> next(Deadline deadline, bool untilStopped, bool wait);
    void run(const Job& job);
    // Waits in poll() for the wake-up descriptor and the watched ones, with
    // the lock released meanwhile; queues the handlers of those that are ready.
    void pollWatched(Deadline wake) TESSERA_REQUIRES(mutex_);
    void wakeLocked() TESSERA_REQUIRES(mutex_);

    struct Watch {
        WatchId id;
        std::vector<int> descriptors;
        Job onReady;
        bool queued = false;
    };

    const Queue* queue_ = nullptr;
    Runner runner_;
    PostObserver observer_;

    mutable platform::Mutex mutex_;
    platform::ConditionVariable cv_;
    std::deque<Job> ready_ TESSERA_GUARDED_BY(mutex_);
    platform::detail::DelayedHeap delayed_ TESSERA_GUARDED_BY(mutex_);
    quint64 sequence_ TESSERA_GUARDED_BY(mutex_) = 0;
    bool stopping_ TESSERA_GUARDED_BY(mutex_) = false;
    int waiting_ TESSERA_GUARDED_BY(mutex_) = 0;  // threads in runUntil
    const int wakeDescriptor_ = -1;  // an eventfd, when descriptors are watched
    bool polling_ TESSERA_GUARDED_BY(mutex_) = false;
    bool wakePending_ TESSERA_GUARDED_BY(mutex_) = false;
    std::vector<Watch> watches_ TESSERA_GUARDED_BY(mutex_);
    WatchId nextWatch_ TESSERA_GUARDED_BY(mutex_) = 1;
};

} // namespace platform::ipc::detail
