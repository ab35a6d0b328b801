#include "app/views/TSBaseAdvisorWindowController.h"

#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/views/ViewNeighbours.h"
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"
#include "app/logging/TSLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Clock.h"
#include "platform/Value.h"
#include "platform/gui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <chrono>

namespace tessera {

namespace {

using namespace std::chrono_literals;

platform::Mutex queueMutex;
platform::QueuePtr testQueue TESSERA_GUARDED_BY(queueMutex);

constexpr qint64 DefaultTrainingSeconds = 300;
constexpr qint64 DefaultAlertSeconds = 60;
constexpr qint64 DefaultAlertMinutes = 5;
constexpr int StopResponse = -1000;

// "%02ld:%02ld" below an hour, "%ld:%02ld:%02ld" from an hour on.
QString remainingText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 rest = seconds % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
}

} // namespace

struct TSBaseAdvisorWindowController::Timers {
    // Training.
    std::optional<platform::Cancellable> training;
    qint64 trainingRemaining = DefaultTrainingSeconds;
    // The end-session question.
    std::optional<platform::Cancellable> callChat;
    qint64 alertSeconds = DefaultAlertSeconds;
    qint64 alertMinutes = DefaultAlertMinutes;
    std::chrono::nanoseconds shownAt{};
    bool answered = false;
    // The question is on the window, not yet answered.
    bool asking = false;
    bool afterContinue = false;
    // The window was placed at its first showing.
    bool placed = false;
    // Answers and ticks come back to the window on the main queue through it.
    std::optional<platform::WeakPtrFactory<TSBaseAdvisorWindowController>> weak;
};

platform::QueuePtr TSBaseAdvisorWindowController::timerQueue() {
    platform::MutexLock lock(queueMutex);
    return testQueue ? testQueue : platform::Queue::main();
}

void TSBaseAdvisorWindowController::setTimerQueueForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(queueMutex);
    testQueue = std::move(queue);
}

TSBaseAdvisorWindowController::TSBaseAdvisorWindowController() : timers_(std::make_unique<Timers>()) {
    timers_->weak.emplace(this);
}

TSBaseAdvisorWindowController::~TSBaseAdvisorWindowController() {
    if (timers_->training)
        timers_->training->cancel();
    if (timers_->callChat)
        timers_->callChat->cancel();
    if (const auto timer = callChatFrequencyTimer())
        timer->cancel();
}

void TSBaseAdvisorWindowController::placeOnFirstShow(QWidget* window) {
    if (std::exchange(timers_->placed, true) || window->isVisible())
        return;
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QPoint placed = platform::placedBesideOtherApplications(frame, screen->availableGeometry());
    if (placed != frame.topLeft())
        window->move(placed);
}

void TSBaseAdvisorWindowController::dismissSheetsOnWindow() {
    if (QWidget* window = windowWidget(); window && platform::AlertPresenter::shared()->isShowingSheet(window))
        platform::AlertPresenter::shared()->endSheet(window, StopResponse);
}

void TSBaseAdvisorWindowController::closeWindow() {
    if (QWidget* window = windowWidget())
        window->close();
}

namespace {

// A number of the server's configuration, which may come on the reply's
// thread, handed to the window on the main queue once it is there.
void whenConfigured(const QString& name, const platform::WeakPtr<TSBaseAdvisorWindowController>& window,
                    std::function<void(TSBaseAdvisorWindowController&, qint64)> take) {
    TSConfigurationManager::configurationForName(name, [name, window, take](const QVariant& value, const platform::OptionalError&) {
        if (!value.isValid())
            return;
        platform::postToUnlessCurrent(window, [name, value, take](TSBaseAdvisorWindowController& shown) {
            TSLogger::logInfo(QStringLiteral("key=%1 value=").arg(name) + platform::description(value));
            take(shown, platform::integerValue(value));
        });
    });
}

} // namespace

// --- training count-down --------------------------------------------------------

bool TSBaseAdvisorWindowController::isTrainingTimerRunning() const {
    return timers_->training.has_value();
}

void TSBaseAdvisorWindowController::startTrainingScreenSharingTimer() {
    const auto request = requestSession();
    if (!request || !platform::boolValue(request->userInfo().value(QStringLiteral("isTrainingSession"))) || timers_->training)
        return;
    timers_->trainingRemaining = DefaultTrainingSeconds;
    const auto alive = timers_->weak->weakPtr();
    whenConfigured(QStringLiteral("TRAINING_SESSION_EXPIRY_TIME"), alive, [](TSBaseAdvisorWindowController& window, qint64 number) {
        window.timers_->trainingRemaining = number < 1 ? DefaultTrainingSeconds : 60 * number;
    });
    timers_->training = timerQueue()->after(1s, [this, alive] {
        if (alive.get())
            trainingTick();
    });
}

void TSBaseAdvisorWindowController::trainingTick() {
    timers_->trainingRemaining -= 1;
    if (timers_->trainingRemaining < 0) {
        timers_->training.reset();
        dismissSheetsOnWindow();
        closeWindow();
        return;
    }
    if (QWidget* window = windowWidget())
        window->setWindowTitle(QStringLiteral("%1 - %2").arg(localizedText(QStringLiteral("LOC_TrainingTitle")),
                                                              remainingText(timers_->trainingRemaining)));
    const auto alive = timers_->weak->weakPtr();
    timers_->training = timerQueue()->after(1s, [this, alive] {
        if (alive.get())
            trainingTick();
    });
}

// --- the end-session question -------------------------------------------------------

void TSBaseAdvisorWindowController::terminateSessionFromQuilletWithHandler() {
    TSLogger::logInfo(QStringLiteral("terminateSessionFromQuilletWithHandler"));
    const auto request = requestSession();
    const QVariantMap info = request ? request->userInfo() : QVariantMap();
    if (platform::boolValue(info.value(QStringLiteral("isTransfer_ConsultInitiated"))) &&
        platform::boolValue(info.value(QStringLiteral("isStopNotificationFromQuillet")))) {
        TSLogger::logInfo(QStringLiteral("Consult Transfer Session for Tessera, ignoring the timer alert for first advisor"));
        dismissSheetsOnWindow();
        closeWindow();
        return;
    }
    // A host that asks again while the question is up gets the advisor's
    // answer to it: no second question over the first.
    if (timers_->asking) {
        TSLogger::logInfo(QStringLiteral("The end-session question is up: its answer answers this request too"));
        return;
    }
    // The question now asked takes the place of the one due after a Continue.
    if (const auto reAsk = callChatFrequencyTimer()) {
        reAsk->cancel();
        setCallChatFrequencyTimer(std::nullopt);
    }
    QWidget* window = windowWidget();
    const QString host = ViewNeighbours::current().mode->hostApp();
    const auto alive = timers_->weak->weakPtr();
    whenConfigured(QStringLiteral("CALL_CHAT_TIMER_ALERT_DURATION"), alive, [](TSBaseAdvisorWindowController& window, qint64 number) {
        window.timers_->alertSeconds = number < 1 ? DefaultAlertSeconds : number;
    });
    whenConfigured(QStringLiteral("CALL_CHAT_TIMER_ALERT_FREQUENCY"), alive, [](TSBaseAdvisorWindowController& window, qint64 number) {
        window.timers_->alertMinutes = number < 1 ? DefaultAlertMinutes : number;
    });
    platform::Alert alert;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSContinueSessionTitle")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSEndSessionTitle")));
    alert.messageText = localizedFormat(QStringLiteral("LOC_CloseWindowTitleForQuillet"), host);
    alert.alertStyle = platform::AlertStyle::Critical;
    timers_->afterContinue = isQuilletDisconnectShown_;
    alert.informativeText =
        timers_->afterContinue
            ? localizedFormat(QStringLiteral("LOC_TSSCloseAllSessionsForQuilletAfterContinue"),
                              QString::number(timers_->alertMinutes), QString::number(timers_->alertSeconds))
            : localizedFormat(QStringLiteral("LOC_TSSCloseAllSessionsForQuillet"), host, QString::number(timers_->alertSeconds));
    timers_->answered = false;
    timers_->asking = true;
    timers_->shownAt = timerQueue()->clock().monotonic();
    if (timers_->callChat)
        timers_->callChat->cancel();
    timers_->callChat = timerQueue()->after(1s, [this, alive] {
        if (alive.get())
            callChatTick();
    });
    platform::AlertPresenter::shared()->beginSheetModal(alert, window, [this, alive](int response) {
        if (!alive.get())
            return;
        timers_->answered = true;
        timers_->asking = false;
        isQuilletDisconnectShown_ = true;
        const auto request = requestSession();
        if (response == platform::AlertSecondButtonReturn) {
            TSLogger::logInfo(QStringLiteral("Advisor has ended the session."));
            updateCallChatTimerEventsWithEvent(QStringLiteral("End Session"));
            platform::Queue::main()->async([this, alive] {
                if (!alive.get())
                    return;
                dismissSheetsOnWindow();
                if (const auto request = requestSession())
                    request->setUserInfoValue(QStringLiteral("isClickedOnEndSessionForTimerAlert"), true);
                closeWindow();
            });
        } else if (response == platform::AlertFirstButtonReturn) {
            updateCallChatTimerEventsWithEvent(QStringLiteral("Continue"));
            TSLogger::logInfo(QStringLiteral("Session will be continued."));
            if (request)
                request->setUserInfoValue(QStringLiteral("isClickedOnContinueSessionForTimerAlert"), true);
            declineCloseRequestFromQuillet();
            if (!ViewNeighbours::current().mode->isStandalone()) {
                const std::chrono::seconds interval(60 * timers_->alertMinutes);
                setCallChatFrequencyTimer(timerQueue()->after(interval, [this, alive] {
                    if (alive.get())
                        terminateSessionFromQuilletWithHandler();
                }));
            }
        }
    });
}

void TSBaseAdvisorWindowController::hostsQuestionOutlivedItsSession() {
    // Another device of the window still connected keeps the question.
    if (!timers_->asking || timers_->answered || isScreenSharingSessionConnected())
        return;
    TSLogger::logInfo(QStringLiteral("The session's device has gone while the host's question is up"));
    if (timers_->callChat) {
        timers_->callChat->cancel();
        timers_->callChat.reset();
    }
    autoCloseAfterTheQuestion();
}

void TSBaseAdvisorWindowController::autoCloseAfterTheQuestion() {
    timers_->asking = false;
    dismissSheetsOnWindow();
    updateCallChatTimerEventsWithEvent(QStringLiteral("Auto Closed"));
    TSLogger::logInfo(QStringLiteral("Session is auto closed"));
    if (const auto request = requestSession())
        request->setUserInfoValue(QStringLiteral("isClickedOnEndSessionForTimerAlert"), true);
    if (QWidget* window = windowWidget())
        platform::AlertPresenter::shared()->endSheet(window, 1);
    closeWindow();
}

void TSBaseAdvisorWindowController::callChatTick() {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(timerQueue()->clock().monotonic() - timers_->shownAt).count();
    const qint64 remaining = timers_->alertSeconds - elapsed;
    // A late tick (a busy main thread) must not skip the end.
    if (remaining <= 1 || timers_->answered) {
        timers_->callChat.reset();
        if (!timers_->answered)
            autoCloseAfterTheQuestion();
        return;
    }
    const QString seconds = QString::number(remaining);
    const QString host = ViewNeighbours::current().mode->hostApp();
    const QString text =
        timers_->afterContinue
            ? localizedFormat(QStringLiteral("LOC_TSSCloseAllSessionsForQuilletAfterContinue"), QString::number(timers_->alertMinutes),
                              seconds)
            : localizedFormat(QStringLiteral("LOC_TSSCloseAllSessionsForQuillet"), host, seconds);
    if (QWidget* window = windowWidget())
        platform::AlertPresenter::shared()->setInformativeText(window, text);
    const auto alive = timers_->weak->weakPtr();
    timers_->callChat = timerQueue()->after(1s, [this, alive] {
        if (alive.get())
            callChatTick();
    });
}

} // namespace tessera
