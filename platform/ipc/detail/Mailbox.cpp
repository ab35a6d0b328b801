#include "platform/ipc/detail/Mailbox.h"
#include "platform/Mutex.h"

#include <algorithm>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::ipc::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The mailbox whose job the calling thread runs (innermost).
thread_local Mailbox* tRunning = nullptr;

Mailbox::Duration sinceEpoch(SteadyClock::time_point time) {
    return std::chrono::duration_cast<Mailbox::Duration>(time.time_since_epoch());
}

SteadyClock::time_point steadyTime(Mailbox::Duration sinceEpoch) {
    return SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(sinceEpoch));
}

} // namespace

Mailbox::Mailbox(const Queue* queue, Runner runner, PostObserver observer, bool watchesDescriptors)
    : queue_(queue), runner_(std::move(runner)), observer_(std::move(observer)),
      wakeDescriptor_(watchesDescriptors ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1) {}

Mailbox::~Mailbox() {
    if (wakeDescriptor_ >= 0)
        ::close(wakeDescriptor_);
}

void Mailbox::wakeLocked() {
    if (!polling_ || wakePending_)
        return;
    wakePending_ = true;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor_, &one, sizeof one);
}

Mailbox::WatchId Mailbox::watch(std::vector<int> descriptors, Job onReady) {
    platform::MutexLock lock(mutex_);
    const WatchId id = nextWatch_++;
    watches_.push_back(Watch{id, std::move(descriptors), std::move(onReady)});
    wakeLocked();
    return id;
}

void Mailbox::unwatch(WatchId id) {
    Job released;  // what it holds goes outside the lock
    platform::MutexLock lock(mutex_);
    const auto found = std::find_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; });
    if (found == watches_.end())
        return;
    released = std::move(found->onReady);
    watches_.erase(found);
    wakeLocked();
}

std::size_t Mailbox::watchCount() const {
    platform::MutexLock lock(mutex_);
    return watches_.size();
}

void Mailbox::pollWatched(Deadline wake) {
    std::vector<pollfd> descriptors{{wakeDescriptor_, POLLIN, 0}};
    std::vector<WatchId> owners;
    std::vector<Job> heldOpen;  // the watched descriptors stay open while polled
    for (const Watch& w : watches_) {
        if (w.queued)
            continue;
        for (int descriptor : w.descriptors) {
            descriptors.push_back({descriptor, POLLIN, 0});
            owners.push_back(w.id);
        }
        heldOpen.push_back(w.onReady);
    }
    int timeout = -1;
    if (wake) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - SteadyClock::now());
        timeout = int(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, std::numeric_limits<int>::max()));
    }
    polling_ = true;
    mutex_.unlock();
    const int ready = ::poll(descriptors.data(), nfds_t(descriptors.size()), timeout);
    if (ready > 0 && descriptors[0].revents != 0) {
        quint64 count = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor_, &count, sizeof count);
    }
    heldOpen.clear();
    mutex_.lock();
    polling_ = false;
    wakePending_ = false;
    if (ready <= 0)
        return;
    for (std::size_t i = 1; i < descriptors.size(); ++i) {
        if (descriptors[i].revents == 0)
            continue;
        const WatchId id = owners[i - 1];
        const auto found = std::find_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; });
        if (found == watches_.end() || found->queued)
            continue;
        found->queued = true;
        ready_.push_back([this, id, onReady = found->onReady] {
            onReady();
            platform::MutexLock relock(mutex_);
            const auto again = std::find_if(watches_.begin(), watches_.end(), [id](const Watch& w) { return w.id == id; });
            if (again != watches_.end())
                again->queued = false;
        });
    }
}

void Mailbox::post(Job job) {
    bool waited;
    {
        platform::MutexLock lock(mutex_);
        ready_.push_back(std::move(job));
        cv_.notify_one();
        wakeLocked();
        waited = waiting_ > 0;
    }
    // A thread waiting in runUntil takes the job itself (or hands it on as it
    // leaves), so the observer is not troubled for every reply.
    if (observer_ && !waited)
        observer_(Duration::zero());
}

void Mailbox::postAfter(Duration delay, Job job) {
    {
        platform::MutexLock lock(mutex_);
        delayed_.push({sinceEpoch(SteadyClock::now()) + delay, sequence_++, std::move(job)});
        cv_.notify_one();
        wakeLocked();
    }
    if (observer_)
        observer_(delay);
}

std::optional<Mailbox::Job> Mailbox::next(Deadline deadline, bool untilStopped, bool wait) {
    platform::MutexUniqueLock lock(mutex_);
    for (;;) {
        const auto now = SteadyClock::now();
        while (!delayed_.empty() && steadyTime(delayed_.top().due) <= now)
            ready_.push_back(platform::detail::takeEarliest(delayed_).work);
        if (!ready_.empty()) {
            Job job = std::move(ready_.front());
            ready_.pop_front();
            return job;
        }
        if (!wait || (untilStopped && stopping_) || (deadline && now >= *deadline))
            return std::nullopt;
        Deadline wake = deadline;
        if (!delayed_.empty() && (!wake || steadyTime(delayed_.top().due) < *wake))
            wake = steadyTime(delayed_.top().due);
        if (wakeDescriptor_ >= 0)
            pollWatched(wake);
        else if (wake)
            cv_.wait_until(lock, *wake);
        else
            cv_.wait(lock);
    }
}

void Mailbox::run(const Job& job) {
    Mailbox* const outer = std::exchange(tRunning, this);
    struct Restore {
        Mailbox* outer;
        ~Restore() { tRunning = outer; }
    } restore{outer};
    if (runner_)
        runner_(job);
    else
        job();
}

bool Mailbox::runUntil(const std::function<bool()>& done, Deadline deadline) {
    {
        platform::MutexLock lock(mutex_);
        ++waiting_;
    }
    struct Leave {
        Mailbox& mailbox;
        ~Leave() {
            bool leftOver;
            {
                platform::MutexLock lock(mailbox.mutex_);
                leftOver = --mailbox.waiting_ == 0 && !mailbox.ready_.empty();
            }
            if (leftOver && mailbox.observer_)
                mailbox.observer_(Duration::zero());
        }
    } leave{*this};
    for (;;) {
        if (done())
            return true;
        auto job = next(deadline, false, true);
        if (!job)
            return false;
        run(*job);
    }
}

void Mailbox::runReady() {
    while (auto job = next(std::nullopt, false, false))
        run(*job);
}

void Mailbox::runUntilStopped() {
    for (;;) {
        // Scoped to one turn: its captures die before the next wait.
        auto job = next(std::nullopt, true, true);
        if (!job)
            return;
        run(*job);
    }
}

void Mailbox::stop() {
    platform::detail::DelayedHeap dropped;  // captures are released outside the lock
    platform::MutexLock lock(mutex_);
    stopping_ = true;
    std::swap(dropped, delayed_);
    cv_.notify_all();
    wakeLocked();
}

std::shared_ptr<Mailbox> Mailbox::ofCallingThread() {
    return tRunning ? tRunning->shared_from_this() : nullptr;
}

} // namespace platform::ipc::detail
