// Around the start: the wait for the supervisor's sign-in and automatic
// registration, the advisor-state poll (api 1023), the stop of the monitored
// session and the end of monitoring when the last advisor window closes.

#include "app/signin/TSLiveMonitoringHandler.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSLiveMonitoringAutoRegistrationWindowController.h"
#include "app/signin/TSLiveMonitoringHandlerImpl.h"
#include "app/signin/TSLiveMonitoringSessionStarter.h"
#include "app/signin/TSUserSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace tessera {

using namespace livemonitoring_detail;
using platform::Error;
using platform::OptionalError;

namespace {

constexpr qint64 AuxStateApi = 1023;
constexpr qint32 RegistrationRunningState = 1;
constexpr qint32 RegisteredState = 2;

Error registrationFailureError() {
    return TSLiveMonitoringHandler::alertError(
        TSLiveMonitoringHandler::GenericCode,
        localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")) + u' '
            + localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg1")) + u' '
            + localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg2")),
        QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), {QuitButton}, true);
}

void quitWhateverTheButton(int) {
    TSLiveMonitoringHandler::neighbours().mode->closeAllAdvisorWindowsAndQuitApp(false);
}

} // namespace

// --- sign-in wait -----------------------------------------------------------------------------

void TSLiveMonitoringHandler::observeSessionValidity() {
    const auto session = TSUserSession::currentSession();
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    platform::MutexLock lock(d_->mutex);
    if (d_->sessionValidObserver)
        return;
    d_->sessionValidObserver = session->addSessionValidObserver([weak](const bool&, const bool& valid) {
        if (const auto self = weak.lock())
            self->sessionValidityDidChange(valid);
    });
}

void TSLiveMonitoringHandler::signInFailed(const platform::Error& error) {
    platform::ObserverToken observer = 0;
    {
        platform::MutexLock lock(d_->mutex);
        observer = std::exchange(d_->sessionValidObserver, 0);
    }
    if (!observer)
        return;
    TSUserSession::currentSession()->removeSessionValidObserver(observer);
    TS_LOG_INFO_IN("-[TSLiveMonitoringHandler signInFailed:]", "The sign-in that live monitoring waited for failed: %@", error);
    d_->inProgress = false;
}

void TSLiveMonitoringHandler::sessionValidityDidChange(bool valid) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler observeValueForKeyPath:ofObject:change:context:]");
    if (!valid)
        return;
    // The wait is over: a later sign-in does not start monitoring again.
    platform::ObserverToken observer = 0;
    {
        platform::MutexLock lock(d_->mutex);
        observer = std::exchange(d_->sessionValidObserver, 0);
    }
    // Taken in one step: of two stores on two threads only the one that took
    // the observation goes on.
    if (!observer)
        return;
    const auto session = TSUserSession::currentSession();
    session->removeSessionValidObserver(observer);
    const QVariantMap profile = session->info().value(QStringLiteral("tesseraProfile")).toMap();
    if (platform::integerValue(profile.value(QStringLiteral("autoLogin"))) != 1) {
        startSession();
        return;
    }
    observeAutoRegistrationStatus();
    const qint32 state = session->autoRegistrationState();
    if (state == RegistrationRunningState) {
        const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
        platform::Queue::main()->async([weak] {
            TS_LOG_FUNCTION("-[TSLiveMonitoringHandler observeValueForKeyPath:ofObject:change:context:]_block_invoke");
            const auto self = weak.lock();
            if (!self)
                return;
            TS_LOG_INFO("Auto Login Initializtion");
            const auto window = TSLiveMonitoringAutoRegistrationWindowController::initWithWindowNibName(
                TSLiveMonitoringAutoRegistrationWindowController::WindowNibName);
            {
                platform::MutexLock lock(self->d_->mutex);
                self->d_->controller = window;
            }
            window->showWindow();
            window->makeKeyAndOrderFront();
        });
    } else if (state == RegisteredState) {
        stopObservingAutoRegistrationStatus();
        TS_LOG_INFO("Auto Login Success");
        startSession();
    } else {
        stopObservingAutoRegistrationStatus();
        showRegistrationFailure("Auto Login Failed with Error=%@");
    }
}

void TSLiveMonitoringHandler::observeAutoRegistrationStatus() {
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    platform::MutexLock lock(d_->mutex);
    if (d_->autoRegistrationObserver)
        return;
    d_->autoRegistrationObserver = platform::NotificationCenter::defaultCenter().addObserver(
        TSUserSession::AutoRegistrationStatusNotification, nullptr, [weak](const platform::Notification&) {
            if (const auto self = weak.lock())
                self->autoRegistrationStatus();
        });
}

void TSLiveMonitoringHandler::stopObservingAutoRegistrationStatus() {
    platform::ObserverToken observer = 0;
    {
        platform::MutexLock lock(d_->mutex);
        observer = std::exchange(d_->autoRegistrationObserver, 0);
    }
    if (observer)
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
}

void TSLiveMonitoringHandler::autoRegistrationStatus() {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler autoRegistrationStatus]");
    // One outcome ends the wait.
    stopObservingAutoRegistrationStatus();
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    if (TSUserSession::currentSession()->autoRegistrationState() == RegisteredState) {
        // The window closes before the start, both on the main thread: the
        // agent's report may come on the link's thread while the main thread
        // waits in a call to the agent, so nothing waits for the main thread.
        platform::Queue::main()->async([weak] {
            if (const auto self = weak.lock()) {
                self->closeProgressWindow();
                self->startSession();
            }
        });
        return;
    }
    platform::Queue::main()->async([weak] {
        if (const auto self = weak.lock())
            self->closeProgressWindow();
    });
    showRegistrationFailure("Auto Registration Failure Error=%@");
}

void TSLiveMonitoringHandler::closeProgressWindow() {
    std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController> window;
    {
        platform::MutexLock lock(d_->mutex);
        window = std::exchange(d_->controller, nullptr);
    }
    if (window)
        window->close();
}

void TSLiveMonitoringHandler::showRegistrationFailure(const char* logFormat) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler autoRegistrationStatus]");
    const Error error = registrationFailureError();
    TS_LOG_INFO(logFormat, error);
    // The start ends here.
    d_->inProgress = false;
    showAlertError(error, quitWhateverTheButton);
}

// --- poll -------------------------------------------------------------------------------------

void TSLiveMonitoringHandler::validateAuxState() {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler validateAuxState]");
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    auto timer = platform::Timer::repeating(timerQueue(), AuxStatePollInterval, [weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        const std::optional<QVariantMap> payload = self->getAuxStatePayload();
        const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
        if (!payload || !channel)
            return;
        channel->sendData(*payload, [weak](const QVariant& reply, const OptionalError&) {
            if (const auto handler = weak.lock())
                handler->handleAuxStateReply(reply);
        });
    });
    std::shared_ptr<platform::Timer> previous;
    {
        platform::MutexLock lock(d_->mutex);
        previous = std::exchange(d_->countDownTimer, std::move(timer));
    }
    if (previous)
        previous->invalidate();
}

bool TSLiveMonitoringHandler::isAuxStatePollRunning() const {
    platform::MutexLock lock(d_->mutex);
    return d_->countDownTimer && d_->countDownTimer->isValid();
}

std::optional<QVariantMap> TSLiveMonitoringHandler::getAuxStatePayload() const {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler getAuxStatePayload]");
    const auto monitored = session();
    if (!monitored)
        return std::nullopt;
    const QVariantMap payload{
        {QStringLiteral("api"), platform::number(AuxStateApi)},
        {QStringLiteral("inputParams"),
         QVariantMap{{QStringLiteral("zuids"), QVariantList{platform::stringValue(monitored->userInfo().value(AdvisorZuidKey))}}}}};
    TS_LOG_INFO("Generate Aux Api Payload=%@", payload);
    return payload;
}

void TSLiveMonitoringHandler::handleAuxStateReply(const QVariant& reply) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler validateAuxState]_block_invoke");
    TS_LOG_INFO("validateAuxState response=%@", reply);
    if (!platform::isDictionary(reply))
        return;
    const QVariantMap answer = reply.toMap();
    if (platform::integerValue(answer.value(QStringLiteral("responseCode"))) != 0)
        return;
    const QVariant returnParams = answer.value(QStringLiteral("returnParams"));
    const QVariant auxState = returnParams.toMap().value(QStringLiteral("QuilletAuxState"));
    if (!platform::isDictionary(returnParams) || !platform::isDictionary(auxState))
        return;
    const QVariantList states =
        auxState.toMap().value(QStringLiteral("responseBody")).toMap().value(QStringLiteral("advisorStates")).toList();
    if (states.isEmpty())
        return;
    if (states.first().toMap().value(QStringLiteral("stateType")) != QStringLiteral("work"))
        stopSession();
}

void TSLiveMonitoringHandler::stopTimer() {
    std::shared_ptr<platform::Timer> timer;
    {
        platform::MutexLock lock(d_->mutex);
        timer = std::exchange(d_->countDownTimer, nullptr);
    }
    if (timer)
        timer->invalidate();
}

void TSLiveMonitoringHandler::stopSession() {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler stopSession:]");
    if (d_->stopSessionStatus.exchange(true))
        return;
    stopTimer();
    const Error error = alertError(AuxStateCode, QStringLiteral("LOC_LMProductiveAuxStateErrorMessage"),
                                   QStringLiteral("LOC_LiveMonitoringFailedTitle"), {OkButton});
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    platform::Queue::main()->async([weak, error] {
        const auto self = weak.lock();
        if (const auto monitored = self ? self->session() : nullptr)
            monitored->stopWithError(error);
    });
}

// --- end of monitoring ------------------------------------------------------------------------

void TSLiveMonitoringHandler::observeWindowList() {
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    platform::MutexLock lock(d_->mutex);
    if (d_->windowListObserver)
        return;
    d_->windowListObserver = neighbours().windows->addWindowCountObserver([weak](std::size_t count) {
        if (const auto self = weak.lock())
            self->advisorWindowListDidChange(count);
    });
}

void TSLiveMonitoringHandler::advisorWindowListDidChange(std::size_t windowCount) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler observeValueForKeyPath:ofObject:change:context:]");
    if (windowCount != 0)
        return;
    platform::ObserverToken observer = 0;
    {
        platform::MutexLock lock(d_->mutex);
        observer = std::exchange(d_->windowListObserver, 0);
    }
    // Monitoring has ended: a later window of another session is not watched.
    if (observer)
        neighbours().windows->removeWindowCountObserver(observer);
    stopTimer();
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    timerQueue()->after(EndOfMonitoringDelay, [weak] {
        if (const auto self = weak.lock())
            self->onDelay();
    });
}

void TSLiveMonitoringHandler::onDelay() {
    d_->inProgress = false;
}

} // namespace tessera
