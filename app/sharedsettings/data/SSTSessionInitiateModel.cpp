/*
 * Decodes the reply to a new shared-settings session from JSON into plain structs, from the
 * envelope down to the session's details and the customer's device. The device can also be written
 * back to JSON under the same key names.
 */
#include "app/sharedsettings/data/SSTSessionInitiateModel.h"

namespace tessera {

// The values are matched to the fields by position, so they must follow the declaration order in
// the header; all three are texts, and a swap would still compile.
DeviceInfo DeviceInfo::fromJson(const platform::JsonObject& json) {
    return {json.optional<QString>(QStringLiteral("serialNo")), json.optional<QString>(QStringLiteral("osVersion")),
            json.optional<QString>(QStringLiteral("productName"))};
}

QVariantMap DeviceInfo::toJson() const {
    QVariantMap json;
    // Presence alone decides: an empty text that is present is still written.
    if (serialNo)
        json.insert(QStringLiteral("serialNo"), *serialNo);
    if (osVersion)
        json.insert(QStringLiteral("osVersion"), *osVersion);
    if (productName)
        json.insert(QStringLiteral("productName"), *productName);
    return json;
}

SSTSettingsDetails SSTSettingsDetails::fromJson(const platform::JsonObject& json) {
    SSTSettingsDetails details;
    details.sstId = json.optional<QString>(QStringLiteral("sstId"));
    details.ssToken = json.optional<QString>(QStringLiteral("ssToken"));
    details.sstSessionId = json.optional<QString>(QStringLiteral("sstSessionId"));
    details.ssType = json.optional<QString>(QStringLiteral("ssType"));
    details.lsid = json.optional<QString>(QStringLiteral("lsid"));
    details.customerSettings = json.optional<QMap<QString, QString>>(QStringLiteral("customerSettings"));
    details.caseSettings = json.optional<IssuesCaseDetails>(QStringLiteral("caseSettings"));
    details.visualizerLink = json.optional<QString>(QStringLiteral("visualizerLink"));
    details.deviceInfo = json.optional<DeviceInfo>(QStringLiteral("deviceInfo"));
    return details;
}

// Filled by position too: api and responseCode share one type, so their order here must match the
// struct.
SSTSessionInitiateModel SSTSessionInitiateModel::fromJson(const platform::JsonObject& json) {
    return {json.optional<qint64>(QStringLiteral("api")), json.optional<qint64>(QStringLiteral("responseCode")),
            json.optional<QString>(QStringLiteral("responseMessage")),
            json.optional<SSTSettingsDetails>(QStringLiteral("returnParams"))};
}

} // namespace tessera
