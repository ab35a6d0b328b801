// The way out of the application (the termination decision and its clean-up)
// and what reachability reports do to the application.

#include "app/shell/TSSAppDelegate.h"
#include "app/shell/TSSAppDelegateImpl.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/session/TSSOstromHelper.h"
#include "app/foundation/TSUtility.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSRestrictedAccess.h"
#include "frameworks/networking/LTScreenRecorderHelper.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/Queue.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <mutex>

namespace tessera {

namespace {

// The window of the application in front, or the first shown: a window or a
// dialog, not a pop-up, a tool tip or a window's overlay.
QWidget* frontmostShownWindow() {
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

platform::Mutex timerQueueMutex;
platform::QueuePtr testTimerQueue TESSERA_GUARDED_BY(timerQueueMutex);

// How long the end waits for the capture service to finish its movies.
constexpr std::chrono::seconds RecordingStopPatience{5};

// Reachability statuses.
enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

int networkStatus(const std::optional<platform::Reachability::Flags>& flags) {
    if (!flags)
        return -1;
    return (*flags & platform::Reachability::Reachable) ? ReachableViaWiFi : NotReachable;
}

} // namespace

platform::QueuePtr TSSAppDelegate::timerQueue() {
    platform::MutexLock lock(timerQueueMutex);
    return testTimerQueue ? testTimerQueue : platform::Queue::main();
}

void TSSAppDelegate::setTimerQueueForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(timerQueueMutex);
    testTimerQueue = std::move(queue);
}

// --- termination --------------------------------------------------------------------------------

platform::Application::TerminateReply TSSAppDelegate::applicationShouldTerminate() {
    using Reply = platform::Application::TerminateReply;
    const auto session = TSUserSession::currentSession();
    const QVariant passwellError = session ? session->info().value(QStringLiteral("passwellError")) : QVariant();
    const auto controller = coordinator();
    const bool requestExists = controller->isRequestSessionObjectExistsForAdvisorWindowController();
    const int state = controller->applicationState();
    const bool offline = state == TSMainViewController::Offline;
    if (offline && !requestExists) {
        removeAllNotificationBeforeClose();
        return Reply::Now;
    }
    if (platform::isString(passwellError) && passwellError.toString() == QLatin1String("YES")) {
        removeAllNotificationBeforeClose();
        return Reply::Now;
    }
    TS_LOG_INFO_IN("-[TSSAppDelegate applicationShouldTerminate:]", "AppState=%ld", qint64(state));
    if (!offline && requestExists && !controller->closeAllAdvisorWindowsAndQuitApp(true))
        return Reply::Cancel;

    {
        platform::MutexLock lock(d_->mutex);
        d_->terminationPending = true;
    }
    // The preference upload and the shutdown event go out; the quit waits
    // for both, but not for long.
    auto pending = std::make_shared<std::atomic<int>>(2);
    const auto alive = weakPtr();
    const auto sent = [this, alive, pending] {
        if (pending->fetch_sub(1) == 1)
            timerQueue()->async([this, alive] {
                if (alive.get())
                    cleanupAtTerminate();
            });
    };
    std::make_shared<TSPreferencesManager>()->updateTSPreferencesAPI(sent);
    TSEventManager::logEventWithEventId(3119, QStringLiteral("Tessera Is Going To Shutdown "), sent);

    if (offline) {
        removeAllNotificationBeforeClose();
    } else if (!controller->isStandalone()) {
        const auto link = TSCommunicationChannel::channelWithIdentifier(1);
        if (link && link->communicationState() == 1) {
            controller->closeAllAdvisorWindowsAndQuitApp(false);
            removeAllNotificationBeforeClose();
        }
    }
    timerQueue()->after(TerminationPatience, [this, alive] {
        if (alive.get())
            cleanupAtTerminate();
    });
    return Reply::Later;
}

namespace {

// Whether the metadata folder holds a movie or screenshot that the upload
// service takes (a finished movie, a screenshot's upload copy).
bool metadataToUpload() {
    const QString folder = TSUtility::getMetaDataFolder();
    if (folder.isEmpty())
        return false;
    for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("*.MOV"), QStringLiteral("SCREENSHOT_*.png")}, QDir::Files)) {
        if (file.size() > 0 && !file.isSymLink() && !file.fileName().startsWith(QLatin1String("SCREENSHOT_tmp_")))
            return true;
    }
    return false;
}

// Whether a movie in the metadata folder still has its partial name: one
// whose recording ended with its window is finished by the capture service
// a moment later.
bool movieBeingFinished() {
    const QString folder = TSUtility::getMetaDataFolder();
    return !folder.isEmpty() && !QDir(folder).entryList({QStringLiteral("*.MOV.part")}, QDir::Files).isEmpty();
}

} // namespace

void TSSAppDelegate::cleanupAtTerminate() {
    {
        platform::MutexLock lock(d_->mutex);
        if (!std::exchange(d_->terminationPending, false))
            return;
    }
    removeAllNotificationBeforeClose();
    removeAllSPXFiles();
    // The movies being recorded are finished, and the upload service stores
    // them (and what else the folder holds) before it ends with us.
    if (!LTScreenRecorderHelper::stopAllRecordings(RecordingStopPatience))
        TS_LOG_INFO_IN("-[TSSAppDelegate cleanupAtTerminate]", "The screen recording did not end in time.");
    const auto uploads = TSSOstromHelper::sharedInstance();
    if (!uploads || !uploads->pOstromUploaderHelper()) {
        platform::Application::replyToApplicationShouldTerminate(true);
        return;
    }
    // A movie that its capture service is still finishing (its window closed
    // before, so no recording is left to wait for) is waited for a while too,
    // then stored with the rest.
    const auto now = std::chrono::steady_clock::now();
    const auto finishing = now + RecordingStopPatience;
    const auto deadline = now + UploadPatience;
    const auto alive = weakPtr();
    auto uploading = std::make_shared<bool>(false);
    auto check = std::make_shared<std::function<void()>>();
    *check = [alive, uploads, finishing, deadline, uploading, weakCheck = std::weak_ptr<std::function<void()>>(check)] {
        if (!alive.get())
            return;
        const auto now = std::chrono::steady_clock::now();
        const bool toUpload = metadataToUpload();
        if (toUpload && !*uploading) {
            TS_LOG_INFO_IN("-[TSSAppDelegate cleanupAtTerminate]", "Waiting for the upload of the recordings and screenshots");
            uploads->uploadMetaData();
            *uploading = true;
        }
        if (now < deadline && (toUpload || (now < finishing && movieBeingFinished()))) {
            if (const auto next = weakCheck.lock())
                timerQueue()->after(std::chrono::milliseconds(toUpload ? 500 : 100), [next] { (*next)(); });
            return;
        }
        if (toUpload || movieBeingFinished())
            TS_LOG_INFO_IN("-[TSSAppDelegate cleanupAtTerminate]", "Some recordings or screenshots are stored at the next launch");
        platform::Application::replyToApplicationShouldTerminate(true);
    };
    (*check)();
}

void TSSAppDelegate::applicationWillTerminate() {
    // The movies being recorded are finished before the application ends.
    if (!LTScreenRecorderHelper::stopAllRecordings(RecordingStopPatience))
        TS_LOG_INFO_IN("-[TSSAppDelegate applicationWillTerminate:]", "The screen recording did not end in time.");
    removeAllSPXFiles();
    removeAllNotificationBeforeClose();
    if (const auto link = TSCommunicationChannel::channelWithIdentifier(1))
        link->stopWithBlock(nullptr);
    (void)platform::UserDefaults::standardUserDefaults()->setObject(QString(), QStringLiteral("launchToken"));
}

void TSSAppDelegate::removeAllNotificationBeforeClose() {
    NotificationManager::removeAllDeliveredNotifications();
}

void TSSAppDelegate::removeAllSPXFiles() {
    QDir temporary(platform::Paths::temporary());
    for (const QString& name : temporary.entryList(QDir::Files | QDir::Hidden))
        if (name.endsWith(QLatin1String(".spx")))
            temporary.remove(name);
}

// --- reachability ----------------------------------------------------------------------------

void TSSAppDelegate::startInternetReachability() {
    // The application reaches the internet through its web service.
    const auto webService = std::dynamic_pointer_cast<TSTWSChannel>(TSCommunicationChannel::channelWithIdentifier(0));
    const QString host = webService ? QUrl(webService->baseURL()).host() : QString();
    startReachability(host, /*storage=*/false);
}

void TSSAppDelegate::startStorageReachability() {
    startReachability(TSEnvironmentTable::current().storageHostName, /*storage=*/true);
}

void TSSAppDelegate::startReachability(const QString& host, bool storage) {
    const auto monitor = platform::Reachability::withName(host);
    if (!monitor) {
        TS_LOG_INFO_IN("-[TSSAppDelegate updateInterfaceWithReachability:]", "No host to watch for %@",
                       storage ? QStringLiteral("the storage service") : QStringLiteral("the internet"));
        return;
    }
    {
        platform::MutexLock lock(d_->mutex);
        (storage ? d_->ostReach : d_->hostReach) = monitor;
    }
    const auto alive = weakPtr();
    const std::weak_ptr<platform::Reachability> weakMonitor = monitor;
    monitor->setCallback([this, alive, weakMonitor](platform::Reachability::Flags) {
        const auto reporting = weakMonitor.lock();
        if (!alive.get() || !reporting)
            return;
        TS_LOG_INFO_IN("-[TSSAppDelegate reachabilityChanged:]", "reachabilityChanged:START");
        updateInterfaceWithReachability(reporting);
        TS_LOG_INFO_IN("-[TSSAppDelegate reachabilityChanged:]", "reachabilityChanged:END");
    });
    monitor->scheduleOnQueue(platform::Queue::main());
    updateInterfaceWithReachability(monitor);
}

std::shared_ptr<platform::Reachability> TSSAppDelegate::hostReach() const {
    platform::MutexLock lock(d_->mutex);
    return d_->hostReach;
}

std::shared_ptr<platform::Reachability> TSSAppDelegate::ostReach() const {
    platform::MutexLock lock(d_->mutex);
    return d_->ostReach;
}

void TSSAppDelegate::updateInterfaceWithReachability(const std::shared_ptr<platform::Reachability>& monitor) {
    const char* const function = "-[TSSAppDelegate updateInterfaceWithReachability:]";
    TS_LOG_INFO_IN(function, "updateInterfaceWithReachability:START");
    const int status = monitor ? networkStatus(monitor->flags()) : NotReachable;
    const bool internet = monitor && monitor == hostReach();
    const bool storage = monitor && monitor == ostReach();
    QString statusText;
    if (status == ReachableViaWiFi) {
        if (internet) {
            statusText = QStringLiteral("Reachable WiFi");
            setIsReachable(true);
        } else if (storage) {
            TS_LOG_INFO_IN(function, "OstromHA=Reachable");
            setIsOstromReachable(true);
        }
    } else if (status == NotReachable) {
        if (internet) {
            statusText = QStringLiteral("Oops! Please check your internet connection");
            setIsReachable(false);
        } else if (storage) {
            TS_LOG_INFO_IN(function, "OstromHA=NotReachable");
            setIsOstromReachable(false);
        }
        confirmLossOfReachability(monitor);
    }
    TS_LOG_INFO_IN(function, "Internet_Status= %@", statusText);
    TS_LOG_INFO_IN(function, "updateInterfaceWithReachability:END");
}

void TSSAppDelegate::confirmLossOfReachability(const std::shared_ptr<platform::Reachability>& monitor) {
    // One failed check may be a passing blip: the application goes offline,
    // for good, only when the monitor's next check still fails.
    const auto goOffline = [monitor, weakCoordinator = std::weak_ptr(coordinator())] {
        TS_LOG_INFO_IN("-[TSSAppDelegate updateInterfaceWithReachability:]", "kTSOffline Internet is NotReachable--->%@",
                       monitor ? monitor->hostName() : QStringLiteral("(none)"));
        if (const auto coordinator = weakCoordinator.lock())
            coordinator->setApplicationState(TSMainViewController::Offline);
    };
    if (!monitor) {
        goOffline();
        return;
    }
    const auto alive = weakPtr();
    timerQueue()->after(platform::Reachability::CheckInterval + std::chrono::seconds(1), [alive, monitor, goOffline] {
        if (!alive.get())
            return;
        if (networkStatus(monitor->flags()) != ReachableViaWiFi)
            goOffline();
    });
}

void TSSAppDelegate::closeIdleWindow() {
    if (d_->idleWindow.window) {
        d_->idleWindow.window->close();
        d_->idleWindow = {};
    }
    TSRestrictedAccess::sharedRestrictedAccess().closeIdleWindow();
}

void TSSAppDelegate::setIdleWindowMaker(std::function<IdleWindow()> maker) {
    d_->makeIdleWindow = std::move(maker);
}

QWidget* TSSAppDelegate::idleWindow() const {
    return d_->idleWindow.window;
}

bool TSSAppDelegate::applicationShouldHandleReopen(bool) {
    TS_LOG_FUNCTION("-[TSSAppDelegate applicationShouldHandleReopen:hasVisibleWindows:]");
    if (TSRestrictedAccess::sharedRestrictedAccess().showRestrictedWindow(shareType()))
        return true;
    const auto controller = coordinator();
    const QVariant tesseraId = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"));
    if (tesseraId.toString().toLongLong() <= 0)
        return true;
    if (controller->isStandalone()) {
        // This desktop has no menu bar without a window: a standalone advisor
        // starts Tessera again to get one in front, or, when none shows, the
        // request window that File > New Screen Sharing Window opens.
        if (QWidget* shown = frontmostShownWindow())
            bringWindowForward(shown);
        else
            createNewWindowController();
        return true;
    }
    const int open = controller->getActiveAdvisorWindowControllersCount();
    closeIdleWindow();
    const QString businessUnit = platform::stringValue(TSUserSession::currentSession()->info().value(QStringLiteral("advisorBusinessUnit")));
    controller->setHostApp(businessUnit == QLatin1String("PW") ? QStringLiteral("Bastion") : QStringLiteral("Lumenor"));
    if (open > 0 || !d_->makeIdleWindow)
        return true;
    d_->idleWindow = d_->makeIdleWindow();
    if (d_->idleWindow.window)
        bringWindowForward(d_->idleWindow.window);
    return true;
}

void TSSAppDelegate::keepAStandaloneWindow() {
    if (d_->lastWindowClosed || !QCoreApplication::instance())
        return;
    const auto alive = weakPtr();
    // Looked at on the next turn: a window that replaces the one closing (the
    // session's after the training sheet) is open by then, and a quit has
    // begun signing out.
    const auto lookAgain = [alive] {
        platform::Queue::main()->async([alive] {
            if (TSSAppDelegate* self = alive.get())
                self->openRequestWindowWhenNoneShows();
        });
    };
    d_->lastWindowClosed = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, qApp, lookAgain);
    d_->windowListObserver = coordinator()->addAdvisorWindowControllerArrayObserver(
        [lookAgain](const TSMainViewController::WindowList&, const TSMainViewController::WindowList& now) {
            if (now.empty())
                lookAgain();
        });
}

void TSSAppDelegate::openRequestWindowWhenNoneShows() {
    const auto controller = coordinator();
    if (!controller->isStandalone() || controller->isSigningOut() || controller->applicationState() == TSMainViewController::Offline ||
        TSLiveMonitoringHandler::getInstance()->isLiveMonitoringInProgress())
        return;
    if (platform::stringValue(TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"))).toLongLong() <= 0)
        return;
    if (frontmostShownWindow())
        return;
    TS_LOG_INFO_IN("-[TSSAppDelegate keepAStandaloneWindow]", "No window left: the request window opens again");
    createNewWindowController();
}

void TSSAppDelegate::updateInterfaceWithUploadHostReachability() {
    updateInterfaceWithReachability(ostReach());
}

} // namespace tessera
