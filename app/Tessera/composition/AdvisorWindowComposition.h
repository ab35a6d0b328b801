#pragma once

// The advisor window put together with the shell: what the window asks of
// the application (AdvisorWindowApplication.h) answered by the shell's main
// view controller, its application delegate and the main menu. Main thread,
// but for the settings, which any thread reads.

#include "app/window/AdvisorWindowApplication.h"

#include <functional>
#include <memory>

namespace tessera {

class TSMainViewController;

class AdvisorWindowComposition {
public:
    // The main view controller the adapters answer through, asked each time;
    // none answers as an application without one.
    using MainViewController = std::function<std::shared_ptr<TSMainViewController>()>;

    // The window's application over that main view controller.
    static AdvisorWindowApplication application(MainViewController main);
    // Over one main view controller, held weakly: it holds the windows.
    static AdvisorWindowApplication application(const std::shared_ptr<TSMainViewController>& main);
    // Over whatever TSMainViewController::sharedController() is when asked.
    static AdvisorWindowApplication applicationOfSharedController();

    // Makes the main view controller open its classic advisor windows as
    // TSSAdvisorWindowController, loaded and made with the application over
    // it, and installs the customers of its window in front.
    static void install(const std::shared_ptr<TSMainViewController>& main);
};

} // namespace tessera
