#pragma once

// One diagnostics request of the host, immutable and shared by reference, and
// the host messages of remote diagnostics: the request (4000 with "SHARE_TYPE"
// "NBR"), the close request (4003), their acknowledgements and the result
// reply (4004).
// Any thread reads a request.

#include "platform/JsonDecoding.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class NBRequest {
public:
    // `deviceType` is derived from the model: "iPad" when it holds "ipad" in
    // any letter case, else "iPhone" for "iphone", else "Mac".
    NBRequest(QString tabId, QString suiteId, QString suiteName, QString communicationType, QString serialNumber,
              QString maskedSerialNumber, QString deviceModel, QString qrt2SessionId, QString txnGuid, QString caseId,
              QString customerName, qint64 minTestDuration, qint64 maxTestDuration);

    const QString& tabId() const { return tabId_; }
    const QString& suiteId() const { return suiteId_; }
    const QString& suiteName() const { return suiteName_; }
    const QString& communicationType() const { return communicationType_; }
    const QString& serialNumber() const { return serialNumber_; }
    const QString& maskedSerialNumber() const { return maskedSerialNumber_; }
    const QString& deviceModel() const { return deviceModel_; }
    const QString& qrt2SessionId() const { return qrt2SessionId_; }
    const QString& txnGuid() const { return txnGuid_; }
    const QString& caseId() const { return caseId_; }
    const QString& customerName() const { return customerName_; }
    const std::optional<QString>& deviceType() const { return deviceType_; }
    qint64 minTestDuration() const { return minTestDuration_; }
    qint64 maxTestDuration() const { return maxTestDuration_; }

    // The JSON form, keys named as the fields; a request read back keeps its
    // "deviceType" as written (none when missing or null).
    QVariantMap toJson() const;
    static NBRequest fromJson(const platform::JsonObject& json);
    // The JSON form, indented; empty when it cannot be written (logged).
    QString toJSONString() const;

private:
    NBRequest() = default;

    QString tabId_;
    QString suiteId_;
    QString suiteName_;
    QString communicationType_;
    QString serialNumber_;
    QString maskedSerialNumber_;
    QString deviceModel_;
    QString qrt2SessionId_;
    QString txnGuid_;
    QString caseId_;
    QString customerName_;
    std::optional<QString> deviceType_;
    qint64 minTestDuration_ = 1;
    qint64 maxTestDuration_ = 5;
};

using NBRequestPtr = std::shared_ptr<const NBRequest>;

// What the host-message entry hands diagnostics requests to: the application
// delegate.
class NativeBridgeHost {
public:
    virtual ~NativeBridgeHost() = default;
    virtual void startDiagnostics(const NBRequestPtr& request) = 0;
    virtual void closeDiagnosticsRow(const QString& tabId, const QString& suiteId) = 0;
};

namespace NBHostMessages {

// The request of a message with MESSAGE_ID 4000 and SHARE_TYPE exactly "NBR";
// null for any other message. Missing texts are empty, a missing masked serial
// number is the serial number, a duration of 0 or missing is 1 (minimum) or 5
// (maximum). Every key is read alike: a text as it stands, a number (the host
// sends "TAB_ID", "SUITE_ID" and "CASEID" as numbers) as its decimal text, any
// other kind as the empty text.
NBRequestPtr diagnosticsRequest(const QVariantMap& message);

struct CloseRequest {
    QString tabId;
    QString suiteId;
};
// The tab and suite of a message with MESSAGE_ID 4003, whatever its share type.
std::optional<CloseRequest> closeRequest(const QVariantMap& message);

QVariantMap requestAcknowledgement(const QVariantMap& message, const NBRequest& request);
QVariantMap closeAcknowledgement(const QVariantMap& message, const QString& tabId);
// The reply to the host after a passed run (MESSAGE_ID 4004).
QVariantMap resultReply(const NBRequest& request);

// Sends a reply to the host on the link to the agent; `sent` runs once the
// channel has sent it.
using Send = std::function<void(const QVariantMap& reply, std::function<void()> sent)>;

// The host-message entry of remote diagnostics, called for every host message
// the agent forwards: a request goes to the host's startDiagnostics and a close
// request to its closeDiagnosticsRow, each then acknowledged through `send`
// (logged at debug level). Without a host (no application delegate yet)
// nothing is handed over or acknowledged. False for every other message.
bool handle(const QVariantMap& message, const std::shared_ptr<NativeBridgeHost>& host, const Send& send);

} // namespace NBHostMessages

} // namespace tessera
