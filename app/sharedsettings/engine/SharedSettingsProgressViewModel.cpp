/*
 * Drives one shared-settings screen sharing attempt from the first request to a connection, a
 * timeout or a failure. createSession takes over the controller's session view and calls
 * startSession. That calls start, which stores the completion, asks for the request timeout and
 * has establishSharedSettingSession build the hints that connectWithHints finally sends. The
 * framework's callbacks come back through the Delegate, while configuration values, timers and
 * notifications arrive in lambdas holding weak pointers. Timers run on the main queue, and mutex_
 * guards the shared fields; it is released before calls that may take it again.
 */
#include "app/sharedsettings/engine/SharedSettingsProgressViewModel.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSSessionRecoveryAttempter.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TSUtilityAlerts.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SSTLintelChannel.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/sharedsettings/engine/SharedSettingsEngineRules.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/TSUserSession.h"
#include "app/views/SessionRecoveryAttempter.h"
#include "platform/Bundle.h"
#include "platform/DateStyle.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"


namespace tessera {

namespace ss = sharedsettings;
using platform::screensharing::IXSMessageContext;
using platform::screensharing::ScreenSharingConnectionOptions;

namespace {

// The hints are not top-level options: both connecting methods nest their whole map under this one
// key.
const QString HintsKey = QStringLiteral("com.corvana.private.helmsway");

// Gives text only when the entry really is a string. A missing key or a number gives nullopt and
// is not converted, while an empty string counts as present.
std::optional<QString> entryText(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return platform::isString(value) ? std::optional(value.toString()) : std::nullopt;
}

// Folds three absences into one nullopt: no session, no initiation details, or initiation details
// without session details. Callers therefore need a single check before reading the token.
std::optional<SessionDetails> detailsOf(const std::shared_ptr<TSBaseShareSessionModel>& session) {
    if (!session)
        return std::nullopt;
    const std::optional<SessionInfo> info = session->sessionInitiationDetails();
    return info ? info->sessionDetails : std::nullopt;
}

} // namespace

// The session view's delegate: the framework's callbacks, to the engine.
class SharedSettingsProgressViewModel::Delegate : public platform::screensharing::ScreenSharingViewDelegate {
public:
    // The engine owns this delegate through delegate_, so a strong pointer back would keep both
    // alive for good.
    explicit Delegate(std::weak_ptr<SharedSettingsProgressViewModel> engine) : engine_(std::move(engine)) {}
    bool useAVConference() override {
        TS_LOG_INFO_IN("useAVConference", "useAVConference");
        return true;
    }
    void IXSServiceMessageReceived(const QVariantMap& message, const IXSMessageContext& context) override {
        // Locking keeps the engine alive until the call returns. A callback that comes after the
        // engine is gone is dropped, here and in the other callbacks.
        if (const auto engine = engine_.lock())
            engine->ixsServiceMessageReceived(message, context);
    }
    void IXSSessionDidEndWithInfo(const QVariantMap& info) override {
        if (const auto engine = engine_.lock())
            engine->ixsSessionDidEnd(info);
    }
    void IXSSessionWasDeclinedWithInfo(const QVariantMap& info) override {
        if (const auto engine = engine_.lock())
            engine->ixsSessionWasDeclined(info);
    }
    void connectDidFail(std::int32_t reason) override {
        if (const auto engine = engine_.lock())
            engine->connectDidFail(reason);
    }
    void authenticationDidFail(std::int32_t result) override {
        if (const auto engine = engine_.lock())
            engine->authenticationDidFail(result);
    }
    void sessionDidDisconnect() override {
        if (const auto engine = engine_.lock())
            engine->sessionDidDisconnect();
    }
    void sessionIsReady() override {
        if (const auto engine = engine_.lock())
            engine->sessionIsReady();
    }

private:
    std::weak_ptr<SharedSettingsProgressViewModel> engine_;
};

// --- the platform's session view ---------------------------------------------------------

void ScreenSharingSessionView::setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate) {
    view_.setDelegate(std::move(delegate));
}
void ScreenSharingSessionView::connectToURL(const QString& account, const ScreenSharingConnectionOptions& options) {
    view_.connectToURL(account, options);
}
void ScreenSharingSessionView::closeSession() {
    view_.closeSession();
}
void ScreenSharingSessionView::setViewerApp(int viewerApp) {
    view_.session().setViewerApp(viewerApp);
}
void ScreenSharingSessionView::setFillsWindow(bool fills) {
    view_.setFillsWindow(fills);
}
void ScreenSharingSessionView::setHidden(bool hidden) {
    view_.setHidden(hidden);
}
std::optional<QRect> ScreenSharingSessionView::windowFrame() const {
    const QWidget* window = view_.window();
    // QWidget::window() returns the widget itself when it has no window above it. That case gives
    // nullopt, so a view not yet placed in a window does not pass off its own geometry as the
    // window's.
    if (!window || window == &view_)
        return std::nullopt;
    return window->geometry();
}

// --- creation ---------------------------------------------------------------------------

std::shared_ptr<SharedSettingsProgressViewModel> SharedSettingsProgressViewModel::create(std::shared_ptr<const ApplicationMode> mode) {
    const auto engine = std::shared_ptr<SharedSettingsProgressViewModel>(new SharedSettingsProgressViewModel(std::move(mode)));
    // The delegate and the observer need a weak pointer to the engine, which exists only once a
    // shared_ptr owns it. They are therefore set up here and not in the constructor.
    engine->delegate_ = std::make_shared<Delegate>(engine);
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = engine;
    // The lambda holds the engine weakly so that the subscription does not keep it alive. The
    // token is kept because the destructor needs it to unsubscribe.
    engine->pushObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        SSTLintelChannel::sharedSettingsNotificationFromTWS, nullptr, [weak](const platform::Notification& notification) {
            if (const auto self = weak.lock())
                self->sharedSettingNotificationReceivedFromTWS(notification.userInfo);
        });
    return engine;
}

SharedSettingsProgressViewModel::SharedSettingsProgressViewModel(std::shared_ptr<const ApplicationMode> mode) : mode_(std::move(mode)) {}

// Callbacks already queued at this point do no harm to the fields, because each one has to lock a
// weak pointer first and that now fails.
SharedSettingsProgressViewModel::~SharedSettingsProgressViewModel() {
    platform::NotificationCenter::defaultCenter().removeObserver(pushObserver_);
    ssSessionRequestTimer_.cancel();
    reconnectingDurationTimer_.cancel();
}

std::shared_ptr<SharedSettingsProgressViewModel> SharedSettingsProgressViewModel::self() {
    // Valid only while a shared_ptr owns the engine: shared_from_this throws std::bad_weak_ptr
    // when called from the constructor or the destructor.
    return std::static_pointer_cast<SharedSettingsProgressViewModel>(shared_from_this());
}

std::shared_ptr<SharedSettingsSessionView> SharedSettingsProgressViewModel::sessionView() const {
    platform::MutexLock lock(mutex_);
    // The caller gets its own shared pointer, so it can use the view after the lock is gone, even
    // if createSession replaces the view meanwhile.
    return sessionView_;
}

SharedSettingsProgressViewModel::Completion SharedSettingsProgressViewModel::startupBlockCopy() const {
    platform::MutexLock lock(mutex_);
    // Returns a copy so that the completion can run without the lock. The one startSession passes
    // calls sessionView(), which takes mutex_ itself.
    return startupBlock_;
}

// --- start and connection -------------------------------------------------------------------

void SharedSettingsProgressViewModel::createSession(const std::shared_ptr<SharedSettingsProgressController>& controller) {
    TS_LOG_INFO_IN("createSession(_:)", "createSession(_:)");
    const auto view = controller ? controller->sessionView() : nullptr;
    // Without a controller or a view nothing is changed: an earlier controller and view stay in
    // place and no session starts.
    if (!view)
        return;
    {
        // The block ends the lock before startSession, which reaches start and takes mutex_ again
        // on the same thread.
        platform::MutexLock lock(mutex_);
        controller_ = controller;
        sessionView_ = view;
    }
    // The delegate must be in place before anything connects, or the first callbacks of the
    // attempt would reach nobody.
    view->setDelegate(delegate_);
    startSession(controller);
}

void SharedSettingsProgressViewModel::startSession(const std::shared_ptr<SharedSettingsProgressController>& controller) {
    TS_LOG_INFO_IN("startSession(with:)", "startSession(with:)");
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN("startSession(with:)", "startSession(with:)Active session not found.");
        return;
    }
    // The count of the previous attempt is cleared before the controller redraws, so the redraw
    // does not work from a stale value.
    session->progressViewDetailsModel()->setValidatedDeviceCount(QString());
    if (controller)
        controller->updateDeviceCountUI();
    TS_LOG_INFO_IN("startSession(with:)", "Starting session...");
    const std::weak_ptr<SharedSettingsProgressController> screen = controller;
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    // start keeps this completion in the engine, so a strong capture of the engine would make it
    // own itself. On an error the session view is hidden before the error is shown. With or
    // without an error, the controller is told last that a response was received.
    start({{QStringLiteral("TSShouldScaleSCreen"), true}}, [screen, weak](const platform::OptionalError& error) {
        const auto shown = screen.lock();
        if (error) {
            TS_LOG_INFO_IN("startSession(with:)", "ERROR: Screensharing not established");
            if (const auto engine = weak.lock())
                if (const auto view = engine->sessionView())
                    view->setHidden(true);
            if (shown)
                shown->showSessionError(*error);
        } else {
            TS_LOG_INFO_IN("startSession(with:)", "Screensharing established");
        }
        if (shown)
            shown->setScreensharingResponseReceived(true);
    });
}

// Stores the completion for later and does not call it itself, not even when it returns early for
// want of an active session.
void SharedSettingsProgressViewModel::start(const QVariantMap& options, Completion completion) {
    {
        platform::MutexLock lock(mutex_);
        startupBlock_ = completion;
    }
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN("start(withOptions:completionHandler:)", "start(withOptions:completionHandler:)Active session not found.");
        return;
    }
    // Only the exact text "YES" selects iOS. A missing entry, a boolean or "yes" in lower case all
    // select the Mac icon.
    const bool iOS = entryText(session->customerSessionInfo(), QStringLiteral("iOSSession")) == QStringLiteral("YES");
    const QString image = iOS ? QStringLiteral("greyiPhonesIcon") : QStringLiteral("greyiMacIcon");
    const auto view = sessionView();
    {
        platform::MutexLock lock(mutex_);
        privateUserInfo_.insert(QStringLiteral("CustomerDeviceModel"), image);
        privateUserInfo_.insert(QStringLiteral("CustomerDeviceModelSidePanel"), image);
        // The caller's options go in after the two icon entries, so an option with the same key
        // replaces the icon set above.
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            privateUserInfo_.insert(it.key(), it.value());
        isSystemReportNotOpen_ = true;
    }
    if (view)
        view->setDelegate(delegate_);
    session->progressViewDetailsModel()->setSessionUserInfoValue(QStringLiteral("isSystemReportNotOpen"), true);
    if (view)
        view->setFillsWindow(true);
    const QVariant restart = options.value(SessionRecoveryAttempter::SessionRestartKey);
    // A restart value of false installs the completion and drops closeBlock_. With true and a
    // completion already stored, closeBlock_ survives the restart. If the option is missing or is
    // neither a number nor a boolean, both blocks are left alone.
    if (platform::isNumber(restart) || platform::isBool(restart)) {
        platform::MutexLock lock(mutex_);
        if (!platform::boolValue(restart) || !startupBlock_) {
            startupBlock_ = completion;
            closeBlock_ = nullptr;
        }
    }
    if (view)
        view->setHidden(true);
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    // A configuration already loaded without the name arms no timeout; one
    // loaded later without it, the default one.
    const bool loadedBefore = TSConfigurationManager::isLoaded();
    // loadedBefore is read ahead of this call because the handler may run after a load has
    // finished, when it could no longer tell the two cases apart.
    TSConfigurationManager::configurationForName(QStringLiteral("SS_SESSION_TIMEOUT"), [weak, loadedBefore](const QVariant& value,
                                                                                                          const platform::OptionalError&) {
        const auto engine = weak.lock();
        // For example, with no value and loadedBefore true, no timer is armed; with no value and
        // loadedBefore false, the code goes on and sessionTimeoutSeconds supplies the seconds.
        if (!engine || (loadedBefore && !value.isValid()))
            return;
        const qint64 seconds = ss::sessionTimeoutSeconds(value);
        // Engine timers run on the main queue.
        mainQueue()->async([weak, seconds] {
            const auto armed = weak.lock();
            if (!armed)
                return;
            // Cancelling, arming and setting the flag happen under one lock, so
            // stopSessionRequestTimer sees the timer and its flag in step. Cancelling first keeps
            // a second start from leaving two timeouts running.
            platform::MutexLock lock(armed->mutex_);
            armed->ssSessionRequestTimer_.cancel();
            armed->ssSessionRequestTimer_ = mainQueue()->after(std::chrono::seconds(seconds), [weak] {
                if (const auto fired = weak.lock())
                    fired->ssSessionTimeout();
            });
            armed->sessionRequestTimerArmed_ = true;
        });
    });
    establishSharedSettingSession();
    session->progressViewDetailsModel()->setSessionUserInfoValue(QStringLiteral("MessageSupport"), false);
}

void SharedSettingsProgressViewModel::establishSharedSettingSession() {
    const char* const function = "establishSharedSettingSession()";
    const auto session = getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(function, "%sActive session not found.", function);
        return;
    }
    const auto progress = session->progressViewDetailsModel();
    // State left by the previous attempt (device state, messages, step update flag) is cleared
    // before the checks below, so it is gone even when one of them stops the attempt.
    progress->setSessionUserInfoValue(QStringLiteral("deviceState"), QVariant());
    {
        platform::MutexLock lock(mutex_);
        messageEvents_ = QVariantList();
    }
    progress->setSessionUserInfoValue(QStringLiteral("UpdatePergolaState"), false);
    const QVariantMap customer = session->customerSessionInfo();
    const std::optional<QString> account = entryText(customer, QStringLiteral("CUSTOMER_CORVANA_ID"));
    TS_LOG_DEBUG_IN(function, "Customer CorvanaID for making the session=%@", QuarkUtil::maskCustomerCorvanaIDWithCustomerID(account.value_or(QString())));
    const std::optional<SessionDetails> details = detailsOf(session);
    // Returning here or at the account check below means no connection and no reconnect timer. The
    // request timeout asked for in start is not affected by either return.
    if (!details) {
        TS_LOG_INFO_IN(function, "Shared Settings Session Details not Initiated");
        return;
    }
    if (!account) {
        TS_LOG_ERROR_IN(function, "Shared Settings session couldn't be established cause customer's Corvana ID was not found");
        return;
    }
    QVariantMap hints;
    // An absent token leaves the key out of the hints altogether, so the receiver can tell it from
    // an empty one.
    if (details->ssToken)
        hints.insert(QStringLiteral("sessionToken"), *details->ssToken);
    const QVariant unit = TSUserSession::currentSession()->info().value(QStringLiteral("advisorBusinessUnit"));
    if (platform::isString(unit))
        TS_LOG_DEBUG_IN(function, "SST:AdvisorBusinessUnit=%@", unit.toString());
    // The string test comes first, so toString is compared only for real text. A missing, empty or
    // "PW" unit gives "PW", and any other text, say "AB", gives "RQ".
    const QString name = !platform::isString(unit) || unit.toString().isEmpty() || unit.toString() == QLatin1String("PW")
                             ? QStringLiteral("PW")
                             : QStringLiteral("RQ");
    TS_LOG_DEBUG_IN(function, "SST:corvanaNameValue=%@", name);
    hints.insert(QStringLiteral("resourcepath"), QStringLiteral("/ValidateSSToken"));
    hints.insert(QStringLiteral("timeout"), platform::number(qint64(60)));
    hints.insert(QStringLiteral("isQSM"), false);
    hints.insert(QStringLiteral("shareType"), QStringLiteral("SST"));
    hints.insert(QStringLiteral("corvanaName"), name);
    const bool iOS = entryText(customer, QStringLiteral("iOSSession")) == QStringLiteral("YES");
    // The environment code: at once when the configuration is loaded, else
    // when it arrives; a configuration without it connects nothing.
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    // The handler may run after this method has returned, so hints, iOS and account are captured
    // by value and describe the customer as of this call.
    TSConfigurationManager::configurationForName(QStringLiteral("TS_ENVIRONMENT_CODE"), [weak, hints, iOS, account](
                                                                                           const QVariant& value, const platform::OptionalError&) {
        const auto engine = weak.lock();
        if (!engine)
            return;
        // Without a text value the attempt stops at the alert: connectWithHints is not reached, so
        // neither the connection nor the reconnect timer starts.
        if (!platform::isString(value)) {
            TSUtilityAlerts::showServerCommunicationErrorMessageWithTerminateAppOption(false);
            return;
        }
        // Captures are const in a lambda that is not mutable, so the environment code is added to
        // a copy.
        QVariantMap withEnvironment = hints;
        withEnvironment.insert(QStringLiteral("isprod"), value.toString());
        engine->connectWithHints(*account, withEnvironment, iOS);
    });
}

// The last part of establishSharedSettingSession, kept apart because it has to wait for the
// environment code. It logs under that method's name, so one attempt reads as one sequence.
void SharedSettingsProgressViewModel::connectWithHints(const QString& account, const QVariantMap& hints, bool iOS) {
    const char* const function = "establishSharedSettingSession()";
    TS_LOG_INFO_IN(function, "Shared Settings option to %@", payloadForLog(QVariant(hints)));
    ScreenSharingConnectionOptions options = ScreenSharingConnectionOptions::defaultOptions();
    options.setHints({{HintsKey, hints}});
    options.setCorvanaIDInviteMethod(2);
    if (iOS)
        options.setConnectingToIOSdevice(true);
    const auto view = sessionView();
    const std::optional<QRect> window = view ? view->windowFrame() : std::nullopt;
    // Keeps the window's current top left corner but not its size. A window at (200, 100)
    // measuring 800 by 600 is stored below as "{{200, 100}, {1020, 615}}"; without a window the
    // corner is (0, 0).
    const QRect screen(window ? window->topLeft() : QPoint(0, 0), QSize(1020, 615));
    {
        platform::MutexLock lock(mutex_);
        // The status code is reset before connectToURL, so a code set by a callback of the new
        // connection is not overwritten.
        terminationStatusCodeForTWS_ = -1;
        privateUserInfo_.insert(QStringLiteral("defaultScreenSize"), QStringLiteral("{{%1, %2}, {%3, %4}}")
                                                                       .arg(screen.x())
                                                                       .arg(screen.y())
                                                                       .arg(screen.width())
                                                                       .arg(screen.height()));
    }
    if (view)
        view->setViewerApp(5);
    TS_LOG_INFO_IN(function, "Connecting to %@", QuarkUtil::maskCustomerCorvanaIDWithCustomerID(account));
    if (view)
        view->connectToURL(account, options);
    // Comes after the connection request and does nothing if a reconnect timer is already armed,
    // so repeated connections do not push the running one back.
    startReconnectingTimer();
}

// Connects the current view again for the same customer, with an "invite" hint. Unlike
// connectWithHints, it sends no share type, name or invite method, leaves the termination status
// alone and starts no reconnect timer.
void SharedSettingsProgressViewModel::executeGettingSharedSettingAPI() {
    const auto session = getActiveSession();
    const std::optional<SessionDetails> details = detailsOf(session);
    if (!details) {
        TS_LOG_INFO_IN("executeGettingSharedSettingAPI()", "executeGettingSharedSettingAPI() Shared Settings sessionDetails not initiated");
        return;
    }
    ScreenSharingConnectionOptions options = ScreenSharingConnectionOptions::defaultOptions();
    QVariantMap hints;
    if (details->ssToken)
        hints.insert(QStringLiteral("sessionToken"), *details->ssToken);
    // Takes only a value that is already loaded and never waits for one. If there is none, the
    // hint is left out and the connection still goes ahead.
    const std::optional<QVariant> environment = TSConfigurationManager::loadedValueForName(QStringLiteral("TS_ENVIRONMENT_CODE"));
    if (environment && platform::isString(*environment))
        hints.insert(QStringLiteral("isprod"), environment->toString());
    hints.insert(QStringLiteral("resourcepath"), QStringLiteral("/ValidateSSToken"));
    hints.insert(QStringLiteral("timeout"), platform::number(qint64(60)));
    hints.insert(QStringLiteral("isQSM"), false);
    hints.insert(QStringLiteral("invite"), QStringLiteral("Settings"));
    options.setHints({{HintsKey, hints}});
    const QVariantMap customer = session->customerSessionInfo();
    if (entryText(customer, QStringLiteral("iOSSession")) == QStringLiteral("YES"))
        options.setConnectingToIOSdevice(true);
    const auto view = sessionView();
    if (view)
        view->setViewerApp(5);
    // Both the account and the view are needed. If either is missing the method ends without a
    // connection or a log line.
    if (const auto account = entryText(customer, QStringLiteral("CUSTOMER_CORVANA_ID")); account && view)
        view->connectToURL(*account, options);
}

// --- timers --------------------------------------------------------------------------------

void SharedSettingsProgressViewModel::startReconnectingTimer() {
    {
        // This early test only saves a configuration lookup. The flag is set much later, on the
        // main queue, so the test is repeated there.
        platform::MutexLock lock(mutex_);
        if (reconnectTimerArmed_)
            return;
    }
    const std::weak_ptr<SharedSettingsProgressViewModel> weak = self();
    TSConfigurationManager::configurationForName(QStringLiteral("IXS_CACHE_LOAD_INTERVAL"), [weak](const QVariant& value, const platform::OptionalError&) {
        // A value that does not yield an integer arms no timer, as no default interval is used
        // here.
        const std::optional<qint64> seconds = ss::decimalInteger(value);
        if (!seconds || !weak.lock())
            return;
        TS_LOG_INFO_IN("startReconnectingTimer()", "startReconnectingTimer()%lld", *seconds);
        mainQueue()->async([weak, seconds] {
            const auto engine = weak.lock();
            if (!engine)
                return;
            platform::MutexLock lock(engine->mutex_);
            // Two calls made before the configuration arrives both pass the first test. The first
            // block to run here arms the timer, and the second finds the flag set and leaves.
            if (engine->reconnectTimerArmed_)
                return;
            engine->reconnectTimerArmed_ = true;
            engine->reconnectingDurationTimer_ = mainQueue()->after(std::chrono::seconds(*seconds), [weak] {
                const auto fired = weak.lock();
                if (!fired)
                    return;
                // The timer fires once, but its flag would stay set. Clearing it before the token
                // is validated lets a connection made as a result arm a new timer.
                fired->stopReconnectingTimer();
                // The result is ignored here; what follows from it is left to validateSSToken.
                fired->validateSSToken([](bool) {});
            });
        });
    });
}

void SharedSettingsProgressViewModel::stopReconnectingTimer() {
    platform::MutexLock lock(mutex_);
    // The timer and its flag change together under the lock; with the flag left set,
    // startReconnectingTimer would refuse to arm again.
    reconnectingDurationTimer_.cancel();
    reconnectTimerArmed_ = false;
}

void SharedSettingsProgressViewModel::stopSessionRequestTimer() {
    platform::MutexLock lock(mutex_);
    ssSessionRequestTimer_.cancel();
    sessionRequestTimerArmed_ = false;
}

void SharedSettingsProgressViewModel::ssSessionTimeout() {
    {
        platform::MutexLock lock(mutex_);
        // Guards against a timeout that was already on its way when stopSessionRequestTimer ran:
        // with the flag cleared, it must not end the session.
        if (!sessionRequestTimerArmed_)
            return;
    }
    // A timeout takes the same path as an end reported by the framework, told apart by its REASON
    // text. It is called outside the lock because the engine's methods take mutex_ themselves.
    ixsSessionDidEnd({{QStringLiteral("REASON"), QStringLiteral("Session Timeout")}});
    stopSessionRequestTimer();
}

bool SharedSettingsProgressViewModel::hasReconnectTimer() const {
    platform::MutexLock lock(mutex_);
    // Reports the flag, so it stays false after startReconnectingTimer returns until the interval
    // has arrived and the main queue has armed the timer.
    return reconnectTimerArmed_;
}

bool SharedSettingsProgressViewModel::hasSessionRequestTimer() const {
    platform::MutexLock lock(mutex_);
    return sessionRequestTimerArmed_;
}

// --- state ------------------------------------------------------------------------------------

QVariantMap SharedSettingsProgressViewModel::privateUserInfo() const {
    platform::MutexLock lock(mutex_);
    // The copy is made under the lock and is the caller's own: later inserts by the engine do not
    // show in it.
    return privateUserInfo_;
}
qint64 SharedSettingsProgressViewModel::terminationStatusCodeForTWS() const {
    platform::MutexLock lock(mutex_);
    // Reads -1 from the moment connectWithHints begins an attempt until a new code is stored.
    return terminationStatusCodeForTWS_;
}
QString SharedSettingsProgressViewModel::terminationStatusMessageForTWS() const {
    platform::MutexLock lock(mutex_);
    return terminationStatusMessageForTWS_;
}
bool SharedSettingsProgressViewModel::retryIXS() const {
    platform::MutexLock lock(mutex_);
    return retryIXS_;
}
bool SharedSettingsProgressViewModel::ignoreRetryIXS() const {
    platform::MutexLock lock(mutex_);
    return ignoreRetryIXS_;
}
void SharedSettingsProgressViewModel::setIgnoreRetryIXS(bool ignore) {
    platform::MutexLock lock(mutex_);
    ignoreRetryIXS_ = ignore;
}
std::optional<QVariantList> SharedSettingsProgressViewModel::messageEvents() const {
    platform::MutexLock lock(mutex_);
    // An empty list differs from nullopt: establishSharedSettingSession stores an empty list as
    // soon as it finds an active session, before any message has come in.
    return messageEvents_;
}
bool SharedSettingsProgressViewModel::isCloseRequestCameFromQuillet() const {
    platform::MutexLock lock(mutex_);
    return isCloseRequestCameFromQuillet_;
}
bool SharedSettingsProgressViewModel::hasStartupBlock() const {
    platform::MutexLock lock(mutex_);
    // True says only that a completion is held, not that a connection was tried, because start
    // stores it before looking for an active session.
    return bool(startupBlock_);
}

} // namespace tessera
