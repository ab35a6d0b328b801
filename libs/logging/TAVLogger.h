#pragma once

// The leveled logging facade of the logging library: class methods only, one
// hidden instance created by the set-up.
//
// Log calls take printf-style platform::format texts ("%@" and the rest) and
// are filtered by one process-wide level mask; the text goes to the loggers
// chosen at set-up through the framework's delivery queue (LogRegistry), so
// the caller pays for the formatting only. Application code does not call
// these with free text: it builds the application line (app/logging,
// TS_LOG_INFO and friends) and hands that over.
//
// Secrets: a token, ticket or password must never reach a log call in clear.
// Pass such a value through the redaction helper of the networking framework
// (its hideValue) before it becomes part of a text, or leave it out.

#include "platform/Error.h"
#include "platform/Format.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

class QUrl;

namespace platform {
class Queue;
}

namespace tav {

// Level bits of the mask; every message carries exactly one as its flag.
enum TAVLogFlag : unsigned {
    TAVLogFlagCritical = 0x1,
    TAVLogFlagError = 0x2,
    TAVLogFlagWarning = 0x4,
    TAVLogFlagInfo = 0x8,
    TAVLogFlagSensitive = 0x10,
    TAVLogFlagDebug = 0x20,
    TAVLogFlagServer = 0x8000,
};

// Loggers chosen at set-up (bit mask).
enum TAVLoggerType : unsigned {
    TAVLoggerTypeRemote = 1,
    TAVLoggerTypeConsoleFile = 2,
    TAVLoggerTypeTerminal = 4,
    TAVLoggerTypeSystemLog = 8,
};

// Which log calls offer their message to the server logger.
enum TAVServerLogLevel : int {
    TAVServerLogLevelOff = -1,
    TAVServerLogLevelWarning = 0,
    TAVServerLogLevelInfo = 1,
    TAVServerLogLevelDebug = 2,
};

inline const QString TAVLoggerErrorDomain = QStringLiteral("com.corvana.tavlogger");
enum TAVLoggerErrorCode : qint64 {
    TAVLoggerErrorInvalidRequest = 100,
};

// A programmer error of the library, as the platform raises it: the
// exception's name ("NSInvalidArgumentException", ...) and its reason.
class TAVLoggerException : public std::logic_error {
public:
    TAVLoggerException(const QString& name, const QString& reason);
    QString name() const { return name_; }
    QString reason() const { return QString::fromUtf8(what()); }

private:
    QString name_;
};

class TAVLoggerFileUploadDelegate;  // the upload path's delegate protocol
class FileLogger;

class TAVLogger {
public:
    using UploadCompletionHandler = std::function<void(const platform::OptionalError& error)>;

    // The set-up. Raises TAVLoggerException "NSInvalidArgumentException" on
    // every call when uploads are asked for without the remote logger; the
    // first valid call sets up, later calls only repeat that check.
    static void initializeWithLoggers(unsigned loggerTypes, bool shouldUploadLogs);
    // The instance; nullptr before the set-up.
    static TAVLogger* sharedInstance();

    // 0: nothing, 1: critical, 2 (and above 6): +error, 3: +warning,
    // 4: +info, 5: +sensitive, 6: +debug. The server bit stays as it was.
    static void setLogLevel(unsigned level);
    // The level mask (tavLogLevelMask).
    static unsigned logLevelMask();

    template <typename... Args>
    static void logCriticalError(std::string_view format, const Args&... args) {
        logFormatted(TAVLogFlagCritical, format, args...);
    }
    template <typename... Args>
    static void logError(std::string_view format, const Args&... args) {
        logFormatted(TAVLogFlagError, format, args...);
    }
    template <typename... Args>
    static void logWarning(std::string_view format, const Args&... args) {
        logFormatted(TAVLogFlagWarning, format, args...);
    }
    template <typename... Args>
    static void logInfo(std::string_view format, const Args&... args) {
        logFormatted(TAVLogFlagInfo, format, args...);
    }
    template <typename... Args>
    static void logSensitive(std::string_view format, const Args&... args) {
        logFormatted(TAVLogFlagSensitive, format, args...);
    }
    template <typename... Args>
    static void logDebug(std::string_view format, const Args&... args) {
        logFormatted(TAVLogFlagDebug, format, args...);
    }
    template <typename... Args>
    static void logToServer(std::string_view format, const Args&... args) {
        if (logLevelMask() & TAVLogFlagServer)
            logToServerText(platform::format(format, args...));
    }

    // A finished text at a level: what a call with "%@" and the text does.
    static void logText(TAVLogFlag level, const QString& text);
    // The same with the text made on the logging thread (LogRegistry::logLater),
    // for texts that cost more to put together than to hand over.
    static void logTextLater(TAVLogFlag level, std::function<QString()> makeText);
    // A finished server line: written when the mask has the server bit.
    static void logToServerText(const QString& text);
    // True when a call at this level would write or offer anything.
    static bool isActive(TAVLogFlag level);

    // Settings of the remote file logger; nothing happens without it.
    static void setFileLogPrefix(const QString& prefix);
    static void setFileLoggerRollingFrequency(double seconds);    // at least 30
    static void setFileLoggerMaxFileSize(quint64 bytes);          // at least 1 MiB
    static void setFileLoggerMaxLogFilesCount(unsigned count);    // at least 1
    // Finished remote files; nothing without the remote file logger.
    static std::optional<QStringList> archivedLogFilePaths();

    // Upload entry points, filled in by the upload path.
    static void setLogServiceURL(const QUrl& url, std::weak_ptr<TAVLoggerFileUploadDelegate> delegate);
    static void sendAllPendingLogFilesWithCompletionHandler(UploadCompletionHandler handler);

    // The console file logger rolls its file when the next line would take it
    // past `maximumFileSize` bytes (besides daily), and keeps `maximumFiles`
    // finished files, removing the oldest but for the file that holds the
    // run's first lines. By default it rolls daily only and removes nothing
    // (retention does). Call after the set-up.
    static void setConsoleFileLoggerLimits(quint64 maximumFileSize, unsigned maximumFiles);

    // Waits until everything logged so far is written; false on time-out.
    static bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Identifiers recorded by the set-up (0 before it), printed on console lines.
    static qint64 processIdentifier();
    static qint64 parentProcessIdentifier();

    // The instance.
    std::shared_ptr<platform::Queue> uploaderQueue() const;  // "com.corvana.qor.TAVLogger.uploaderQ"
    bool shouldUploadLogs() const;
    std::shared_ptr<FileLogger> fileLogger() const;           // the remote file logger, or nullptr
    int serverLogLevelConstant() const;

    // Tests: the clock of the time stamps and the queue of the rolling
    // timers of loggers set up afterwards (nullptr: the real ones).
    static void setTimeSourceForTesting(std::shared_ptr<platform::Queue> queue);
    // Tests: writes out what is queued, removes every logger and the instance,
    // and puts the mask back to 3, as before the set-up.
    static void resetForTesting();

    TAVLogger(const TAVLogger&) = delete;
    TAVLogger& operator=(const TAVLogger&) = delete;
    ~TAVLogger();

private:
    TAVLogger();

    template <typename... Args>
    static void logFormatted(TAVLogFlag level, std::string_view format, const Args&... args) {
        if (isActive(level))
            logText(level, platform::format(format, args...));
    }

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tav
