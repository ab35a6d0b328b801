#pragma once

// The application's libraries composed for a test as main composes them: the
// sign-in and live monitoring (SignInComposition.h), the foundation's
// helpers, the views and the operations' factory, over
// the coordinator of the moment, its delegate, the advisor's session of the
// moment and the coordinator's windows. A fixture composes after it has made
// its coordinator, delegate and advisor's session, and again after it
// replaces one of them. Each composition stays after the test until the next
// fixture composes again, as the application's stays for its life; what it
// holds of the test is held by shared ownership, so nothing dangles once the
// test's fixture is gone.
//
// The parts a test does not hand act on nothing, as the base classes answer:
// no application actions, join coordinator, training, shared-settings
// windows or customers of windows. The sessions' factory is the test's to
// install, with sessionNeighbours: a test that makes no screen-sharing
// session has none.
// Header only: the test links the shell, the sign-in, the views and the
// sessions.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSOperation.h"
#include "app/foundation/ActiveWindowCustomers.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "app/views/ViewNeighbours.h"
#include "testing/FoundationComposition.h"
#include "testing/SignInComposition.h"

#include <memory>

namespace testing_support {

// What a test hands in place of a part; each left empty is the default above
// (the coordinator's windows, the application's live-monitoring handler).
struct ApplicationParts {
    std::shared_ptr<tessera::SessionWindows> windows;
    std::shared_ptr<tessera::ApplicationActions> actions;
    std::shared_ptr<tessera::JoinBookkeeping> joins;
    std::shared_ptr<tessera::TrainingCoordinator> training;
    std::shared_ptr<tessera::SharedSettingsWindows> sharedSettings;
    std::shared_ptr<tessera::LiveMonitoringSignIn> liveMonitoring;
    std::shared_ptr<tessera::ActiveWindowCustomers> customers;
};

// The parts with each empty one filled.
inline ApplicationParts filledParts(ApplicationParts parts) {
    if (!parts.windows)
        parts.windows = tessera::TSMainViewController::makeSessionWindows();
    if (!parts.actions)
        parts.actions = std::make_shared<tessera::ApplicationActions>();
    if (!parts.joins)
        parts.joins = std::make_shared<tessera::JoinBookkeeping>();
    if (!parts.training)
        parts.training = std::make_shared<tessera::TrainingCoordinator>();
    if (!parts.sharedSettings)
        parts.sharedSettings = std::make_shared<tessera::SharedSettingsWindows>();
    if (!parts.liveMonitoring)
        parts.liveMonitoring = tessera::TSLiveMonitoringHandler::getInstance();
    if (!parts.customers)
        parts.customers = std::make_shared<tessera::ActiveWindowCustomers>();
    return parts;
}

// What the sessions' factory hands each session it makes, with the parts.
inline tessera::TSScreenSharingSession::Neighbours sessionNeighbours(ApplicationParts parts = {}) {
    parts = filledParts(std::move(parts));
    const auto controller = tessera::TSMainViewController::sharedController();
    return tessera::TSScreenSharingSession::Neighbours(controller, controller->appDelegate(), parts.windows, parts.actions,
                                                       parts.training, parts.liveMonitoring);
}

inline void composeApplication(ApplicationParts parts = {}) {
    parts = filledParts(std::move(parts));
    const auto controller = tessera::TSMainViewController::sharedController();
    const std::shared_ptr<tessera::TSSAppDelegate> delegate = controller->appDelegate();
    composeSignIn(parts.liveMonitoring);
    composeFoundation(delegate, tessera::TSUserSession::currentSession(), parts.customers);
    tessera::ViewNeighbours::composeWith(
        tessera::ViewNeighbours(controller, delegate, parts.windows, parts.training, parts.liveMonitoring));
    tessera::TSOperation::composeWith(tessera::OperationNeighbours(controller, delegate, parts.windows, parts.actions,
                                                                   parts.joins, parts.training, parts.sharedSettings));
}

} // namespace testing_support
