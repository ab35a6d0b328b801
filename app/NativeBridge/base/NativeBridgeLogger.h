#pragma once

// The logger of the remote diagnostics bridge, the diagnostics network manager
// and the single-sign-on authenticator. Every line goes to the unified log and
// to a plain-text file of its own in the user's Library, one file per day:
//
//   <Library>/Logs/<bundle name, else "Logs">/NativeBridge_MM-dd-yyyy.log
//
// A line reads "[yyyy-MM-dd HH:mm:ss] [Level] [function] message" (local time)
// and ends with a line feed. A file that a line would take past 10 MiB is first
// moved aside to NativeBridge_<date>_<six hex digits>.log. No level is filtered.
//
// Any thread may log; lines are written one at a time under a lock, so two
// lines never mix, and a call returns once its line is in the file and in the
// unified log. The logger's own failures (a directory, a file or a rollover that
// fails) go to the unified log alone, so reporting them never waits for the lock.

#include "platform/UnifiedLog.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {
class Clock;
}

namespace tessera {

enum class NativeBridgeLogLevel { criticalError, error, warning, info, sensitive, debug };

QString rawValue(NativeBridgeLogLevel level);
std::optional<NativeBridgeLogLevel> logLevelFromRawValue(const QString& text);
platform::UnifiedLog::Level osLogType(NativeBridgeLogLevel level);

// A reply body as a log line shows it: its UTF-8 text, or nothing when it is not UTF-8.
QString bodyTextForLog(const QByteArray& body);

class NativeBridgeLogger {
public:
    static constexpr quint64 maxFileSize = 10'485'760;

    // Where a logger writes. Empty fields take the process's own: the system
    // clock, the user Library of platform::Paths (read at every line), the main
    // bundle's "CFBundleName" (else "Logs") and its identifier (else
    // "com.corvana.Halyard.app") as the unified log's subsystem.
    struct Environment {
        std::shared_ptr<const platform::Clock> clock;
        QString libraryDirectory;
        QString applicationName;
        QString subsystem;
    };

    // The one logger of the process, made on first use.
    static NativeBridgeLogger& shared();

    explicit NativeBridgeLogger(Environment environment = {});
    ~NativeBridgeLogger();
    NativeBridgeLogger(const NativeBridgeLogger&) = delete;
    NativeBridgeLogger& operator=(const NativeBridgeLogger&) = delete;

    // `file` and `line` are accepted and not written.
    void log(NativeBridgeLogLevel level, const QString& message, const char* file, int line, const QString& function);

    // Today's file, created when missing; also run before every line.
    void setupLogFile();
    std::optional<QString> logFilePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera

// Logs through the shared logger with the caller's file and line.
#define NB_LOG(level, message, function) \
    ::tessera::NativeBridgeLogger::shared().log(level, message, __FILE__, __LINE__, function)
