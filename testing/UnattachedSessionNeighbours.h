#pragma once

// What a session made without an application asks of it: a mode and an
// environment of the base classes' answers, no windows, training or live
// monitoring, and application actions that do nothing. The sessions hold
// the mode and the environment weakly: they live as long as this object, so
// a test keeps it for as long as its sessions. Header only.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/signin/SignInNeighbours.h"

#include <memory>

namespace testing_support {

struct UnattachedSessionNeighbours {
    tessera::TSScreenSharingSession::Neighbours operator()() const {
        return tessera::TSScreenSharingSession::Neighbours(
            mode, environment, std::make_shared<tessera::SessionWindows>(), std::make_shared<tessera::ApplicationActions>(),
            std::make_shared<tessera::TrainingCoordinator>(), std::make_shared<tessera::LiveMonitoringSignIn>());
    }

    std::shared_ptr<tessera::ApplicationMode> mode = std::make_shared<tessera::ApplicationMode>();
    std::shared_ptr<tessera::ApplicationEnvironment> environment = std::make_shared<tessera::ApplicationEnvironment>();
};

} // namespace testing_support
