#include "platform/ipc/detail/Mailbox.h"

namespace platform::ipc::detail {

namespace {

thread_local std::shared_ptr<Mailbox> tServedMailbox;

} // namespace

void Mailbox::post(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    cv_.notify_one();
}

bool Mailbox::runUntil(const std::function<bool()>& done, Deadline deadline) {
    for (;;) {
        if (done())
            return true;
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return false;
        Job job;
        {
            std::unique_lock lock(mutex_);
            if (jobs_.empty()) {
                if (!deadline)
                    cv_.wait(lock, [this] { return !jobs_.empty(); });
                else if (!cv_.wait_until(lock, *deadline, [this] { return !jobs_.empty(); }))
                    return false;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

std::shared_ptr<Mailbox> Mailbox::ofCurrentThread() {
    return tServedMailbox;
}

Mailbox::Serving::Serving(std::shared_ptr<Mailbox> mailbox) : previous_(std::move(tServedMailbox)) {
    tServedMailbox = std::move(mailbox);
}

Mailbox::Serving::~Serving() {
    tServedMailbox = std::move(previous_);
}

} // namespace platform::ipc::detail
