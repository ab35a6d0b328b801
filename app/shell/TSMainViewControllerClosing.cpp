// How sessions and windows end when the host asks for it, and how the host
// learns that the advisor closed the last window.

#include "app/shell/TSMainViewController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Queue.h"
#include "platform/Task.h"
#include "platform/Value.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>


namespace tessera {

namespace {

QVariant flag(const std::shared_ptr<TSScreenSharingRequest>& request, const char* key) {
    return request ? request->userInfo().value(QLatin1String(key)) : QVariant();
}

bool isYes(const QVariant& value) {
    return platform::stringValue(value) == QLatin1String("YES");
}

} // namespace

void TSMainViewController::stopSessionFromQuillet(const QString& identifier, StopHandler handler) {
    const char* const function = "-[TSMainViewController stopSessionFromQuillet:withHandler:]";
    // The handler hears everything: the shared-settings registry's call, each
    // window's outcome (whether the advisor let the session end) as it comes,
    // and nothing once every window has been asked. The stop operation answers
    // the host with the first outcome.
    const StopHandler each = [handler](const QVariant& result) {
        if (handler)
            handler(result);
    };
    const TSBaseAdvisorWindowController::CloseCompletion closeCompletion = [each](const QVariantMap& result) { each(result); };

    if (const auto sharedSettings = sharedSettingsWindows())
        sharedSettings->stopSessionFromQuillet(identifier, each);
    const WindowList windows = getAdvisorWindowControllersforID(identifier);
    TS_LOG_INFO_IN(function, "stopSessionFromQuillet for Interaction ID/LS ID %@ with Advisorobjects:%@", identifier,
                   qint64(windows.size()));
    platform::Queue::main()->async([windows, each, closeCompletion, function] {
        for (const auto& window : windows) {
            if (!window || window->isStandaloneSessionFromQuillet())
                continue;
            const auto request = window->requestSession();
            const bool connected = window->isScreenSharingSessionConnected();
            if (window->windowKind() == AdvisorWindowKind::Classic && request) {
                TS_LOG_INFO_IN(function, "stopSessionFromQuillet for TSSAdvisorWindowController Class");
                if (connected) {
                    if (!request->userInfo().contains(QStringLiteral("session_ended_update"))) {
                        window->handleCloseRequestFromQuillet(closeCompletion);
                        window->terminateSessionFromQuilletWithHandler();
                    }
                } else {
                    window->handleCloseRequestFromQuillet(closeCompletion);
                    window->dismissSheetsOnWindow();
                    window->orderOut();
                    TS_LOG_INFO_IN(function, "stopSessionFromQuillet  removing TSSAdvisorWindowController Object:%@",
                                   platform::stringValue(request->userInfo().value(QStringLiteral("lsid"))));
                    request->setUserInfoValue(QStringLiteral("closeTheSessionFromQuilletForNonConnectedSessions"),
                                              QStringLiteral("YES"));
                    window->close();
                }
            } else if (window->windowKind() == AdvisorWindowKind::Request) {
                TS_LOG_INFO_IN(function, "stopSessionFromQuillet for TSScreenSharingRequestWindowController Class");
                if (isYes(flag(request, "TRANSFER"))) {
                    TS_LOG_INFO_IN(function, "RA Transfer Scenario, ignoring the Outpost Rep Console Quitting.");
                    continue;
                }
                TS_LOG_INFO_IN(function, "stopSessionFromQuillet  removing TSScreenSharingRequestWindowController  Object:%@",
                               platform::stringValue(flag(request, "lsid")));
                if (connected) {
                    // A session whose end was not reported yet counts as not reported.
                    if (!platform::boolValue(flag(request, "session_ended_update"))) {
                        window->handleCloseRequestFromQuillet(closeCompletion);
                        window->terminateSessionFromQuilletWithHandler();
                    }
                } else {
                    window->handleCloseRequestFromQuillet(closeCompletion);
                    window->close();
                }
            }
        }
        each(QVariant());
    });
}

bool TSMainViewController::removeScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request) {
    for (const auto& window : advisorWindowControllerArray()) {
        if (!window)
            continue;
        const bool holds = request && window->requestSession() == request;
        if (holds && window->windowKind() == AdvisorWindowKind::Classic) {
            if (window->isSessionCreatedFromQuillet())
                window->makeKeyAndOrderFront();
            else
                window->closeAllTheSessionsBeforeQuittingTheApp();
            removeAdvisorWindowController(window);
            return true;
        }
        if (holds && window->windowKind() == AdvisorWindowKind::Console) {
            removeOutpostWindowController(window);
            return true;
        }
        quitTheAppForOfflineMode();
    }
    return true;
}

void TSMainViewController::removeWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window) {
    removeAdvisorWindowController(window);
    const auto session = TSUserSession::currentSession();
    const QVariantMap console = session ? session->info().value(QStringLiteral("outpostProfile")).toMap() : QVariantMap();
    if (!console.contains(QStringLiteral("joinSessionErrorKey")))
        checkForOutpostWindowControllersAndTerminateOutpostApp();
    quitTheAppForOfflineMode();
    const QString businessUnit =
        platform::stringValue(TSUserSession::currentSession()->info().value(QStringLiteral("advisorBusinessUnit")));
    TS_LOG_INFO_IN("-[TSMainViewController removeWindowController:]", "Advisor window count %lu",
                   qint64(advisorWindowControllerArray().size()));
    TS_LOG_INFO_IN("-[TSMainViewController removeWindowController:]", "Advisor Business Unit %@", businessUnit);
    if (!isSessionsActiveAdvisorWindowController() && advisorWindowControllerArray().empty() &&
        businessUnit != QLatin1String("PW"))
        updateWindowCloseToHostApp(window);
}

void TSMainViewController::removeOutpostWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& window) {
    const WindowList listed = advisorWindowControllerArray();
    if (!window || std::find(listed.cbegin(), listed.cend(), window) == listed.cend())
        return;
    const char* const function = "-[TSMainViewController removeOutpostWindowController:]";
    const auto request = window->requestSession();
    if (isYes(flag(request, "TRANSFER"))) {
        TS_LOG_INFO_IN(function, "RA Transfer Scenario, ignoring the Outpost Rep Console Quitting for removeScreenSharingRequest method.");
        return;
    }
    TS_LOG_INFO_IN(function, "Removing Outpost Window Controller:%@", platform::stringValue(flag(request, "lsid")));
    const bool remove = !platform::boolValue(flag(request, "session_ended_update")) ||
                        platform::boolValue(flag(request, "isClickedOnEndSessionForTimerAlert")) ||
                        platform::boolValue(flag(request, "isClickedOnContinueSessionForTimerAlert")) ||
                        platform::boolValue(flag(request, "isTrainingSession"));
    if (!remove)
        return;
    const QString lsid = platform::stringValue(flag(request, "lsid"));
    if (!lsid.isEmpty())
        TSEventManager::logEventWithIdentifierLsId(5013, lsid, QStringLiteral("Updated RA End Status to Quillet with LsId:%1").arg(lsid));
    removeAdvisorWindowController(window);
    checkForOutpostWindowControllersAndTerminateOutpostApp();
}

QVariantMap TSMainViewController::payloadForWindowCloseOperation(const std::shared_ptr<TSBaseAdvisorWindowController>& window) {
    QVariantMap payload{{QStringLiteral("EVENT_TYPE"), QStringLiteral("WINDOW_CLOSED")}};
    const QVariant version = operations::apiVersion();
    if (version.isValid())
        payload.insert(QStringLiteral("API_VERSION"), version);
    const QVariantMap host = window ? window->quilletSessionInfo() : QVariantMap();
    for (const char* key : {"INTERACTION_ID", "TXN_GUID"}) {
        const QVariant value = host.value(QLatin1String(key));
        if (value.isValid())
            payload.insert(QLatin1String(key), value);
    }
    TS_LOG_INFO_IN("-[TSMainViewController payloadForWindowCloseOperation:]", "send window_closed event payload %@",
                   platform::description(QVariant(payload)));
    return payload;
}

void TSMainViewController::updateWindowCloseToHostApp(const std::shared_ptr<TSBaseAdvisorWindowController>& window) {
    if (isStandalone())
        return;
    const char* const function = "-[TSMainViewController updateWindowCloseToHostApp:]";
    TS_LOG_INFO_IN(function, "send window_closed event ");
    const auto channel = TSCommunicationChannel::channelWithIdentifier(1);
    if (!channel)
        return;
    channel->sendData(payloadForWindowCloseOperation(window), [function](const QVariant& reply, const platform::OptionalError& error) {
        if (error)
            TS_LOG_ERROR_IN(function, "Failed to update session state to Quillet with Error=%@", *error);
        TS_LOG_INFO_IN(function, "send window closed returnedData %@", platform::description(reply));
    });
}

void TSMainViewController::quitTheAppForOfflineMode() {
    if (applicationState() != Offline || isSessionsActiveAdvisorWindowController())
        return;
    TS_LOG_INFO_IN("-[TSMainViewController quitTheAppForOfflineMode]",
                   "Application state is in offline mode there were no ongoing sessions application will terminate now.");
    closeAllAdvisorWindowsAndQuitApp(false);
}

// --- the way out -----------------------------------------------------------------------------

bool TSMainViewController::closeAllAdvisorWindowsAndQuitApp(bool askFirst) {
    if (!askFirst || !isStandalone() || consumeQuitConfirmation()) {
        // The sessions end before the advisor signs out: the web service and
        // the host hear of each end before the process is gone.
        const std::weak_ptr<TSMainViewController> weak = weak_from_this();
        const auto closeAndSignOut = [weak] {
            if (const auto self = weak.lock()) {
                self->closeEveryWindowForQuit();
                self->closeUserSession();
            }
        };
        if (platform::Queue::main()->isCurrent())
            closeAndSignOut();
        else
            platform::Queue::main()->async(closeAndSignOut);
        return true;
    }
    // A standalone advisor confirms first. The answer comes later: until
    // then the quit is off, and a confirmed quit closes every window, signs
    // out and terminates again without asking.
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.messageText = localizedText(QStringLiteral("LOC_TSSQuitAppTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_TSSQuitApp"));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSQuitTitle")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    // Return keeps the sessions: ending them is a click, not a slip.
    alert.defaultButton = 1;
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    platform::AlertPresenter::shared()->runModal(alert, [weak](int response) {
        const auto self = weak.lock();
        if (!self || response == platform::AlertSecondButtonReturn)
            return;
        self->closeEveryWindowForQuit();
        self->confirmQuit();
        self->closeUserSession();
    });
    return false;
}

void TSMainViewController::closeEveryWindowForQuit() {
    for (const auto& window : advisorWindowControllerArray()) {
        const WindowList listed = advisorWindowControllerArray();
        if (window && std::find(listed.cbegin(), listed.cend(), window) != listed.cend())
            window->closeForQuit();
    }
}

void TSMainViewController::quitOnSignal() {
    confirmQuit();
    platform::Application::terminate();
}

void TSMainViewController::closeUserSession() {
    // A quit that comes while one is under way (the host's end and then the
    // termination it leads to) signs out once.
    if (!beginSigningOut())
        return;
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    const auto quit = [weak] {
        platform::Queue::main()->async([weak] {
            if (const auto self = weak.lock())
                self->uploadLogFileAndQuitTheApp();
        });
    };
    const auto session = TSUserSession::currentSession();
    if (!session->isValid()) {
        quit();
        return;
    }
    // A failed sign-out still quits; its error is not shown.
    session->closeWithHandler([quit](const QVariant&, const platform::OptionalError& error) {
        if (error)
            TS_LOG_ERROR_IN("-[TSMainViewController closeUserSession]_block_invoke", "Sign-out failed: %@",
                            platform::description(*error));
        quit();
    });
}

void TSMainViewController::uploadLogFileAndQuitTheApp() {
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    TSSAppDelegate::timerQueue()->after(QuitPause, [weak] {
        const auto link = TSCommunicationChannel::channelWithIdentifier(1);
        platform::Queue::main()->async([weak, link] {
            const auto self = weak.lock();
            if (!self)
                return;
            const bool offline = self->applicationState() == Offline;
            const bool disconnected = !self->isStandalone() && link && link->communicationState() == 0;
            if (offline || disconnected) {
                for (const auto& window : self->advisorWindowControllerArray()) {
                    window->dismissSheetsOnWindow();
                    window->orderOut();
                }
            }
            platform::Application::terminate();
        });
    });
}

void TSMainViewController::closeAllAdvisorWindowsAndRestartApp() {
    // A shell that ends this process and starts the application again.
    platform::Task restart;
    restart.setExecutablePath(QStringLiteral("/bin/sh"));
    restart.setArguments({QStringLiteral("-c"), QStringLiteral("kill -9 \"$1\"\nexec \"$2\""), QString(),
                          QString::number(QCoreApplication::applicationPid()), QCoreApplication::applicationFilePath()});
    if (const auto launched = restart.launch(); !launched) {
        TS_LOG_ERROR_IN("-[TSMainViewController closeAllAdvisorWindowsAndRestartApp:]", "%s:TaskLaunchError=%@",
                        "-[TSMainViewController closeAllAdvisorWindowsAndRestartApp:]", platform::description(launched.error()));
    } else {
        while (!restart.waitUntilExit(std::chrono::hours(1))) {
        }
    }
    std::fprintf(stderr, "We should not be running!\n");
    std::_Exit(EXIT_FAILURE);
}

} // namespace tessera
