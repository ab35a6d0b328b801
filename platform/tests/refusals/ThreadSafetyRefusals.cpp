// Code that clang's thread-safety analysis must refuse, one case a compile
// (TESSERA_CASE, see cmake/ExpectCompileFailures.cmake). Case 0 is the same
// class used as it should be, and must compile: a refusal is then the
// analysis's, not a slip of this file. Should the annotations of
// platform/Mutex.h ever expand to nothing, the refused cases compile and the
// build fails.

#include "libs/transfer/RequestCore.h"
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"

namespace refusals {

class Counter {
public:
    void add();
    int total() const;
    void addOnItsQueue();
    void addLocked() TESSERA_REQUIRES(mutex_);
    void report() TESSERA_EXCLUDES(mutex_);

private:
    mutable platform::Mutex mutex_;
    int count_ TESSERA_GUARDED_BY(mutex_) = 0;
    const platform::SequenceChecker sequence_{platform::Queue::main()};
    int owned_ TESSERA_GUARDED_BY(sequence_) = 0;
};

void Counter::addLocked() { ++count_; }
void Counter::report() {}

#if TESSERA_CASE == 0
void Counter::add() {
    platform::MutexLock lock(mutex_);
    addLocked();
}
int Counter::total() const {
    platform::MutexLock lock(mutex_);
    return count_;
}
void Counter::addOnItsQueue() {
    sequence_.check("the counter");
    ++owned_;
    report();
}
// A request's fields, read as the two HTTP clients read them.
double readTimeout(const transfer::RequestCore& core) {
    platform::MutexLock lock(core.mutex);
    return core.timeout_;
}
double askTimeout(const transfer::RequestCore& core) {
    return core.timeout();
}
#elif TESSERA_CASE == 1
// A guarded member written without its lock.
void Counter::add() { ++count_; }
#elif TESSERA_CASE == 2
// A guarded member read without its lock.
int Counter::total() const { return count_; }
#elif TESSERA_CASE == 3
// A queue-owned member touched off its queue (no check first).
void Counter::addOnItsQueue() { ++owned_; }
#elif TESSERA_CASE == 4
// A function that needs the lock, called without it.
void Counter::add() { addLocked(); }
#elif TESSERA_CASE == 5
// A function that calls out of the class, called with the lock held.
void Counter::add() {
    platform::MutexLock lock(mutex_);
    report();
}
#elif TESSERA_CASE == 6
// A field of a request's core read without the core's lock.
double readTimeout(const transfer::RequestCore& core) {
    return core.timeout_;
}
#elif TESSERA_CASE == 7
// An accessor of a request's core, which takes the lock, called with it held.
double askTimeout(const transfer::RequestCore& core) {
    platform::MutexLock lock(core.mutex);
    return core.timeout();
}
#endif

} // namespace refusals
