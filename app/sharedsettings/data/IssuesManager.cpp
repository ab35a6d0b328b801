#include "app/sharedsettings/data/IssuesManager.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/Loggable.h"
#include "app/logging/TSLogger.h"
#include "app/sharedsettings/data/SharedSettingsConstants.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QFile>

namespace tessera {

namespace {

const QString IssuesApi = QStringLiteral("6052");
const QString IssueCodeHostKey = QStringLiteral("ISSUE");
const QString ComponentHostKey = QStringLiteral("COMPONENT");
const QString AdvisorBusinessUnitKey = QStringLiteral("advisorBusinessUnit");

QString textOrEmpty(const QVariant& value) {
    return platform::isString(value) ? value.toString() : QStringLiteral("");
}

} // namespace

std::optional<IssuesServerObject> IssuesManager::issuesConfigResponse() const {
    platform::MutexLock lock(issuesMutex_);
    return issuesConfigResponse_;
}

void IssuesManager::setIssuesConfigResponse(const std::optional<IssuesServerObject>& response) {
    platform::MutexLock lock(issuesMutex_);
    issuesConfigResponse_ = response;
}

std::optional<IssueHighlightObject> IssuesManager::issuesConfig() const {
    platform::MutexLock lock(issuesMutex_);
    return issuesConfig_;
}

void IssuesManager::setIssuesConfig(const std::optional<IssueHighlightObject>& issue) {
    platform::MutexLock lock(issuesMutex_);
    issuesConfig_ = issue;
}

void IssuesManager::fetchIssues(const std::shared_ptr<TSBaseShareSessionModel>& session, const QVariantMap& userSettings,
                                 Completion completion) {
    if (platform::UserDefaults::standardUserDefaults()->objectForKey(sstIssueCacheKey).isValid()) {
        answerFromBuiltInReply(completion);
        return;
    }

    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    const QVariant businessUnit = TSUserSession::currentSession()->info().value(AdvisorBusinessUnitKey);
    const QVariantMap hostDetails = session ? session->customerSessionInfo() : QVariantMap();
    TSLogger::logInfo(QStringLiteral("result session = ") + loggable(hostDetails));

    QVariantMap payload;
    const std::optional<SessionInfo> initiation = session ? session->sessionInitiationDetails() : std::nullopt;
    if (initiation && initiation->sessionDetails) {
        payload.insert(sstIdKey, initiation->sessionDetails->sstId.value_or(QStringLiteral("")));
        payload.insert(sstSessionIdKey, initiation->sessionDetails->sstSessionId.value_or(QStringLiteral("")));
    }
    const QVariant model = userSettings.value(computerModelInfoKey);
    if (platform::isString(model)) {
        payload.insert(deviceModelIDKey, model);
        TSLogger::logInfo(QStringLiteral("Machine Model: ") + model.toString());
    } else {
        TSLogger::logInfo(QStringLiteral("Machine Model not found"));
    }
    const QVariant version = userSettings.value(osVersionInfoKey);
    if (platform::isString(version)) {
        payload.insert(issuesOSVersionKey, version);
        TSLogger::logInfo(QStringLiteral("Machine os version: ") + version.toString());
    } else {
        TSLogger::logInfo(QStringLiteral("Machine os version not found"));
    }
    payload.insert(advisorLocaleKey, TSUtility::getPreferredLocalization());
    payload.insert(issueCodeKey, textOrEmpty(hostDetails.value(IssueCodeHostKey)));
    payload.insert(componentCodeKey, textOrEmpty(hostDetails.value(ComponentHostKey)));
    if (platform::isString(businessUnit))
        payload.insert(issuesBusinessUnitKey, businessUnit);
    payload.insert(deviceDetailsKey, QVariantMap());
    TSLogger::logInfo(QStringLiteral("issue manager payLoadData = ") + platform::description(payload));

    if (!channel)
        return;
    const QVariantMap request{{QStringLiteral("api"), IssuesApi}, {inputParamsKey, payload}};
    // The pending request keeps the manager and the completion alive.
    channel->sendData(request, [self = std::static_pointer_cast<IssuesManager>(shared_from_this()), completion](const QVariant& reply,
                                                                        const platform::OptionalError& error) {
        self->handleReply(reply, error, completion);
    });
}

void IssuesManager::answerFromBuiltInReply(const Completion& completion) const {
    const QString path = platform::Bundle::main().pathForResource(issueJsonConfigurationFileName, QStringLiteral("json"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TSLogger::logDebug(QStringLiteral("Issues_Error = ") + file.errorString());
        return;
    }
    const platform::Expected<IssuesServerObject> decoded = platform::decodeJson<IssuesServerObject>(file.readAll());
    if (!decoded) {
        TSLogger::logDebug(QStringLiteral("Issues_Error = ") + decoded.error().localizedDescription());
        return;
    }
    completion(*decoded, std::nullopt);
}

void IssuesManager::handleReply(const QVariant& reply, const platform::OptionalError& error, const Completion& completion) {
    if (!platform::isDictionary(reply)) {
        TSLogger::logError(QStringLiteral("SST Issues List Failure = ") +
                           (error ? error->localizedDescription() : QStringLiteral("nil")));
        // Ended with an error, never with neither an answer nor an error.
        completion(std::nullopt, replyKindError<IssuesServerObject>(reply, error));
        return;
    }
    TSLogger::logInfo(QStringLiteral("SST Issues List Success = ") + platform::description(reply));
    const platform::Expected<IssuesServerObject> decoded = decodeThroughJson<IssuesServerObject>(reply);
    if (!decoded) {
        TSLogger::logDebug(QStringLiteral("Settings_Issues_Error = ") + decoded.error().localizedDescription());
        completion(std::nullopt, decoded.error());
        return;
    }
    setIssuesConfigResponse(*decoded);
    completion(*decoded, std::nullopt);
}

} // namespace tessera
