#pragma once

// The resident size of this process, from /proc/self/statm, and the heap's
// free memory given back to the system.

#include "platform/Error.h"

#include <QtGlobal>

#include <chrono>

namespace platform {

// In bytes; the error says why it could not be read.
Expected<quint64> residentSize();

// Gives the free pages of every heap back to the system. The allocator keeps
// what work on many threads freed in each thread's own heap, and gives back
// only the top of a heap: a session's frames and models, freed on the
// session's queues, would stay resident until they are taken again. Takes a
// few milliseconds for hundreds of megabytes; call it off the main queue.
void returnFreeMemory();

// Gives the heaps' free memory back once `settle` has passed without another
// call, on the global pool: the release of one thing freed on several queues
// (a session, its window) asks as each part goes, and is given back once.
void returnFreeMemorySoon(std::chrono::milliseconds settle = std::chrono::milliseconds(500));

// While it lives nothing; when it goes, returnFreeMemorySoon. Declared as the
// first member of an owner, it asks after all the owner's other members
// (queues joined, images and models freed) are gone.
class FreeMemoryOnRelease {
public:
    FreeMemoryOnRelease() = default;
    FreeMemoryOnRelease(const FreeMemoryOnRelease&) = delete;
    FreeMemoryOnRelease& operator=(const FreeMemoryOnRelease&) = delete;
    ~FreeMemoryOnRelease() { returnFreeMemorySoon(); }
};

} // namespace platform
