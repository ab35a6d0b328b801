#include "app/sharedsettings/data/IssueModels.h"

namespace tessera {

HighlightSettingObject HighlightSettingObject::fromJson(const platform::JsonObject& json) {
    return {json.optional<QString>(QStringLiteral("keyAttributeName"))};
}

IssueHighlightObject IssueHighlightObject::fromJson(const platform::JsonObject& json) {
    return {json.optional<QString>(QStringLiteral("issueCode")), json.optional<QString>(QStringLiteral("issueName")),
            json.optional<QString>(QStringLiteral("issueDescription")),
            json.optional<QList<HighlightSettingObject>>(QStringLiteral("highlightSettingsKey"))};
}

IssuesCaseDetails IssuesCaseDetails::fromJson(const platform::JsonObject& json) {
    return {json.value<IssueHighlightObject>(QStringLiteral("caseDetails")), json.value<QString>(QStringLiteral("legendText"))};
}

SSTIssueConfiguration SSTIssueConfiguration::fromJson(const platform::JsonObject& json) {
    return {json.optional<QString>(QStringLiteral("visualizerLink")),
            json.value<IssuesCaseDetails>(QStringLiteral("caseSettings")), json.value<bool>(QStringLiteral("narwhalEnabled"))};
}

IssuesServerObject IssuesServerObject::fromJson(const platform::JsonObject& json) {
    return {json.value<qint64>(QStringLiteral("api")), json.value<qint64>(QStringLiteral("responseCode")),
            json.optional<QString>(QStringLiteral("responseMessage")),
            json.value<SSTIssueConfiguration>(QStringLiteral("returnParams"))};
}

} // namespace tessera
