/*
 * Builds the content of one diagnostics window and repaints it as the session manager reports
 * states. Loading creates the manager with a StateRelay as its delegate; the relay passes a state
 * to didReceivedUpdate, which puts it on the main queue, where showState picks the method that
 * paints that stage. notStarted and sendingNotification reset the whole view first, while later
 * states change just some parts, so a stage builds on what earlier ones left. Bubble columns 0 to
 * 3 share one index across icons, looks and labels. Looks and current stage are stored, so
 * applyLooks can repaint them after a palette change.
 */
#include "app/NativeBridge/NativeBridgeViewController.h"

#include "app/NativeBridge/NativeBridge.h"
#include "app/NativeBridge/base/BaseViewModel.h"
#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/manager/NativeBridgeManager.h"
#include "app/NativeBridge/Extensions.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/NativeBridgeStoryboard.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"

#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/ui/NamedWidget.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <mutex>

namespace tessera {

namespace {

// Guards the factory, which is shared by all controllers. It is held just long enough to set or
// copy the function, not while the function runs.
platform::Mutex factoryMutex;
DiagnosticsViewController::ManagerFactory managerFactory TESSERA_GUARDED_BY(factoryMutex);

// Hands the manager's states to the controller, which shows them on the main
// queue in the order they came. The controller stops its manager before it
// goes, and a stopped manager reports nothing more, so the controller is
// there for every report.
class StateRelay : public NativeBridgeDelegate {
public:
    // The relay does not own the controller: the controller owns the relay, and a strong reference
    // back would keep both alive.
    explicit StateRelay(DiagnosticsViewController* controller) : controller_(controller) {}
    // Runs on whatever thread the manager reports from; didReceivedUpdate does the move to the
    // main queue.
    void didReceivedUpdate(NativeBridgeState state, const QString& statusMessage) override {
        controller_->didReceivedUpdate(state, statusMessage);
    }

private:
    DiagnosticsViewController* const controller_;
};

void log(NativeBridgeLogLevel level, const QString& message, const char* function) {
    NB_LOG(level, message, QString::fromLatin1(function));
}

// Passed to log() by hand so that an entry carries the full method signature; each name must be
// kept in step with the method that uses it.
const char* const notificationFunction = "triggerNotificationSentUpdates(state:statusMessage:)";
const char* const invitationFunction = "triggerInvitationSentUpdates(state:statusMessage:)";
const char* const statusFunction = "triggerDiagnosticsStatusUpdates(state:statusMessage:)";
const char* const completedFunction = "triggerDiagnosticsCompletedUpdates(state:statusMessage:)";

// Widget heights are whole pixels, so the constants are cut to int once here.
constexpr int stripHeight = static_cast<int>(NativeBridgeConstants::pergolaViewHeight);
constexpr int infoHeight = static_cast<int>(NativeBridgeConstants::diagnosticsInfoHeight);
constexpr int statusRowHeight = static_cast<int>(NativeBridgeConstants::testSuiteStatusHeight);

// A stage's numeric value is used as its column in the strip, so the BubbleState values of the
// four stages must run from 0 to 3 in the order of the bubbles.
int stageIndex(BubbleState stage) {
    return static_cast<int>(stage);
}

} // namespace

// Affects controllers that load their view afterwards; one already loaded keeps its manager. An
// empty function brings back NativeBridgeManager::create.
void DiagnosticsViewController::setManagerFactory(ManagerFactory factory) {
    platform::MutexLock lock(factoryMutex);
    managerFactory = std::move(factory);
}

// Creates the widgets and connects the buttons, but starts nothing: the request and the bridge are
// set after construction, and loadView does the rest. Most texts are filled in by initializeUI.
DiagnosticsViewController::DiagnosticsViewController() {
    setObjectName(QStringLiteral("DiagnosticsViewController"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(40, 24, 40, 24);
    root->setSpacing(14);

    pergolaView_ = platform::ui::namedWidget(this, "pergolaView", root);
    auto* strip = new QGridLayout(pergolaView_);
    strip->setContentsMargins(0, 0, 0, 0);
    // Both name lists follow the column order: entry i names the icon and the label of the same
    // stage, and the trigger methods address the columns by these indexes.
    const char* indicatorNames[4] = {"notificationSentButton", "invitationAcceptedButton", "diagnosticsStartedButton",
                                     "diagnosticsCompletedButton"};
    const char* labelNames[4] = {"notificationSentLabel", "invitationAcceptedLabel", "diagnosticsStartedLabel",
                                 "diagnosticsCompletedLabel"};
    for (int i = 0; i < 4; ++i) {
        indicators_[i] = platform::ui::namedWidget<QToolButton>(pergolaView_, indicatorNames[i]);
        indicators_[i]->setAutoRaise(true);
        indicators_[i]->setIconSize(QSize(40, 40));
        // The icons show progress and have no click handler, so keyboard focus passes them by.
        indicators_[i]->setFocusPolicy(Qt::NoFocus);
        bubbleLabels_[i] = platform::ui::namedWidget<QLabel>(pergolaView_, labelNames[i]);
        bubbleLabels_[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        bubbleLabels_[i]->setWordWrap(true);
        // Row 0 holds the icons and row 1 the labels, so a label that wraps to more lines does not
        // move the icons out of line.
        strip->addWidget(indicators_[i], 0, i, Qt::AlignHCenter);
        strip->addWidget(bubbleLabels_[i], 1, i);
    }

    statusLabel_ = platform::ui::namedWidget<QLabel>(this, "statusLabel", root);
    statusLabel_->setAlignment(Qt::AlignHCenter);
    statusLabel_->setWordWrap(true);

    progressView_ = platform::ui::namedWidget(this, "progressView", root);
    auto* progress = new QVBoxLayout(progressView_);
    progressIndicator_ = platform::ui::namedWidget<QProgressBar>(progressView_, "progressIndicator", progress);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setMaximumWidth(220);
    progress->setAlignment(progressIndicator_, Qt::AlignHCenter);
    progressLabel_ = platform::ui::namedWidget<QLabel>(progressView_, "progressLabel", progress);
    progressLabel_->setAlignment(Qt::AlignHCenter);

    diagnosticsInfoView_ = platform::ui::namedWidget<QFrame>(this, "diagnosticsInfoView", root);
    auto* info = new QVBoxLayout(diagnosticsInfoView_);
    diagnosticsInfoTitle_ = platform::ui::namedWidget<QLabel>(diagnosticsInfoView_, "diagnosticsInfoTitle", info);
    // Set here because initializeUI leaves the title alone, and showTestSuiteDetails shows this
    // area without setting one.
    diagnosticsInfoTitle_->setText(BaseViewModel::shared()->diagnosticsSession_title());
    diagnosticsInfoLabel_ = platform::ui::namedWidget<QLabel>(diagnosticsInfoView_, "diagnosticsInfoLabel", info);
    diagnosticsInfoLabel_->setWordWrap(true);

    nblooks::addCaptionRow(this, root, "testSuiteNameTitle", "testSuiteNameLabel", &testSuiteNameTitle_, &testSuiteNameLabel_);
    // This row's widget is kept, unlike the name row's, because setTestSuiteStatusHeight changes
    // its height.
    testSuiteStatusRow_ =
        nblooks::addCaptionRow(this, root, "testSuiteStatusTitle", "testSuiteStatusLabel", &testSuiteStatusTitle_, &testSuiteStatusLabel_);
    root->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    closeWindowButton_ = platform::ui::namedWidget<QPushButton>(this, "closeWindowButton", buttons);
    resendNotificationButton_ = platform::ui::namedWidget<QPushButton>(this, "resendNotificationButton", buttons);
    showDiagnosticsButton_ = platform::ui::namedWidget<QPushButton>(this, "showDiagnosticsButton", buttons);
    root->addLayout(buttons);
    // Giving this as the context object ends the connections together with the controller, so the
    // captured pointer is not used after it.
    connect(closeWindowButton_, &QPushButton::clicked, this, [this] { onButtonClose(); });
    connect(resendNotificationButton_, &QPushButton::clicked, this, [this] { onButtonResend(); });
    connect(showDiagnosticsButton_, &QPushButton::clicked, this, [this] { onButtonShowDiagnostics(); });
}

// Stopping here covers a controller destroyed without windowWillClose. When the window did close
// first, stop() is called a second time on the same manager.
DiagnosticsViewController::~DiagnosticsViewController() {
    log(NativeBridgeLogLevel::debug, QString(), "deinit");
    if (nativeBridgeManager_)
        nativeBridgeManager_->stop();
}

// Showing is the fallback way to load; if the coordinator has loaded the view already, loadView
// returns at once.
void DiagnosticsViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadView();
}

// Reacts to the application's palette, not to the widget's own PaletteChange: applyLooks sets
// palettes itself, and answering those events would call it again and again.
void DiagnosticsViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyLooks();
}

void DiagnosticsViewController::loadView() {
    if (viewLoaded_)
        return;
    // Set before the work starts, so a show event that arrives during loading cannot create a
    // second manager or start a second session.
    viewLoaded_ = true;
    log(NativeBridgeLogLevel::debug, QString(), "viewDidLoad()");
    // The factory takes a weak pointer, so this member is what keeps the relay alive. As a local
    // variable it would expire when loadView returns, and later reports would find no delegate.
    relay_ = std::make_shared<StateRelay>(this);
    ManagerFactory factory;
    {
        platform::MutexLock lock(factoryMutex);
        // The factory is copied under the lock and called after its release, so a factory that is
        // slow or that calls setManagerFactory itself cannot block on this mutex.
        factory = managerFactory;
    }
    nativeBridgeManager_ = factory ? factory(relay_) : NativeBridgeManager::create(relay_);
    // Runs at once, while the first state below is queued, so the view is already blank and
    // consistent until that state is shown.
    initializeUI();
    const auto configurations = NativeBridgeData::shared()->nativeBridgeConfigurations();
    // A session starts when there is a request, the configurations are there and they list the
    // request's suite id. If one of the three is missing, the window shows the suite's details and
    // no session begins.
    if (request_ && configurations && configurations->supportedTestSuiteIds.contains(request_->suiteId())) {
        // Must be queued before the session starts. Showing this state resets the view, so if it
        // came after an early report from the manager it would wipe that report's result off the
        // screen.
        didReceivedUpdate(NativeBridgeState::sendingNotification, QString());
        initiateDiagnosticsSession();
    } else {
        didReceivedUpdate(NativeBridgeState::notStarted, QString());
    }
}

void DiagnosticsViewController::windowWillClose() {
    // Stopping the manager does not take back states that are already queued; the flag makes their
    // blocks do nothing when they run.
    closed_ = true;
    if (nativeBridgeManager_)
        nativeBridgeManager_->stop();
}

// Queues even when called on the main thread, so a caller returns before the view has changed. The
// message is copied into the block, and the QPointer turns null if the controller is deleted
// before the block runs.
void DiagnosticsViewController::didReceivedUpdate(NativeBridgeState state, const QString& statusMessage) {
    platform::Queue::main()->async([self = QPointer<DiagnosticsViewController>(this), state, statusMessage] {
        if (self && !self->closed_)
            self->showState(state, statusMessage);
    });
}

// Runs on the main queue. Outcomes of one stage share a method, which marks the bubble as
// succeeded or failed: inviteAccepted, inviteDeclined and inviteTimedOut all go to
// triggerInvitationSentUpdates.
void DiagnosticsViewController::showState(NativeBridgeState state, const QString& statusMessage) {
    switch (state) {
    case NativeBridgeState::notStarted:
        showTestSuiteDetails();
        break;
    case NativeBridgeState::sendingNotification:
        showSendingNotification();
        break;
    case NativeBridgeState::notificationSuccess:
    case NativeBridgeState::notificationFailed:
        triggerNotificationSentUpdates(state, statusMessage);
        break;
    case NativeBridgeState::inviteAccepted:
    case NativeBridgeState::inviteDeclined:
    case NativeBridgeState::inviteTimedOut:
        triggerInvitationSentUpdates(state, statusMessage);
        break;
    case NativeBridgeState::diagnosticsStarted:
    case NativeBridgeState::termsTimedOut:
        triggerDiagnosticsStatusUpdates(state, statusMessage);
        break;
    case NativeBridgeState::diagnosticsCompleted:
    case NativeBridgeState::diagnosticsFailed:
        triggerDiagnosticsCompletedUpdates(state, statusMessage);
        break;
    // These states are logged and change nothing on screen; the view stays at the stage it last
    // showed.
    case NativeBridgeState::badRequest:
    case NativeBridgeState::notFound:
    case NativeBridgeState::internalServerError:
    case NativeBridgeState::serviceUnavailable:
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: process completed after delay"), "didReceivedUpdate(state:statusMessage:)");
        break;
    }
}

// Sets the widget's height and the stored value together, so that the public getter agrees with
// the screen; change the height through this method.
void DiagnosticsViewController::setPergolaViewHeight(int height) {
    pergolaViewHeight_ = height;
    pergolaView_->setFixedHeight(height);
}

// A height of 0 folds the row away without hiding it, so a later state brings it back by giving it
// a height again.
void DiagnosticsViewController::setTestSuiteStatusHeight(int height) {
    testSuiteStatusHeight_ = height;
    testSuiteStatusRow_->setFixedHeight(height);
}

// A minimum, not a fixed height: wrapped text may make the area taller. Setting 0 therefore does
// not fold it away; show() and hide() decide whether it is seen.
void DiagnosticsViewController::setDiagnosticsInfoHeight(int height) {
    diagnosticsInfoHeight_ = height;
    diagnosticsInfoView_->setMinimumHeight(height);
}

void DiagnosticsViewController::setProgressRunning(bool running) {
    // A busy bar runs; a determinate one at rest is stopped.
    progressIndicator_->setRange(0, running ? 0 : 1);
    // Records the running state under a name, so it can be read without working it out from the
    // range.
    progressIndicator_->setProperty("animating", running);
}

// Repaints from the stored looks and stage alone, so it can run at any time and gives the same
// result when repeated. The screen palette goes first, because the label palettes below are read
// back and adjusted.
void DiagnosticsViewController::applyLooks() {
    nblooks::applyScreenPalette(this);
    nblooks::applyInfoFrame(diagnosticsInfoView_);
    // The icons are drawn in a fixed colour, so a palette change needs new images, made again from
    // the stored look.
    for (int i = 0; i < 4; ++i)
        setIndicatorLook(indicators_[i], indicatorLooks_[i]);
    for (int i = 0; i < 4; ++i) {
        // With no stage set, no label is current. With a stage of value 2, the third label turns
        // semi-bold in the text colour and the other three go back to normal weight.
        const bool current = currentLabel_ && stageIndex(*currentLabel_) == i;
        QPalette palette = bubbleLabels_[i]->palette();
        palette.setColor(QPalette::WindowText, nblooks::namedColor(current ? QStringLiteral("NBTextColor") : QStringLiteral("NBSecendaryColor")));
        bubbleLabels_[i]->setPalette(palette);
        bubbleLabels_[i]->setFont(nblooks::systemFont(13, current ? QFont::DemiBold : QFont::Normal));
        bubbleLabels_[i]->setProperty("current", current);
    }
    const QColor text = nblooks::namedColor(QStringLiteral("NBTextColor"));
    for (QLabel* label : {statusLabel_, progressLabel_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, text);
        label->setPalette(palette);
    }
}

// Finds the column by comparing pointers, then stores the look before drawing it; without the
// stored value the next applyLooks would draw the old look again. A button that is not one of the
// four is ignored.
void DiagnosticsViewController::setIndicatorLook(QToolButton* indicator, IndicatorLook look) {
    int index = 0;
    while (index < 4 && indicators_[index] != indicator)
        ++index;
    if (index == 4)
        return;
    indicatorLooks_[index] = look;
    // The three tables are indexed by IndicatorLook and must keep its order. failed has the value
    // 2, which gives "xmark.circle", "NBStatusFailedColor" and "failed"; a new look needs an entry
    // in each table.
    static const char* const symbols[] = {"circle", "checkmark.circle", "xmark.circle"};
    static const char* const tints[] = {"NBLineColor", "NBStatusSuccessColor", "NBStatusFailedColor"};
    static const char* const names[] = {"pending", "succeeded", "failed"};
    const int which = static_cast<int>(look);
    indicator->setIcon(nblooks::symbolImage(QLatin1String(symbols[which]), nblooks::namedColor(QLatin1String(tints[which]))));
    indicator->setFont(nblooks::systemFont(14, look == IndicatorLook::pending ? QFont::Normal : QFont::Bold));
    indicator->setProperty("look", QLatin1String(names[which]));
}

// Moves the highlight by storing the stage and repainting all four labels, which also clears the
// previous one.
void DiagnosticsViewController::highlightBubbleLabel(BubbleState stage) {
    currentLabel_ = stage;
    applyLooks();
}

// Puts the view back to its blank start: buttons, strip, progress and information area hidden,
// bubbles pending, no stage current. It runs on loading and again for notStarted and
// sendingNotification, so a resend begins with a fresh strip. resendNotificationCount_ is left
// alone, which makes the limit count over the controller's whole life.
void DiagnosticsViewController::initializeUI() {
    log(NativeBridgeLogLevel::debug, QString(), "initializeUI()");
    const auto texts = BaseViewModel::shared();
    closeWindowButton_->setText(texts->button_closeWindow());
    resendNotificationButton_->setText(texts->button_resendNotification());
    showDiagnosticsButton_->setText(texts->button_showDiagnostics());
    closeWindowButton_->hide();
    resendNotificationButton_->hide();
    showDiagnosticsButton_->hide();
    diagnosticsInfoView_->hide();
    setPergolaViewHeight(stripHeight);
    setTestSuiteStatusHeight(0);
    progressViewVerticalAlign_ = 0;
    setDiagnosticsInfoHeight(0);
    statusLabel_->setFont(nblooks::systemFont(15, QFont::Normal));
    bubbleLabels_[0]->setText(texts->bubble_label_notificationSent());
    bubbleLabels_[1]->setText(texts->bubble_label_invitationAccepted());
    bubbleLabels_[2]->setText(texts->bubble_label_diagnosticsSessionStarted());
    bubbleLabels_[3]->setText(texts->bubble_label_diagnosticsSessionCompleted());
    statusLabel_->setText(QString());
    // Writing the stored looks is enough here, since applyLooks at the end draws them.
    for (auto& look : indicatorLooks_)
        look = IndicatorLook::pending;
    currentLabel_.reset();
    pergolaView_->hide();
    progressView_->hide();
    setProgressRunning(false);
    progressLabel_->setFont(nblooks::systemFont(17, QFont::Normal));
    testSuiteNameTitle_->setText(texts->testSuiteNameTitle());
    // Without a request there is no suite name to show, so a general text takes its place.
    testSuiteNameLabel_->setText(request_ ? request_->suiteName() : texts->testSuite_mobileResourceInspector());
    applyLooks();
}

// The screen for a window that runs no session: strip folded away, information area open, suite
// name and estimated duration shown when the device type is known.
void DiagnosticsViewController::showTestSuiteDetails() {
    initializeUI();
    pergolaView_->hide();
    setPergolaViewHeight(0);
    statusLabel_->setText(QString());
    progressView_->hide();
    setProgressRunning(false);
    diagnosticsInfoView_->show();
    setTestSuiteStatusHeight(statusRowHeight);
    if (request_ && request_->deviceType()) {
        const auto texts = BaseViewModel::shared();
        const QString type = request_->deviceType()->toLower();
        // Matches part of the type in any letter case, so a longer type that contains the iPhone
        // or iPad value counts as handheld. Everything else gets the Mac suite's name and
        // duration.
        const bool handheld =
            type.contains(rawValue(DeviceType::iPhone).toLower()) || type.contains(rawValue(DeviceType::iPad).toLower());
        testSuiteNameLabel_->setText(handheld ? texts->testSuite_iOS_sysdiagnose() : texts->testSuite_macResourceInspector());
        testSuiteStatusTitle_->setText(texts->estimatedDuration());
        testSuiteStatusLabel_->setText(handheld ? texts->fiveMinuteOrLess() : texts->sevenMinuteOrLess());
    }
    // initializeUI has hidden all three buttons, so Close is the one offered here.
    closeWindowButton_->show();
}

// Shows the strip with four pending bubbles and none highlighted; the first highlight comes with
// the notification's outcome.
void DiagnosticsViewController::showSendingNotification() {
    initializeUI();
    pergolaView_->show();
    progressView_->show();
    setProgressRunning(true);
    progressLabel_->setText(BaseViewModel::shared()->progress_sendingNotification());
}

// Tells the manager when the present stage began. The four success branches call it and the
// failure branches do not. The time is taken when the state is shown, which can be a little after
// it was reported.
void DiagnosticsViewController::resetStageTimer() {
    if (nativeBridgeManager_)
        nativeBridgeManager_->setCurrentBubbleStateStartTime(NativeBridgeUtility::getCurrentTimeInMilliseconds());
}

// Paints column 0. notificationFailed comes from the manager or from initiateDiagnosticsSession
// when there is no product id; that branch offers Close and no Resend.
void DiagnosticsViewController::triggerNotificationSentUpdates(NativeBridgeState state, const QString& statusMessage) {
    const auto texts = BaseViewModel::shared();
    if (state == NativeBridgeState::notificationSuccess) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Notification Success - ") + statusMessage, notificationFunction);
        resetStageTimer();
        markBubbleSucceeded(indicators_[0]);
        statusLabel_->show();
        // The text is a format that takes the device model first and the masked serial number
        // second, so translations must fit that order. The temporary UTF-8 bytes live until the
        // whole statement ends, which covers the format call.
        statusLabel_->setText(platform::format(texts->notificationReceived().toUtf8().constData(),
                                               request_ ? request_->deviceModel() : QStringLiteral("Unknown"),
                                               request_ ? request_->maskedSerialNumber() : QString()));
        progressView_->show();
        setProgressRunning(true);
        progressLabel_->setText(texts->progress_waitingForAcceptance());
    } else if (state == NativeBridgeState::notificationFailed) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Notification Failed - ") + statusMessage, notificationFunction);
        markBubbleFailed(indicators_[0]);
        statusLabel_->setText(texts->notificationFailed());
        setDiagnosticsInfoHeight(infoHeight);
        progressView_->hide();
        setProgressRunning(false);
        diagnosticsInfoView_->show();
        diagnosticsInfoTitle_->setText(texts->diagnosticsSession_title());
        diagnosticsInfoLabel_->setText(texts->diagnosticsSession_info_notificationFailed());
        closeWindowButton_->show();
    }
    // Moves the highlight on failure too: the label tells which stage was reached, the icon how it
    // ended.
    highlightBubbleLabel(BubbleState::notificationSuccess);
}

// Paints column 1. A decline and a time-out look the same on screen; the logged status message is
// what can tell them apart.
void DiagnosticsViewController::triggerInvitationSentUpdates(NativeBridgeState state, const QString& statusMessage) {
    log(NativeBridgeLogLevel::debug, QString(), invitationFunction);
    const auto texts = BaseViewModel::shared();
    if (state == NativeBridgeState::inviteAccepted) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Invite Accepted - ") + statusMessage, invitationFunction);
        resetStageTimer();
        markBubbleSucceeded(indicators_[1]);
        statusLabel_->setText(texts->inviteAccepted());
        setTestSuiteStatusHeight(0);
        progressView_->show();
        setProgressRunning(true);
        // The window goes on waiting: after the invitation, the next stage depends on the terms,
        // which end in diagnosticsStarted or termsTimedOut.
        progressLabel_->setText(texts->progress_waitingForAcceptance());
    } else if (state == NativeBridgeState::inviteDeclined || state == NativeBridgeState::inviteTimedOut) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Invite Failed - ") + statusMessage, invitationFunction);
        markBubbleFailed(indicators_[1]);
        statusLabel_->setText(texts->inviteDeclined());
        setTestSuiteStatusHeight(0);
        setDiagnosticsInfoHeight(infoHeight);
        diagnosticsInfoView_->show();
        progressView_->hide();
        closeWindowButton_->show();
        resendNotificationButton_->show();
        const auto configurations = NativeBridgeData::shared()->nativeBridgeConfigurations();
        // Falls back to the built-in limit when there are no configurations, so resending is
        // bounded either way.
        const qint64 limit = configurations ? configurations->maxRetryCountPerSession : NativeBridgeConstants::defaultMaxRetryCount;
        // The count holds the resends already made. With a limit of 3, Resend stays enabled at
        // counts 0, 1 and 2; when the third resend is declined as well, the count is 3 and the
        // button is shown disabled.
        if (resendNotificationCount_ >= limit) {
            log(NativeBridgeLogLevel::info, QStringLiteral("!!! Reached Maximum Resend !!"), invitationFunction);
            resendNotificationButton_->setEnabled(false);
        }
        diagnosticsInfoTitle_->setText(texts->diagnosticsSession_title());
        diagnosticsInfoLabel_->setText(texts->diagnosticsSession_info_invitationDeclined());
    }
    highlightBubbleLabel(BubbleState::inviteAccepted);
}

// Paints column 2. When the terms time out the window offers Close but, unlike after a declined
// invitation, does not show Resend.
void DiagnosticsViewController::triggerDiagnosticsStatusUpdates(NativeBridgeState state, const QString& statusMessage) {
    log(NativeBridgeLogLevel::debug, QString(), statusFunction);
    const auto texts = BaseViewModel::shared();
    if (state == NativeBridgeState::termsTimedOut) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: T&C Failed - ") + statusMessage, statusFunction);
        markBubbleFailed(indicators_[2]);
        statusLabel_->setText(texts->termsAndConditionDeclined());
        setTestSuiteStatusHeight(0);
        setDiagnosticsInfoHeight(infoHeight);
        progressView_->hide();
        diagnosticsInfoView_->show();
        closeWindowButton_->show();
        diagnosticsInfoTitle_->setText(texts->diagnosticsSession_title());
        diagnosticsInfoLabel_->setText(texts->diagnosticsSession_info_diagnosticsFailed());
    } else if (state == NativeBridgeState::diagnosticsStarted) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Diagnostics Started - ") + statusMessage, statusFunction);
        resetStageTimer();
        // A started run implies an accepted invitation, so column 1 is marked as well, whether or
        // not inviteAccepted was shown before. Marking a succeeded bubble again changes nothing.
        markBubbleSucceeded(indicators_[1]);
        markBubbleSucceeded(indicators_[2]);
        statusLabel_->setText(texts->termsAndConditionAccepted());
        setTestSuiteStatusHeight(statusRowHeight);
        testSuiteStatusTitle_->setText(texts->estimatedDuration());
        if (request_)
            testSuiteStatusLabel_->setText(texts->durationText(request_->maxTestDuration()));
        progressView_->show();
        setProgressRunning(true);
        progressLabel_->setText(texts->progress_diagnosticsInProgress());
    }
    highlightBubbleLabel(BubbleState::diagnosticsStarted);
}

// Ends the progress area for both final outcomes and makes sure the strip is visible, so the last
// bubble can be seen.
void DiagnosticsViewController::hideProgress() {
    pergolaView_->show();
    progressView_->hide();
    setProgressRunning(false);
    progressLabel_->setText(QString());
}

// Paints column 3. The two outcomes differ in their button: a completed run shows Show
// Diagnostics, a failed one Close.
void DiagnosticsViewController::triggerDiagnosticsCompletedUpdates(NativeBridgeState state, const QString& statusMessage) {
    log(NativeBridgeLogLevel::debug, QString(), completedFunction);
    hideProgress();
    const auto texts = BaseViewModel::shared();
    if (state == NativeBridgeState::diagnosticsCompleted) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Diagnostics Completed - ") + statusMessage, completedFunction);
        resetStageTimer();
        // Completion implies the stages before it, so columns 1 and 2 are marked too, in case
        // their own states were not shown.
        markBubbleSucceeded(indicators_[1]);
        markBubbleSucceeded(indicators_[2]);
        markBubbleSucceeded(indicators_[3]);
        statusLabel_->setText(texts->diagnosticsCompleted());
        progressView_->hide();
        // Close is not shown in this branch, because the handler of this button closes the window
        // after sending the result.
        showDiagnosticsButton_->show();
        setDiagnosticsInfoHeight(0);
        setTestSuiteStatusHeight(statusRowHeight);
        testSuiteStatusTitle_->setText(texts->status());
        testSuiteStatusLabel_->setText(texts->completed());
    } else if (state == NativeBridgeState::diagnosticsFailed) {
        log(NativeBridgeLogLevel::info, QStringLiteral("Status: Diagnostics Failed - ") + statusMessage, completedFunction);
        // Just the last bubble fails; the earlier columns keep the looks they had.
        markBubbleFailed(indicators_[3]);
        statusLabel_->setText(texts->diagnosticsFailed());
        progressView_->hide();
        diagnosticsInfoView_->show();
        setTestSuiteStatusHeight(statusRowHeight);
        testSuiteStatusTitle_->setText(texts->status());
        testSuiteStatusLabel_->setText(texts->failed());
        closeWindowButton_->show();
    }
    highlightBubbleLabel(BubbleState::diagnosticsCompleted);
}

// Builds the session payload from the request and gives it to the manager. Used for the first
// start and for each resend; callers queue sendingNotification first.
void DiagnosticsViewController::initiateDiagnosticsSession() {
    log(NativeBridgeLogLevel::info, QStringLiteral("Session-API=Initiated"), "initiateDiagnosticsSession()");
    if (!request_)
        return;
    // Read anew at each attempt, so a resend uses the id that is current at that moment.
    const std::optional<QString> tesseraId = NativeBridgeData::shared()->tesseraId();
    if (!tesseraId || tesseraId->isEmpty()) {
        // Without the advisor's product id no session can start: the window
        // says so instead of waiting for ever.
        didReceivedUpdate(NativeBridgeState::notificationFailed, QStringLiteral("No product id to start a session with."));
        // The failure was queued after the caller's sendingNotification, so it is shown second and
        // stays on screen.
        return;
    }
    const NBDiagnosticsInfo info{request_->suiteId(), request_->qrt2SessionId(), request_->caseId(), request_->deviceType()};
    const NBDeviceInfo device{true, request_->serialNumber()};
    if (nativeBridgeManager_)
        nativeBridgeManager_->initiateDiagnostics(NBSessionPayload{info, device, *tesseraId});
}

// Queues the reset before starting again, in the same order as loadView. The attempt counts even
// if it ends at once for lack of a product id. Blocks on the main queue wait until this click
// handler returns, so the count is already raised when the limit is next checked.
void DiagnosticsViewController::onButtonResend() {
    didReceivedUpdate(NativeBridgeState::sendingNotification, QString());
    initiateDiagnosticsSession();
    ++resendNotificationCount_;
    log(NativeBridgeLogLevel::info, QStringLiteral("Resend Count: ") + QString::number(resendNotificationCount_), "onButtonResend(sender:)");
}

// Sends the result before closing, since closing also tells the bridge that this request's window
// is done. If the bridge is gone the reply is skipped and the window still closes; without a
// request nothing happens.
void DiagnosticsViewController::onButtonShowDiagnostics() {
    if (!request_)
        return;
    if (const auto bridge = nativeBridge_.lock())
        bridge->sendResponse(NBHostMessages::resultReply(*request_));
    onButtonClose();
}

// Tells the bridge first, by tab id and suite id, and then closes the window. Each part is skipped
// if its object is missing. parentWindow_ is a QPointer tested after the bridge call, so a window
// deleted by then is not touched.
void DiagnosticsViewController::onButtonClose() {
    if (request_)
        if (const auto bridge = nativeBridge_.lock())
            bridge->closeDiagnosticsUI(request_->tabId(), request_->suiteId());
    if (parentWindow_)
        parentWindow_->performClose();
}

} // namespace tessera
