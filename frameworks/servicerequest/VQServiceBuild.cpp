#include "VQServiceBuild.h"
#include "platform/Mutex.h"

#include <condition_variable>
#include <mutex>

struct VQServiceBuild::State {
    mutable platform::Mutex mutex;
    mutable platform::ConditionVariable ended;
    bool creating TESSERA_GUARDED_BY(mutex) = false;
};

VQServiceBuild::VQServiceBuild(Traits traits) : traits_(std::move(traits)), state_(std::make_unique<State>()) {}

VQServiceBuild::~VQServiceBuild() = default;

bool VQServiceBuild::beginSessionCreation() {
    platform::MutexLock lock(state_->mutex);
    if (state_->creating)
        return false;
    state_->creating = true;
    return true;
}

void VQServiceBuild::endSessionCreation() {
    {
        platform::MutexLock lock(state_->mutex);
        state_->creating = false;
    }
    state_->ended.notify_all();
}

bool VQServiceBuild::waitUntilNoSessionCreation(std::chrono::milliseconds timeout) const {
    platform::MutexUniqueLock lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [this]() TESSERA_REQUIRES(state_->mutex) { return !state_->creating; });
}
