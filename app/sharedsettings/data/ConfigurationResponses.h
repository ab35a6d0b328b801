#pragma once

// The settings configuration as the web service (api 6051), and the built-in
// "SettingsConfiguration" property list, give it: which settings the result
// may show, from which versions on, with which help articles. Decoding is
// strict and all-or-nothing: a required key missing anywhere, a number given
// as text or a text given as a number or Boolean fails the whole answer; only
// "responseMessage" may be missing or null; unknown keys are ignored.

#include "platform/Error.h"
#include "platform/JsonDecoding.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace tessera {

// One named attribute of a setting; every value is text, versions and flags too.
struct AttributeItem {
    QString attributeName;
    QString attributeValue;

    static AttributeItem fromJson(const platform::JsonObject& json);
};

// One setting of a group, named by its setting key.
struct KeyAttributeItem {
    QString keyAttributeName;
    QList<AttributeItem> keyAttributeValue;

    static KeyAttributeItem fromJson(const platform::JsonObject& json);
};

// One settings group, named as the customer's device reports it ("iOS-Cellular").
struct GroupItem {
    QString groupAttributeName;
    QList<KeyAttributeItem> groupAttributeValue;

    static GroupItem fromJson(const platform::JsonObject& json);
};

struct SSTConfiguration {
    QList<GroupItem> settingsConfiguration;  // "sstClientConfig"

    static SSTConfiguration fromJson(const platform::JsonObject& json);
};

struct ConfigurationResponses {
    qint64 api = 0;
    qint64 responseCode = 0;
    std::optional<QString> responseMessage;
    SSTConfiguration returnParams;

    static ConfigurationResponses fromJson(const platform::JsonObject& json);
    // From a parsed JSON reply or a property list's root value.
    static platform::Expected<ConfigurationResponses> decode(const QVariant& value);
};

// The attributes of one setting as a record.
struct SettingsMap {
    QString advisorMinOS;
    QString customerMinOS;
    QString isHidden;  // "hidden"
    QString unsupportedOS;

    static SettingsMap fromJson(const platform::JsonObject& json);
};

} // namespace tessera
