#include "platform/Queue.h"

#include "platform/Clock.h"
#include "platform/DelayedWork.h"
#include "platform/ThreadWork.h"
#include "platform/Mutex.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace platform {

namespace {

using Work = Queue::Work;
using Duration = Queue::Duration;

// The queues the calling thread holds: the one whose work it runs, plus those
// it entered through sync. Innermost last.
thread_local std::vector<Queue*> tHeldQueues;

bool holds(const Queue* queue) {
    return std::find(tHeldQueues.begin(), tHeldQueues.end(), queue) != tHeldQueues.end();
}

using detail::DelayedHeap;

std::chrono::steady_clock::time_point steadyTime(Duration monotonic) {
    // Clock::system()'s monotonic time is the steady clock's.
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(monotonic));
}

// A one-shot signal between two threads.
class Event {
public:
    void set() {
        platform::MutexLock lock(mutex_);
        set_ = true;
        cv_.notify_all();
    }
    void wait() {
        platform::MutexUniqueLock lock(mutex_);
        cv_.wait(lock, [this]() TESSERA_REQUIRES(mutex_) { return set_; });
    }

private:
    platform::Mutex mutex_;
    platform::ConditionVariable cv_;
    bool set_ TESSERA_GUARDED_BY(mutex_) = false;
};

} // namespace

// --- Cancellable ---------------------------------------------------------------

struct Cancellable::State {
    platform::Mutex mutex;
    bool cancelled TESSERA_GUARDED_BY(mutex) = false;
    quint64 nextRegistration TESSERA_GUARDED_BY(mutex) = 1;
    std::map<quint64, Callback> callbacks TESSERA_GUARDED_BY(mutex);  // in the order they were added
};

Cancellable::Cancellable() : state_(std::make_shared<State>()) {}

void Cancellable::cancel() const {
    std::map<quint64, Callback> callbacks;
    {
        platform::MutexLock lock(state_->mutex);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        callbacks.swap(state_->callbacks);
    }
    for (auto& [registration, callback] : callbacks)
        callback();
}

bool Cancellable::isCancelled() const {
    platform::MutexLock lock(state_->mutex);
    return state_->cancelled;
}

quint64 Cancellable::onCancel(Callback callback) const {
    {
        platform::MutexLock lock(state_->mutex);
        if (!state_->cancelled) {
            const quint64 registration = state_->nextRegistration++;
            state_->callbacks.emplace(registration, std::move(callback));
            return registration;
        }
    }
    callback();
    return 0;
}

void Cancellable::removeCallback(quint64 registration) const {
    Callback dropped;  // its captures are released outside the lock
    platform::MutexLock lock(state_->mutex);
    if (auto found = state_->callbacks.find(registration); found != state_->callbacks.end()) {
        dropped = std::move(found->second);
        state_->callbacks.erase(found);
    }
}

// --- Blocked waits ---------------------------------------------------------------

namespace {

// The queues whose threads wait for another process, with what they wait for.
platform::Mutex gBlockedMutex;
std::multimap<const Queue*, QString> gBlockedQueues TESSERA_GUARDED_BY(gBlockedMutex);

} // namespace

BlockedWait::BlockedWait(QString waitingFor, const Queue* servedMeanwhile) {
    queues_.assign(tHeldQueues.begin(), tHeldQueues.end());
    if (const auto mainQueue = Queue::main(); mainQueue->isCurrent())
        queues_.push_back(mainQueue.get());
    std::erase(queues_, servedMeanwhile);
    platform::MutexLock lock(gBlockedMutex);
    for (const Queue* queue : queues_)
        gBlockedQueues.emplace(queue, waitingFor);
}

BlockedWait::~BlockedWait() {
    platform::MutexLock lock(gBlockedMutex);
    for (const Queue* queue : queues_) {
        if (auto found = gBlockedQueues.find(queue); found != gBlockedQueues.end())
            gBlockedQueues.erase(found);
    }
}

void Queue::warnIfBlocked() const {
    QString waitingFor;
    {
        platform::MutexLock lock(gBlockedMutex);
        const auto found = gBlockedQueues.find(this);
        if (found == gBlockedQueues.end())
            return;
        waitingFor = found->second;
    }
    qWarning("Waiting synchronously on queue \"%s\", whose thread is itself waiting for %s: "
             "this wait lasts until that answer comes, and never ends if the answer waits for this thread",
             qPrintable(label()), qPrintable(waitingFor));
}

// --- Queue ---------------------------------------------------------------------

namespace {

// One piece of work scheduled with `after`: it runs, or is dropped by its
// token's cancel, whichever comes first.
struct DelayedItem {
    enum class Phase { Waiting, Started, Dropped };

    platform::Mutex mutex;
    Phase phase TESSERA_GUARDED_BY(mutex) = Phase::Waiting;
    Work work TESSERA_GUARDED_BY(mutex);
    Work cancelled TESSERA_GUARDED_BY(mutex);
    quint64 registration TESSERA_GUARDED_BY(mutex) = 0;

    // Takes what the winner needs; false when the other side already won.
    bool take(Phase to, Work& winner, Work& loser) {
        platform::MutexLock lock(mutex);
        if (phase != Phase::Waiting)
            return false;
        phase = to;
        winner = std::move(to == Phase::Started ? work : cancelled);
        loser = std::move(to == Phase::Started ? cancelled : work);
        return true;
    }
};

} // namespace

Cancellable Queue::after(Duration delay, Work work, Cancellable token, Work cancelled) {
    auto item = std::make_shared<DelayedItem>();
    {
        platform::MutexLock lock(item->mutex);
        item->work = std::move(work);
        item->cancelled = std::move(cancelled);
    }
    const quint64 registration = token.onCancel([item, weakQueue = weak_from_this()] {
        Work outcome;
        Work dropped;
        if (!item->take(DelayedItem::Phase::Dropped, outcome, dropped))
            return;
        dropped = nullptr;
        if (auto queue = weakQueue.lock(); queue && outcome)
            queue->async(std::move(outcome));
    });
    if (registration == 0)
        return token;  // already cancelled: the outcome is on its way
    {
        platform::MutexLock lock(item->mutex);
        item->registration = registration;
    }
    schedule(std::max(delay, Duration::zero()), [item, token] {
        Work run;
        Work dropped;
        if (!item->take(DelayedItem::Phase::Started, run, dropped))
            return;
        dropped = nullptr;
        quint64 registration;
        {
            platform::MutexLock lock(item->mutex);
            registration = item->registration;
        }
        token.removeCallback(registration);
        run();
    });
    return token;
}

void Queue::asyncUnlessCurrent(Work work) {
    if (isCurrent())
        work();
    else
        async(std::move(work));
}

void Queue::sync(Work work) {
    if (isCurrent()) {
        runMarked(work);
        return;
    }
    warnIfBlocked();
    Event done;
    async([&work, &done] {
        work();
        done.set();
    });
    done.wait();
}

void Queue::runMarked(const Work& work) {
    runMarked(this, work);
}

void Queue::runMarked(Queue* queue, const Work& work) {
    MarkedScope scope(queue);
    work();
}

Queue::MarkedScope::MarkedScope(Queue* queue) {
    tHeldQueues.push_back(queue);
}

Queue::MarkedScope::~MarkedScope() {
    tHeldQueues.pop_back();
}

bool Queue::heldByCallingThread() const {
    return holds(this);
}

Queue* Queue::current() {
    if (!tHeldQueues.empty())
        return tHeldQueues.back();
    const auto mainQueue = main();
    return mainQueue->isCurrent() ? mainQueue.get() : nullptr;
}

// --- Work running now ----------------------------------------------------------

namespace {

// The work of the serial queues and the pools running now, process-wide, and
// whether the pools still start work. Never destroyed: workers may still count
// while the process exits.
class RunningWork {
public:
    // A serial queue's work about to run.
    void enter() { running_.fetch_add(1); }

    // A pool's work about to run; false once the pools are closed. The count
    // goes up before the flag is read and close() sets the flag before it
    // reads the count, so either the worker sees the pools closed or close()
    // waits for its work.
    bool enterPool() {
        running_.fetch_add(1);
        if (!poolsClosed_.load())
            return true;
        leave();
        return false;
    }

    void leave() {
        if (running_.fetch_sub(1) == 1) {
            platform::MutexLock lock(mutex_);
            idle_.notify_all();
        }
    }

    bool close(std::chrono::milliseconds limit) {
        poolsClosed_.store(true);
        platform::MutexUniqueLock lock(mutex_);
        return idle_.wait_for(lock, limit, [this]() TESSERA_REQUIRES(mutex_) { return running_.load() == 0; });
    }

private:
    std::atomic<int> running_{0};
    std::atomic<bool> poolsClosed_{false};
    platform::Mutex mutex_;
    platform::ConditionVariable idle_;
};

RunningWork& runningWork() {
    static auto* work = new RunningWork;
    return *work;
}

} // namespace

bool Queue::endWorkBeforeExit(std::chrono::milliseconds limit) {
    return runningWork().close(limit);
}

// --- Main queue ----------------------------------------------------------------

namespace {

// Work posted to the Qt event loop of the main thread as events of its own.
// Delays use precise Qt timers on that thread, re-armed should one fire early.
class MainQueue final : public Queue {
public:
    MainQueue() : dispatcher_(new ThreadWorkReceiver([this](const Work& work) { runMarked(work); })) {
        if (auto* app = QCoreApplication::instance(); app && dispatcher_->thread() != app->thread())
            dispatcher_->moveToThread(app->thread());
    }

    void async(Work work) override { dispatcher_->post(std::move(work)); }

    bool isCurrent() const override { return QThread::currentThread() == dispatcher_->thread(); }
    bool isSerial() const override { return true; }
    const Clock& clock() const override { return *clock_; }
    QString label() const override { return QStringLiteral("main"); }

protected:
    void schedule(Duration delay, Work work) override {
        const Duration due = clock().monotonic() + delay;
        if (isCurrent())
            armTimer(due, std::move(work));
        else
            dispatcher_->post([this, due, work = std::move(work)] { armTimer(due, work); });
    }

private:
    void armTimer(Duration due, Work work) {
        const Duration remaining = due - clock().monotonic();
        if (remaining <= Duration::zero()) {
            runMarked(work);
            return;
        }
        auto* timer = new QTimer(dispatcher_);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, dispatcher_, [this, timer, due, work] {
            timer->deleteLater();
            armTimer(due, work);
        });
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining);
        timer->start(ms);
    }

    ThreadWorkReceiver* dispatcher_;  // lives as long as the process
    std::shared_ptr<Clock> clock_ = Clock::system();
};

} // namespace

std::shared_ptr<Queue> Queue::main() {
    static const auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return *queue;
}

// --- Global pool ---------------------------------------------------------------

namespace {

// A fixed set of workers sharing one list of work; delayed work is moved to the
// list by whichever idle worker sees it come due.
class GlobalQueue final : public Queue {
public:
    explicit GlobalQueue(unsigned workers, QString label = QStringLiteral("global")) : label_(std::move(label)) {
        for (unsigned i = 0; i < workers; ++i)
            std::thread([this] { workerLoop(); }).detach();
    }

    void async(Work work) override {
        platform::MutexLock lock(mutex_);
        ready_.push_back(std::move(work));
        cv_.notify_one();
    }

    // A concurrent queue has no order to keep: sync runs on the calling thread.
    void sync(Work work) override { runMarked(work); }

    bool isCurrent() const override { return holds(this); }
    bool isSerial() const override { return false; }
    const Clock& clock() const override { return *clock_; }
    QString label() const override { return label_; }

protected:
    void schedule(Duration delay, Work work) override {
        platform::MutexLock lock(mutex_);
        delayed_.push({clock_->monotonic() + delay, sequence_++, std::move(work)});
        cv_.notify_one();
    }

private:
    void workerLoop() {
        platform::MutexUniqueLock lock(mutex_);
        for (;;) {
            while (!delayed_.empty() && delayed_.top().due <= clock_->monotonic()) {
                ready_.push_back(detail::takeEarliest(delayed_).work);
            }
            // Once the pools are closed, work stays where it is: the process
            // is ending.
            if (!ready_.empty() && runningWork().enterPool()) {
                Work work = std::move(ready_.front());
                ready_.pop_front();
                if (!ready_.empty())
                    cv_.notify_one();
                lock.unlock();
                runMarked(work);
                work = nullptr;  // captures die outside the lock
                runningWork().leave();
                lock.lock();
                continue;
            }
            if (delayed_.empty())
                cv_.wait(lock);
            else
                cv_.wait_until(lock, steadyTime(delayed_.top().due));
        }
    }

    const QString label_;
    platform::Mutex mutex_;
    platform::ConditionVariable cv_;
    std::deque<Work> ready_ TESSERA_GUARDED_BY(mutex_);
    DelayedHeap delayed_ TESSERA_GUARDED_BY(mutex_);
    quint64 sequence_ TESSERA_GUARDED_BY(mutex_) = 0;
    const std::shared_ptr<Clock> clock_ = Clock::system();
};

} // namespace

std::shared_ptr<Queue> ConcurrentQueue::create(const QString& label, unsigned workers) {
    // Its detached workers hold the queue: it is never destroyed.
    static platform::Mutex kept;  // one push onto `all` at a time
    static auto* all = new std::vector<std::shared_ptr<GlobalQueue>>;
    auto queue = std::make_shared<GlobalQueue>(std::max(1u, workers), label);
    platform::MutexLock lock(kept);
    all->push_back(queue);
    return queue;
}

std::shared_ptr<Queue> Queue::global() {
    // Never destroyed: its workers may still run while the process exits.
    static const auto* queue = new std::shared_ptr<GlobalQueue>(
        std::make_shared<GlobalQueue>(std::max(2u, std::thread::hardware_concurrency())));
    return *queue;
}

// --- Serial queue ----------------------------------------------------------------

namespace {

// Parks the serial queue's thread while another thread runs sync work on the
// queue's behalf.
struct SyncGate {
    Event parked;
    Event released;
};

} // namespace

struct SerialQueue::Impl {
    // What the worker thread shares with the queue object; it outlives the
    // object when the last reference is dropped on the queue's own thread.
    struct Core {
        using Item = std::variant<Work, std::shared_ptr<SyncGate>>;

        platform::Mutex mutex;
        platform::ConditionVariable cv;
        std::deque<Item> ready TESSERA_GUARDED_BY(mutex);
        DelayedHeap delayed TESSERA_GUARDED_BY(mutex);
        quint64 sequence TESSERA_GUARDED_BY(mutex) = 0;
        bool stopping TESSERA_GUARDED_BY(mutex) = false;
        const std::shared_ptr<Clock> clock = Clock::system();

        void push(Item item) {
            platform::MutexLock lock(mutex);
            ready.push_back(std::move(item));
            cv.notify_one();
        }
    };

    QString label;
    std::shared_ptr<Core> core = std::make_shared<Core>();
    std::thread thread;

    static void workerLoop(const std::shared_ptr<Core>& core, Queue* owner);
};

void SerialQueue::Impl::workerLoop(const std::shared_ptr<Core>& core, Queue* owner) {
    platform::MutexUniqueLock lock(core->mutex);
    for (;;) {
        while (!core->delayed.empty() && core->delayed.top().due <= core->clock->monotonic()) {
            core->ready.push_back(detail::takeEarliest(core->delayed).work);
        }
        if (!core->ready.empty()) {
            Core::Item item = std::move(core->ready.front());
            core->ready.pop_front();
            runningWork().enter();
            lock.unlock();
            if (auto* work = std::get_if<Work>(&item)) {
                MarkedScope scope(owner);
                (*work)();
            } else {
                auto& gate = std::get<std::shared_ptr<SyncGate>>(item);
                gate->parked.set();
                gate->released.wait();
            }
            item = Core::Item{};  // captures die outside the lock
            runningWork().leave();
            lock.lock();
            continue;
        }
        if (core->stopping)
            return;
        if (core->delayed.empty())
            core->cv.wait(lock);
        else
            core->cv.wait_until(lock, steadyTime(core->delayed.top().due));
    }
}

std::shared_ptr<SerialQueue> SerialQueue::create(const QString& label) {
    return std::shared_ptr<SerialQueue>(new SerialQueue(label));
}

SerialQueue::SerialQueue(const QString& label) : impl_(std::make_unique<Impl>()) {
    impl_->label = label;
    impl_->thread = std::thread([core = impl_->core, owner = static_cast<Queue*>(this)] {
        Impl::workerLoop(core, owner);
    });
}

SerialQueue::~SerialQueue() {
    DelayedHeap dropped;  // captures are released outside the lock
    {
        platform::MutexLock lock(impl_->core->mutex);
        impl_->core->stopping = true;
        std::swap(dropped, impl_->core->delayed);
        impl_->core->cv.notify_one();
    }
    // Released from its own work (on its thread, or through sync while its
    // thread waits): joining would wait for ourselves; the thread drains alone.
    if (impl_->thread.get_id() == std::this_thread::get_id() || holds(this))
        impl_->thread.detach();
    else
        impl_->thread.join();
}

void SerialQueue::async(Work work) {
    impl_->core->push(std::move(work));
}

void SerialQueue::schedule(Duration delay, Work work) {
    auto& core = *impl_->core;
    platform::MutexLock lock(core.mutex);
    core.delayed.push({core.clock->monotonic() + delay, core.sequence++, std::move(work)});
    core.cv.notify_one();
}

// Like the platform's sync: the work runs on the calling thread while the
// queue's own thread waits, so that a thread may enter several queues in a
// row (A sync B sync A runs in place instead of deadlocking).
void SerialQueue::sync(Work work) {
    if (isCurrent()) {
        runMarked(work);
        return;
    }
    warnIfBlocked();
    auto gate = std::make_shared<SyncGate>();
    impl_->core->push(gate);
    gate->parked.wait();
    struct Release {
        SyncGate& gate;
        ~Release() { gate.released.set(); }
    } release{*gate};
    runMarked(work);
}

bool SerialQueue::isCurrent() const {
    return holds(this);
}

const Clock& SerialQueue::clock() const {
    return *impl_->core->clock;
}

QString SerialQueue::label() const {
    return impl_->label;
}

} // namespace platform
