#pragma once

// The customer's consent and registered devices for a host's request that
// carries a Selfsure token (api 1031): the request built from the host's
// session dictionary, and the reply read into a consent status and a device
// list. The request window appends the devices and takes the status (YES:
// the customer is verified).
//
// The completion runs exactly once, on the main queue, after the devices were
// handed over. One reply gives one device list, each device once. The token
// and the reply stay out of the log.

#include "app/shareflows/Device.h"
#include "platform/Error.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tessera {

class DeviceListRetrieval {
public:
    static QVariantMap payload(const QVariantMap& hostSession);

    struct Outcome {
        std::optional<QString> consentStatus;
        std::vector<Device> devices;
    };
    // The reply's consent status (the last consent entry that carries one)
    // and its devices; nothing for a reply without consent entries.
    static Outcome readReply(const QVariant& reply);

    using AppendDevices = std::function<void(const std::vector<Device>& devices)>;
    using Completion = std::function<void(const std::optional<QString>& consentStatus, const platform::OptionalError& error)>;
    static void getDeviceList(const QVariantMap& hostSession, AppendDevices appendDevices, Completion completion);
};

} // namespace tessera
