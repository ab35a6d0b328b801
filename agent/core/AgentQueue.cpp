#include "agent/core/AgentQueue.h"
#include "platform/Mutex.h"

#include <mutex>

namespace agent {

namespace {
platform::Mutex agentQueueMutex;
platform::QueuePtr agentQueueOverride TESSERA_GUARDED_BY(agentQueueMutex);
} // namespace

platform::QueuePtr mainQueue() {
    platform::MutexLock lock(agentQueueMutex);
    return agentQueueOverride ? agentQueueOverride : platform::Queue::main();
}

void setMainQueueForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(agentQueueMutex);
    agentQueueOverride = std::move(queue);
}

} // namespace agent
