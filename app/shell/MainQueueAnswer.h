#pragma once

// An answer that only the main queue can give, for a caller on any thread.

#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/UnifiedLog.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace tessera {

// How long a call from another thread waits for the main queue's answer.
inline constexpr std::chrono::seconds MainQueueAnswerLimit{5};

// The answer of `work(owner)` on the main queue: in place there; from another
// thread, posted with the owner held weakly and waited for at most
// MainQueueAnswerLimit. `fallback` once the owner is gone or when the main
// queue did not answer in time (a main queue that waits for the caller).
template <class T, class Owner, class Work>
T askMainQueue(const Owner& owner, const char* what, T fallback, Work work) {
    if (platform::Queue::main()->isCurrent())
        return work(owner);
    struct Answer {
        platform::Mutex mutex;
        platform::ConditionVariable ready;
        std::optional<T> value TESSERA_GUARDED_BY(mutex);
    };
    const auto answer = std::make_shared<Answer>();
    platform::Queue::main()->async([answer, weak = owner.weak_from_this(), fallback, work = std::move(work)] {
        const auto self = weak.lock();
        T value = self ? work(*self) : fallback;
        {
            platform::MutexLock lock(answer->mutex);
            answer->value = std::move(value);
        }
        answer->ready.notify_all();
    });
    platform::MutexUniqueLock lock(answer->mutex);
    if (!answer->ready.wait_for(lock, MainQueueAnswerLimit,
                                [&]() TESSERA_REQUIRES(answer->mutex) { return answer->value.has_value(); })) {
        platform::UnifiedLog().error("The main queue did not answer %{public}s in time", what);
        return fallback;
    }
    return std::move(*answer->value);
}

} // namespace tessera
