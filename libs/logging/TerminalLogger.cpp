#include "libs/logging/TerminalLogger.h"

#include "libs/logging/SinkSupport.h"

#include <spdlog/sinks/stdout_sinks.h>

namespace tav {

struct TerminalLogger::Impl {
    spdlog::sinks::stderr_sink_mt sink;
    std::string lines;  // the lines of one run of messages
};

std::shared_ptr<TerminalLogger> TerminalLogger::sharedInstance() {
    static const std::shared_ptr<TerminalLogger> shared(new TerminalLogger);
    return shared;
}

TerminalLogger::TerminalLogger() : d(std::make_unique<Impl>()) {
    d->sink.set_formatter(passThroughFormatter());
}

TerminalLogger::~TerminalLogger() = default;

void TerminalLogger::logMessage(const LogMessage& message) {
    if (appendLine(logFormatter().get(), message, d->lines) && d->lines.size() >= 64 * 1024)
        flush();
}

void TerminalLogger::flush() {
    if (d->lines.empty())
        return;
    d->sink.log(plainMessage(d->lines));
    d->sink.flush();
    d->lines.clear();
}

} // namespace tav
