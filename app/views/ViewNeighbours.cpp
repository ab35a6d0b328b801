#include "app/views/ViewNeighbours.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/SignInNeighbours.h"
#include "platform/Mutex.h"

#include <QtGlobal>

namespace tessera {

namespace {

platform::Mutex compositionMutex;
std::optional<ViewNeighbours> composition TESSERA_GUARDED_BY(compositionMutex);

} // namespace

ViewNeighbours::ViewNeighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<ApplicationEnvironment> environment,
                               std::shared_ptr<SessionWindows> windows, std::shared_ptr<TrainingCoordinator> training,
                               std::shared_ptr<LiveMonitoringSignIn> liveMonitoring)
    : mode(std::move(mode)),
      environment(std::move(environment)),
      windows(std::move(windows)),
      training(std::move(training)),
      liveMonitoring(std::move(liveMonitoring)) {
    if (!this->mode || !this->environment || !this->windows || !this->training || !this->liveMonitoring)
        qFatal("The views were composed without one of their neighbours");
}

std::optional<ViewNeighbours> ViewNeighbours::composeWith(std::optional<ViewNeighbours> neighbours) {
    platform::MutexLock lock(compositionMutex);
    return std::exchange(composition, std::move(neighbours));
}

ViewNeighbours ViewNeighbours::current() {
    {
        platform::MutexLock lock(compositionMutex);
        if (composition)
            return *composition;
    }
    return ViewNeighbours(ApplicationMode::shared(), ApplicationEnvironment::shared(), SessionWindows::shared(),
                          TrainingCoordinator::shared(), LiveMonitoringSignIn::shared());
}

} // namespace tessera
