/*
 * Opens the application's channels on first use and reacts when the agent or the web session is
 * lost. The first defaultManager call publishes the shared object under a mutex, then vends the
 * interface object to the link and sets up channels 1, 3 and 0 with the mutex released. Channel
 * 1's start outcome decides what follows: an unreachable agent is loaded on the background queue
 * and the channel started again with a different handler, so recovery is tried once per opening.
 * Both failure paths end in showErrorAndQuitTessera, which moves to the main queue before it
 * touches the interface.
 */
#include "app/channels/operations/TSInboundOperationManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSDistributedServerChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSInterfaceImp.h"
#include "app/channels/operations/TSOperation.h"
#include "app/foundation/ApplicationMode.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/TSValidation.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/session/UserAgentLoader.h"

#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <mutex>

namespace tessera {

namespace {

// Guards only the pointer below, never the opening of the channels.
platform::Mutex managerMutex;
std::shared_ptr<TSInboundOperationManager> sharedManager TESSERA_GUARDED_BY(managerMutex);

// The agent that a reload starts: the installed one, which the application's
// version is checked against.
platform::UserAgent installedAgent() {
    return {TSInboundOperationManager::AgentUnit, platform::Bundle(TSValidation::agentBundlePath()).executablePath()};
}

// Serves both the first start and the retry; only the handler differs. The handler runs only if
// channel 1 exists, so without that channel neither a reload nor an alert follows.
void startAgentLink(TSCommunicationChannel::CompletionBlock handler) {
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
        channel->startWithBlock(std::move(handler));
}

// What the manager asks of the rest of the application: the neighbours the
// application's composition gave the operation factory.
OperationNeighbours neighbours() {
    return TSOperation::factoryNeighbours();
}

} // namespace

TSInboundOperationManager::TSInboundOperationManager() = default;

TSInboundOperationManager::~TSInboundOperationManager() = default;

std::shared_ptr<TSInboundOperationManager> TSInboundOperationManager::defaultManager() {
    std::shared_ptr<TSInboundOperationManager> manager;
    {
        // Held just long enough to check and set the pointer. A second caller, or a start handler
        // that calls back in, finds the pointer set and returns at once, perhaps before the
        // channels below are open.
        platform::MutexLock lock(managerMutex);
        if (sharedManager)
            return sharedManager;
        manager = sharedManager = std::make_shared<TSInboundOperationManager>();
    }
    // The object the link vends to the agent, unless one is in place already.
    if (const auto previous = TSDistributedServerChannel::setDefaultInterfaceImp(std::make_shared<TSInterfaceImp>(neighbours())))
        TSDistributedServerChannel::setDefaultInterfaceImp(previous);
    // The channels open outside the lock: the agent's start handler runs
    // synchronously and may ask for the manager again.
    startAgentLink(&TSInboundOperationManager::agentLinkStarted);
    // Channel 3 is optional to the application: a failed start is ignored, with no log line,
    // reload or alert.
    if (const auto diagnostics = TSCommunicationChannel::channelWithIdentifier(3))
        diagnostics->startWithBlock([](const platform::OptionalError&) {});
    // Channel 0 is not started here: it is given the lost-session listener and then stopped, and
    // the outcome of the stop is ignored.
    if (const auto webService = TSCommunicationChannel::channelWithIdentifier(0)) {
        webService->listenWithBlock([](const QVariant&, const platform::OptionalError& error) { handleLostSession(error); });
        webService->stopWithBlock([](const platform::OptionalError&) {});
    }
    return manager;
}

// Drops only the shared reference, so callers that hold the manager keep theirs. The next
// defaultManager call goes through the whole opening again, but an interface object that is
// already vended stays in place.
void TSInboundOperationManager::resetForTesting() {
    platform::MutexLock lock(managerMutex);
    sharedManager.reset();
}

// Three outcomes: no error does nothing more, an error such as 499 is only logged, and 500 is
// logged and also starts the reload.
void TSInboundOperationManager::agentLinkStarted(const platform::OptionalError& error) {
    TS_LOG_FUNCTION("__38-[TSInboundOperationManager startChannels]_block_invoke");
    if (error && error->code() == AgentUnreachableCode) {
        // A local value, because the queued job copies it and runs after this handler has
        // returned.
        const platform::UserAgent agent = installedAgent();
        qInfo().noquote() << QStringLiteral("localeIdentifier: ") + QLocale::system().name();
        TS_LOG_WARNING("DistributedChannel error:%@; trying to relaunch %@", *error,
                       QStringList{agent.unitName, agent.executablePath});
        // The load asks the service manager over the bus: off the main thread.
        operations::backgroundQueue()->async([agent] {
            const auto loaded = platform::UserAgentLoader::shared()->load(agent);
            if (!loaded) {
                TS_LOG_ERROR("%s:TaskLaunchError=%@", "__38-[TSInboundOperationManager startChannels]_block_invoke",
                             loaded.error());
                // A failed load ends here without the retry, since starting the link again would
                // meet the same absent agent.
                showErrorAndQuitTessera();
                return;
            }
            // The retry gets agentLinkRetried and not agentLinkStarted. With the latter, an agent
            // that stays unreachable would be loaded again every RetryDelay without end.
            operations::backgroundQueue()->after(RetryDelay, [] { startAgentLink(&TSInboundOperationManager::agentLinkRetried); });
        });
    }
    // A link that started has no error to tell of.
    if (error)
        qInfo().noquote() << QStringLiteral("error: ") + platform::description(*error);
}

// Gives up only on a second 500. Success and errors with other codes leave the application
// running, and those errors are not logged here.
void TSInboundOperationManager::agentLinkRetried(const platform::OptionalError& error) {
    TS_LOG_FUNCTION("__38-[TSInboundOperationManager startChannels]_block_invoke_2");
    if (!error || error->code() != AgentUnreachableCode)
        return;
    TS_LOG_CRITICAL("DistributedChannel error:%@; Quit Tessera", *error);
    showErrorAndQuitTessera();
}

// The handler may be empty, so both paths test it before the call. Its error argument tells of a
// refused payload only: once the channel has taken the data, the handler gets no error whatever
// the channel reported.
void TSInboundOperationManager::sendDataToQuillet(const QVariant& payload,
                                                  std::function<void(const platform::OptionalError&)> handler) {
    if (!platform::isDictionary(payload)) {
        if (handler)
            handler(platform::Error(hostmessage::HostMessageErrorDomain, hostmessage::HostMessageFormatError,
                                    QVariantMap{{QStringLiteral("message"), hostmessage::HostMessageFormatText}}));
        return;
    }
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(1))
        channel->sendData(payload, [handler = std::move(handler)](const QVariant&, const platform::OptionalError&) {
            if (handler)
                handler(std::nullopt);
        });
}

void TSInboundOperationManager::showErrorAndQuitTessera() {
    // The neighbours are fetched on the calling thread, when the block is made, and travel with it
    // as a copy.
    operations::mainQueue()->async([neighbours = neighbours()] {
        const bool secondProduction = neighbours.environment->enableBrisaneEnv();
        platform::Alert alert;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSClose")));
        // With enableBrisaneEnv set the alert has just the close button, so the second-button
        // answer below cannot occur and the download page is not offered.
        if (!secondProduction)
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSDownload")));
        alert.messageText = localizedText(QStringLiteral("LOC_ApplicationErrorAgentTitle"));
        alert.informativeText = secondProduction ? localizedText(QStringLiteral("LOC_ContactAdministratorMessage"))
                                                 : localizedText(QStringLiteral("LOC_ApplicationErrorAgentMessage"));
        alert.alertStyle = platform::AlertStyle::Critical;
        platform::AlertPresenter::shared()->runModal(alert, [neighbours](int response) {
            if (response == platform::AlertSecondButtonReturn)
                neighbours.application->openAgentDownloadPage();
            // Runs for either button: the download button opens the page first and then quits as
            // well.
            neighbours.windows->closeAllAdvisorWindowsAndQuitApp(false);
        });
    });
}

void TSInboundOperationManager::handleLostSession(const platform::OptionalError& error) {
    // The bound is exclusive: 499 is ignored, 500 is handled.
    if (!error || error->code() <= 499)
        return;
    const OperationNeighbours composed = neighbours();
    const auto windows = composed.windows;
    const auto requests = windows->advisorWindowRequests();
    // With no active advisor window there is no work to lose, so the application quits without
    // asking.
    if (windows->getActiveAdvisorWindowControllersCount() == 0) {
        windows->closeAllAdvisorWindowsAndQuitApp(false);
        return;
    }
    // One voice request is enough. An empty list gives false, so nothing is shown and the
    // application stays open.
    const bool voice = std::any_of(requests.begin(), requests.end(), [](const auto& request) {
        return request->userInfo().value(QStringLiteral("communicationMode")).toString() == QStringLiteral("VOICE");
    });
    if (!voice)
        return;
    operations::mainQueue()->async([mode = composed.mode, windows] {
        platform::Alert alert;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSYesTitle")));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSNotTitle")));
        alert.messageText = localizedFormat(QStringLiteral("LOC_TSSQUILLET_LOST_SESSION"), mode->hostApp());
        alert.alertStyle = platform::AlertStyle::Informational;
        platform::AlertPresenter::shared()->runModal(alert, [windows](int response) {
            // Only the second button keeps the application open; the first button and any other
            // response quit it.
            if (response != platform::AlertSecondButtonReturn)
                windows->closeAllAdvisorWindowsAndQuitApp(false);
        });
    });
}

} // namespace tessera
