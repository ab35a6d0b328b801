#pragma once

// Dispatch queues in place of the platform's main, serial and global queues.
//
//  - Queue::main(): runs work on the Qt event loop of the main thread.
//  - SerialQueue: a labelled queue with a thread of its own; work runs in order.
//  - Queue::global(): a concurrent pool of fixed size (the hardware threads, at
//    least two); work may run in parallel. Work that blocks for long holds a
//    worker: give it a SerialQueue of its own instead.
//  - ManualQueue (ManualQueue.h): virtual time for tests; nothing runs until the
//    test drives it.
//  - ipc::LinkQueue (ipc/LinkQueue.h): the thread that serves a link's calls,
//    which keeps running its work while it waits for the other process.
//
// Every delay and timer in the system is taken from a queue, so that tests
// advance time instead of sleeping.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class Clock;

// A cancellation token. Copies share one state: whoever holds a copy can cancel
// it, and whatever was given it stops. cancel() marks the token cancelled (for
// good) and runs every on-cancel callback once, on the cancelling thread, outside
// the token's lock, in the order they were added; later calls do nothing.
//
// Queue::after takes one (and hands back the one it used), HTTP tasks take one
// (SessionTask::setCancellationToken): one token can stop a pause and the
// request that follows it. A default-made token is a new one, not cancelled.
class Cancellable {
public:
    using Callback = std::function<void()>;

    Cancellable();
    void cancel() const;
    bool isCancelled() const;

    // Adds a callback that runs once when the token is cancelled. When it
    // already is, the callback runs at once, on the calling thread, and 0 is
    // returned; otherwise a number for removeCallback. Something that stops
    // caring (its work ran) removes its callback, so that a long-lived token
    // does not collect them.
    quint64 onCancel(Callback callback) const;
    // Removes a callback that has not run; returns without waiting when it is
    // running on another thread right now.
    void removeCallback(quint64 registration) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

class Queue : public std::enable_shared_from_this<Queue> {
public:
    using Work = std::function<void()>;
    using Duration = std::chrono::nanoseconds;

    virtual ~Queue() = default;

    // Schedules work and returns at once.
    virtual void async(Work work) = 0;

    // Schedules work to run no earlier than `delay` from now, by this queue's
    // clock, unless `token` is cancelled before it starts; returns the token
    // (a new one when none is given). Cancelling drops the work at once (its
    // captures are released) and schedules `cancelled`, when given, on this
    // queue at once instead: exactly one of the two runs, also when the cancel
    // and the due time race. Cancelling after the work started changes nothing
    // for it.
    Cancellable after(Duration delay, Work work, Cancellable token = Cancellable(), Work cancelled = nullptr);

    // Runs work on this queue and waits for it. When the caller is already
    // running on this queue the work runs in place (no deadlock). The wait has
    // no time-out: it lasts as long as the work queued before and the work itself.
    virtual void sync(Work work);

    // Runs work at once when the caller already runs on this queue; else
    // schedules it, as async does.
    void asyncUnlessCurrent(Work work);

    // True while the calling thread runs work of this queue, also work it runs
    // through sync (for the main queue: while on the main thread).
    virtual bool isCurrent() const = 0;

    // The clock that `after` measures delays with.
    virtual const Clock& clock() const = 0;

    // True when its work runs one piece at a time, so that what only its work
    // touches needs no lock; false for a pool, whose work runs on several
    // threads at once.
    virtual bool isSerial() const = 0;

    virtual QString label() const = 0;

    // The queue of the main thread's Qt event loop (a QCoreApplication must exist
    // before work scheduled here runs). Like any posted event, its work also runs
    // inside a nested event loop (a modal dialog, say).
    static std::shared_ptr<Queue> main();
    // The shared concurrent pool.
    static std::shared_ptr<Queue> global();
    // The queue whose work the calling thread is running (on the main thread,
    // outside other queues' work: the main queue), or nullptr.
    static Queue* current();

    // The process calls it just before it exits, so that no queue's work meets
    // the process's statics being destroyed: from then on the pools (global()
    // and every ConcurrentQueue), whose workers are never joined, start no more
    // work, and it waits, at most `limit`, until no work of a pool or a serial
    // queue runs (a serial queue released from its own work drains alone).
    // True when none runs.
    static bool endWorkBeforeExit(std::chrono::milliseconds limit);

protected:
    // Implementations: run `work` on this queue no earlier than `delay` (not
    // negative) from now. Cancellation is handled by after().
    virtual void schedule(Duration delay, Work work) = 0;

    // Helpers for implementations: run a work item with `current()` set to a
    // queue (the queue is only used as a mark, never called), and whether the
    // calling thread runs this queue's work (through runMarked).
    void runMarked(const Work& work);
    static void runMarked(Queue* queue, const Work& work);
    // The same mark, for as long as the scope lives.
    class MarkedScope {
    public:
        explicit MarkedScope(Queue* queue);
        ~MarkedScope();
        MarkedScope(const MarkedScope&) = delete;
        MarkedScope& operator=(const MarkedScope&) = delete;
    };
    bool heldByCallingThread() const;
    // Says in the log when the calling thread is about to wait for this queue
    // while the queue's thread waits for another process (see BlockedWait).
    void warnIfBlocked() const;
};

// Marks, while it lives, that the calling thread waits for another process (a
// call over the link). The queues whose work this thread holds (and the main
// queue, on the main thread) cannot run anything before the answer comes, so
// a thread that waits synchronously on one of them (sync) meanwhile waits for
// the other process too, and deadlocks when that process waits for it: such a
// wait logs a warning. `servedMeanwhile` is a queue whose work the waiting
// thread keeps running (a link queue); it is left out.
class BlockedWait {
public:
    BlockedWait(QString waitingFor, const Queue* servedMeanwhile);
    ~BlockedWait();
    BlockedWait(const BlockedWait&) = delete;
    BlockedWait& operator=(const BlockedWait&) = delete;

private:
    std::vector<const Queue*> queues_;
};

using QueuePtr = std::shared_ptr<Queue>;

// A serial queue with its own thread. Work runs in the order it was added.
// Destroying the queue drains the work already added, then joins the thread;
// delayed work not yet due is dropped.
class SerialQueue : public Queue {
public:
    static std::shared_ptr<SerialQueue> create(const QString& label);
    ~SerialQueue() override;

    void async(Work work) override;
    // Runs the work on the calling thread while the queue's thread waits, as
    // the platform does; a thread already holding the queue (A sync B sync A)
    // runs it in place.
    void sync(Work work) override;
    bool isCurrent() const override;
    const Clock& clock() const override;
    bool isSerial() const override { return true; }
    QString label() const override;

protected:
    void schedule(Duration delay, Work work) override;

private:
    explicit SerialQueue(const QString& label);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A concurrent queue with workers of its own, for work that blocks for long
// (waits for a reply, reads or writes large files) and must not hold the
// global pool's workers. Work may run in parallel on `workers` threads; the
// queue and its threads live as long as the process.
class ConcurrentQueue {
public:
    static std::shared_ptr<Queue> create(const QString& label, unsigned workers);
};

} // namespace platform
