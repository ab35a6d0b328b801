#include "app/shell/ApplicationComposition.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSOperation.h"
#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/ViewNeighbours.h"

#include <stdexcept>

namespace tessera {

TSScreenSharingSession::Neighbours ComposedApplication::sessionNeighbours() const {
    return TSScreenSharingSession::Neighbours(controller, delegate, parts.windows, parts.actions, parts.training,
                                              parts.liveMonitoring);
}

void composeSignIn(const std::shared_ptr<TSMainViewController>& controller, std::shared_ptr<SessionWindows> windows,
                   std::shared_ptr<LiveMonitoringSignIn> liveMonitoring) {
    SignInNeighbours::composeWith(SignInNeighbours(controller, controller->appDelegate(),
                                                   TSMainViewController::makeSignInShell(controller), std::move(liveMonitoring)));
    TSLiveMonitoringHandler::composeWith(TSLiveMonitoringHandler::Neighbours(controller, std::move(windows)));
}

ComposedApplication composeApplication(const std::shared_ptr<TSMainViewController>& controller, ApplicationParts parts) {
    if (!controller)
        throw std::invalid_argument("composeApplication: no coordinator");
    // The coordinator keeps the three it was handed, and none it was not.
    controller->composeWith(ShellNeighbours{parts.joins, parts.training, parts.sharedSettings});

    ComposedApplication composed{controller, controller->appDelegate(), nullptr, std::move(parts)};
    ApplicationParts& filled = composed.parts;
    if (!filled.windows)
        filled.windows = TSMainViewController::makeSessionWindows(controller);
    if (!filled.actions)
        filled.actions = std::make_shared<ApplicationActions>();
    if (!filled.joins)
        filled.joins = std::make_shared<JoinBookkeeping>();
    if (!filled.training)
        filled.training = std::make_shared<TrainingCoordinator>();
    if (!filled.sharedSettings)
        filled.sharedSettings = std::make_shared<SharedSettingsWindows>();
    if (!filled.liveMonitoring)
        filled.liveMonitoring = TSLiveMonitoringHandler::getInstance();
    if (!filled.customers)
        filled.customers = std::make_shared<ActiveWindowCustomers>();
    const auto& delegate = composed.delegate;
    // The delegate reaches the coordinator it belongs to.
    delegate->composeWith(controller);

    // The advisor's session asks the coordinator how the application runs,
    // its delegate for the environment, the shell to keep what the session
    // creation returns, and live monitoring whether a supervisor signs in;
    // live monitoring asks the coordinator and its windows.
    composeSignIn(controller, filled.windows, filled.liveMonitoring);
    // The advisor's session of the moment, over the composed sign-in.
    composed.advisor = TSUserSession::currentSession();
    // The foundation's helpers ask the delegate for the environment, the
    // advisor's session, and the windows for the masked customer of the one
    // in front.
    FoundationNeighbours::composeWith(FoundationNeighbours(delegate, composed.advisor, filled.customers));
    // The views ask the coordinator, its delegate and windows, training and
    // live monitoring.
    ViewNeighbours::composeWith(ViewNeighbours(controller, delegate, filled.windows, filled.training, filled.liveMonitoring));
    // The operations' factory hands each operation all of them.
    TSOperation::composeWith(OperationNeighbours(controller, delegate, filled.windows, filled.actions, filled.joins,
                                                 filled.training, filled.sharedSettings));
    return composed;
}

} // namespace tessera
