#pragma once

// Work handed to one waiting thread.
//
// A link thread serves the calls of its vended object from its mailbox. When
// it makes a call of its own and waits for the reply, it keeps running its
// mailbox, so that a call coming back to it within that call (A calls B, B
// calls A back) is served instead of deadlocking. The reply itself arrives as
// one more piece of work in the same mailbox.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::ipc::detail {

class Mailbox {
public:
    using Job = std::function<void()>;
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    void post(Job job);

    // Runs posted jobs on the calling thread, in order, until `done()` holds
    // (checked before each job) or the deadline passes. False on time-out.
    bool runUntil(const std::function<bool()>& done, Deadline deadline);

    // The mailbox served by the calling thread when it is a link thread.
    static std::shared_ptr<Mailbox> ofCurrentThread();

    // Marks the calling thread as the one that serves this mailbox.
    class Serving {
    public:
        explicit Serving(std::shared_ptr<Mailbox> mailbox);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        std::shared_ptr<Mailbox> previous_;
    };

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
};

} // namespace platform::ipc::detail
