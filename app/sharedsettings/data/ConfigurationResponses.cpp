#include "app/sharedsettings/data/ConfigurationResponses.h"

namespace tessera {

AttributeItem AttributeItem::fromJson(const platform::JsonObject& json) {
    return {json.value<QString>(QStringLiteral("attributeName")), json.value<QString>(QStringLiteral("attributeValue"))};
}

KeyAttributeItem KeyAttributeItem::fromJson(const platform::JsonObject& json) {
    return {json.value<QString>(QStringLiteral("keyAttributeName")),
            json.value<QList<AttributeItem>>(QStringLiteral("keyAttributeValue"))};
}

GroupItem GroupItem::fromJson(const platform::JsonObject& json) {
    return {json.value<QString>(QStringLiteral("groupAttributeName")),
            json.value<QList<KeyAttributeItem>>(QStringLiteral("groupAttributeValue"))};
}

SSTConfiguration SSTConfiguration::fromJson(const platform::JsonObject& json) {
    return {json.value<QList<GroupItem>>(QStringLiteral("sstClientConfig"))};
}

ConfigurationResponses ConfigurationResponses::fromJson(const platform::JsonObject& json) {
    ConfigurationResponses response;
    response.api = json.value<qint64>(QStringLiteral("api"));
    response.responseCode = json.value<qint64>(QStringLiteral("responseCode"));
    response.responseMessage = json.optional<QString>(QStringLiteral("responseMessage"));
    response.returnParams = json.value<SSTConfiguration>(QStringLiteral("returnParams"));
    return response;
}

platform::Expected<ConfigurationResponses> ConfigurationResponses::decode(const QVariant& value) {
    return platform::decodeJson<ConfigurationResponses>(value);
}

SettingsMap SettingsMap::fromJson(const platform::JsonObject& json) {
    return {json.value<QString>(QStringLiteral("advisorMinOS")), json.value<QString>(QStringLiteral("customerMinOS")),
            json.value<QString>(QStringLiteral("hidden")), json.value<QString>(QStringLiteral("unsupportedOS"))};
}

} // namespace tessera
