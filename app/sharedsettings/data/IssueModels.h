#pragma once

// The known-issue reply of the web service (api 6052), also the shape of the
// built-in "IssueJsonConfiguration" resource: the envelope, its return
// parameters, the case details with their legend, the issue and the settings
// it affects. JSON keys equal the field names; an optional field may be
// missing or null, a required one may not; a value of another JSON type fails
// the whole reply.

#include "platform/Error.h"
#include "platform/JsonDecoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessera {

struct HighlightSettingObject {
    std::optional<QString> keyAttributeName;  // a setting item's key

    static HighlightSettingObject fromJson(const platform::JsonObject& json);
};

struct IssueHighlightObject {
    std::optional<QString> issueCode;
    std::optional<QString> issueName;
    std::optional<QString> issueDescription;
    std::optional<QList<HighlightSettingObject>> highlightSettingsKey;

    static IssueHighlightObject fromJson(const platform::JsonObject& json);
};

struct IssuesCaseDetails {
    IssueHighlightObject caseDetails;
    QString legendText;

    static IssuesCaseDetails fromJson(const platform::JsonObject& json);
};

struct SSTIssueConfiguration {
    std::optional<QString> visualizerLink;
    IssuesCaseDetails caseSettings;
    bool narwhalEnabled = false;

    static SSTIssueConfiguration fromJson(const platform::JsonObject& json);
};

struct IssuesServerObject {
    qint64 api = 0;
    qint64 responseCode = 0;
    std::optional<QString> responseMessage;
    SSTIssueConfiguration returnParams;

    static IssuesServerObject fromJson(const platform::JsonObject& json);
};

} // namespace tessera
