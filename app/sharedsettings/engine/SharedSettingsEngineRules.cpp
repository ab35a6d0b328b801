#include "app/sharedsettings/engine/SharedSettingsEngineRules.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/StringExtension.h"
#include "platform/Value.h"

#include <algorithm>
#include <limits>

namespace tessera::sharedsettings {

namespace {

std::optional<QString> textOf(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    return platform::isString(value) ? std::optional(value.toString()) : std::nullopt;
}

qint64 integerOf(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    return platform::isInteger(value) ? platform::integerValue(value) : 0;
}

QString ended(const char* why) {
    return localizedText(QStringLiteral("This session has ended due to %1").arg(QLatin1String(why)));
}

} // namespace

std::optional<QString> deviceIDFromSender(const QString& fromID) {
    static const QLatin1String prefix("token:");
    qsizetype start = 0;
    while (start < fromID.size() && fromID.at(start).isSpace())
        ++start;
    if (QStringView(fromID).mid(start, prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString rest = fromID.mid(start + prefix.size());
    const QString identifier = rest.section(u'/', 0, 0);
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

FailureText connectFailure(qint64 code) {
    switch (code) {
    case 1: return {QStringLiteral("Reason = kSSUnexpectedConnectFailure"), SharedSettingsLocalizations::TSSessionUnexpectedConnectionFailure()};
    case 2: return {QStringLiteral("Reason = kSSCommunicationError"), SharedSettingsLocalizations::TSSessionCommunicationError()};
    case 3: return {QStringLiteral("Reason = kSSServerProtocolError"), ended("protocol error.")};
    case 4: return {QStringLiteral("Reason = kSSServerIncompatibleError"), ended("server incompatible error.")};
    case 5: return {QStringLiteral("Reason = kSSServerNotFoundError"), ended("server not found error.")};
    case 6: return {QStringLiteral("Reason = kSSServerManagementAppIsOpen"), ended("server management application is open.")};
    case 7: return {QStringLiteral("Reason = kSSSSHConfigurationError"), ended("SSH configuration error.")};
    case 8: return {QStringLiteral("Reason = kSSSSHConnnectionFailedError"), ended("SSH connection failed error.")};
    case 9: return {QStringLiteral("Reason = kSSAddressResolutionError"), ended("Address resolution error.")};
    case 10: return {QStringLiteral("Reason = kSSConnectToSelfError"), ended("Self connection error.")};
    default: return {QStringLiteral("Reason = Unknown Error"), ended("Unknown error.")};
    }
}

FailureText authenticationFailure(qint64 result) {
    switch (result) {
    case 1: return {QStringLiteral("Status = Success , kSSAuthenticationSucceeded"), QString()};
    case 2: return {QStringLiteral("Status = Failed , kSSUnexpectedAuthenticationFailure"), ended("unexpected Authentication failure.")};
    case 3: return {QStringLiteral("Status = Failed , kSSInvalidCredentials"), ended("Invalid Credentials.")};
    case 4:
        return {QStringLiteral("Status = Failed , kSSCannotControl : Authenticated, but not allowed to control. Could try again using ask to control"),
                ended("Authenticated, but not allowed to control. Could try again using ask to control.")};
    case 5:
        return {QStringLiteral("Status = Failed , kSSCannotCurtain :Authenticated and allowed to control, but not able to lock the screen.  "
                               "Could continue in kSSAbsoluteControl mode."),
                ended("Authenticated and allowed to control, but not able to lock the screen.  Could continue in kSSAbsoluteControl.")};
    case 6: return {QStringLiteral("Status = Failed , kSSAuthCommunicationError"), ended("Authentication Communication Error.")};
    default: return {QStringLiteral("Status = Failed, Unknown Error"), ended("Unknown error.")};
    }
}

std::optional<QString> ixsEndReasonName(qint64 code) {
    static const char* const names[] = {
        "IXSSessionEndedReasonNoReason",        "IXSSessionEndedReasonDisconnected",  "IXSSessionEndedReasonReceiverDeclined",
        "IXSSessionEndedReasonLocalUnanswered", "IXSSessionEndedReasonRemoteUnanswered", "IXSSessionEndedReasonInitiatorCancelled",
        "IXSSessionEndedReasonCouldNotConnect", "IXSSessionEndedReasonRemoteEnded",
    };
    if (code < 0 || code >= qint64(std::size(names)))
        return std::nullopt;
    return QLatin1String(names[code]);
}

QVariantMap CloseReason::record() const {
    return {{QStringLiteral("reasonCode"), reasonCode}, {QStringLiteral("REASON"), reason}, {QStringLiteral("reasonLocalized"), reasonLocalized}};
}

CloseReason sessionCloseReason(const std::optional<QString>& endReason, const QString& maskedCustomer) {
    const QString reason = endReason.value_or(QString());
    const auto is = [&reason, &endReason](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (endReason && reason == QLatin1String(name))
                return true;
        return false;
    };
    // Both texts name the customer.
    const QString unanswered = formattedText(SharedSettingsLocalizations::RemoteUnanswered(), maskedCustomer);
    if (is({"UserDeclined", "UserCanceled", "RemoteDeclined"}))
        return {QStringLiteral("UserDeclined"), QStringLiteral("The customer declined the request."), localizedFormat(QStringLiteral("LOC_RemoteDeniedRequest"), maskedCustomer)};
    if (is({"UserDidNotAnswer"}))
        return {QStringLiteral("UserDidNotAnswer"), QStringLiteral("The customer is not responding."), unanswered};
    if (is({"PendingSessionActive"}))
        return {QStringLiteral("PendingSessionActive"), QStringLiteral("Pending Session Active"),
                SharedSettingsLocalizations::PendingSessionActive()};
    if (is({"BlockedUser"}))
        return {QStringLiteral("BlockedUser"), QStringLiteral("The customer is not responding."), unanswered};
    if (is({"RemoteUserDisconnected", "RemoteCanceled", "UnexpectedDisconnect"}))
        return {QStringLiteral("RemoteUserDisconnected"), QStringLiteral("Customer ended screen sharing"),
                SharedSettingsLocalizations::TSEndedSSessionByCustomer()};
    if (is({"TokenAuthenticationFailed"}))
        return {QStringLiteral("TokenAuthenticationFailed"), QStringLiteral("Authentication Fail"),
                SharedSettingsLocalizations::TSConnFailedTryAgain()};
    // The ends that have no code of their own are reported as having no
    // reason, and told to the advisor by their name.
    const struct {
        const char* end;
        const char* key;
    } named[] = {
        {"Session Timeout", "LOC_SharedSettingsInvitationTimedOut"},
        {"XPCInvalidated", "LOC_SharedSettingsServiceLost"},
        {"InitiatorEnded", "LOC_SharedSettingsEndedByAdvisor"},
        {"SessionAlreadyActive", "LOC_SharedSettingsCustomerInAnotherSession"},
    };
    QString told = SharedSettingsLocalizations::UnknownReason();
    for (const auto& each : named)
        if (is({each.end}))
            told = localizedText(QString::fromLatin1(each.key));
    return {QStringLiteral("IXSSessionEndedReasonNoReason"), QStringLiteral("Session closed; unknown reason"), told};
}

EndSummary endSummary(const QVariantMap& endInfo, const QVariantMap& customerSessionInfo) {
    EndSummary summary;
    const std::optional<QString> reasonText = textOf(endInfo, "REASON");
    if (!reasonText) {
        summary.summary = QStringLiteral("No Session End Info Available");
        return summary;
    }
    const qint64 code = integerOf(endInfo, "sessionEndedReason");
    const QString reason = removeWhitespaceAndNewlineCharacterSet(*reasonText);
    const qint64 session = integerOf(customerSessionInfo, "sessionId");
    const bool macOS = textOf(customerSessionInfo, "iOSSession") == QStringLiteral("NO");
    summary.update = EndSummary::Update{QStringLiteral("IXSCode=%1, IXSReason=%2").arg(code).arg(reason),
                                        *reasonText == QLatin1String("RemoteDeclined") ? 4 : 2};
    summary.summary = QStringLiteral("IXSCode=%1, IXSReason=%2, SessionID=%3, OSType=%4")
                          .arg(code)
                          .arg(reason)
                          .arg(session)
                          .arg(macOS ? QStringLiteral("macOS") : QStringLiteral("iOS"));
    return summary;
}

RetryDecision automatedRetry(const std::optional<QVariant>& setting, bool ignoreRetry, bool alreadyRetried) {
    if (!setting || !platform::isString(*setting) || !platform::boolValue(*setting))
        return RetryDecision::None;
    if (ignoreRetry || alreadyRetried)
        return RetryDecision::EndHandling;
    return RetryDecision::TokenCheck;
}

bool stopTerminates(const QVariant& reconnectScenario) {
    return !(platform::isString(reconnectScenario) && reconnectScenario.toString() == QLatin1String("YES"));
}

qint32 nextDeclineCount(const QVariant& previous, const std::optional<QString>& errorDomain) {
    if (errorDomain != QStringLiteral("UserDeclined"))
        return 0;
    const qint64 count = platform::isNumber(previous) ? platform::integerValue(previous) : 0;
    return qint32(std::clamp<qint64>(count, 0, std::numeric_limits<qint32>::max() - 1) + 1);
}

QVariantMap tokenCheckRequest(const QString& sstID, const QString& sstSessionId, const QString& ssToken) {
    return {{QStringLiteral("api"), platform::number(qint64(1055))},
            {QStringLiteral("inputParams"),
             QVariantMap{{QStringLiteral("tesseraId"), sstID}, {QStringLiteral("sessionId"), sstSessionId}, {QStringLiteral("ssToken"), ssToken}}}};
}

std::optional<QVariantMap> reinitiationRequest(const ReinitiationInputs& inputs) {
    const std::optional<QString> zuid = textOf(inputs.userInfo, "advisorZuid");
    const std::optional<QString> fromId = textOf(inputs.userInfo, "fromId");
    const std::optional<QString> unit = textOf(inputs.userInfo, "advisorBusinessUnit");
    if (!zuid || !fromId || !unit)
        return std::nullopt;
    QVariantMap input;
    if (inputs.hasAdvisorRecord) {
        if (inputs.hasSessionDetails) {
            input.insert(QStringLiteral("lsid"), inputs.lsid.value_or(QString()));
            input.insert(QStringLiteral("sstSessionId"), inputs.sstSessionId.value_or(QString()));
        }
        if (inputs.sstID)
            input.insert(QStringLiteral("sstId"), *inputs.sstID);
        if (inputs.advisorSiteName)
            input.insert(QStringLiteral("advisorSiteName"), *inputs.advisorSiteName);
        input.insert(QStringLiteral("toId"), textOf(inputs.customerSessionInfo, "CUSTOMER_CORVANA_ID").value_or(QString()));
    }
    input.insert(QStringLiteral("fromId"), *fromId);
    input.insert(QStringLiteral("advisorZuid"), *zuid);
    input.insert(QStringLiteral("businessUnit"), *unit);
    return QVariantMap{{QStringLiteral("api"), QStringLiteral("5009")}, {QStringLiteral("inputParams"), input}};
}

// --- server replies and configuration values ----------------------------------------------

std::optional<qint64> decimalInteger(const QVariant& value) {
    if (!platform::isString(value))
        return std::nullopt;
    const QString text = value.toString();
    qsizetype start = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    if (start >= text.size())
        return std::nullopt;
    for (qsizetype index = start; index < text.size(); ++index)
        if (text.at(index) < u'0' || text.at(index) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

qint64 sessionTimeoutSeconds(const QVariant& value) {
    return decimalInteger(value).value_or(900);
}

TokenCheckOutcome tokenCheckReply(const QVariant& reply, const std::optional<QString>& errorDescription) {
    TokenCheckOutcome outcome;
    if (!reply.isValid() || platform::isNull(reply)) {
        outcome.logLines.append(QStringLiteral("isSSValidate response not received from the server."));
        return outcome;
    }
    const QVariant code = platform::isDictionary(reply) ? reply.toMap().value(QStringLiteral("responseCode")) : QVariant();
    if (!platform::isInteger(code)) {
        outcome.logLines.append(QStringLiteral("isSSValidate token is failure while fetching the token"));
        return outcome;
    }
    if (platform::integerValue(code) != 0)
        return outcome;
    if (errorDescription) {
        outcome.logLines.append(QStringLiteral("Tessera Token Validation Status=Failed"));
        outcome.logLines.append(QStringLiteral("Tessera Token Validation Failed with :") + *errorDescription);
        return outcome;
    }
    const QVariant params = reply.toMap().value(QStringLiteral("returnParams"));
    const QVariant validated = platform::isDictionary(params) ? params.toMap().value(QStringLiteral("isSSTokenValidated")) : QVariant();
    if (!platform::isBool(validated))
        return outcome;
    if (validated.toBool()) {
        outcome.logLines.append(QStringLiteral("Tessera Token Validation Status= true"));
        outcome.valid = true;
    } else {
        outcome.reinitiate = true;
    }
    return outcome;
}

// --- the customer's device ---------------------------------------------------------------

std::optional<CustomerStatusUpdate> customerStatusUpdate(qint64 rawValue) {
    switch (rawValue) {
    case 2: return CustomerStatusUpdate::Failed;
    case 4: return CustomerStatusUpdate::Declined;
    case 5: return CustomerStatusUpdate::Accepted;
    default: return std::nullopt;
    }
}

DeviceStateCounts deviceStateCounts(const QVariantList& messageEvents) {
    static const QStringList counted{QStringLiteral("InviteDisplayed"), QStringLiteral("InviteAccepted"), QStringLiteral("TCAccepted")};
    static const QStringList ignoreReasons{QStringLiteral("Ignore_NoWiFi"),           QStringLiteral("Ignore_DoNotDisturb"),
                                           QStringLiteral("Ignore_DoNotDisturb_DisplaySleep"), QStringLiteral("Ignore_PendingInvite"),
                                           QStringLiteral("Ignore_AlreadyInSession"), QStringLiteral("Ignore_ScreenSharingRestricted")};
    DeviceStateCounts result;
    const auto addOne = [&result](const QString& key) {
        const QVariant previous = result.counts.value(key);
        result.counts.insert(key, platform::number((platform::isInteger(previous) ? platform::integerValue(previous) : 0) + 1));
    };
    for (const QVariant& event : messageEvents) {
        const QVariant state = platform::isDictionary(event) ? event.toMap().value(QStringLiteral("DeviceState")) : QVariant();
        const std::optional<QString> status = platform::isDictionary(state) ? textOf(state.toMap(), "status") : std::nullopt;
        if (!status) {
            result.complete = false;
            break;
        }
        if (counted.contains(*status)) {
            addOne(*status);
        } else if (*status == QLatin1String("InviteIgnored")) {
            const std::optional<QString> reason = textOf(state.toMap(), "REASON");
            if (reason && ignoreReasons.contains(*reason))
                addOne(*reason);
        }
    }
    return result;
}

QString validatedDeviceCount(const QString& current, qint64 pushed) {
    bool number = false;
    const qint64 stored = current.toLongLong(&number);
    return number && stored >= pushed ? current : QString::number(pushed);
}

QVariantMap deviceInfoOf(const QVariantMap& settings, QStringList* missingLines) {
    struct Key {
        const char* setting;
        const char* field;
        const char* missing;
    };
    static const Key keys[] = {{"ShortUserName", "userName", "Username not found"},
                               {"ComputerName", "machineName", "Machine not found"},
                               {"SerialNumber", "serialNumber", "Serial number not found"},
                               {"ComputerModel", "machineModelId", "Machine Model number not found"},
                               {"OSVersion", "osVersion", "OS Version not found"}};
    QVariantMap info;
    for (const Key& key : keys) {
        const std::optional<QString> value = textOf(settings, key.setting);
        if (!value && missingLines)
            missingLines->append(QLatin1String(key.missing));
        info.insert(QLatin1String(key.field), value.value_or(QString()));
    }
    return info;
}

QVariantMap deviceUpdateRequest(const DeviceUpdate& update) {
    QVariantMap input{{QStringLiteral("sessionStatus"), QString::number(static_cast<int>(update.status))},
                      {QStringLiteral("statusReason"), update.message},
                      {QStringLiteral("source"), textOf(update.customerSessionInfo, "SS_ORIGIN") == QStringLiteral("QUILLET")
                                                     ? QStringLiteral("Bastion")
                                                     : QStringLiteral("STANDALONE")},
                      {QStringLiteral("caseId"), textOf(update.customerSessionInfo, "CASEID").value_or(QString())}};
    if (update.advisor) {
        const DeviceUpdate::Advisor& advisor = *update.advisor;
        input.insert(QStringLiteral("sstId"), advisor.sstId.value_or(QString()));
        input.insert(QStringLiteral("advisorZuid"), advisor.advisorZuid.value_or(QString()));
        input.insert(QStringLiteral("sstSessionId"), advisor.sstSessionId.value_or(QString()));
        if (advisor.advisorSiteName)
            input.insert(QStringLiteral("advisorSiteName"), *advisor.advisorSiteName);
        if (advisor.businessUnit)
            input.insert(QStringLiteral("businessUnit"), *advisor.businessUnit);
        input.insert(QStringLiteral("deviceInfo"), update.deviceInfo);
    }
    // The settings' text keys only (a map's keys always are).
    input.insert(QStringLiteral("customerSettings"), platform::isDictionary(update.userSettings) ? update.userSettings.toMap() : QVariantMap());
    return {{QStringLiteral("api"), QStringLiteral("5011")}, {QStringLiteral("inputParams"), input}};
}

// --- the host's messages -------------------------------------------------------------

QVariantMap sessionStatusUpdate(bool newerProtocol, const std::optional<QString>& apiVersion, const QVariantMap& customerSessionInfo,
                                const std::optional<HostSessionDetails>& details, const std::optional<QString>& transactionGuid) {
    const QString interaction = textOf(customerSessionInfo, "INTERACTION_ID").value_or(QString());
    QVariantMap parameters;
    QVariantMap message;
    if (newerProtocol) {
        if (details)
            parameters = {{QStringLiteral("LSID"), details->lsid.value_or(QString())},
                          {QStringLiteral("SS_TYPE"), QStringLiteral("SST")},
                          {QStringLiteral("SESSION_KEY"), details->sstId.value_or(QString())},
                          {QStringLiteral("CUSTOMER_CORVANA_ID"), textOf(customerSessionInfo, "CUSTOMER_CORVANA_ID").value_or(QString())}};
        message = {{QStringLiteral("API_VERSION"), apiVersion.value_or(QString())},
                   {QStringLiteral("INTERACTION_ID"), interaction},
                   {QStringLiteral("MESSAGE_ID"), QStringLiteral("2002")},
                   {QStringLiteral("EVENT_TYPE"), QStringLiteral("SESSION_STATUS")},
                   {QStringLiteral("STATUS_CODE"), platform::number(qint64(0))},
                   {QStringLiteral("EVENT_PARAM"), parameters}};
        if (transactionGuid)
            message.insert(QStringLiteral("TXN_GUID"), *transactionGuid);
        return message;
    }
    if (details)
        parameters = {{QStringLiteral("lsid"), details->lsid.value_or(QString())}};
    message = {{QStringLiteral("MESSAGE_ID"), QStringLiteral("1002")},
               {QStringLiteral("TXN_ID"), interaction},
               {QStringLiteral("EVENT_TYPE"), QStringLiteral("UPDATE_SESSION_SUCCESS_STATE")},
               {QStringLiteral("EVENT_PARAM"), parameters}};
    if (apiVersion)
        message.insert(QStringLiteral("API_VERSION"), *apiVersion);
    return message;
}

QVariantMap sessionEndedMessage(const std::optional<QString>& apiVersion, const QVariantMap& customerSessionInfo,
                                const HostSessionDetails& details, double durationSeconds) {
    const QString interaction = textOf(customerSessionInfo, "INTERACTION_ID").value_or(QString());
    const QVariantMap parameter{{QStringLiteral("LSID"), details.lsid.value_or(QString())},
                                {QStringLiteral("REASON"), QStringLiteral("0")},
                                {QStringLiteral("REASON_TEXT"), QStringLiteral("normal end")},
                                {QStringLiteral("SESSION_DURATION"), platform::number(durationSeconds)},
                                {QStringLiteral("SS_TYPE"), QStringLiteral("SST")}};
    QVariantMap message{{QStringLiteral("MESSAGE_ID"), QStringLiteral("2002")},
                        {QStringLiteral("INTERACTION_ID"), interaction},
                        {QStringLiteral("EVENT_PARAM"), QVariantList{parameter}},
                        {QStringLiteral("TXN_ID"), interaction},
                        {QStringLiteral("EVENT_TYPE"), QStringLiteral("SS_ENDED")}};
    if (apiVersion)
        message.insert(QStringLiteral("API_VERSION"), *apiVersion);
    return message;
}

QVariantMap standaloneEndedMessage(const QVariantMap& customerSessionInfo) {
    return {{QStringLiteral("TXN_ID"), textOf(customerSessionInfo, "INTERACTION_ID").value_or(QString())},
            {QStringLiteral("EVENT_TYPE"), QStringLiteral("SS_ENDED")}};
}

PushedEvent pushedEvent(const QVariantMap& event, const std::optional<QString>& sstSessionId) {
    const std::optional<QString> shareType = textOf(event, "ssType");
    if (!shareType || shareType->toUpper() != QLatin1String("SST"))
        return {};
    const QVariant eventId = event.value(QStringLiteral("eventId"));
    if (!platform::isInteger(eventId) || platform::integerValue(eventId) != 2000)
        return {};
    const QString sessionId = textOf(event, "sessionId").value_or(QString());
    if (sessionId.isEmpty())
        return {false, QStringLiteral("Shared Settings Session Id is not available in Event notification dictionary")};
    if (!sstSessionId)
        return {false, QStringLiteral("No Shared Settings SessionId")};
    if (*sstSessionId != sessionId)
        return {false, QStringLiteral("Shared Settings Session Id not matched sessionId=%1, Shared Settings session Id=%2").arg(sessionId, *sstSessionId)};
    return {true, std::nullopt};
}

} // namespace tessera::sharedsettings
