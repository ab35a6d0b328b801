#include "app/window/AdvisorTabState.h"

#include <utility>

namespace tessera {

void AdvisorTabState::adoptActiveSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    mainQueue_.check("the advisor window's tabs");
    if (!changesActiveSession(session))
        return;
    activeSession_ = session;
    activeSessionObservers_.notify();
}

void AdvisorTabState::removeObservationsOf(const void* object) {
    mainQueue_.check("the advisor window's tabs");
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
    mainQueue_.check("the advisor window's tabs");
    for (Observation& observation : std::exchange(observations_, {}))
        observation.remove();
}

} // namespace tessera
