// The live-monitoring handler's state, its entry point, the access check, the
// token exchange with the web service (api 1020) and the alert presenter.

#include "app/signin/TSLiveMonitoringHandler.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/Composition.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSLiveMonitoringAutoRegistrationWindowController.h"
#include "app/signin/TSLiveMonitoringHandlerImpl.h"
#include "app/signin/TSLiveMonitoringOperationStarter.h"
#include "app/signin/TSLiveMonitoringSessionStarter.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include "NSDictionaryExtention.h"

namespace tessera {

using namespace livemonitoring_detail;
using platform::Error;
using platform::OptionalError;

namespace {

platform::Mutex handlerMutex;
std::shared_ptr<TSLiveMonitoringHandler> sharedHandler TESSERA_GUARDED_BY(handlerMutex);
std::shared_ptr<TSLiveMonitoringSessionStarter> installedStarter TESSERA_GUARDED_BY(handlerMutex);
platform::QueuePtr timerQueueOverride TESSERA_GUARDED_BY(handlerMutex);
Composition<TSLiveMonitoringHandler::Neighbours> composition("Live monitoring was used before main composed it");

constexpr qint64 ValidateTokenApi = 1020;
constexpr qint64 TillerManagerCode = 1095;
constexpr qint64 SessionExpiredCode = 1106;
constexpr qint64 GenericLMCode = 1097;
constexpr int FirstButton = 1000;

// The profile error codes of a supervisor without product access, and the
// alert each gives.
struct AccessRow {
    qint64 profileCode;
    qint64 alertCode;
    const char* messageKey;
};
constexpr AccessRow AccessRows[] = {
    {1015, TSLiveMonitoringHandler::NotLoggedInCode, "LOC_TSNimbraNotLoggedInMessage1"},
    {1077, TSLiveMonitoringHandler::NotMappedCode, "LOC_NimbraNotMappedMessage"},
    {1008, TSLiveMonitoringHandler::NoPermissionCode, "LOC_TSStandaloneModeTesseraPermissionMessage"},
};

} // namespace

TSLiveMonitoringHandler::Neighbours::Neighbours(std::shared_ptr<ApplicationMode> mode,
                                                std::shared_ptr<SessionWindows> windows)
    : mode(std::move(mode)), windows(std::move(windows)) {
    if (!this->mode || !this->windows)
        qFatal("Live monitoring was composed without one of its neighbours");
}

std::optional<TSLiveMonitoringHandler::Neighbours> TSLiveMonitoringHandler::composeWith(std::optional<Neighbours> neighbours) {
    return composition.compose(std::move(neighbours));
}

TSLiveMonitoringHandler::Neighbours TSLiveMonitoringHandler::neighbours() {
    return composition.current();
}

std::shared_ptr<TSLiveMonitoringHandler> TSLiveMonitoringHandler::getInstance() {
    platform::MutexLock lock(handlerMutex);
    if (!sharedHandler) {
        sharedHandler = std::make_shared<TSLiveMonitoringHandler>();
    }
    return sharedHandler;
}

void TSLiveMonitoringHandler::resetForTesting() {
    std::shared_ptr<TSLiveMonitoringHandler> previous;
    {
        platform::MutexLock lock(handlerMutex);
        previous = std::exchange(sharedHandler, nullptr);
    }
    if (previous)
        previous->stopTimer();
}

void TSLiveMonitoringHandler::setSessionStarter(std::shared_ptr<TSLiveMonitoringSessionStarter> starter) {
    platform::MutexLock lock(handlerMutex);
    installedStarter = std::move(starter);
}

void TSLiveMonitoringHandler::setTimerQueueForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(handlerMutex);
    timerQueueOverride = std::move(queue);
}

platform::QueuePtr TSLiveMonitoringHandler::timerQueue() {
    platform::MutexLock lock(handlerMutex);
    return timerQueueOverride ? timerQueueOverride : platform::Queue::main();
}

std::shared_ptr<TSLiveMonitoringSessionStarter> TSLiveMonitoringHandler::sessionStarter() {
    platform::MutexLock lock(handlerMutex);
    if (!installedStarter)
        installedStarter = std::make_shared<TSLiveMonitoringOperationStarter>();
    return installedStarter;
}

TSLiveMonitoringHandler::TSLiveMonitoringHandler() : d_(std::make_unique<Impl>()) {}

TSLiveMonitoringHandler::~TSLiveMonitoringHandler() {
    stopObservingAutoRegistrationStatus();
    if (d_->sessionValidObserver)
        TSUserSession::currentSession()->removeSessionValidObserver(d_->sessionValidObserver);
    if (d_->windowListObserver)
        neighbours().windows->removeWindowCountObserver(d_->windowListObserver);
}

// --- state ------------------------------------------------------------------------------------

bool TSLiveMonitoringHandler::isLiveMonitoringInProgress() const {
    return d_->inProgress;
}

void TSLiveMonitoringHandler::setIsLiveMonitoringInProgress(bool inProgress) {
    d_->inProgress = inProgress;
}

bool TSLiveMonitoringHandler::stopSessionStatus() const {
    return d_->stopSessionStatus;
}

QString TSLiveMonitoringHandler::lmToken() const {
    platform::MutexLock lock(d_->mutex);
    return d_->lmToken;
}

std::shared_ptr<TSLiveMonitoringRequest> TSLiveMonitoringHandler::request() const {
    platform::MutexLock lock(d_->mutex);
    return d_->request;
}

std::shared_ptr<TSLiveMonitoringSession> TSLiveMonitoringHandler::session() const {
    platform::MutexLock lock(d_->mutex);
    return d_->request ? d_->request->session() : nullptr;
}

std::shared_ptr<TSLiveMonitoringAutoRegistrationWindowController> TSLiveMonitoringHandler::controller() const {
    platform::MutexLock lock(d_->mutex);
    return d_->controller;
}

void TSLiveMonitoringHandler::recordFailure(const QString& telemetryValue, const QString& eventMessage) const {
    reportTelemetry(ErrorRecord, telemetryValue);
    TSEventManager::logEventWithEventId(FailureEvent, eventMessage);
}

Error TSLiveMonitoringHandler::alertError(qint64 code, const QString& message, const QString& titleKey,
                                          const QStringList& buttonKeys, bool messageIsText) {
    QVariantList buttons;
    for (const QString& key : buttonKeys)
        buttons.append(localizedText(key));
    return Error(AlertErrorDomain, code,
                 QVariantMap{{MessageKey, messageIsText ? message : localizedText(message)},
                             {TitleKey, localizedText(titleKey)},
                             {ButtonKey, buttons},
                             {AlertTypeKey, platform::number(CriticalAlertType)}});
}

// --- entry ------------------------------------------------------------------------------------

void TSLiveMonitoringHandler::initiateScreenSharing(const QString& token, const ErrorBlock&) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler initiateScreenSharing:withError:]");
    TS_LOG_INFO("Initiate live monitoring screen sharing");
    TSEventManager::logEventWithEventId(3106, QStringLiteral("Start new LM session"));
    TS_LOG_INFO("Get Advisor NimbraID api: Start");
    // Checked and set in one step.
    if (d_->inProgress.exchange(true)) {
        recordFailure(FailedValue, QStringLiteral("LM session in progress"));
        showAlertError(alertError(InProgressCode, QStringLiteral("LOC_CloseScreenSharingSessionMessage"),
                                  QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), {OkButton}),
                       nullptr);
        return;
    }
    d_->stopSessionStatus = false;
    reportTelemetry(QStringLiteral("SupervisorLiveMonitoring_Total"), QStringLiteral("Number of LM Session Total"));
    {
        platform::MutexLock lock(d_->mutex);
        d_->lmToken = token;
    }
    // Signed in means the web service has created the supervisor's session:
    // a sign-in that has only its ticket so far is waited for.
    if (TSUserSession::currentSession()->isSessionValid())
        startSession();
    else
        observeSessionValidity();
}

void TSLiveMonitoringHandler::startSession() {
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    startSessionWithError([weak](const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSLiveMonitoringHandler startSession]_block_invoke");
        const auto self = weak.lock();
        if (!error || !self)
            return;
        TS_LOG_INFO("Start Session Failed with Error=%@", *error);
        self->d_->inProgress = false;
        const qint64 code = error->code();
        self->showAlertError(*error, [code](int response) {
            const bool quits = code == NoPrivilegeCode || code == NotLoggedInCode || code == NotMappedCode
                               || code == NoPermissionCode;
            if (quits && response == FirstButton)
                neighbours().mode->closeAllAdvisorWindowsAndQuitApp(false);
        });
    });
}

void TSLiveMonitoringHandler::startSessionWithError(ErrorBlock block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler startSessionWithError:]");
    TS_LOG_INFO("Start live monitoring session");
    const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap();
    if (profile.value(QStringLiteral("tesseraAccess")) == QStringLiteral("NO")) {
        OptionalError accessError = handleTesseraaccess();
        // Refused without a reason: the supervisor still learns of it.
        if (!accessError)
            accessError = alertError(GenericCode, QStringLiteral("LOC_LMGenericErrorMessage"),
                                     QStringLiteral("LOC_LiveMonitoringFailedTitle"), {QuitButton});
        block(accessError);
        return;
    }
    if (platform::integerValue(profile.value(QStringLiteral("liveMonitoringAccess"))) == 0) {
        const Error error = alertError(NoPrivilegeCode, QStringLiteral("LOC_LMMonitoringPriviledgeErrorMessage"),
                                       QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), {QuitButton});
        TS_LOG_INFO("Live Monitoring access Error=%@", error);
        block(error);
        return;
    }
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        block(genericRetryQuitError());
        return;
    }
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    channel->sendData(generateNimbraApiPayload(lmToken()), [weak, block](const QVariant& reply, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSLiveMonitoringHandler startSessionWithError:]_block_invoke");
        TS_LOG_INFO("Get Advisor NimbraID api response=%@, error=%@", redacted(reply),
                    error ? QVariant::fromValue(*error) : QVariant());
        if (const auto self = weak.lock())
            self->handleNimbraReply(reply, block);
    });
}

QVariantMap TSLiveMonitoringHandler::generateNimbraApiPayload(const QString& token) const {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler generateNimbraApiPayload:]");
    const QVariantMap payload{
        {QStringLiteral("api"), platform::number(ValidateTokenApi)},
        {QStringLiteral("inputParams"),
         QVariantMap{{QStringLiteral("tesseraId"), TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"))},
                     {LmTokenKey, token}}}};
    TS_LOG_INFO("Generate Nimbra Api Payload=%@", redacted(payload));
    return payload;
}

platform::OptionalError TSLiveMonitoringHandler::handleTesseraaccess() const {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler handleTesseraaccess]");
    const QVariant profileError =
        TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap().value(QStringLiteral("profileErrorKey"));
    if (profileError.metaType() != QMetaType::fromType<Error>())
        return std::nullopt;
    const qint64 profileCode = profileError.value<Error>().code();
    qint64 code = GenericCode;
    QString messageKey = QStringLiteral("LOC_LMGenericErrorMessage");
    for (const AccessRow& row : AccessRows) {
        if (row.profileCode == profileCode) {
            code = row.alertCode;
            messageKey = QString::fromLatin1(row.messageKey);
        }
    }
    const Error error = alertError(code, messageKey, QStringLiteral("LOC_LiveMonitoringFailedTitle"), {QuitButton});
    TS_LOG_INFO("Error called in handle tessera access=%@", error);
    return error;
}

QVariant TSLiveMonitoringHandler::getAdvisorNameFromTillerProfile(const QVariant& reply, const QString& param) {
    const QVariant returnParams = reply.toMap().value(QStringLiteral("returnParams"));
    const QVariant tiller = returnParams.toMap().value(QStringLiteral("tillerProfile"));
    if (!platform::isDictionary(returnParams) || !platform::isDictionary(tiller))
        return QVariant();
    return tiller.toMap().value(param);
}

void TSLiveMonitoringHandler::handleNimbraReply(const QVariant& reply, const ErrorBlock& block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler startSessionWithError:]_block_invoke");
    const QVariantMap answer = reply.toMap();
    const qint64 code = platform::integerValue(answer.value(QStringLiteral("responseCode")));
    const QString name = platform::stringValue(getAdvisorNameFromTillerProfile(reply, QStringLiteral("advisor_name")));
    const bool named = !name.isEmpty();
    if (code != 0) {
        QString message;
        switch (code) {
        case NoPrivilegeCode:
            message = localizedText(QStringLiteral("LOC_LMMonitoringPriviledgeErrorMessage"));
            break;
        case TillerManagerCode:
            message = named ? localizedFormat(QStringLiteral("LOC_LMTillerManagerErrorMessage"), name)
                            : localizedText(QStringLiteral("LOC_LMGenericErrorMessage"));
            break;
        case AuxStateCode:
            message = named ? localizedFormat(QStringLiteral("LOC_LMAuxStateErrorMessage"), name)
                            : localizedText(QStringLiteral("LOC_LMGenericErrorMessage"));
            break;
        case SessionExpiredCode:
            message = localizedText(QStringLiteral("LOC_LMSessionExpiredErrorMessage"));
            break;
        case GenericLMCode:
        default:
            message = localizedText(QStringLiteral("LOC_LMGenericErrorMessage"));
            break;
        }
        block(alertError(code, message, QStringLiteral("LOC_LiveMonitoringFailedTitle"), {OkButton}, true));
        return;
    }
    const QVariant account = answer.value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("customerCorvanaId"));
    if (platform::stringValue(account).isEmpty()) {
        const QString message = named ? localizedFormat(QStringLiteral("LOC_LMTesseraAdvisorProvisioningErrorMessage"), name)
                                      : localizedText(QStringLiteral("LOC_LMTesseraAdvisorNoNameProvisioningErrorMessage"));
        block(alertError(GenericCode, message, QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), {OkButton}, true));
        return;
    }
    const QVariantMap advisor{
        {QStringLiteral("LMAdvisorNimbraID"), account},
        {AdvisorNameKey, named ? name : QStringLiteral("")},
        {AdvisorZuidKey, platform::stringValue(getAdvisorNameFromTillerProfile(reply, QStringLiteral("advisor_zuid")))}};
    initiateSessionWithAdvisorID(advisor, block);
}

// --- the alert presenter ----------------------------------------------------------------------

void TSLiveMonitoringHandler::showAlertError(const Error& error, std::function<void(int response)> handler) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler showAlertError:withHandler:]");
    TS_LOG_INFO("showAlertError = %@", error);
    const QVariantMap info = error.userInfo();
    // An error without the alert's keys (the start operation's) shows its
    // description under the road's title.
    const bool alertKeys = info.contains(MessageKey) || info.contains(TitleKey);
    const QString message = alertKeys ? platform::stringValue(info.value(MessageKey)) : error.localizedDescription();
    recordFailure(FailedValue, message);
    platform::Queue::main()->async([info, alertKeys, message, handler = std::move(handler)] {
        platform::Alert alert;
        if (alertKeys) {
            if (info.contains(TitleKey))
                alert.messageText = platform::stringValue(info.value(TitleKey));
            if (info.contains(MessageKey))
                alert.informativeText = message;
            if (info.contains(AlertTypeKey))
                alert.alertStyle = static_cast<platform::AlertStyle>(platform::integerValue(info.value(AlertTypeKey)));
            for (const QVariant& title : info.value(ButtonKey).toList())
                alert.addButtonWithTitle(platform::stringValue(title));
        } else {
            alert.messageText = localizedText(QStringLiteral("LOC_LiveMonitoringFailedTitle"));
            alert.informativeText = message;
            alert.alertStyle = platform::AlertStyle::Critical;
            alert.addButtonWithTitle(localizedText(OkButton));
        }
        platform::AlertPresenter::shared()->runModal(alert, [handler](int response) {
            if (handler)
                handler(response);
        });
    });
}

} // namespace tessera
