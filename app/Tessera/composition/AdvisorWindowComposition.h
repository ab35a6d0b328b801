#pragma once

// The advisor window put together with the shell: what the window asks of
// the application (AdvisorWindowApplication.h) answered by the shell's main
// view controller, its application delegate and the main menu, and by the
// parts main makes for the windows (the delegate's actions, the request
// flow's joins and training coordinator, live monitoring). Main thread, but
// for the settings, which any thread reads.

#include "app/window/AdvisorWindowApplication.h"

#include <memory>

namespace tessera {

class ActiveWindowCustomers;
class TSMainViewController;

class AdvisorWindowComposition {
public:
    // The parts of the window's application that main makes and hands on as
    // they are.
    struct Parts {
        std::shared_ptr<ApplicationActions> actions;
        std::shared_ptr<JoinBookkeeping> joins;
        std::shared_ptr<TrainingCoordinator> training;
        std::shared_ptr<LiveMonitoringSignIn> liveMonitoring;
    };

    // The window's application over one main view controller, held weakly:
    // it holds the windows. Once it is gone the application is going down
    // with its windows, and the adapters answer as a stopped application
    // would (each says how) and act on nothing.
    static AdvisorWindowApplication application(const std::shared_ptr<TSMainViewController>& main, Parts parts);

    // What the foundation is composed with: the masked customers of the
    // advisor window in front of that main view controller.
    static std::shared_ptr<ActiveWindowCustomers> activeWindowCustomers(const std::shared_ptr<TSMainViewController>& main);

    // Makes the main view controller open its classic advisor windows as
    // TSSAdvisorWindowController, loaded and made with the application over
    // it and the parts. Throws std::invalid_argument, naming the part, when
    // one is missing.
    static void install(const std::shared_ptr<TSMainViewController>& main, Parts parts);
};

} // namespace tessera
