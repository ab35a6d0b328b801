#pragma once

// The reply to the shared-settings new-initiation request (api 5005): the
// envelope, the session's identifiers, the customer's settings (text to text),
// the case's known-issue highlights, a visualizer link and the customer's
// device. Every field is optional (missing or null gives none); a present value
// of another JSON type fails the whole reply.

#include "app/sharedsettings/data/IssueModels.h"

#include "platform/JsonDecoding.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera {

struct DeviceInfo {
    std::optional<QString> serialNo;
    std::optional<QString> osVersion;
    std::optional<QString> productName;

    static DeviceInfo fromJson(const platform::JsonObject& json);
    // The present fields only.
    QVariantMap toJson() const;
};

struct SSTSettingsDetails {
    std::optional<QString> sstId;
    std::optional<QString> ssToken;
    std::optional<QString> sstSessionId;
    std::optional<QString> ssType;
    std::optional<QString> lsid;
    std::optional<QMap<QString, QString>> customerSettings;
    std::optional<IssuesCaseDetails> caseSettings;
    std::optional<QString> visualizerLink;
    std::optional<DeviceInfo> deviceInfo;

    static SSTSettingsDetails fromJson(const platform::JsonObject& json);
};

struct SSTSessionInitiateModel {
    std::optional<qint64> api;
    std::optional<qint64> responseCode;
    std::optional<QString> responseMessage;
    std::optional<SSTSettingsDetails> returnParams;

    static SSTSessionInitiateModel fromJson(const platform::JsonObject& json);
};

} // namespace tessera
