#pragma once

// The neighbours one library was composed with, for code of that library that
// is reached without an object of its own (factories, helpers, views the
// windows make). Main composes each library once, before it is first used;
// tests compose again for each case and get back the set they replace. Using
// a library before it is composed stops the program with the message given.
//
// Declared at namespace scope in the library's source. The neighbours are
// never destroyed: what they hold (the coordinator, its delegate) must not be
// released by the process's exit, after the application's objects are gone,
// and work left queued may still reach them then. Any thread.

#include "platform/Mutex.h"

#include <QtGlobal>

#include <optional>
#include <utility>

namespace tessera {

template <typename Neighbours>
class Composition {
public:
    explicit Composition(const char* uncomposedMessage) : uncomposedMessage_(uncomposedMessage) {}
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    // Composes the library with `neighbours` (none: uncomposed again);
    // returns the set it had.
    std::optional<Neighbours> compose(std::optional<Neighbours> neighbours) {
        platform::MutexLock lock(mutex_);
        return std::exchange(*neighbours_, std::move(neighbours));
    }

    Neighbours current() const {
        platform::MutexLock lock(mutex_);
        if (!*neighbours_)
            qFatal("%s", uncomposedMessage_);
        return **neighbours_;
    }

private:
    const char* const uncomposedMessage_;
    mutable platform::Mutex mutex_;
    std::optional<Neighbours>* const neighbours_ TESSERA_PT_GUARDED_BY(mutex_) = new std::optional<Neighbours>;
};

} // namespace tessera
