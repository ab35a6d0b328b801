#include "libs/logging/SystemLogLogger.h"

#include "libs/logging/LogFileManagerDefault.h"
#include "libs/logging/SinkSupport.h"
#include "libs/logging/TAVLogger.h"

#include <spdlog/sinks/syslog_sink.h>

#include <syslog.h>

namespace tav {

namespace {

spdlog::level::level_enum levelOf(unsigned flag) {
    switch (flag) {
    case TAVLogFlagCritical:
        return spdlog::level::critical;
    case TAVLogFlagError:
        return spdlog::level::err;
    case TAVLogFlagWarning:
        return spdlog::level::warn;
    case TAVLogFlagDebug:
        return spdlog::level::debug;
    default:
        return spdlog::level::info;
    }
}

} // namespace

struct SystemLogLogger::Impl {
    spdlog::sinks::syslog_sink_st sink{LogFileManagerDefault::processName().toStdString(), LOG_PID, LOG_USER, false};
    std::string line;
};

std::shared_ptr<SystemLogLogger> SystemLogLogger::sharedInstance() {
    static const std::shared_ptr<SystemLogLogger> shared(new SystemLogLogger);
    return shared;
}

SystemLogLogger::SystemLogLogger() : d(std::make_unique<Impl>()) {}

SystemLogLogger::~SystemLogLogger() = default;

void SystemLogLogger::logMessage(const LogMessage& message) {
    const auto formatter = logFormatter();
    d->line.clear();
    if (formatter && !formatter->formatLogMessage(message, d->line))
        return;
    if (!formatter)
        d->line = message.text;
    d->sink.log(plainMessage(d->line, levelOf(message.flag)));
}

} // namespace tav
