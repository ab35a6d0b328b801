#include "app/views/ViewNeighbours.h"

#include "app/foundation/Composition.h"

#include <QtGlobal>

namespace tessera {

namespace {

Composition<ViewNeighbours> composition("The views were used before main composed them");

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
    return composition.compose(std::move(neighbours));
}

ViewNeighbours ViewNeighbours::current() {
    return composition.current();
}

} // namespace tessera
