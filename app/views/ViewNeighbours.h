#pragma once

// What the session views and the shared advisor interface ask of the
// application's other parts: how the application runs (the host's name in the
// end-session question, the origin in the session details, offline), the
// environment (the recorder's), the main view controller's windows (the
// window that shows a session, the one in front, the menu), the training
// coordinator and live monitoring (which hide parts of a supervisor's or a
// trainee's session). Most of these views are made by the advisor window with
// nothing to hand them, so the application's composition hands the
// neighbours to the views once, before the first window opens (composeWith).

#include <memory>
#include <optional>

namespace tessera {

class ApplicationEnvironment;
class ApplicationMode;
class LiveMonitoringSignIn;
class SessionWindows;
class TrainingCoordinator;

struct ViewNeighbours {
    // All are required: making the set with one missing stops the program.
    ViewNeighbours(std::shared_ptr<ApplicationMode> mode, std::shared_ptr<ApplicationEnvironment> environment,
                   std::shared_ptr<SessionWindows> windows, std::shared_ptr<TrainingCoordinator> training,
                   std::shared_ptr<LiveMonitoringSignIn> liveMonitoring);

    // Gives the views the neighbours and returns those they had (tests put
    // them back).
    static std::optional<ViewNeighbours> composeWith(std::optional<ViewNeighbours> neighbours);
    // The composed neighbours; using the views before they are composed
    // stops the program.
    static ViewNeighbours current();

    std::shared_ptr<ApplicationMode> mode;
    std::shared_ptr<ApplicationEnvironment> environment;
    std::shared_ptr<SessionWindows> windows;
    std::shared_ptr<TrainingCoordinator> training;
    std::shared_ptr<LiveMonitoringSignIn> liveMonitoring;
};

} // namespace tessera
