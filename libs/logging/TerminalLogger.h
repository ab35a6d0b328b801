#pragma once

// The framework's shared terminal logger: formatted lines to standard error.

#include "libs/logging/Logger.h"

#include <memory>

namespace tav {

class TerminalLogger : public Logger {
public:
    static std::shared_ptr<TerminalLogger> sharedInstance();
    ~TerminalLogger() override;

    void logMessage(const LogMessage& message) override;
    void flush() override;

private:
    TerminalLogger();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tav
