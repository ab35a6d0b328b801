#pragma once

// A lock that clang's thread-safety analysis understands (-Wthread-safety,
// an error in the clang builds): a member marked TESSERA_GUARDED_BY(mutex) is
// read or written only while that mutex is held, and a function marked
// TESSERA_EXCLUDES(mutex) is never called with it held, which is how a class
// says that it calls out of itself without its lock. Other compilers build the
// same code without the checks.
//
// TESSERA_NO_THREAD_SAFETY_ANALYSIS is for the few functions whose locking the
// analysis cannot follow: a lock taken in one callback and let go in another
// (a C library's lock hooks), or a wait that hands its lock to the standard
// library. Say why beside each one.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TESSERA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TESSERA_THREAD_ANNOTATION(x)
#endif

#define TESSERA_CAPABILITY(x) TESSERA_THREAD_ANNOTATION(capability(x))
#define TESSERA_SCOPED_CAPABILITY TESSERA_THREAD_ANNOTATION(scoped_lockable)
#define TESSERA_GUARDED_BY(x) TESSERA_THREAD_ANNOTATION(guarded_by(x))
#define TESSERA_PT_GUARDED_BY(x) TESSERA_THREAD_ANNOTATION(pt_guarded_by(x))
#define TESSERA_ACQUIRE(...) TESSERA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define TESSERA_RELEASE(...) TESSERA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TESSERA_TRY_ACQUIRE(...) TESSERA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define TESSERA_REQUIRES(...) TESSERA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define TESSERA_EXCLUDES(...) TESSERA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define TESSERA_ASSERT_CAPABILITY(x) TESSERA_THREAD_ANNOTATION(assert_capability(x))
#define TESSERA_NO_THREAD_SAFETY_ANALYSIS TESSERA_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace platform {

class TESSERA_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() TESSERA_ACQUIRE() { mutex_.lock(); }
    void unlock() TESSERA_RELEASE() { mutex_.unlock(); }
    bool try_lock() TESSERA_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

private:
    friend class ConditionVariable;
    std::mutex mutex_;
};

// A lock that the thread holding it may take again: for a class whose
// handlers, called under its lock, may call back into it. The analysis checks
// what it guards as for a Mutex (a second take in the same function is
// flagged; one through a call is not).
class TESSERA_CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() TESSERA_ACQUIRE() { mutex_.lock(); }
    void unlock() TESSERA_RELEASE() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

// Holds a RecursiveMutex for its scope.
class TESSERA_SCOPED_CAPABILITY RecursiveMutexLock {
public:
    explicit RecursiveMutexLock(RecursiveMutex& mutex) TESSERA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~RecursiveMutexLock() TESSERA_RELEASE() { mutex_.unlock(); }
    RecursiveMutexLock(const RecursiveMutexLock&) = delete;
    RecursiveMutexLock& operator=(const RecursiveMutexLock&) = delete;

private:
    RecursiveMutex& mutex_;
};

// Holds a Mutex for its scope.
class TESSERA_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) TESSERA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    // Takes over a lock already held, as after a successful try_lock().
    MutexLock(Mutex& mutex, std::adopt_lock_t) TESSERA_REQUIRES(mutex) : mutex_(mutex) {}
    ~MutexLock() TESSERA_RELEASE() { mutex_.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

// Holds a Mutex for its scope, and may let it go and take it again inside it
// (also the lock a std::condition_variable_any waits with).
class TESSERA_SCOPED_CAPABILITY MutexUniqueLock {
public:
    explicit MutexUniqueLock(Mutex& mutex) TESSERA_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexUniqueLock() TESSERA_RELEASE() {
        if (held_)
            mutex_.unlock();
    }
    MutexUniqueLock(const MutexUniqueLock&) = delete;
    MutexUniqueLock& operator=(const MutexUniqueLock&) = delete;

    void lock() TESSERA_ACQUIRE() {
        mutex_.lock();
        held_ = true;
    }
    void unlock() TESSERA_RELEASE() {
        held_ = false;
        mutex_.unlock();
    }

private:
    friend class ConditionVariable;
    Mutex& mutex_;
    bool held_ = true;
};

// Waits with a held MutexUniqueLock, as std::condition_variable waits with a
// std::unique_lock (and as fast). A predicate runs with the lock held: mark it
// so, as in `[this]() TESSERA_REQUIRES(mutex_) { return done_; }`, and the
// analysis checks it as any other function.
class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    void notify_one() noexcept { cv_.notify_one(); }
    void notify_all() noexcept { cv_.notify_all(); }

    // The lock is let go while waiting and held again on return, which the
    // analysis, seeing it held throughout, need not know.
    void wait(MutexUniqueLock& lock) {
        Adopted held(lock);
        cv_.wait(held.lock);
    }
    template <class Predicate>
    void wait(MutexUniqueLock& lock, Predicate done) TESSERA_NO_THREAD_SAFETY_ANALYSIS {
        Adopted held(lock);
        cv_.wait(held.lock, std::move(done));
    }
    template <class Clock, class Duration>
    std::cv_status wait_until(MutexUniqueLock& lock, const std::chrono::time_point<Clock, Duration>& until) {
        Adopted held(lock);
        return cv_.wait_until(held.lock, until);
    }
    template <class Clock, class Duration, class Predicate>
    bool wait_until(MutexUniqueLock& lock, const std::chrono::time_point<Clock, Duration>& until, Predicate done)
        TESSERA_NO_THREAD_SAFETY_ANALYSIS {
        Adopted held(lock);
        return cv_.wait_until(held.lock, until, std::move(done));
    }
    template <class Rep, class Period>
    std::cv_status wait_for(MutexUniqueLock& lock, const std::chrono::duration<Rep, Period>& limit) {
        Adopted held(lock);
        return cv_.wait_for(held.lock, limit);
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(MutexUniqueLock& lock, const std::chrono::duration<Rep, Period>& limit, Predicate done)
        TESSERA_NO_THREAD_SAFETY_ANALYSIS {
        Adopted held(lock);
        return cv_.wait_for(held.lock, limit, std::move(done));
    }

private:
    // The held lock's mutex, lent to the standard wait and given back after it.
    struct Adopted {
        explicit Adopted(MutexUniqueLock& held) : lock(held.mutex_.mutex_, std::adopt_lock) {}
        ~Adopted() { lock.release(); }
        std::unique_lock<std::mutex> lock;
    };

    std::condition_variable cv_;
};

} // namespace platform
