#pragma once

#include <QVariantMap>

// Receives the result of a network speed test.
class NetworkSpeedMonitorDelegate {
public:
    virtual ~NetworkSpeedMonitorDelegate() = default;

    // Called once per finished test, on a background thread.
    virtual void networkSpeedMonitoringStatusHandler(const QVariantMap& result) = 0;
};
