#pragma once

// The resident size of this process, from /proc/self/statm, and the freed
// memory the allocator holds handed back to the system.

#include "platform/Error.h"

#include <QtGlobal>

#include <chrono>
#include <cstddef>

namespace platform {

// In bytes; the error says why it could not be read.
Expected<quint64> residentSize();

// Gives the system back the pages that the allocator keeps free for later
// use, in every arena: what a burst of work took and has freed no longer
// counts as the process's.
void releaseFreedMemory();

// Has every block of `size` or more mapped on its own, and given back to the
// system as soon as it is freed. The allocator otherwise raises that size to
// the largest block freed so far (up to 32 MB), and from then on takes frames
// of a few megabytes from the heap of the thread that asks: with a frame
// queue or two per session, each thread's heap keeps the frames it last held.
void returnLargeBlocksAtOnce(std::size_t size = std::size_t(1) << 20);

// Gives the freed memory back once `settle` has passed without another call,
// on the global pool: what work on many threads freed stays in each thread's
// arena, held there by the blocks still in use (a session's frames and
// models, freed on the session's queues, stayed resident until a later
// session took them again); the release of one thing freed on several
// queues (a session, its window) asks as each part goes, and gives back once.
void releaseFreedMemorySoon(std::chrono::milliseconds settle = std::chrono::milliseconds(500));

// While it lives nothing; when it goes, releaseFreedMemorySoon. Declared as
// the first member or base of an owner, it asks after all the owner's other
// members (queues joined, images and models freed) are gone.
class ReleaseFreedMemoryWhenGone {
public:
    // Provided, so that a const member of this type needs no initialiser.
    ReleaseFreedMemoryWhenGone() {}
    ReleaseFreedMemoryWhenGone(const ReleaseFreedMemoryWhenGone&) = delete;
    ReleaseFreedMemoryWhenGone& operator=(const ReleaseFreedMemoryWhenGone&) = delete;
    ~ReleaseFreedMemoryWhenGone() { releaseFreedMemorySoon(); }
};

} // namespace platform
