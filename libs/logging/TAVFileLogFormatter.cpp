#include "libs/logging/TAVFileLogFormatter.h"

#include "libs/logging/TAVLogger.h"
#include "platform/Mutex.h"

namespace tav {

std::optional<QString> TAVFileLogFormatter::logPrefix() const {
    platform::MutexLock lock(mutex_);
    return prefix_;
}

void TAVFileLogFormatter::setLogPrefix(std::optional<QString> prefix) {
    platform::MutexLock lock(mutex_);
    prefixText_ = prefix ? prefix->toStdString() : std::string();
    prefix_ = std::move(prefix);
}

bool TAVFileLogFormatter::formatLogMessage(const LogMessage& message, std::string& line) {
    if (message.flag != TAVLogFlagServer)
        return false;
    {
        platform::MutexLock lock(mutex_);
        line += prefixText_;
    }
    dateFormatter().appendDate(message.timestamp, line);
    line += "  ";
    line += message.text;
    return true;
}

} // namespace tav
