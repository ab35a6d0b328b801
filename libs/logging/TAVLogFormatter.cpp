#include "libs/logging/TAVLogFormatter.h"

#include "libs/logging/TAVLogger.h"

namespace tav {

TAVLogFormatter::TAVLogFormatter()
    : TAVLogFormatter(TAVLogger::processIdentifier(), TAVLogger::parentProcessIdentifier()) {}

TAVLogFormatter::TAVLogFormatter(qint64 processIdentifier, qint64 parentProcessIdentifier)
    : prefix_(std::to_string(processIdentifier) + ':' + std::to_string(parentProcessIdentifier) + "  ") {}

bool TAVLogFormatter::formatLogMessage(const LogMessage& message, std::string& line) {
    if (message.flag == TAVLogFlagServer)
        return false;
    line += prefix_;
    dateFormatter().appendDate(message.timestamp, line);
    line += "  ";
    line += message.text;
    return true;
}

} // namespace tav
