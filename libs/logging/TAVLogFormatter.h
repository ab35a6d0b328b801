#pragma once

// Lines of the daily console file, terminal and system-log loggers:
// "%d:%d  %@  %@" with the process identifier, the parent process identifier,
// the UTC date and the message. Server lines (flag 0x8000) are dropped.

#include "libs/logging/LogFileFormatterDefault.h"

namespace tav {

class TAVLogFormatter : public LogFileFormatterDefault {
public:
    // With the identifiers recorded by the facade's set-up.
    TAVLogFormatter();
    TAVLogFormatter(qint64 processIdentifier, qint64 parentProcessIdentifier);

    bool formatLogMessage(const LogMessage& message, std::string& line) override;

private:
    std::string prefix_;  // "<pid>:<ppid>  "
};

} // namespace tav
