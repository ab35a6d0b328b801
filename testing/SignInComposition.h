#pragma once

// The sign-in and live monitoring of a test, composed by the application's
// own first step (tessera::composeSignIn): over the coordinator of the
// moment, its delegate, the shell's side of the sign-in and the
// coordinator's windows. A fixture composes them after it has made its
// coordinator and delegate, and again after it replaces either. The
// composition stays after the test, until the next fixture composes again,
// as the application's stays for its life: work that a test left queued (a
// reply's thread) may still reach the sign-in once the test has ended.
// Header only: the test links the shell.

#include "app/shell/ApplicationComposition.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSLiveMonitoringHandler.h"

#include <memory>

namespace testing_support {

// The sign-in asks live monitoring whether a supervisor signs in: the
// application's handler unless the test hands another.
inline void composeSignIn(std::shared_ptr<tessera::LiveMonitoringSignIn> liveMonitoring = nullptr) {
    const auto controller = tessera::TSMainViewController::sharedController();
    tessera::composeSignIn(controller, tessera::TSMainViewController::makeSessionWindows(controller),
                           liveMonitoring ? std::move(liveMonitoring) : tessera::TSLiveMonitoringHandler::getInstance());
}

} // namespace testing_support
