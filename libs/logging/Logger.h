#pragma once

// The logging framework beneath the facade: a message, a formatter that turns
// it into a line (or drops it), and a logger that writes lines somewhere.
// Loggers are added to the LogRegistry, which delivers every message to every
// logger, in call order, on its own delivery thread.

#include "platform/Mutex.h"
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace tav {

struct LogMessage {
    unsigned flag = 0;      // exactly one TAVLogFlag bit
    qint64 timestamp = 0;   // milliseconds since 1970 UTC, stamped by the registry
    std::string text;       // UTF-8
};

// Appends the UTF-8 form of `text` to `out` without a temporary copy.
void appendUtf8(std::string& out, const QString& text);

class LogFormatter;

// Appends the message's line to `lines`, ending with a newline: the
// formatter's line, or the bare text without a formatter. False, with `lines`
// as it was, when the formatter drops the message.
bool appendLine(LogFormatter* formatter, const LogMessage& message, std::string& lines);

class LogFormatter {
public:
    virtual ~LogFormatter() = default;

    // Appends the line for the message to `line` (the logger adds the newline);
    // false drops the message for the logger that asked.
    virtual bool formatLogMessage(const LogMessage& message, std::string& line) = 0;

    // The line, or nothing when the formatter drops the message.
    std::optional<std::string> format(const LogMessage& message) {
        std::string line;
        if (!formatLogMessage(message, line))
            return std::nullopt;
        return line;
    }
};

class Logger {
public:
    virtual ~Logger() = default;

    std::shared_ptr<LogFormatter> logFormatter() const {
        platform::MutexLock lock(formatterMutex_);
        return formatter_;
    }
    void setLogFormatter(std::shared_ptr<LogFormatter> formatter) {
        platform::MutexLock lock(formatterMutex_);
        formatter_ = std::move(formatter);
    }

    // Called on the registry's delivery thread, one message at a time.
    virtual void logMessage(const LogMessage& message) = 0;
    // A run of messages, in order; loggers may take their locks once for it.
    virtual void logMessages(std::span<const LogMessage> messages) {
        for (const LogMessage& message : messages)
            logMessage(message);
    }
    // Called on the delivery thread when the queue runs empty or someone
    // waits for the lines: write out what is buffered.
    virtual void flush() {}

private:
    mutable platform::Mutex formatterMutex_;
    std::shared_ptr<LogFormatter> formatter_ TESSERA_GUARDED_BY(formatterMutex_);
};

} // namespace tav
