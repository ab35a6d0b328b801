#pragma once

// The JSON records of the diagnostics back end: configuration, session start
// and notification poll. Replies decode whole or not at all (a missing or
// mistyped required key, in any nested record, fails the whole reply with its
// key path); optional keys are empty when missing or null and are written only
// when they hold a value; unknown keys are ignored. Keys are spelt as the back
// end spells them ("testSuitId"; "timestamp" in a poll, "timeStamp" in an event).

#include "platform/Error.h"
#include "platform/JsonDecoding.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tessera {

struct NBConfigurations {
    QStringList supportedTestSuiteIds;
    QStringList supportedCommunicationTypes;
    QStringList supportedOSTypes;
    qint64 sessionStatusTimeout = 0;  // seconds
    qint64 maxSessionCount = 0;
    QString articleLink;
    qint64 maxRetryCountPerSession = 0;

    QSet<QString> supportedTestSuiteIdSet() const;

    static NBConfigurations fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBConfigData {
    NBConfigurations diagnosticsConfigurations;

    static NBConfigData fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBConfigResponse {
    qint64 responseCode = 0;
    QString responseMessage;
    std::optional<NBConfigData> data;

    static NBConfigResponse fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBDiagnosticsInfo {
    QString testSuitId;
    QString qrt2SessionId;
    QString caseId;
    std::optional<QString> deviceType;

    static NBDiagnosticsInfo fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBDeviceInfo {
    bool pushEligible = true;
    std::optional<QString> serialNo;

    static NBDeviceInfo fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

// The session start request.
struct NBSessionPayload {
    NBDiagnosticsInfo diagInfo;
    NBDeviceInfo deviceInfo;
    QString tesseraId;

    static NBSessionPayload fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBDiagInfo {
    QString diagSessionId;
    std::optional<bool> notificationSent;

    static NBDiagInfo fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBResponseData {
    NBDiagInfo diagInfo;
    NBDeviceInfo deviceInfo;

    static NBResponseData fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBSessionResponse {
    qint64 responseCode = 0;
    QString responseMessage;
    NBResponseData data;

    static NBSessionResponse fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

// The notification poll request.
struct NBDiagData {
    NBDiagInfo diagInfo;
    qint64 timestamp = 0;  // milliseconds since 1970

    static NBDiagData fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBEventData {
    std::optional<qint64> count;
    qint64 eventId = 0;
    std::optional<QString> eventName;
    QString sessionId;
    QString ssType;
    std::optional<qint64> timeStamp;

    static NBEventData fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

struct NBDiagStatusResponse {
    qint64 responseCode = 0;
    QString responseMessage;
    std::optional<QList<NBEventData>> response;

    static NBDiagStatusResponse fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
};

// A decoded value, or an error with a code.
template <typename T>
struct NBResponse {
    std::optional<T> value;  // set on success
    platform::Error error;
    qint64 code = 0;

    static NBResponse success(T decoded) { return NBResponse{std::move(decoded), {}, 0}; }
    static NBResponse failure(platform::Error cause, qint64 errorCode) { return NBResponse{std::nullopt, std::move(cause), errorCode}; }
    bool isSuccess() const { return value.has_value(); }
};

} // namespace tessera
