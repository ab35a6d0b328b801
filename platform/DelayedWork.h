#pragma once

// Internal to the queues of platform/: work scheduled for a later time, in a
// heap that gives the earliest first and, among work due at once, the first added.

#include "platform/Queue.h"

#include <queue>
#include <utility>
#include <vector>

namespace platform::detail {

struct DelayedWork {
    Queue::Duration due;
    quint64 sequence;
    Queue::Work work;
};

struct LaterFirst {
    bool operator()(const DelayedWork& a, const DelayedWork& b) const {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
};

using DelayedHeap = std::priority_queue<DelayedWork, std::vector<DelayedWork>, LaterFirst>;

// Removes the earliest work from a heap that is not empty. The heap only hands
// out its top as const; moving from it is safe since it is popped at once.
inline DelayedWork takeEarliest(DelayedHeap& heap) {
    DelayedWork earliest = std::move(const_cast<DelayedWork&>(heap.top()));
    heap.pop();
    return earliest;
}

} // namespace platform::detail
