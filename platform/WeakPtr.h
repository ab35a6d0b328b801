#pragma once

// Objects that live on one queue, and the work that comes back to them.
//
// An object that hands work to another queue (a web-service reply, a pool's
// check) and wants the result back owns a WeakPtrFactory, declared as its
// last member so that it goes first. The work carries a WeakPtr; back on the
// object's queue, get() gives the object, or nullptr once it is gone. The
// object is looked at, and destroyed, only on its queue: a look from another
// thread proves nothing about an object that its own queue may destroy at
// that moment. Checked builds (debug and sanitizer builds) stop the process
// at such a use, naming the queue; the others compile the checks away.
//
// A SequenceChecker alone is for a class that has no weak pointers but must
// still be used on one queue only. It is a capability that clang's analysis
// knows, as a lock is: a member marked TESSERA_GUARDED_BY(checker) is touched
// only after checker.check(...) in the same function, or in a function marked
// TESSERA_REQUIRES(checker); elsewhere the build fails. Only a serial queue
// can own state this way: checked builds stop the process at a checker made
// for a pool, where work runs on several threads at once. Other builds keep
// nothing of it.

#include "platform/Mutex.h"
#include "platform/Queue.h"

#include <atomic>
#include <memory>
#include <utility>

namespace platform {

#if defined(TESSERA_SEQUENCE_CHECKS)
inline constexpr bool SequenceChecksEnabled = true;
#else
inline constexpr bool SequenceChecksEnabled = false;
#endif

// Stops the process: `what` was used away from the queue labelled `owner`.
[[noreturn]] void failSequenceCheck(const char* what, const QString& owner);
// Stops the process: a sequence checker was made for the pool `queue`.
[[noreturn]] void failConcurrentSequence(const QString& queue);

class TESSERA_CAPABILITY("sequence") SequenceChecker {
public:
#if defined(TESSERA_SEQUENCE_CHECKS)
    explicit SequenceChecker(QueuePtr queue = Queue::main()) : queue_(std::move(queue)) {
        if (!queue_->isSerial())
            failConcurrentSequence(queue_->label());
    }

    // Stops the process when not called on the queue.
    void check(const char* what) const TESSERA_ASSERT_CAPABILITY(this) {
        if (!queue_->isCurrent())
            failSequenceCheck(what, queue_->label());
    }

private:
    QueuePtr queue_;
#else
    explicit SequenceChecker(const QueuePtr& = nullptr) {}
    void check(const char*) const TESSERA_ASSERT_CAPABILITY(this) {}
#endif
};

namespace detail {
struct WeakReference {
    explicit WeakReference(QueuePtr queue) : queue(queue), checker(std::move(queue)) {}
    std::atomic<bool> valid{true};
    const QueuePtr queue;
    [[no_unique_address]] SequenceChecker checker;
};
} // namespace detail

template <class T>
class WeakPtrFactory;

template <class T>
class WeakPtr {
public:
    WeakPtr() = default;

    // The object while it lives, else nullptr; only on the object's queue.
    T* get() const {
        if (!reference_)
            return nullptr;
        reference_->checker.check("a weak pointer");
        return reference_->valid.load(std::memory_order_acquire) ? object_ : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

    // The object's queue (nullptr for a weak pointer to nothing): where work
    // for the object is sent.
    QueuePtr queue() const { return reference_ ? reference_->queue : nullptr; }

private:
    friend class WeakPtrFactory<T>;
    WeakPtr(std::shared_ptr<const detail::WeakReference> reference, T* object)
        : reference_(std::move(reference)), object_(object) {}

    std::shared_ptr<const detail::WeakReference> reference_;
    T* object_ = nullptr;
};

template <class T>
class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner, QueuePtr queue = Queue::main())
        : owner_(owner), reference_(std::make_shared<detail::WeakReference>(std::move(queue))) {}
    ~WeakPtrFactory() {
        reference_->checker.check("the end of weak pointers");
        reference_->valid.store(false, std::memory_order_release);
    }
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    // From any thread: a weak pointer to be looked at on the owner's queue.
    WeakPtr<T> weakPtr() const { return WeakPtr<T>(reference_, owner_); }

    // On the owner's queue: the weak pointers given so far find nothing;
    // those given from now on find the owner.
    void invalidateWeakPtrs() {
        reference_->checker.check("the end of weak pointers");
        reference_->valid.store(false, std::memory_order_release);
        reference_ = std::make_shared<detail::WeakReference>(reference_->queue);
    }

private:
    T* owner_;
    std::shared_ptr<detail::WeakReference> reference_;
};

namespace detail {
// The work for the object's queue: it runs when the object is still there.
template <class T, class Work>
Queue::Work withObject(const WeakPtr<T>& weak, Work work) {
    return [weak, work = std::move(work)]() mutable {
        if (T* object = weak.get())
            work(*object);
    };
}
} // namespace detail

// Runs `work` with the object on its queue, later, when the object is still
// there then.
template <class T, class Work>
void postTo(const WeakPtr<T>& weak, Work work) {
    if (const QueuePtr queue = weak.queue())
        queue->async(detail::withObject(weak, std::move(work)));
}

// The same at once when the caller runs on the object's queue.
template <class T, class Work>
void postToUnlessCurrent(const WeakPtr<T>& weak, Work work) {
    if (const QueuePtr queue = weak.queue())
        queue->asyncUnlessCurrent(detail::withObject(weak, std::move(work)));
}

} // namespace platform
