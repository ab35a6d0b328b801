#include "app/window/AdvisorTabState.h"

#include <utility>

namespace tessera {

void AdvisorTabState::adoptActiveSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    if (!changesActiveSession(session))
        return;
    activeSession_ = session;
    activeSessionObservers_.notify();
}

void AdvisorTabState::removeObservationsOf(const void* object) {
    std::vector<Observation> removed;
    std::erase_if(observations_, [&](Observation& observation) {
        if (observation.object != object)
            return false;
        removed.push_back(std::move(observation));
        return true;
    });
    for (Observation& observation : removed)
        observation.remove();
}

void AdvisorTabState::removeAllObservations() {
    for (Observation& observation : std::exchange(observations_, {}))
        observation.remove();
}

} // namespace tessera
