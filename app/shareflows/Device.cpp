#include "app/shareflows/Device.h"

#include "platform/Value.h"

#include <array>

namespace tessera {

namespace {

using DeviceField = QString Device::*;

// The fields with their keys, in declaration order.
const std::array<std::pair<const char*, DeviceField>, 8>& deviceFields() {
    static const std::array<std::pair<const char*, DeviceField>, 8> fields{{
        {"osType", &Device::osType},
        {"name", &Device::name},
        {"model", &Device::model},
        {"osVersion", &Device::osVersion},
        {"productName", &Device::productName},
        {"hasBeenActiveRecently", &Device::hasBeenActiveRecently},
        {"serialNumber", &Device::serialNumber},
        {"osBuild", &Device::osBuild},
    }};
    return fields;
}

} // namespace

Device Device::fromJson(const platform::JsonObject& json) {
    Device device;
    for (const auto& [key, field] : deviceFields())
        device.*field = json.value<QString>(QString::fromLatin1(key));
    return device;
}

QVariantMap Device::toJson() const {
    QVariantMap json;
    for (const auto& [key, field] : deviceFields())
        json.insert(QString::fromLatin1(key), this->*field);
    return json;
}

Device Device::fromDeviceListEntry(const QVariantMap& entry) {
    Device device;
    for (const auto& [key, field] : deviceFields()) {
        const QVariant value = entry.value(QString::fromLatin1(key));
        device.*field = platform::isString(value) ? value.toString() : QStringLiteral("");
    }
    return device;
}

} // namespace tessera
