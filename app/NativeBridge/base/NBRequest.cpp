/*
 * Reads the host's remote-diagnostics messages into shared requests and builds the reply maps that
 * go back. `handle` tries a message as a diagnostics request, then as a close request; a match
 * goes to the host object first and is acknowledged through `send` afterwards. Message fields pass
 * through `textOf` and `durationOf`, so a missing field becomes an empty text or a default
 * duration instead of rejecting the message. The JSON form is a separate path that keeps a
 * request's fields under their own names. The functions here share no state.
 */
#include "app/NativeBridge/base/NBRequest.h"

#include "app/NativeBridge/base/NativeBridgeLogger.h"
#include "app/NativeBridge/base/JsonCoding.h"
#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/logging/TSLogger.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Json.h"
#include "platform/Value.h"

namespace tessera {

namespace {

namespace keys = NativeBridgeConstants;

// Matches by containment in lower case: "iPad13,4" gives "iPad", while "MacBookPro18,3" and an
// empty model match neither name and give "Mac". The result is the fixed spelling from the
// `DeviceType` table, not the model's own letters.
QString derivedDeviceType(const QString& model) {
    const QString lowered = model.toLower();
    if (lowered.contains(rawValue(DeviceType::iPad).toLower()))
        return rawValue(DeviceType::iPad);
    if (lowered.contains(rawValue(DeviceType::iPhone).toLower()))
        return rawValue(DeviceType::iPhone);
    return rawValue(DeviceType::Mac);
}

// A text of the message; the host sends identifiers as numbers, whose decimal
// text is taken. Empty when missing or of another kind.
QString textOf(const QVariantMap& message, const QString& key) {
    const QVariant value = message.value(key);
    if (platform::isString(value) || platform::isNumber(value))
        return platform::stringValue(value);
    return QString();
}

// Only 0 is replaced: with a fallback of 5, a value of 0 gives 5 and 12 stays 12. A message
// therefore cannot ask for a duration of zero.
qint64 durationOf(const QVariantMap& message, const QString& key, qint64 fallback) {
    const qint64 value = platform::integerValue(message.value(key));
    return value == 0 ? fallback : value;
}

bool isMessage(const QVariantMap& message, qint64 identifier) {
    return hostmessage::messageIdentifier(message) == identifier;
}

} // namespace

// `deviceType_` is derived from the member `deviceModel_`, because the parameter has already been
// moved from at that point. This relies on `deviceModel_` being declared before `deviceType_` in
// the class, since members are initialised in the order of declaration, not of this list.
NBRequest::NBRequest(QString tabId, QString suiteId, QString suiteName, QString communicationType, QString serialNumber,
                     QString maskedSerialNumber, QString deviceModel, QString qrt2SessionId, QString txnGuid, QString caseId,
                     QString customerName, qint64 minTestDuration, qint64 maxTestDuration)
    : tabId_(std::move(tabId)),
      suiteId_(std::move(suiteId)),
      suiteName_(std::move(suiteName)),
      communicationType_(std::move(communicationType)),
      serialNumber_(std::move(serialNumber)),
      maskedSerialNumber_(std::move(maskedSerialNumber)),
      deviceModel_(std::move(deviceModel)),
      qrt2SessionId_(std::move(qrt2SessionId)),
      txnGuid_(std::move(txnGuid)),
      caseId_(std::move(caseId)),
      customerName_(std::move(customerName)),
      deviceType_(derivedDeviceType(deviceModel_)),
      minTestDuration_(minTestDuration),
      maxTestDuration_(maxTestDuration) {}

QVariantMap NBRequest::toJson() const {
    QVariantMap json{{QStringLiteral("tabId"), tabId_},
                     {QStringLiteral("suiteId"), suiteId_},
                     {QStringLiteral("suiteName"), suiteName_},
                     {QStringLiteral("communicationType"), communicationType_},
                     {QStringLiteral("serialNumber"), serialNumber_},
                     {QStringLiteral("maskedSerialNumber"), maskedSerialNumber_},
                     {QStringLiteral("deviceModel"), deviceModel_},
                     {QStringLiteral("qrt2SessionId"), qrt2SessionId_},
                     {QStringLiteral("txnGuid"), txnGuid_},
                     {QStringLiteral("caseId"), caseId_},
                     {QStringLiteral("customerName"), customerName_},
                     {QStringLiteral("minTestDuration"), platform::number(minTestDuration_)},
                     {QStringLiteral("maxTestDuration"), platform::number(maxTestDuration_)}};
    // The device type is the one optional field, so it is added apart from the list above;
    // `fromJson` reads it with `optional` to match.
    json_coding::putOptional(json, QStringLiteral("deviceType"), deviceType_);
    return json;
}

// Fills a default-constructed request field by field instead of calling the public constructor,
// which would derive the device type from the model again. A stored type thus survives as written,
// even where the model would give another one.
NBRequest NBRequest::fromJson(const platform::JsonObject& json) {
    NBRequest request;
    request.tabId_ = json.value<QString>(QStringLiteral("tabId"));
    request.suiteId_ = json.value<QString>(QStringLiteral("suiteId"));
    request.suiteName_ = json.value<QString>(QStringLiteral("suiteName"));
    request.communicationType_ = json.value<QString>(QStringLiteral("communicationType"));
    request.serialNumber_ = json.value<QString>(QStringLiteral("serialNumber"));
    request.maskedSerialNumber_ = json.value<QString>(QStringLiteral("maskedSerialNumber"));
    request.deviceModel_ = json.value<QString>(QStringLiteral("deviceModel"));
    request.qrt2SessionId_ = json.value<QString>(QStringLiteral("qrt2SessionId"));
    request.txnGuid_ = json.value<QString>(QStringLiteral("txnGuid"));
    request.caseId_ = json.value<QString>(QStringLiteral("caseId"));
    request.customerName_ = json.value<QString>(QStringLiteral("customerName"));
    request.deviceType_ = json.optional<QString>(QStringLiteral("deviceType"));
    request.minTestDuration_ = json.value<qint64>(QStringLiteral("minTestDuration"));
    request.maxTestDuration_ = json.value<qint64>(QStringLiteral("maxTestDuration"));
    return request;
}

QString NBRequest::toJSONString() const {
    const platform::Expected<QByteArray> written = platform::writeJson(toJson(), true);
    // Callers can tell failure by the empty text alone, since a written object holds at least its
    // braces.
    if (!written) {
        NB_LOG(NativeBridgeLogLevel::error, QStringLiteral("Error encoding object to JSON: ") + platform::description(written.error()),
               QStringLiteral("toJSONString()"));
        return QString();
    }
    return QString::fromUtf8(*written);
}

NBRequestPtr NBHostMessages::diagnosticsRequest(const QVariantMap& message) {
    if (!isMessage(message, keys::diagnosticsRequestMessageId))
        return nullptr;
    const QVariant shareType = message.value(hostmessage::ShareTypeKey);
    // The kind is checked before the text is compared, because `toString` would also convert
    // numbers and other kinds. The comparison respects letter case.
    if (!platform::isString(shareType) || shareType.toString() != hostmessage::RemoteDiagnosticsShareType)
        return nullptr;
    const QString serialNumber = textOf(message, keys::serialNoKey);
    // The key's presence decides, not its text: without the key the serial number is used, but a
    // masked number sent as an empty text stays empty.
    const QString masked =
        message.value(keys::maskedSerialNoKey).isValid() ? textOf(message, keys::maskedSerialNoKey) : serialNumber;
    // Eleven texts in a row share one type, so two swapped arguments would still compile; keep
    // them in the order of the constructor's parameters. The host's diagnostics session id becomes
    // `qrt2SessionId`.
    return std::make_shared<NBRequest>(
        textOf(message, keys::tabIdKey), textOf(message, keys::suiteIdKey), textOf(message, keys::suiteNameKey),
        textOf(message, hostmessage::CommunicationTypeKey), serialNumber, masked, textOf(message, keys::deviceModelKey),
        textOf(message, keys::diagnosticsSessionIdKey), textOf(message, keys::txnGuidKey), textOf(message, keys::caseIdKey),
        textOf(message, keys::customerNameKey), durationOf(message, hostmessage::DiagnosticsSuiteMinDurationKey, 1),
        durationOf(message, hostmessage::DiagnosticsSuiteMaxDurationKey, 5));
}

// The message number alone decides. Missing ids still give a close request, with empty texts in
// it.
std::optional<NBHostMessages::CloseRequest> NBHostMessages::closeRequest(const QVariantMap& message) {
    if (!isMessage(message, keys::closeDiagnosticsMessageId))
        return std::nullopt;
    return CloseRequest{textOf(message, keys::tabIdKey), textOf(message, keys::suiteIdKey)};
}

// The message id is returned as the variant it came in, so a number stays a number. The other ids
// come from the request, where they are already texts: a tab id sent as the number 17 goes back as
// "17".
QVariantMap NBHostMessages::requestAcknowledgement(const QVariantMap& message, const NBRequest& request) {
    return {{keys::messageIdKey, message.value(keys::messageIdKey)},
            {keys::diagnosticsSessionIdKey, request.qrt2SessionId()},
            {keys::txnGuidKey, request.txnGuid()},
            {keys::tabIdKey, request.tabId()},
            {keys::responseCodeKey, platform::number(keys::ErrorCode::success)}};
}

QVariantMap NBHostMessages::closeAcknowledgement(const QVariantMap& message, const QString& tabId) {
    return {{keys::messageIdKey, message.value(keys::messageIdKey)},
            {keys::tabIdKey, tabId},
            {keys::responseCodeKey, platform::number(keys::ErrorCode::success)}};
}

// Built from the request alone, so the message that started the run need not be kept until it
// ends. It carries its own message number rather than echoing one.
QVariantMap NBHostMessages::resultReply(const NBRequest& request) {
    return {{keys::messageIdKey, platform::number(keys::diagnosticsResponseMessageId)},
            {keys::diagnosticsSessionIdKey, request.qrt2SessionId()},
            {keys::txnGuidKey, request.txnGuid()},
            {keys::tabIdKey, request.tabId()},
            {keys::deviceModelKey, request.deviceModel()},
            {keys::serialNoKey, request.serialNumber()},
            {keys::maskedSerialNoKey, request.maskedSerialNumber()},
            {keys::suiteIdKey, request.suiteId()},
            {keys::responseCodeKey, platform::number(keys::ErrorCode::success)}};
}

bool NBHostMessages::handle(const QVariantMap& message, const std::shared_ptr<NativeBridgeHost>& host, const Send& send) {
    // A lambda, so that the id is described only when one of the two branches below logs it.
    const auto messageId = [&message] { return platform::description(message.value(keys::messageIdKey)); };
    if (const NBRequestPtr request = diagnosticsRequest(message)) {
        TSLogger::logDebug(QStringLiteral("Got NativeBridge request, messageId: ") + messageId());
        // The message was recognised, so the answer is true even though nothing was done with it;
        // false is kept for messages of other kinds.
        if (!host)
            return true;
        // Called before the acknowledgement is sent, so the host hears of success only after
        // `startDiagnostics` has returned.
        host->startDiagnostics(request);
        // Copied into the callback, which may run after this function has returned and its local
        // request pointer is gone.
        const QString tabId = request->tabId();
        send(requestAcknowledgement(message, *request),
             [tabId] { TSLogger::logDebug(QStringLiteral("ACK Sent of NativeBridge request, tabId: ") + tabId); });
        return true;
    }
    // The two kinds carry different message numbers, so no message can match both branches.
    if (const std::optional<CloseRequest> close = closeRequest(message)) {
        TSLogger::logDebug(QStringLiteral("Got NativeBridge row close request, messageId: ") + messageId());
        if (!host)
            return true;
        host->closeDiagnosticsRow(close->tabId, close->suiteId);
        const QString tabId = close->tabId;
        send(closeAcknowledgement(message, tabId),
             [tabId] { TSLogger::logDebug(QStringLiteral("ACK Sent of NativeBridge row close request, tabId: ") + tabId); });
        return true;
    }
    return false;
}

} // namespace tessera
