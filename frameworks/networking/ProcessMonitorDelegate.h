#pragma once

#include <QVariantMap>

// Told when a watched application runs, is launched or terminates:
// {"STATUS": "Running" or "Terminated", "STATUS_CODE": 0 or 1, "BUNDLE_ID": text}.
class ProcessMonitorDelegate {
public:
    virtual ~ProcessMonitorDelegate() = default;
    virtual void processMonitoringStatusHandler(const QVariantMap& /*status*/) {}
};
