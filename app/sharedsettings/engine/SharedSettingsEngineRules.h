#pragma once

// The shared-settings session engine's decisions as plain values: the
// device's identifier in a message's sender, the texts of connection and
// authentication failures, the identity-messaging end reasons, the close
// reason of an end, the device update an end sends, the automated retry, the
// stop's terminate decision, the declines counted, and the token-check and
// re-initiation requests.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tessera::sharedsettings {

// "token:<DeviceID>/…" (the prefix in any letter case, after leading white
// space): the identifier up to the first "/"; none without the prefix or
// with nothing after it.
std::optional<QString> deviceIDFromSender(const QString& fromID);

struct FailureText {
    QString logLine;
    QString message;
    friend bool operator==(const FailureText&, const FailureText&) = default;
};
// The connection failure codes 1 to 10, and any other.
FailureText connectFailure(qint64 code);
// The authentication results 1 (succeeded, empty message) to 6, and any other.
FailureText authenticationFailure(qint64 result);

// The name of an identity-messaging end reason 0 to 7; none for any other.
std::optional<QString> ixsEndReasonName(qint64 code);

struct CloseReason {
    QString reasonCode;
    QString reason;           // "REASON"
    QString reasonLocalized;
    QVariantMap record() const;
    friend bool operator==(const CloseReason&, const CloseReason&) = default;
};
// The close reason of an end reason (compared exactly); the customer's
// masked identifier fills the declined text.
CloseReason sessionCloseReason(const std::optional<QString>& endReason, const QString& maskedCustomer);

// What an identity-messaging end sends and logs: the device update's status
// reason and status (4 declined, 2 failed) when the end names a reason, and
// the summary line.
struct EndSummary {
    struct Update {
        QString message;  // "IXSCode=<code>, IXSReason=<reason>"
        int status = 2;
        friend bool operator==(const Update&, const Update&) = default;
    };
    std::optional<Update> update;
    QString summary;
};
EndSummary endSummary(const QVariantMap& endInfo, const QVariantMap& customerSessionInfo);

// The automated retry after an identity-messaging end: "IXS_AUTOMATED_RETRY"
// as it was read (none when the configuration gave nothing), and the
// engine's two flags.
enum class RetryDecision { None, EndHandling, TokenCheck };
RetryDecision automatedRetry(const std::optional<QVariant>& setting, bool ignoreRetry, bool alreadyRetried);

// A stop sends the terminate request unless the session is being
// reconnected ("reconnectScenario" "YES"; absent counts as "NO").
bool stopTerminates(const QVariant& reconnectScenario);

// "SessionInviteDeclineCount" after an end handled while the start was
// pending: one more for a decline, 0 for anything else.
qint32 nextDeclineCount(const QVariant& previous, const std::optional<QString>& errorDomain);

// The token check (api 1055, a number) and the re-initiation (api "5009").
QVariantMap tokenCheckRequest(const QString& sstID, const QString& sstSessionId, const QString& ssToken);
struct ReinitiationInputs {
    QVariantMap userInfo;  // the user session's information
    bool hasAdvisorRecord = false;
    std::optional<QString> lsid;          // with session details
    std::optional<QString> sstSessionId;  // with session details
    bool hasSessionDetails = false;
    std::optional<QString> sstID;
    std::optional<QString> advisorSiteName;
    QVariantMap customerSessionInfo;
};
// None when the user session lacks "advisorZuid", "fromId" or
// "advisorBusinessUnit" as text.
std::optional<QVariantMap> reinitiationRequest(const ReinitiationInputs& inputs);

// --- server replies and configuration values -----------------------------------

// A configuration value as a decimal integer: text of an optional sign and
// digits only.
std::optional<qint64> decimalInteger(const QVariant& value);
// The invitation timeout: the value's integer, else 900 seconds.
qint64 sessionTimeoutSeconds(const QVariant& value);

// The token check's reply (api 1055): valid only when the reply confirms the
// token; a reply that says the token is no longer validated asks for a fresh
// initiation. The lines are what the engine logs.
struct TokenCheckOutcome {
    bool valid = false;
    bool reinitiate = false;
    QStringList logLines;
};
TokenCheckOutcome tokenCheckReply(const QVariant& reply, const std::optional<QString>& errorDescription);

// --- the customer's device -------------------------------------------------------

// The session status a device update reports.
enum class CustomerStatusUpdate { Failed = 2, Declined = 4, Accepted = 5 };
std::optional<CustomerStatusUpdate> customerStatusUpdate(qint64 rawValue);

// The device-state counts of the message events ({"DeviceID", "DeviceState"})
// in order; a malformed event ends the counting (complete is false then).
struct DeviceStateCounts {
    QVariantMap counts;
    bool complete = true;
};
DeviceStateCounts deviceStateCounts(const QVariantList& messageEvents);

// The validated device count after a push's "count": never lowered.
QString validatedDeviceCount(const QString& current, qint64 pushed);

// The device update's "inputParams" (api 5011).
struct DeviceUpdate {
    CustomerStatusUpdate status = CustomerStatusUpdate::Failed;
    QString message;
    QVariantMap customerSessionInfo;
    QVariant userSettings;  // the progress model's, any value
    // The advisor record's and the session details' values; none without
    // an advisor record or session details.
    struct Advisor {
        std::optional<QString> sstId;
        std::optional<QString> advisorZuid;
        std::optional<QString> sstSessionId;
        std::optional<QString> advisorSiteName;
        std::optional<QString> businessUnit;
    };
    std::optional<Advisor> advisor;
    QVariantMap deviceInfo;  // "userName", "machineName", "serialNumber", "machineModelId", "osVersion"
};
QVariantMap deviceUpdateRequest(const DeviceUpdate& update);

// The five system keys of a "Settings" message as the device update's
// "deviceInfo" (a missing key is the empty text), and the lines logged for
// the missing ones.
QVariantMap deviceInfoOf(const QVariantMap& settings, QStringList* missingLines = nullptr);

// --- the host's messages -----------------------------------------------------

// What the session's details give the host's messages; none without details.
struct HostSessionDetails {
    std::optional<QString> lsid;
    std::optional<QString> sstId;
};
// The session-status update ("2002" "SESSION_STATUS" for a host of the newer
// protocol, "1002" "UPDATE_SESSION_SUCCESS_STATE" for the older one).
// apiVersion is the information list's "ApiVersion" when it is text.
QVariantMap sessionStatusUpdate(bool newerProtocol, const std::optional<QString>& apiVersion, const QVariantMap& customerSessionInfo,
                                const std::optional<HostSessionDetails>& details, const std::optional<QString>& transactionGuid);
// The session-ended message ("SS_ENDED"), with the session's duration in seconds.
QVariantMap sessionEndedMessage(const std::optional<QString>& apiVersion, const QVariantMap& customerSessionInfo,
                                const HostSessionDetails& details, double durationSeconds);
// The ended message of a standalone session (built and logged, never sent).
QVariantMap standaloneEndedMessage(const QVariantMap& customerSessionInfo);

// A pushed event for this engine: event 2000 ("the customer's device was
// found") of a shared-settings session. Any other event, share type or
// session is none; the reason of a drop is the log line, when it has one.
struct PushedEvent {
    bool deviceFound = false;
    std::optional<QString> logLine;
};
PushedEvent pushedEvent(const QVariantMap& event, const std::optional<QString>& sstSessionId);

} // namespace tessera::sharedsettings
