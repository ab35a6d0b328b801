#include "libs/logging/TAVFileLogFormatter.h"

#include "libs/logging/TAVLogger.h"

namespace tav {

std::optional<QString> TAVFileLogFormatter::logPrefix() const {
    std::lock_guard lock(mutex_);
    return prefix_;
}

void TAVFileLogFormatter::setLogPrefix(std::optional<QString> prefix) {
    std::lock_guard lock(mutex_);
    prefixText_ = prefix ? prefix->toStdString() : std::string();
    prefix_ = std::move(prefix);
}

bool TAVFileLogFormatter::formatLogMessage(const LogMessage& message, std::string& line) {
    if (message.flag != TAVLogFlagServer)
        return false;
    {
        std::lock_guard lock(mutex_);
        line += prefixText_;
    }
    dateFormatter().appendDate(message.timestamp, line);
    line += "  ";
    line += message.text;
    return true;
}

} // namespace tav
