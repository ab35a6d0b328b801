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
//
// Every delay and timer in the system is taken from a queue, so that tests
// advance time instead of sleeping.

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

class Clock;

// A handle to work scheduled with Queue::after: cancel() before it runs and it
// never runs. Copies share the same state; cancelling after it ran does nothing.
class Cancellable {
public:
    Cancellable();
    void cancel() const;
    bool isCancelled() const;

private:
    friend class Queue;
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

    // Schedules work to run no earlier than `delay` from now, by this queue's clock.
    virtual Cancellable after(Duration delay, Work work) = 0;

    // Runs work on this queue and waits for it. When the caller is already
    // running on this queue the work runs in place (no deadlock). The wait has
    // no time-out: it lasts as long as the work queued before and the work itself.
    virtual void sync(Work work);

    // True while the calling thread runs work of this queue, also work it runs
    // through sync (for the main queue: while on the main thread).
    virtual bool isCurrent() const = 0;

    // The clock that `after` measures delays with.
    virtual const Clock& clock() const = 0;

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

protected:
    // Helpers for implementations: run a work item with `current()` set to this
    // queue, and run work scheduled with `after` unless cancelled.
    void runMarked(const Work& work);
    static Work guarded(const Cancellable& handle, Work work);
    // True while the calling thread runs this queue's work (through runMarked).
    bool heldByCallingThread() const;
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
    Cancellable after(Duration delay, Work work) override;
    // Runs the work on the calling thread while the queue's thread waits, as
    // the platform does; a thread already holding the queue (A sync B sync A)
    // runs it in place.
    void sync(Work work) override;
    bool isCurrent() const override;
    const Clock& clock() const override;
    QString label() const override;

private:
    explicit SerialQueue(const QString& label);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
