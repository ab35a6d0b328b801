#include "app/NativeBridge/base/Models.h"

#include "app/NativeBridge/base/JsonCoding.h"
#include "platform/Value.h"

namespace tessera {

using json_coding::putOptional;
using platform::number;

QSet<QString> NBConfigurations::supportedTestSuiteIdSet() const {
    return QSet<QString>(supportedTestSuiteIds.cbegin(), supportedTestSuiteIds.cend());
}

NBConfigurations NBConfigurations::fromJson(const platform::JsonObject& json) {
    NBConfigurations configurations;
    configurations.supportedTestSuiteIds = json.value<QStringList>(QStringLiteral("supportedTestSuiteIds"));
    configurations.supportedCommunicationTypes = json.value<QStringList>(QStringLiteral("supportedCommunicationTypes"));
    configurations.supportedOSTypes = json.value<QStringList>(QStringLiteral("supportedOSTypes"));
    configurations.sessionStatusTimeout = json.value<qint64>(QStringLiteral("sessionStatusTimeout"));
    configurations.maxSessionCount = json.value<qint64>(QStringLiteral("maxSessionCount"));
    configurations.articleLink = json.value<QString>(QStringLiteral("articleLink"));
    configurations.maxRetryCountPerSession = json.value<qint64>(QStringLiteral("maxRetryCountPerSession"));
    return configurations;
}

QVariantMap NBConfigurations::toJson() const {
    return {{QStringLiteral("supportedTestSuiteIds"), supportedTestSuiteIds},
            {QStringLiteral("supportedCommunicationTypes"), supportedCommunicationTypes},
            {QStringLiteral("supportedOSTypes"), supportedOSTypes},
            {QStringLiteral("sessionStatusTimeout"), number(sessionStatusTimeout)},
            {QStringLiteral("maxSessionCount"), number(maxSessionCount)},
            {QStringLiteral("articleLink"), articleLink},
            {QStringLiteral("maxRetryCountPerSession"), number(maxRetryCountPerSession)}};
}

NBConfigData NBConfigData::fromJson(const platform::JsonObject& json) {
    return NBConfigData{json.value<NBConfigurations>(QStringLiteral("diagnosticsConfigurations"))};
}

QVariantMap NBConfigData::toJson() const {
    return {{QStringLiteral("diagnosticsConfigurations"), diagnosticsConfigurations.toJson()}};
}

NBConfigResponse NBConfigResponse::fromJson(const platform::JsonObject& json) {
    NBConfigResponse response;
    response.responseCode = json.value<qint64>(QStringLiteral("responseCode"));
    response.responseMessage = json.value<QString>(QStringLiteral("responseMessage"));
    response.data = json.optional<NBConfigData>(QStringLiteral("data"));
    return response;
}

QVariantMap NBConfigResponse::toJson() const {
    QVariantMap json{{QStringLiteral("responseCode"), number(responseCode)}, {QStringLiteral("responseMessage"), responseMessage}};
    putOptional(json, QStringLiteral("data"), data);
    return json;
}

NBDiagnosticsInfo NBDiagnosticsInfo::fromJson(const platform::JsonObject& json) {
    NBDiagnosticsInfo info;
    info.testSuitId = json.value<QString>(QStringLiteral("testSuitId"));
    info.qrt2SessionId = json.value<QString>(QStringLiteral("qrt2SessionId"));
    info.caseId = json.value<QString>(QStringLiteral("caseId"));
    info.deviceType = json.optional<QString>(QStringLiteral("deviceType"));
    return info;
}

QVariantMap NBDiagnosticsInfo::toJson() const {
    QVariantMap json{{QStringLiteral("testSuitId"), testSuitId},
                     {QStringLiteral("qrt2SessionId"), qrt2SessionId},
                     {QStringLiteral("caseId"), caseId}};
    putOptional(json, QStringLiteral("deviceType"), deviceType);
    return json;
}

NBDeviceInfo NBDeviceInfo::fromJson(const platform::JsonObject& json) {
    NBDeviceInfo info;
    info.pushEligible = json.value<bool>(QStringLiteral("pushEligible"));
    info.serialNo = json.optional<QString>(QStringLiteral("serialNo"));
    return info;
}

QVariantMap NBDeviceInfo::toJson() const {
    QVariantMap json{{QStringLiteral("pushEligible"), pushEligible}};
    putOptional(json, QStringLiteral("serialNo"), serialNo);
    return json;
}

NBSessionPayload NBSessionPayload::fromJson(const platform::JsonObject& json) {
    NBSessionPayload payload;
    payload.diagInfo = json.value<NBDiagnosticsInfo>(QStringLiteral("diagInfo"));
    payload.deviceInfo = json.value<NBDeviceInfo>(QStringLiteral("deviceInfo"));
    payload.tesseraId = json.value<QString>(QStringLiteral("tesseraId"));
    return payload;
}

QVariantMap NBSessionPayload::toJson() const {
    return {{QStringLiteral("diagInfo"), diagInfo.toJson()},
            {QStringLiteral("deviceInfo"), deviceInfo.toJson()},
            {QStringLiteral("tesseraId"), tesseraId}};
}

NBDiagInfo NBDiagInfo::fromJson(const platform::JsonObject& json) {
    NBDiagInfo info;
    info.diagSessionId = json.value<QString>(QStringLiteral("diagSessionId"));
    info.notificationSent = json.optional<bool>(QStringLiteral("notificationSent"));
    return info;
}

QVariantMap NBDiagInfo::toJson() const {
    QVariantMap json{{QStringLiteral("diagSessionId"), diagSessionId}};
    putOptional(json, QStringLiteral("notificationSent"), notificationSent);
    return json;
}

NBResponseData NBResponseData::fromJson(const platform::JsonObject& json) {
    NBResponseData data;
    data.diagInfo = json.value<NBDiagInfo>(QStringLiteral("diagInfo"));
    data.deviceInfo = json.value<NBDeviceInfo>(QStringLiteral("deviceInfo"));
    return data;
}

QVariantMap NBResponseData::toJson() const {
    return {{QStringLiteral("diagInfo"), diagInfo.toJson()}, {QStringLiteral("deviceInfo"), deviceInfo.toJson()}};
}

NBSessionResponse NBSessionResponse::fromJson(const platform::JsonObject& json) {
    NBSessionResponse response;
    response.responseCode = json.value<qint64>(QStringLiteral("responseCode"));
    response.responseMessage = json.value<QString>(QStringLiteral("responseMessage"));
    response.data = json.value<NBResponseData>(QStringLiteral("data"));
    return response;
}

QVariantMap NBSessionResponse::toJson() const {
    return {{QStringLiteral("responseCode"), number(responseCode)},
            {QStringLiteral("responseMessage"), responseMessage},
            {QStringLiteral("data"), data.toJson()}};
}

NBDiagData NBDiagData::fromJson(const platform::JsonObject& json) {
    NBDiagData data;
    data.diagInfo = json.value<NBDiagInfo>(QStringLiteral("diagInfo"));
    data.timestamp = json.value<qint64>(QStringLiteral("timestamp"));
    return data;
}

QVariantMap NBDiagData::toJson() const {
    return {{QStringLiteral("diagInfo"), diagInfo.toJson()}, {QStringLiteral("timestamp"), number(timestamp)}};
}

NBEventData NBEventData::fromJson(const platform::JsonObject& json) {
    NBEventData event;
    event.count = json.optional<qint64>(QStringLiteral("count"));
    event.eventId = json.value<qint64>(QStringLiteral("eventId"));
    event.eventName = json.optional<QString>(QStringLiteral("eventName"));
    event.sessionId = json.value<QString>(QStringLiteral("sessionId"));
    event.ssType = json.value<QString>(QStringLiteral("ssType"));
    event.timeStamp = json.optional<qint64>(QStringLiteral("timeStamp"));
    return event;
}

QVariantMap NBEventData::toJson() const {
    QVariantMap json{{QStringLiteral("eventId"), number(eventId)},
                     {QStringLiteral("sessionId"), sessionId},
                     {QStringLiteral("ssType"), ssType}};
    putOptional(json, QStringLiteral("count"), count);
    putOptional(json, QStringLiteral("eventName"), eventName);
    putOptional(json, QStringLiteral("timeStamp"), timeStamp);
    return json;
}

NBDiagStatusResponse NBDiagStatusResponse::fromJson(const platform::JsonObject& json) {
    NBDiagStatusResponse response;
    response.responseCode = json.value<qint64>(QStringLiteral("responseCode"));
    response.responseMessage = json.value<QString>(QStringLiteral("responseMessage"));
    response.response = json.optional<QList<NBEventData>>(QStringLiteral("response"));
    return response;
}

QVariantMap NBDiagStatusResponse::toJson() const {
    QVariantMap json{{QStringLiteral("responseCode"), number(responseCode)}, {QStringLiteral("responseMessage"), responseMessage}};
    if (response) {
        QVariantList events;
        for (const NBEventData& event : *response)
            events.append(event.toJson());
        json.insert(QStringLiteral("response"), events);
    }
    return json;
}

} // namespace tessera
