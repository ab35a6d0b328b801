// From the advisor named by the web service to the monitoring session: the
// supervisor's cloud accounts, the advisor's account, the START request and
// the start operation.

#include "app/signin/TSLiveMonitoringHandler.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/signin/TSLiveMonitoringHandlerImpl.h"
#include "app/signin/TSLiveMonitoringSessionStarter.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/Value.h"

namespace tessera {

using namespace livemonitoring_detail;
using platform::Error;
using platform::OptionalError;

namespace {

const QString IOSSessionKey = QStringLiteral("iOSSession");
const QString StartMessageId = QStringLiteral("1000");

// Alert error 1107 with the generic message, the close title and Quit alone.
Error genericQuitError() {
    return TSLiveMonitoringHandler::alertError(TSLiveMonitoringHandler::GenericCode,
                                               QStringLiteral("LOC_LMGenericErrorMessage"),
                                               QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), {QuitButton});
}

} // namespace

QString TSLiveMonitoringHandler::normalizedAccount(const QVariant& account) {
    return NSStringTSString::stringByReplacingControlCharacters(platform::stringValue(account)).toLower();
}

void TSLiveMonitoringHandler::initiateSessionWithAdvisorID(const QVariantMap& advisor, ErrorBlock block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler initiateSessionWithAdvisorID:withError:]");
    TS_LOG_INFO("Initiate Session With Advisor Nimbra id:%@", redacted(advisor));
    OptionalError lookupError;
    const std::optional<QString> identifiers = TSUserSession::currentSession()->loggedInNimbraID(&lookupError);
    if (!identifiers) {
        const QString description = lookupError ? lookupError->localizedDescription() : QString();
        TS_LOG_ERROR("Get loggedInNimbraId failed: %@", description);
        recordFailure(FailedValue, QStringLiteral("Get loggedInNimbraId failed"));
        // The supervisor learns why, and may open the link again.
        block(alertError(GenericCode, description, QStringLiteral("LOC_CloseScreenSharingSessionsTitle"), {OkButton}, true));
        return;
    }
    if (checkNimbraIdExistIsValid(identifiers)) {
        executeConnectAction(advisor, std::move(block));
        return;
    }
    TS_LOG_ERROR("checkNimbraIdExistIsValid failed for Nimbraid: %@", *identifiers);
    recordFailure(FailedValue, QStringLiteral("checkNimbraIdExistIsValid failed for Nimbraid"));
    block(genericRetryQuitError());
}

bool TSLiveMonitoringHandler::checkNimbraIdExistIsValid(const std::optional<QString>& identifiers) const {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler checkNimbraIdExistIsValid:]");
    bool valid = false;
    if (identifiers) {
        const QStringList parts = identifiers->split(u',');
        const QVariantMap profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap();
        if (platform::integerValue(profile.value(QStringLiteral("autoLogin"))) == 1) {
            const QVariant email = profile.value(QStringLiteral("tesseraEmailId"));
            valid = platform::isString(email) && parts.contains(email.toString());
        } else {
            const QVariant nimbraIds = profile.value(QStringLiteral("NimbraIds"));
            if (platform::isArray(nimbraIds))
                for (const QVariant& known : nimbraIds.toList())
                    valid = valid || (platform::isString(known) && parts.contains(known.toString()));
        }
    }
    TS_LOG_INFO("Nimbra Id validation check=%hhd", valid ? 1 : 0);
    return valid;
}

void TSLiveMonitoringHandler::executeConnectAction(const QVariantMap& advisor, ErrorBlock block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler executeConnectAction:withError:]");
    TS_LOG_INFO("Execute Connect Action");
    verifyConnectionSheetParametersAndCreateSession(advisor, std::move(block));
}

void TSLiveMonitoringHandler::verifyConnectionSheetParametersAndCreateSession(const QVariantMap& advisor, ErrorBlock block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler verifyConnectionSheetParametersAndCreateSession:withError:]");
    TS_LOG_INFO("Verify Connection Sheet Parameters And Create Session NimbraID=%@", redacted(advisor));
    const QString account = normalizedAccount(advisor.value(AdvisorAccountKey));
    if (account.isEmpty()) {
        recordFailure(FailedValue, QStringLiteral("Corvana id field is nil"));
        const Error error = genericRetryQuitError();
        TS_LOG_INFO("Error with Corvana Id=%@", error);
        block(error);
        return;
    }
    if (!TSUtility::validateCorvanaId(account)) {
        recordFailure(FailedValue, QStringLiteral("corvanaId Response error"));
        const Error error = genericRetryQuitError();
        TS_LOG_INFO("Corvana Id Response Error=%@", error);
        block(error);
        return;
    }
    qint64 macValidity = 2;
    TSUtility::validateCorvanaID(account, [&macValidity](qint64 mac, qint64, bool) { macValidity = mac; });
    TS_LOG_INFO("validateCorvanaID resposeCode=%ld", macValidity);
    if (macValidity == 1) {
        recordFailure(IdentityFailedValue, QStringLiteral("Invalid Corvana Id"));
        TS_LOG_INFO("Advisor Nimbra id is not valid");
        const Error error = genericQuitError();
        TS_LOG_INFO("Invalid Nimbra id Error=%@", error);
        block(error);
        return;
    }
    if (macValidity != 0) {
        // Unknown (2), and any answer the identity service has no name for.
        recordFailure(IdentityFailedValue, QStringLiteral("Corvana Id unknown code"));
        TS_LOG_INFO("Advisor Nimbra id is Unknown");
        const Error error = genericRetryQuitError();
        TS_LOG_INFO("Advisor Nimbra id Error=%@", error);
        block(error);
        return;
    }
    QVariantMap request = createRequestDictionaryForScreenSharingRequest(advisor);
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    TSUtility::getLoggedInMacIOSdevice(account, [weak, request, block](const QList<QByteArray>& macDevices,
                                                                       const QList<QByteArray>& mobileDevices) mutable {
        TS_LOG_FUNCTION("-[TSLiveMonitoringHandler verifyConnectionSheetParametersAndCreateSession:withError:]_block_invoke");
        const qsizetype count = request.value(IOSSessionKey) == QStringLiteral("NO") ? macDevices.size() : mobileDevices.size();
        request.insert(QStringLiteral("deviceCount"), QString::number(count));
        TS_LOG_INFO("Corvana Id Validation with request=%@", redacted(request));
        if (const auto self = weak.lock())
            self->validateHelmswayCustomerWithParams(request, block);
    });
}

QVariantMap TSLiveMonitoringHandler::createRequestDictionaryForScreenSharingRequest(const QVariantMap& advisor) const {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler createRequestDictionaryForScreenSharingRequest:]");
    const QString token = lmToken();
    platform::DictionaryBuilder request;
    request.set(QStringLiteral("type"), QStringLiteral("EMAIL"))
        .set(QStringLiteral("CUSTOMER_CORVANA_ID"), normalizedAccount(advisor.value(AdvisorAccountKey)))
        .set(AdvisorNameKey, advisor.value(AdvisorNameKey, QStringLiteral("")))
        .set(AdvisorZuidKey, advisor.value(AdvisorZuidKey, QStringLiteral("")))
        .set(QStringLiteral("CASEID"), QStringLiteral("1111"))
        .set(QStringLiteral("SWITCH_MODE"), QStringLiteral("NORMAL"))
        .set(QStringLiteral("INTERACTION_ID"), QStringLiteral("DEAD"))
        .set(QStringLiteral("PLACE_STATION_ID"), QStringLiteral("NA"))
        .set(QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("VOICE"))
        .set(QStringLiteral("primarySession"), QStringLiteral("YES"))
        .set(QStringLiteral("SS_ORIGIN"), QStringLiteral("STANDALONE"))
        .set(QStringLiteral("sessionType"), QStringLiteral("LM"))
        .set(IOSSessionKey, QStringLiteral("NO"))
        .set(LmTokenKey, token.isNull() ? QVariant() : QVariant(token));
    TS_LOG_INFO("Create Request Dictionary For ScreenSharing Request=%@", redacted(request.map()));
    return request;
}

void TSLiveMonitoringHandler::validateHelmswayCustomerWithParams(const QVariantMap& request, ErrorBlock block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler validateHelmswayCustomerWithParams:withError:]");
    TS_LOG_INFO("Validate Helmsway Customer With Params=%@", redacted(request));
    OptionalError fieldError;
    if (TSUtility::validateForTesseraMandatoryFields(request, &fieldError)) {
        initiateTSStartOperation(request, std::move(block));
        return;
    }
    recordFailure(FailedValue, QStringLiteral("Tessera mandatory field check failed"));
    TS_LOG_INFO("Advisor session mandatory field is missing: %@", fieldError ? QVariant::fromValue(*fieldError) : QVariant());
    block(genericRetryQuitError());
}

void TSLiveMonitoringHandler::initiateTSStartOperation(const QVariantMap& request, ErrorBlock block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler initiateTSStartOperation:withError:]");
    const auto starter = sessionStarter();
    bool closed = false;
    platform::Queue::main()->sync([&] { closed = starter->closeConflictingRequestWindows(); });
    if (!closed) {
        TS_LOG_INFO("Failed in close All Screen Sharing Request Window Controller For Live Monitoring");
        // Nothing starts: the supervisor closes those windows and opens the
        // link again.
        d_->inProgress = false;
        platform::Queue::main()->async([] {
            platform::Alert alert;
            alert.alertStyle = platform::AlertStyle::Critical;
            alert.messageText = localizedText(QStringLiteral("LOC_CloseScreenSharingSessionsTitle"));
            alert.informativeText = localizedText(QStringLiteral("LOC_CloseExistingCustomerScreenSharingSessionMessage"));
            alert.addButtonWithTitle(localizedText(OkButton));
            platform::AlertPresenter::shared()->runModal(alert, nullptr);
        });
        return;
    }
    TS_LOG_INFO("Initiate TSStartOperation:%@", QStringLiteral("TSStartOperation"));
    TS_LOG_INFO("messageId: %@", StartMessageId);
    TS_LOG_INFO("paramsDictionary %@", redacted(request));
    const std::weak_ptr<TSLiveMonitoringHandler> weak = weak_from_this();
    starter->startOperation(request, [weak, request, block](const QVariant& reply, const OptionalError& error) {
        TS_LOG_FUNCTION("-[TSLiveMonitoringHandler initiateTSStartOperation:withError:]_block_invoke");
        TS_LOG_INFO("Initiate TSStartOperation resposne:%@", redacted(reply));
        platform::Queue::main()->async([weak, request, block, reply, error] {
            if (const auto self = weak.lock())
                self->handleStartReply(request, reply, error, block);
        });
    });
}

void TSLiveMonitoringHandler::handleStartReply(const QVariantMap& request, const QVariant& reply,
                                               const OptionalError& error, const ErrorBlock& block) {
    TS_LOG_FUNCTION("-[TSLiveMonitoringHandler initiateTSStartOperation:withError:]_block_invoke_2");
    TS_LOG_INFO("returnData in WindowController: %@", redacted(reply));
    if (error) {
        TS_LOG_INFO("Session Creation Failed with Error:%@", *error);
        recordFailure(FailedValue, QStringLiteral("TWS repond the intiate session with error"));
        TS_LOG_INFO("TWS repond the intiate session with error: %@", *error);
        block(genericRetryQuitError());
        return;
    }
    const QVariantMap answer = reply.toMap();
    if (!answer.contains(QStringLiteral("responseCode"))) {
        // A reply without a code ends the start as a failed one does.
        block(genericRetryQuitError());
        return;
    }
    reportTelemetry(QStringLiteral("SupervisorLiveMonitoring_Success"), QStringLiteral("Number of LM Session Success"));
    TSEventManager::logEventWithEventId(3107, QStringLiteral("Success Session"));
    const qint64 code = platform::integerValue(answer.value(QStringLiteral("responseCode")));
    if (code != 0) {
        TS_LOG_INFO("Session Creation Failed with responseCode: %ld", code);
        recordFailure(FailedValue, QStringLiteral("TWS repond with not proper respond code"));
        const QVariant message = answer.value(QStringLiteral("responseMessage"));
        if (!message.isValid()) {
            block(genericRetryQuitError());
            return;
        }
        const Error refusal(QStringLiteral("TWSResponse"), code, platform::stringValue(message));
        TS_LOG_INFO("Session creation failed with Error=%@", refusal);
        block(refusal);
        return;
    }
    QVariantMap sessionInfo = answer.value(QStringLiteral("mergeParams")).toMap();
    for (const QString& key : {IOSSessionKey, AdvisorNameKey, AdvisorZuidKey})
        if (request.contains(key))
            sessionInfo.insert(key, request.value(key));
    sessionInfo.insert(QStringLiteral("LiveMonitoringSession"), true);
    const auto opened = sessionStarter()->openRequest(sessionInfo);
    const auto monitored = opened ? opened->session() : nullptr;
    if (!monitored) {
        TS_LOG_ERROR("No session could be added to the live monitoring request");
        block(genericRetryQuitError());
        return;
    }
    {
        platform::MutexLock lock(d_->mutex);
        d_->request = opened;
    }
    TS_LOG_INFO("Added Screen Sharing Request with parameters=%@", redacted(sessionInfo));
    observeWindowList();
    validateAuxState();
    block(std::nullopt);
}

} // namespace tessera
