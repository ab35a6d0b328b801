#pragma once

// One device of the customer's account, as the device-list reply lists it
// ("returnParams" / "deviceDetails"). Every field is text, the recent-activity
// flag included.

#include "platform/JsonDecoding.h"

#include <QString>
#include <QVariantMap>

namespace tessera {

struct Device {
    QString osType;
    QString name;
    QString model;
    QString osVersion;
    QString productName;
    QString hasBeenActiveRecently;
    QString serialNumber;
    QString osBuild;

    // Strict: every key required and text.
    static Device fromJson(const platform::JsonObject& json);
    QVariantMap toJson() const;
    // As the device-list readers build it: each field from the entry of the
    // same name, the empty text when that is missing or not text.
    static Device fromDeviceListEntry(const QVariantMap& entry);

    friend bool operator==(const Device&, const Device&) = default;
};

} // namespace tessera
