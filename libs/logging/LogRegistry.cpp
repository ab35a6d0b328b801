#include "libs/logging/LogRegistry.h"

#include "libs/logging/Logger.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace tav {

namespace {

using Loggers = std::vector<std::shared_ptr<Logger>>;

// After a run of messages the delivery thread naps this long before it sleeps
// for good, so that a steady stream of calls need not wake it one by one.
constexpr std::chrono::milliseconds Nap{1};

// How long the exit hook waits for the last messages to reach the loggers.
constexpr std::chrono::seconds ExitFlushTimeout{2};

// A text buffer larger than this is not kept for the next message: each of
// the ring's slots and of the delivery's run keeps one, so that a burst of
// long lines would otherwise stay held long after it was written.
constexpr std::size_t KeptTextCapacity = 2 * 1024;

// One slot of the ring. `sequence` tells whose turn it is: equal to a
// position, the slot is free for the caller that claims that position; one
// more, it holds that position's message for the delivery thread. One cache
// line each, so that neighbouring writers do not contend.
struct alignas(64) Cell {
    std::atomic<std::uint64_t> sequence{0};
    LogMessage message;
    LogRegistry::TextMaker makeText;  // the text, when it is made on delivery
};

void reportFailure(const char* what) {
    std::fprintf(stderr, "tavlogger: a logger failed: %s\n", what);
}

void madeText(const LogRegistry::TextMaker& makeText, std::string& text) {
    try {
        appendUtf8(text, makeText());
    } catch (const std::exception& error) {
        reportFailure(error.what());
    } catch (...) {
        reportFailure("unknown error");
    }
}

} // namespace

// A bounded ring of MaximumPending slots shared by any number of calling
// threads and the one delivery thread, without a lock on the common path:
// callers claim a position with one atomic step, fill the slot and publish
// it; the delivery thread takes published slots in position order. The
// mutex and the condition variables are only for sleeping: the delivery
// thread when there is nothing to do, callers when the ring is full or when
// they wait for a flush.
struct LogRegistry::Impl {
    std::unique_ptr<Cell[]> cells{new Cell[MaximumPending]};
    alignas(64) std::atomic<std::uint64_t> enqueuePosition{0};
    alignas(64) std::atomic<std::uint64_t> dequeuePosition{0};
    std::atomic<std::uint64_t> written{0};  // positions handed over and written out

    std::atomic<bool> deliveryWaiting{false};  // napping or asleep
    std::atomic<bool> deliveryAsleep{false};
    std::atomic<int> waitingForRoom{0};
    std::atomic<int> waitingForFlush{0};
    std::atomic<quint64> dropped{0};
    std::atomic<const platform::Clock*> clock{nullptr};

    platform::Mutex mutex;
    platform::ConditionVariable wakeDelivery;
    platform::ConditionVariable progress;
    std::shared_ptr<const Loggers> loggers TESSERA_GUARDED_BY(mutex) = std::make_shared<Loggers>();
    std::vector<std::shared_ptr<const platform::Clock>> keptClocks TESSERA_GUARDED_BY(mutex);

    std::thread::id deliveryThreadId;

    Impl() {
        for (std::size_t i = 0; i < MaximumPending; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }

    Cell& cellAt(std::uint64_t position) { return cells[position % MaximumPending]; }

    bool isPublished(std::uint64_t position) {
        return cellAt(position).sequence.load(std::memory_order_acquire) == position + 1;
    }

    qint64 now() const {
        if (const platform::Clock* injected = clock.load(std::memory_order_acquire))
            return injected->currentTimeMillis();
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    // Waking a sleeper goes through the mutex so that the wake-up cannot
    // fall between its last look at the ring and its wait.
    void signal(platform::ConditionVariable& condition) {
        { platform::MutexLock lock(mutex); }
        condition.notify_all();
    }

    bool claim(std::uint64_t& position);
    bool waitForRoom();
    void wakeDeliveryIfNeeded(std::uint64_t position);

    // Claims a cell, stamps it, lets `fill` give it its text, and publishes it;
    // a message that finds no room is counted as dropped.
    template <typename Fill>
    void publish(unsigned flag, Fill&& fill) {
        const qint64 timestamp = now();
        std::uint64_t position = 0;
        if (!claim(position)) {
            dropped.fetch_add(1);
            return;
        }
        Cell& cell = cellAt(position);
        cell.message.flag = flag;
        cell.message.timestamp = timestamp;
        fill(cell);
        cell.sequence.store(position + 1, std::memory_order_release);
        wakeDeliveryIfNeeded(position);
    }

    void run();
    std::size_t take(std::vector<LogMessage>& batch, std::uint64_t& next);
    void sleepUntilPublished(std::uint64_t next);
    std::shared_ptr<const Loggers> currentLoggers();
    static void deliver(std::span<const LogMessage> batch, const Loggers& targets);
    static void flushLoggers(const Loggers& targets);
};

bool LogRegistry::Impl::claim(std::uint64_t& position) {
    position = enqueuePosition.load(std::memory_order_relaxed);
    for (;;) {
        const std::uint64_t sequence = cellAt(position).sequence.load(std::memory_order_acquire);
        const auto difference = std::int64_t(sequence - position);
        if (difference == 0) {
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                return true;
        } else if (difference < 0) {
            // Full. The delivery thread never waits for itself.
            if (std::this_thread::get_id() == deliveryThreadId || !waitForRoom())
                return false;
            position = enqueuePosition.load(std::memory_order_relaxed);
        } else {
            position = enqueuePosition.load(std::memory_order_relaxed);
        }
    }
}

bool LogRegistry::Impl::waitForRoom() {
    platform::MutexUniqueLock lock(mutex);
    waitingForRoom.fetch_add(1);
    wakeDelivery.notify_all();
    const bool room = progress.wait_for(lock, PendingTimeout, [this] {
        return enqueuePosition.load() - dequeuePosition.load() < MaximumPending;
    });
    waitingForRoom.fetch_sub(1);
    return room;
}

void LogRegistry::Impl::wakeDeliveryIfNeeded(std::uint64_t position) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!deliveryWaiting.load(std::memory_order_relaxed))
        return;
    // A napping delivery thread is woken once, by the caller that fills half
    // the ring; the others leave it be.
    if (deliveryAsleep.load(std::memory_order_relaxed) ||
        position + 1 - dequeuePosition.load(std::memory_order_relaxed) == MaximumPending / 2)
        signal(wakeDelivery);
}

std::size_t LogRegistry::Impl::take(std::vector<LogMessage>& batch, std::uint64_t& next) {
    std::size_t count = 0;
    while (count < batch.size() && isPublished(next)) {
        Cell& cell = cellAt(next);
        LogMessage& message = batch[count++];
        message.flag = cell.message.flag;
        message.timestamp = cell.message.timestamp;
        // Buffers change hands instead of being freed by another thread.
        message.text.swap(cell.message.text);
        if (cell.message.text.capacity() > KeptTextCapacity)
            std::string().swap(cell.message.text);
        if (cell.makeText) {
            message.text.clear();
            madeText(std::exchange(cell.makeText, nullptr), message.text);
        }
        cell.sequence.store(next + MaximumPending, std::memory_order_release);
        ++next;
    }
    if (count > 0) {
        dequeuePosition.store(next, std::memory_order_seq_cst);
        if (waitingForRoom.load() > 0)
            signal(progress);
    }
    return count;
}

void LogRegistry::Impl::sleepUntilPublished(std::uint64_t next) {
    platform::MutexUniqueLock lock(mutex);
    const auto published = [&] { return isPublished(next); };
    deliveryWaiting.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (!wakeDelivery.wait_for(lock, Nap, published)) {
        deliveryAsleep.store(true);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        wakeDelivery.wait(lock, published);
        deliveryAsleep.store(false);
    }
    deliveryWaiting.store(false);
}

std::shared_ptr<const Loggers> LogRegistry::Impl::currentLoggers() {
    platform::MutexLock lock(mutex);
    return loggers;
}

void LogRegistry::Impl::deliver(std::span<const LogMessage> batch, const Loggers& targets) {
    for (const auto& logger : targets) {
        try {
            logger->logMessages(batch);
        } catch (const std::exception& error) {
            reportFailure(error.what());
        } catch (...) {
            reportFailure("unknown error");
        }
    }
}

void LogRegistry::Impl::flushLoggers(const Loggers& targets) {
    for (const auto& logger : targets) {
        try {
            logger->flush();
        } catch (const std::exception& error) {
            reportFailure(error.what());
        } catch (...) {
            reportFailure("unknown error");
        }
    }
}

// Messages are handed over in runs; the loggers write out what they buffered
// when the ring runs empty or someone waits for it, not after every run.
void LogRegistry::Impl::run() {
    std::vector<LogMessage> batch(MaximumPending);
    std::shared_ptr<const Loggers> targets = currentLoggers();
    std::uint64_t next = 0;
    std::uint64_t unwritten = 0;
    for (;;) {
        const std::size_t count = take(batch, next);
        if (count > 0) {
            std::shared_ptr<const Loggers> latest = currentLoggers();
            // A logger removed since the last run still writes out what it has.
            if (targets && latest != targets && unwritten > 0)
                flushLoggers(*targets);
            targets = std::move(latest);
            deliver(std::span<const LogMessage>(batch.data(), count), *targets);
            for (std::size_t index = 0; index < count; ++index)
                if (batch[index].text.capacity() > KeptTextCapacity)
                    std::string().swap(batch[index].text);
            unwritten += count;
        }
        if (unwritten > 0 && (count == 0 || waitingForFlush.load() > 0)) {
            flushLoggers(*targets);
            written.fetch_add(unwritten);
            unwritten = 0;
            if (waitingForFlush.load() > 0)
                signal(progress);
            continue;
        }
        if (count == 0) {
            // Loggers removed meanwhile are released while nothing happens.
            targets.reset();
            sleepUntilPublished(next);
        }
    }
}

LogRegistry& LogRegistry::shared() {
    // Never destroyed: the delivery thread and the loggers live until the
    // process ends, and the exit hook writes out what is still queued.
    static LogRegistry* const registry = [] {
        auto* created = new LogRegistry;
        std::atexit([] { LogRegistry::shared().flush(ExitFlushTimeout); });
        return created;
    }();
    return *registry;
}

LogRegistry::LogRegistry() : d(std::make_unique<Impl>()) {
    std::thread thread([impl = d.get()] { impl->run(); });
    d->deliveryThreadId = thread.get_id();
    thread.detach();
}

LogRegistry::~LogRegistry() = default;

void LogRegistry::addLogger(std::shared_ptr<Logger> logger) {
    platform::MutexLock lock(d->mutex);
    auto updated = std::make_shared<Loggers>(*d->loggers);
    updated->push_back(std::move(logger));
    d->loggers = std::move(updated);
}

void LogRegistry::removeAllLoggers() {
    platform::MutexLock lock(d->mutex);
    d->loggers = std::make_shared<Loggers>();
}

std::vector<std::shared_ptr<Logger>> LogRegistry::allLoggers() const {
    platform::MutexLock lock(d->mutex);
    return *d->loggers;
}

void LogRegistry::log(unsigned flag, const QString& text) {
    thread_local std::string utf8;
    utf8.clear();
    appendUtf8(utf8, text);
    log(flag, std::string_view(utf8));
    if (utf8.capacity() > KeptTextCapacity)
        std::string().swap(utf8);
}

void LogRegistry::log(unsigned flag, std::string_view utf8Text) {
    d->publish(flag, [utf8Text](Cell& cell) { cell.message.text.assign(utf8Text); });
}

void LogRegistry::logLater(unsigned flag, TextMaker makeText) {
    d->publish(flag, [&makeText](Cell& cell) { cell.makeText = std::move(makeText); });
}

bool LogRegistry::flush(std::chrono::milliseconds timeout) {
    if (std::this_thread::get_id() == d->deliveryThreadId)
        return false;
    const std::uint64_t target = d->enqueuePosition.load();
    platform::MutexUniqueLock lock(d->mutex);
    d->waitingForFlush.fetch_add(1);
    d->wakeDelivery.notify_all();
    const bool done = d->progress.wait_for(lock, timeout, [&] { return d->written.load() >= target; });
    d->waitingForFlush.fetch_sub(1);
    return done;
}

void LogRegistry::setClock(std::shared_ptr<const platform::Clock> clock) {
    platform::MutexLock lock(d->mutex);
    // Kept alive for good: a caller may be reading the previous clock.
    if (clock)
        d->keptClocks.push_back(clock);
    d->clock.store(clock.get(), std::memory_order_release);
}

quint64 LogRegistry::droppedCount() const {
    return d->dropped.load();
}

int LogRegistry::waitingCallerCount() const {
    return d->waitingForRoom.load();
}

} // namespace tav
