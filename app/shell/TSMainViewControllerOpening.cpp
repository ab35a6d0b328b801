// Opening windows by session type: a host's request object opens or reuses
// its classic advisor or console window; a request dictionary opens the
// request, shared-settings or classic window that the launch mode and the
// request's types choose, within the server's limit of open windows.

#include "app/shell/TSMainViewController.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSRestrictedAccess.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const char* const OpeningFunction = "-[TSMainViewController addScreenSharingRequest:withParam:]";

void showCriticalAlert(const QString& messageKey, const QString& informativeKey) {
    platform::Alert alert;
    alert.messageText = localizedText(messageKey);
    alert.informativeText = localizedText(informativeKey);
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
    platform::AlertPresenter::shared()->runModal(alert, [](int) {});
}

QString text(const QVariantMap& map, const char* key) {
    return platform::stringValue(map.value(QLatin1String(key)));
}

// The operations' way to the windows of one coordinator, held weakly: it
// holds the windows. Once it is gone each call answers as the base class
// does (no window, no request) and acts on nothing, and a stop's handler
// hears at once that no window is left to ask.
class MainViewControllerWindows : public SessionWindows {
public:
    explicit MainViewControllerWindows(const std::shared_ptr<TSMainViewController>& main) : main_(main) {}

    std::vector<std::shared_ptr<TSScreenSharingRequest>> advisorWindowRequests() override {
        const auto main = main_.lock();
        if (!main)
            return SessionWindows::advisorWindowRequests();
        std::vector<std::shared_ptr<TSScreenSharingRequest>> requests;
        for (const auto& controller : main->advisorWindowControllerArray())
            if (auto request = controller->requestSession())
                requests.push_back(std::move(request));
        return requests;
    }
    std::shared_ptr<TSScreenSharingRequest> screenSharingRequestWithID(const QString& identifier) override {
        const auto main = main_.lock();
        return identifier.isEmpty() || !main ? nullptr : main->screenSharingRequestWithID(identifier);
    }
    bool isAnyActiveScreenSharingSessionGoingOn() override {
        const auto main = main_.lock();
        return main ? main->isAnyActiveScreenSharingSessionGoingOn() : SessionWindows::isAnyActiveScreenSharingSessionGoingOn();
    }
    int getActiveAdvisorWindowControllersCount() override {
        const auto main = main_.lock();
        return main ? main->getActiveAdvisorWindowControllersCount() : SessionWindows::getActiveAdvisorWindowControllersCount();
    }
    std::shared_ptr<SessionWindow> activeWindow() override {
        const auto main = main_.lock();
        return main ? main->getActiveWindowController() : SessionWindows::activeWindow();
    }
    std::shared_ptr<SessionWindow> windowOfSession(const std::shared_ptr<ScreenSharingSession>& session) override {
        const auto main = main_.lock();
        return main ? main->getMyWindowController(session) : SessionWindows::windowOfSession(session);
    }
    void updateMenuItemNewWindow() override {
        if (const auto main = main_.lock())
            main->updateMenuItemNewWindow(false);
    }
    platform::ObserverToken addWindowCountObserver(std::function<void(std::size_t count)> observer) override {
        const auto main = main_.lock();
        if (!main)
            return SessionWindows::addWindowCountObserver(std::move(observer));
        return main->addAdvisorWindowControllerArrayObserver(
            [observer = std::move(observer)](const TSMainViewController::WindowList&,
                                             const TSMainViewController::WindowList& windows) { observer(windows.size()); });
    }
    void removeWindowCountObserver(platform::ObserverToken token) override {
        if (const auto main = main_.lock())
            main->removeAdvisorWindowControllerArrayObserver(token);
    }
    bool closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring() override {
        const auto main = main_.lock();
        return main ? main->closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring()
                    : SessionWindows::closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring();
    }
    bool showRestrictedWindow(const QString& shareType) override {
        return TSRestrictedAccess::sharedRestrictedAccess().showRestrictedWindow(shareType);
    }
    void addScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request) override {
        if (const auto main = main_.lock())
            main->addScreenSharingRequest(request);
    }
    void addScreenSharingRequestDictionary(const QVariantMap& request) override {
        if (const auto main = main_.lock())
            main->addScreenSharingRequestDictionary(request);
    }
    void createNewAdvisorWindow(const QVariantMap& request) override {
        if (const auto main = main_.lock())
            main->createNewAdvisorWindow(request);
    }
    void showMaxSessionAlert(const std::shared_ptr<TSScreenSharingRequest>& request) override {
        if (const auto main = main_.lock())
            main->showMaxSessionAlert(request);
    }
    bool removeScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request, std::function<void()> handler) override {
        const auto main = main_.lock();
        return main ? main->removeScreenSharingRequest(request)
                    : SessionWindows::removeScreenSharingRequest(request, std::move(handler));
    }
    void stopSessionFromQuillet(const QString& identifier, StopHandler handler) override {
        if (const auto main = main_.lock())
            main->stopSessionFromQuillet(identifier, std::move(handler));
        else if (handler)
            // No window is left to ask: the handler hears at once that each was.
            handler(QVariant());
    }
    bool closeAllAdvisorWindowsAndQuitApp(bool askFirst) override {
        const auto main = main_.lock();
        return main ? main->closeAllAdvisorWindowsAndQuitApp(askFirst) : SessionWindows::closeAllAdvisorWindowsAndQuitApp(askFirst);
    }

private:
    const std::weak_ptr<TSMainViewController> main_;
};

} // namespace

std::shared_ptr<SessionWindows> TSMainViewController::makeSessionWindows(const std::shared_ptr<TSMainViewController>& main) {
    return std::make_shared<MainViewControllerWindows>(main);
}

void TSMainViewController::addScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>& request,
                                                   const std::optional<QVariantMap>& parameter) {
    if (!request) {
        TS_LOG_INFO_IN(OpeningFunction, "Screensharing Request Info is not available");
        const auto front = getActiveWindowController();
        if (front && front->windowKind() == AdvisorWindowKind::Classic)
            front->validateCorvanaCustomer(parameter);
        return;
    }
    platform::Queue::main()->sync([this, request] { mainViewOnMainThread(request); });
}

void TSMainViewController::addScreenSharingRequestDictionary(const QVariantMap& request) {
    if (TSLiveMonitoringHandler::getInstance()->isLiveMonitoringInProgress()) {
        platform::Queue::main()->async([] {
            showCriticalAlert(QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), QStringLiteral("LOC_CloseScreenSharingSessionMessage"));
        });
        return;
    }
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    TSConfigurationManager::configurationForName(QStringLiteral("MAX_REQUESTS"), [weak, request](const QVariant& value,
                                                                                                   const platform::OptionalError&) {
        platform::Queue::main()->async([weak, request, value] {
            const auto self = weak.lock();
            if (!self)
                return;
            // The limit blocks at or above its value; a missing value or one
            // of 0 or less sets none.
            const qint64 limit = platform::integerValue(value);
            if (limit > 0 && self->getActiveAdvisorWindowControllersCount() >= limit) {
                showCriticalAlert(QStringLiteral("LOC_ApplicationErrorTitle"), QStringLiteral("LOC_MaximumNumberOfSessions"));
                return;
            }
            self->createNewAdvisorWindow(request);
        });
    });
}

void TSMainViewController::mainViewOnMainThread(const std::shared_ptr<TSScreenSharingRequest>& request) {
    if (!request)
        return;
    const QVariantMap info = request->userInfo();
    std::shared_ptr<TSBaseAdvisorWindowController> window = windowForLsid(text(info, "lsid"));
    if (!window) {
        const QString type = text(info, "ssType");
        if (type == QLatin1String("TS")) {
            TS_LOG_INFO_IN("-[TSMainViewController mainViewOnMainThread:]", "SSType=TS");
            window = makeWindow(AdvisorWindowKind::Classic);
        } else if (type == QLatin1String("RA")) {
            TS_LOG_INFO_IN("-[TSMainViewController mainViewOnMainThread:]", "SSType=RA");
            window = makeWindow(AdvisorWindowKind::Console);
            if (window)
                window->setRequestSession(request);
        }
        if (!window)
            return;
        addAdvisorWindowController(window);
    }
    if (window->windowKind() == AdvisorWindowKind::Classic) {
        window->showWindow();
        if (text(info, "mode").toUpper() == QLatin1String("TRANSFER")) {
            // Key and front activates the application with it.
            window->makeKeyAndOrderFront();
        } else if (!isNewQuillet() && !isStandalone() && !window->hasSessions()) {
            window->orderBack();
            window->startTimerToBringWindowFront();
        }
        window->createSessionForCustomerFromQuillet(request);
    } else if (window->windowKind() == AdvisorWindowKind::Console) {
        TS_LOG_INFO_IN("-[TSMainViewController mainViewOnMainThread:]", "Creating Outpost session");
        if (platform::boolValue(info.value(QStringLiteral("isJoinOutpostSessionSuccesful"))))
            createNewAdvisorWindow(info);
    }
}

std::shared_ptr<TSBaseAdvisorWindowController> TSMainViewController::createNewAdvisorWindow(const QVariantMap& request) {
    const char* const function = "-[TSMainViewController createNewAdvisorWindow:]";
    TS_LOG_INFO_IN(function, "Parameters=%@", platform::description(QVariant(request.keys())));
    std::shared_ptr<TSBaseAdvisorWindowController> window;
    const auto delegate = appDelegate();

    if (!isNewQuillet() && !isStandalone()) {
        TS_LOG_INFO_IN(function, "WindowController=TSSAdvisorWindowController");
        window = makeWindow(AdvisorWindowKind::Classic);
        if (window) {
            window->showWindow();
            addAdvisorWindowController(window);
        }
        switchMessage();
        return window;
    }

    const QString shareType = text(request, "SHARE_TYPE");
    const QString sessionType = text(request, "SS_TYPE");
    if (platform::boolValue(request.value(QStringLiteral("isTrainingSession")))) {
        TS_LOG_INFO_IN(function, "Training mode session initiated.");
        closeAllLaunchWindows();
        if (const auto training = this->training())
            training->initiateTrainingScreenSharingWithInfo(request);
        // The training's request window manages itself: it is not listed.
        if (const auto unlisted = makeWindow(AdvisorWindowKind::Request))
            unlisted->makeKeyAndOrderFront();
        switchMessage();
        return nullptr;
    }

    if (delegate)
        delegate->setShareType(request.contains(QStringLiteral("SHARE_TYPE")) ? shareType
                               : sessionType == QLatin1String("SST")          ? QStringLiteral("SST")
                                                                              : QStringLiteral("SSR"));
    const bool requestCase = shareType == QLatin1String("SSR") ||
                             (shareType.isEmpty() && (sessionType == QLatin1String("TS") || sessionType == QLatin1String("RA")));
    const bool sharedSettingsCase =
        shareType == QLatin1String("SST") || (shareType.isEmpty() && sessionType == QLatin1String("SST"));
    if (requestCase) {
        TS_LOG_INFO_IN(function, "WindowController=TSScreenSharingRequestWindowController");
        window = makeWindow(AdvisorWindowKind::Request);
        if (window && !isStandalone()) {
            if (isAdvisorHasStandaloneAccess())
                closeAllStandAloneLaunchWindows();
            window->createSessionForCustomerFromQuilletWithInfo(request);
        }
        closeWindowsForTrainingSessions();
        if (window) {
            window->showWindow();
            addAdvisorWindowController(window);
            window->makeKeyAndOrderFront();
        }
    } else if (sharedSettingsCase) {
        TS_LOG_INFO_IN(function, "WindowController=SharedSettingsWindowController");
        const SharedSettingsOpener opener = sharedSettingsOpener();
        closeWindowsForTrainingSessions();
        if (opener)
            opener(isStandalone() ? std::nullopt : std::optional<QVariantMap>(request), request.size() < 2,
                   !isStandalone() && isAdvisorHasStandaloneAccess());
    } else {
        closeWindowsForTrainingSessions();
        if (const auto unlisted = makeWindow(AdvisorWindowKind::Request))
            unlisted->makeKeyAndOrderFront();
    }
    switchMessage();
    return window;
}

void TSMainViewController::showMaxSessionAlert(const std::shared_ptr<TSScreenSharingRequest>& request) {
    if (!request)
        return;
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    platform::Queue::main()->async([weak, lsid = text(request->userInfo(), "lsid")] {
        const auto self = weak.lock();
        if (const auto window = self ? self->windowForLsid(lsid) : nullptr)
            window->showWindow();
        // The advisor sees why no tab opened for the host's request.
        showCriticalAlert(QStringLiteral("LOC_ApplicationErrorTitle"), QStringLiteral("LOC_MaximumNumberOfSessions"));
    });
}

std::shared_ptr<TSBaseAdvisorWindowController> TSMainViewController::windowForLsid(const QString& lsid) const {
    for (const auto& controller : advisorWindowControllerArray()) {
        const auto shown = controller ? controller->requestSession() : nullptr;
        if (shown && text(shown->userInfo(), "lsid") == lsid)
            return controller;
    }
    return nullptr;
}

void TSMainViewController::closeAndUnlist(const std::function<bool(const std::shared_ptr<TSBaseAdvisorWindowController>&)>& select) {
    // A snapshot: closing a window may change the list.
    for (const auto& controller : advisorWindowControllerArray()) {
        if (!controller || !select(controller))
            continue;
        controller->close();
        removeAdvisorWindowController(controller);
    }
}

void TSMainViewController::closeWindowsForTrainingSessions() {
    const auto training = this->training();
    closeAndUnlist([&training](const std::shared_ptr<TSBaseAdvisorWindowController>& controller) {
        if (controller->windowKind() == AdvisorWindowKind::Request && controller->isTrainingSessionInitiated()) {
            if (training)
                training->stopTrainingSession();
            return true;
        }
        const auto request = controller->requestSession();
        return controller->windowKind() == AdvisorWindowKind::Classic && request &&
               platform::boolValue(request->userInfo().value(QStringLiteral("isTrainingSession")));
    });
}

void TSMainViewController::closeAllStandAloneLaunchWindows() {
    closeAndUnlist([](const std::shared_ptr<TSBaseAdvisorWindowController>& controller) {
        return controller->windowKind() == AdvisorWindowKind::Request && controller->isStandaloneSessionFromQuillet() &&
               !controller->requestSession();
    });
}

void TSMainViewController::closeAllLaunchWindows() {
    closeAndUnlist([](const std::shared_ptr<TSBaseAdvisorWindowController>& controller) {
        return controller->windowKind() == AdvisorWindowKind::Request && !controller->requestSession();
    });
}

} // namespace tessera
