#pragma once

// The resident size of this process, from /proc/self/statm, and the freed
// memory the allocator holds handed back to the system.

#include "platform/Error.h"

#include <QtGlobal>

namespace platform {

// In bytes; the error says why it could not be read.
Expected<quint64> residentSize();

// Gives the system back the pages that the allocator keeps free for later
// use, in every arena: what a burst of work took and has freed no longer
// counts as the process's.
void releaseFreedMemory();

} // namespace platform
