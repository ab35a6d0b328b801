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
    const auto formatter = logFormatter();
    const std::size_t start = d->lines.size();
    if (formatter && !formatter->formatLogMessage(message, d->lines))
        return;
    if (!formatter)
        d->lines += message.text;
    if (d->lines.size() == start || d->lines.back() != '\n')
        d->lines += '\n';
    if (d->lines.size() >= 64 * 1024)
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
