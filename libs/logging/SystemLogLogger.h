#pragma once

// The framework's shared system-log logger: one syslog entry per message,
// under the process name, at the priority of the message's level.

#include "libs/logging/Logger.h"

#include <memory>

namespace tav {

class SystemLogLogger : public Logger {
public:
    static std::shared_ptr<SystemLogLogger> sharedInstance();
    ~SystemLogLogger() override;

    void logMessage(const LogMessage& message) override;

private:
    SystemLogLogger();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tav
