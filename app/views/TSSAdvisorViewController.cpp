/*
 * Runs one session tab: it builds the widgets, starts and stops the screen sharing session and
 * turns its results into either the customer's screen or a message panel. The constructor builds
 * the view before it subscribes to notifications, since their handlers read the widgets.
 * startSessionWithModelObject() attaches the session, which also moves the resume observer to it,
 * and a failed start ends in updateErrorScreenWithError(). Resume answers reach
 * handleResumeResult() through that observer, and stopSession() closes the recording, the window
 * list entry and the session in that order. Callbacks hold a weak pointer to the controller and
 * test it before they touch a member.
 */
#include "app/views/TSSAdvisorViewController.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/SignInNeighbours.h"
#include "app/views/TSSAdvisorViewControllerWidgets.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/TSUserSession.h"
#include "app/views/SessionViewControls.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSClickableTextField.h"
#include "app/views/TSSessionViewControllerDelegate.h"
#include "app/views/ViewNeighbours.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>


namespace tessera {

namespace {

// Indexed by the Step value: buildView() gives title n to marker n, so the order here has to
// follow the enum.
const char* const StepTitleKeys[] = {"LOC_CustomerIDValidation", "LOC_DevicesFound", "LOC_DeviceRecivedInvitation",
                                     "LOC_InviteTcAccepted", "LOC_CustomerSessionStatus"};

// Opens the diagnostics companion for the help link.
class HelpLink : public TSClickableTextFieldDelegate {
public:
    void didClickHyperlink() override {
        TAV_LOG_FUNCTION("-[TSSAdvisorViewController didClickHyperlink]");
        TS_LOG_INFO("%s", "didClickHyperlink");
    }
};

} // namespace

TSSAdvisorViewController::TSSAdvisorViewController()
    : view_(new QWidget), widgets_(std::make_unique<Widgets>()), helpLinkDelegate_(std::make_shared<HelpLink>()) {
    // Fills widgets_, which initializePergolaFlow() and the notification handlers below depend on.
    buildView();
    initializePergolaFlow();
    // Notifications from any sender.
    const auto alive = weak_.weakPtr();
    // The weak pointer is tested inside the work given to onMain(), not when the notification
    // arrives, so a tab destroyed while the work is queued is noticed. The returned token is kept
    // for the destructor.
    notificationTokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("AutoRegistrationStatus"), nullptr, [this, alive](const platform::Notification&) {
            onMain([this, alive] {
                if (alive.get())
                    autoRegistrationStatus();
            });
        }));
    notificationTokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("DeviceInformation"), nullptr, [this, alive](const platform::Notification&) {
            onMain([this, alive] {
                if (alive.get())
                    generateDeviceInformation();
            });
        }));
}

TSSAdvisorViewController::~TSSAdvisorViewController() {
    for (quint64 token : notificationTokens_)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    // The session is held weakly and can outlive the tab, so the observer is taken off it here. A
    // token of 0 means that none is registered.
    if (const auto observed = observedSession_.lock(); observed && resumeObserver_)
        observed->info().removeObserver(resumeObserver_);
    // A view still in a window goes with the tab.
    delete view_.data();
}

// The "TSSessionViewController" builder: the progress panel over the busy
// indicator, the error panel, and the customer's screen.
void TSSAdvisorViewController::buildView() {
    view_->setObjectName(QStringLiteral("sessionTab"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);

    Widgets& w = *widgets_;
    // The panels stand at the top while the customer's screen is hidden; once
    // it shows, it takes the room left.
    auto* setup = new QWidget(view_);
    auto* panels = new QVBoxLayout(setup);
    panels->setContentsMargins(0, 0, 0, 0);
    w.pergolaStateFlow = new QWidget(setup);
    w.pergolaStateFlow->setObjectName(QStringLiteral("pergolaStateFlow"));
    auto* steps = new QHBoxLayout(w.pergolaStateFlow);
    // Five step columns with a connecting box after each of the first four: steps 0 to 3 add one,
    // and step 4 ends the row without it.
    for (int step = 0; step < 5; ++step) {
        auto* column = new QVBoxLayout();
        w.markers[step] = new TSPergolaProgressButton(w.pergolaStateFlow);
        w.markers[step]->setFixedSize(24, 24);
        w.titles[step] = new QLabel(localizedText(QString::fromLatin1(StepTitleKeys[step])), w.pergolaStateFlow);
        w.titles[step]->setAlignment(Qt::AlignHCenter);
        column->addWidget(w.markers[step], 0, Qt::AlignHCenter);
        column->addWidget(w.titles[step]);
        steps->addLayout(column);
        if (step < 4)
            steps->addWidget(new TSPergolaProgressBox(w.pergolaStateFlow));
    }
    panels->addWidget(w.pergolaStateFlow);
    w.deviceSessionInfoMessage = new QLabel(setup);
    w.deviceSessionInfoMessage->setObjectName(QStringLiteral("lblDeviceSessionInfoMessage"));
    w.deviceSessionInfoMessage->setWordWrap(true);
    w.deviceSessionInfoMessage->setContentsMargins(9, 0, 9, 0);
    panels->addWidget(w.deviceSessionInfoMessage);

    w.progressIndicator = new QProgressBar(setup);
    // Equal minimum and maximum make Qt show a busy bar without a percentage.
    w.progressIndicator->setRange(0, 0);
    w.progressIndicator->hide();
    w.progressLabel = new QLabel(setup);
    w.progressLabel->hide();
    panels->addWidget(w.progressIndicator);
    panels->addWidget(w.progressLabel);

    w.errorOptionsView = new QWidget(setup);
    w.errorOptionsView->setObjectName(QStringLiteral("errorOptionsView"));
    auto* errors = new QVBoxLayout(w.errorOptionsView);
    w.errorMessageLabel = new QLabel(w.errorOptionsView);
    w.errorMessageLabel->setWordWrap(true);
    errors->addWidget(w.errorMessageLabel);
    w.helpLinkLabel = new TSClickableTextField(localizedText(QStringLiteral("LOC_HelpLinkMessage")), QString(), w.errorOptionsView);
    errors->addWidget(w.helpLinkLabel);
    auto* buttons = new QHBoxLayout();
    w.errorEndSessionButton = new TSErrorButton(w.errorOptionsView);
    w.errorRetryButton = new TSErrorButton(w.errorOptionsView);
    buttons->addWidget(w.errorEndSessionButton);
    buttons->addWidget(w.errorRetryButton);
    errors->addLayout(buttons);
    // With view_ as the context object the connection ends when the view is destroyed. The button
    // is read from widgets_ at the click.
    QObject::connect(w.errorRetryButton, &QPushButton::clicked, view_, [this] { errorRecovery(widgets_->errorRetryButton); });
    QObject::connect(w.errorEndSessionButton, &QPushButton::clicked, view_,
                     [this] { errorEndSession(widgets_->errorEndSessionButton); });
    w.errorOptionsView->hide();
    panels->addWidget(w.errorOptionsView);
    panels->addStretch(1);
    layout->addWidget(setup);

    screenSharingView_ = new platform::screensharing::ScreenSharingView(view_);
    // Stretch 1 against the default 0 of the panel area gives the spare height to the screen view
    // whenever it is visible.
    layout->addWidget(screenSharingView_, 1);
    // What a screen reader says when the customer's screen has the keyboard.
    screenSharingView_->frameBufferView()->setAccessibleName(localizedText(QStringLiteral("LOC_SharedScreenAccessibleName")));

    w.helpLinkLabel->setHyperlink(localizedText(QStringLiteral("LOC_Here")));
    w.helpLinkLabel->setClickDelegate(helpLinkDelegate_);
}

void TSSAdvisorViewController::onMain(std::function<void()> work) {
    // On the main thread the work runs at once and is finished when onMain() returns; from other
    // threads it is queued and the caller goes on. Callers must therefore not count on either
    // order.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    platform::Queue::main()->async(std::move(work));
}

std::shared_ptr<TSScreenSharingSession> TSSAdvisorViewController::session() const {
    return session_.lock();
}

void TSSAdvisorViewController::setSession(std::weak_ptr<TSScreenSharingSession> session) {
    session_ = std::move(session);
    // Each change of session goes through observe(), so that resume answers come from the new
    // session and no longer from the old one.
    observe();
}

void TSSAdvisorViewController::setWindow(std::weak_ptr<TSBaseAdvisorWindowController> window) {
    window_ = std::move(window);
}

void TSSAdvisorViewController::setDelegate(std::weak_ptr<TSSessionViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
}

// One observation of the session's resume result, whatever the number of
// appearances; it moves with the session.
void TSSAdvisorViewController::observe() {
    const auto current = session_.lock();
    const auto observed = observedSession_.lock();
    // Also covers the case where both are empty. Setting the same session again therefore adds no
    // second observer, which would handle each resume answer twice.
    if (current == observed)
        return;
    if (observed && resumeObserver_)
        observed->info().removeObserver(resumeObserver_);
    // Cleared before the early return below, so that with no session the stored token does not
    // refer to an observer already removed.
    resumeObserver_ = 0;
    observedSession_ = current;
    if (!current)
        return;
    const auto alive = weak_.weakPtr();
    resumeObserver_ = current->info().addObserver(SessionInfoKey::resumeResultKey,
                                                  [this, alive](const QString&, const QVariant&, const QVariant& now) {
                                                      // An invalid value means the key holds no answer,
                                                      // for instance after it was cleared, so there is
                                                      // nothing to handle.
                                                      if (!now.isValid())
                                                          return;
                                                      // Queued even when already on the main thread, so
                                                      // the views do not change inside the session's own
                                                      // observer callback.
                                                      platform::Queue::main()->async([this, alive, now] {
                                                          if (alive.get())
                                                              handleResumeResult(now);
                                                      });
                                                  });
}

QWidget* TSSAdvisorViewController::view() const {
    // view_ is a QPointer: this is null once a window that took the view has destroyed it.
    return view_;
}

platform::screensharing::ScreenSharingView* TSSAdvisorViewController::screenSharingView() const {
    return screenSharingView_;
}

QVariantMap TSSAdvisorViewController::info() const {
    const auto current = session();
    // Without a session the map is empty and lookups give invalid values, so callers need no
    // session check of their own.
    return current ? current->userInfo() : QVariantMap();
}

QString TSSAdvisorViewController::getMaskCorvanaID() const {
    return TSUtility::customerCorvanaIDWithUserInfo(info()).value_or(QString());
}

// --- start, stop, resume ----------------------------------------------------------

void TSSAdvisorViewController::startSessionWithModelObject(const std::shared_ptr<TSScreenSharingSession>& session,
                                                           StartHandler handler) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController startSessionWithModelObject]");
    // With no session, or once the screen view is destroyed, nothing starts and the handler is not
    // called.
    if (!session || !screenSharingView_)
        return;
    // Comes first so that info() already reads from this session in the steps below.
    setSession(session);
    // A token from an earlier start is kept and not requested again.
    if (!narwhalToken_)
        getNarwhalToken();
    // What an earlier attempt left in the session is cleared before updateDeviceCountUI()
    // refreshes the panel and before the connection can report new values.
    isIXSCountCame_ = false;
    session->setUserInfoValue(QStringLiteral("count"), QVariant());
    session->setUserInfoValue(SessionInfoKey::invitationAccepted, QVariant());
    session->setUserInfoValue(SessionInfoKey::sessionEndedReason, QStringLiteral(""));
    updateDeviceCountUI();
    // The view has to be in place before the start; the success branch reads its list of screens.
    session->setSessionView(std::make_shared<PlatformSessionView>(screenSharingView_));
    TS_LOG_INFO("Starting screensharing...");
    // A weak reference, so that the pending start callback does not keep the session alive.
    const std::weak_ptr<TSScreenSharingSession> weakSession = session;
    session->startWithOptions({{SessionInfoKey::shouldScaleScreen, true}},
                              [this, alive = weak_.weakPtr(), weakSession, handler](const QVariant&,
                                                                                                const platform::OptionalError& error) {
                                  // For a tab that is gone the callback ends here, without calling
                                  // the handler.
                                  if (!alive.get())
                                      return;
                                  const auto started = weakSession.lock();
                                  if (error) {
                                      TS_LOG_INFO("ERROR: Screensharing not established");
                                      // Only the first end time is stored. If a start fails at
                                      // 10:00 and the advisor closes the tab at 10:05,
                                      // stopSession() finds the value set and 10:00 stays.
                                      if (!sessionEndTime_) {
                                          sessionEndTime_ = utcStamp();
                                          updateRecorderMetadata();
                                      }
                                      // View changes go through onMain(), and the controller is
                                      // tested again there because it may have been destroyed
                                      // while the work waited.
                                      onMain([this, alive, weakSession, error] {
                                          if (!alive.get())
                                              return;
                                          if (screenSharingView_)
                                              screenSharingView_->hide();
                                          const auto failed = weakSession.lock();
                                          const QVariantMap values = failed ? failed->userInfo() : QVariantMap();
                                          // The update sheet is dismissed only when the
                                          // application is not standalone, the session is marked
                                          // "Y" and its serial number update is still "N".
                                          if (!ViewNeighbours::current().mode->isStandalone() &&
                                              platform::stringValue(values.value(SessionInfoKey::quilletSession)) == QLatin1String("Y") &&
                                              platform::stringValue(values.value(SessionInfoKey::isSerialNumberUpdatedForQuillet)) ==
                                                  QLatin1String("N")) {
                                              if (const auto delegate = delegate_.lock())
                                                  delegate->dismissUpdateQuilletSheet();
                                          }
                                          if (failed) {
                                              // Puts the pause state back to its running values.
                                              // With sessionPaused at 0, handleResumeResult()
                                              // treats a session that is not iOS as running.
                                              failed->setUserInfoValue(SessionInfoKey::sessionResumeProgress, true);
                                              failed->setUserInfoValue(SessionInfoKey::pauseResumeImage, QStringLiteral("pause.fill"));
                                              failed->setUserInfoValue(SessionInfoKey::sessionPaused, platform::number(qint64(0)));
                                          }
                                          updateErrorScreenWithError(error);
                                      });
                                  } else {
                                      TS_LOG_INFO("Screensharing established");
                                      // Needs at least two screens: with two, index 1 becomes the
                                      // default; with one, the session's own selection is left as
                                      // it is.
                                      if (started && started->sessionView() && started->sessionView()->screens().size() > 1)
                                          started->setDefaultSelectedScreen(1);
                                  }
                                  // Set after a failure as well as after a success: it says that
                                  // an answer came, not that the screen is shown. This and the
                                  // handler run on the callback's thread, so after a failure off
                                  // the main thread they can come before the error panel.
                                  screensharingResponseReceived_.set(true);
                                  if (handler)
                                      handler(error);
                              });
}

void TSSAdvisorViewController::stopSession() {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController stopSession]");
    TS_LOG_INFO("Closing Session");
    // A start that failed has already stored its end time, and that value is kept.
    if (!sessionEndTime_) {
        sessionEndTime_ = utcStamp();
        updateRecorderMetadata();
    }
    // Stands before the session check, so a recording is stopped even when the session no longer
    // exists.
    stopRecording("Stopping Narwhal Recording, error=");
    const std::shared_ptr<TSScreenSharingSession> session = session_.lock();
    if (!session)
        return;
    // An end time the session already has is not overwritten.
    if (!session->endTime())
        session->setEndTime(QDateTime::currentDateTime());
    // A copy taken before the stop; the window list and the closing notification below use these
    // values whatever the stop does to the session.
    const QVariantMap values = session->userInfo();
    if (const auto window = window_.lock())
        window->updateSessionStatusInWindowList(platform::stringValue(values.value(SessionInfoKey::sessionId)),
                                                QStringLiteral("SessionEnded"));
    isIXSCountCame_ = false;
    // Read now and captured by value, so the completion needs neither the controller nor the
    // session when it runs.
    const QString customer = getMaskCorvanaID();
    session->stopAndRemoveFromParentRequestWithHandler([customer](const QVariant&, const platform::OptionalError& error) {
        // Only an error of the domain "Session Closed" leads to this notification; a plain success
        // and other errors stay silent.
        if (!error || error->domain() != QLatin1String("Session Closed"))
            return;
        const QString message = localizedFormat(QStringLiteral("LOC_TSSCustomerCorvanaIdSessionClosedMessage"),
                                                QuarkUtil::maskCustomerCorvanaIDWithCustomerID(customer));
        NotificationManager::showNotificationWithTitle(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingTitle")), message,
                                                       QString(), QString());
    });
    // The ending notification needs a known customer and a creation status that was sent: the
    // value must equal 1 and also pass isInteger().
    if (values.contains(SessionInfoKey::customerCorvanaId) &&
        platform::integerValue(values.value(SessionInfoKey::sessionCreationStatusSent)) == 1 &&
        platform::isInteger(values.value(SessionInfoKey::sessionCreationStatusSent))) {
        QString text;
        // While live monitoring is in progress the notification still appears, but with its title
        // alone and an empty text.
        if (!ViewNeighbours::current().liveMonitoring->isLiveMonitoringInProgress())
            text = localizedFormat(QStringLiteral("LOC_TSSCustomerCorvanaIdSessionMessage"),
                                   QuarkUtil::maskCustomerCorvanaIDWithCustomerID(customer),
                                   platform::stringValue(values.value(SessionInfoKey::computerName)));
        NotificationManager::showNotificationWithTitle(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingEndTitle")), text,
                                                       QString(), QString());
    }
}

void TSSAdvisorViewController::handleResumeResult(const QVariant& result) {
    TAV_LOG_FUNCTION("-[TSSAdvisorViewController handleResumeResult]");
    const qint64 r = platform::integerValue(result);
    const QVariantMap values = info();
    const bool iOS = platform::stringValue(values.value(SessionInfoKey::iOSSession)) == QLatin1String("YES");
    const bool paused = platform::integerValue(values.value(SessionInfoKey::sessionPaused)) != 0;
    // Result 1 shows the screen in every case. Any other result does so too if the session is
    // neither iOS nor paused: result 2 on a running session that is not iOS shows the screen,
    // while the same result on an iOS session goes on to the error panel.
    if (r == 1 || (!iOS && !paused)) {
        hidePergolaFlow();
        if (screenSharingView_)
            screenSharingView_->show();
        hideErrorView();
        stopProgressView();
        placePanels();
        return;
    }
    if (screenSharingView_)
        screenSharingView_->hide();
    struct Row {
        qint64 code;
        const char* key;
        const char* line;
        qint64 event;
        const char* text;
    };
    // Result 1 has no row because it has returned above. Result 2, for example, logs the TimedOut
    // line, records event 2074 and builds an error with code 2 that allows recovery.
    static const Row rows[] = {
        {0, "LOC_CustomerDeclinedForResumeScreenSharing", "SessionID=%@ Operation=Pause_Resume Result=Declined", 2073,
         "Advisor request to ResumeScreenSharing has declined by customer."},
        {2, "LOC_CustomerNoResponseForResumeScreenSharing", "SessionID=%@ Operation=Pause_Resume Result=TimedOut", 2074,
         "Advisor request to ResumeScreenSharing has timed out."},
        {3, "LOC_CustomerUnknownMessageForResumeScreenSharing", "SessionID=%@ Operation=Pause_Resume Result=UnknownMessage", 2075,
         "Advisor request to ResumeScreenSharing has unknown error message."},
    };
    platform::OptionalError error;
    for (const Row& row : rows) {
        if (row.code != r)
            continue;
        error = errorWithDomain(QStringLiteral("ResumeErrorResult"), r, localizedText(QString::fromLatin1(row.key)), true);
        const QVariant sessionId = values.value(SessionInfoKey::sessionId);
        TS_LOG_INFO(row.line, sessionId);
        TSEventManager::logEventWithIdentifier(row.event, sessionId, QString::fromLatin1(row.text));
    }
    // A result without a row, such as 7, is only logged, and presentError() receives an empty
    // error.
    if (!error)
        TS_LOG_INFO("Unknown resume result %@", result);
    presentError(error);
}

void TSSAdvisorViewController::initiateRequest() {
    // The panel is reset even when there is no delegate left to send the invitation.
    initializePergolaFlowForConnectScenario();
    const auto delegate = delegate_.lock();
    if (!delegate)
        return;
    const auto alive = weak_.weakPtr();
    // The reply matters only when it carries an error; a success leaves the progress panel as it
    // was reset.
    delegate->sessionViewControllerDidReturnError(nullptr, std::nullopt, [this, alive](const platform::OptionalError& error) {
        if (alive.get() && error)
            updateErrorScreenWithError(error);
    });
}

void TSSAdvisorViewController::updateErrorScreenWithError(const platform::OptionalError& error) {
    const auto alive = weak_.weakPtr();
    // Always queued, so the error appears after the caller has returned, and callers on other
    // threads need no switch of their own.
    platform::Queue::main()->async([this, alive, error] {
        if (!alive.get())
            return;
        // For a widget without a parent, window() returns the widget itself. The comparison keeps
        // a view that has not been placed in a window from being resized.
        if (view_ && view_->window() && view_->window() != view_)
            view_->window()->resize(1020, 615);
        presentError(error);
    });
}

void TSSAdvisorViewController::autoRegistrationStatus() {
    // isVisibleTo() asks whether the panel is hidden relative to the tab's view, so a tab in the
    // background still counts as waiting for its invitation.
    if (TSUserSession::currentSession()->autoRegistrationState() != 2 || !widgets_->pergolaStateFlow->isVisibleTo(view_))
        return;
    const auto alive = weak_.weakPtr();
    // After the five seconds only the controller's existence is tested again, not the registration
    // state or the panel. Each notification that passes the check above schedules its own
    // invitation.
    TSBaseAdvisorWindowController::timerQueue()->after(std::chrono::seconds(5), [this, alive] {
        if (alive.get())
            initiateRequest();
    });
}

} // namespace tessera
