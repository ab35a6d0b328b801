#pragma once
#include "platform/Mutex.h"

// A field of the storage client's records with a plain getter and setter, both
// under the record's lock (`mutex_`), so that the client's queues may read
// and write it at once. Declared in a public section; leaves it public.
#define OSTROMFS_PROPERTY(Type, name, setter, initial)                  \
public:                                                                 \
    Type name() const {                                                 \
        platform::MutexLock ostromfsLock(mutex_);                           \
        return name##_;                                                 \
    }                                                                   \
    void setter(Type value) {                                           \
        platform::MutexLock ostromfsLock(mutex_);                           \
        name##_ = std::move(value);                                     \
    }                                                                   \
                                                                        \
private:                                                                \
    Type name##_ = initial;                                             \
                                                                        \
public:
