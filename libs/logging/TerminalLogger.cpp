#include "libs/logging/TerminalLogger.h"

#include "libs/logging/SinkSupport.h"
#include "platform/AppendingFile.h"
#include "platform/Mutex.h"

#include <unistd.h>

namespace tav {

struct TerminalLogger::Impl {
    platform::Mutex writing;  // one writer of standard error at a time
    std::string lines;  // the lines of one run of messages; the delivery thread's only
};

std::shared_ptr<TerminalLogger> TerminalLogger::sharedInstance() {
    static const std::shared_ptr<TerminalLogger> shared(new TerminalLogger);
    return shared;
}

TerminalLogger::TerminalLogger() : d(std::make_unique<Impl>()) {}

TerminalLogger::~TerminalLogger() = default;

void TerminalLogger::logMessage(const LogMessage& message) {
    if (appendLine(logFormatter().get(), message, d->lines) && d->lines.size() >= 64 * 1024)
        flush();
}

void TerminalLogger::flush() {
    if (d->lines.empty())
        return;
    {
        // Whole lines or none: standard error may be a log file on a full disk.
        platform::MutexLock lock(d->writing);
        platform::appendWholeOrNothing(STDERR_FILENO, d->lines.data(), qint64(d->lines.size()));
    }
    d->lines.clear();
}

} // namespace tav
