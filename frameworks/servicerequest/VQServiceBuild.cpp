#include "VQServiceBuild.h"

#include <condition_variable>
#include <mutex>

struct VQServiceBuild::State {
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool creating = false;
};

VQServiceBuild::VQServiceBuild(Traits traits) : traits_(std::move(traits)), state_(std::make_unique<State>()) {}

VQServiceBuild::~VQServiceBuild() = default;

bool VQServiceBuild::beginSessionCreation() {
    std::lock_guard lock(state_->mutex);
    if (state_->creating)
        return false;
    state_->creating = true;
    return true;
}

void VQServiceBuild::endSessionCreation() {
    {
        std::lock_guard lock(state_->mutex);
        state_->creating = false;
    }
    state_->ended.notify_all();
}

bool VQServiceBuild::waitUntilNoSessionCreation(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [this] { return !state_->creating; });
}
