#pragma once

// The framework's file logger: writes each formatted line (UTF-8, newline
// added when missing) into the current file of its log-file manager.
//
// When it first needs a file it reuses the manager's newest file if that is
// not archived and still within the age and size limits; otherwise it marks
// that file archived and has the manager create a new one. A file is finished
// (archived) when its age reaches the rolling frequency (a timer on the
// logger's queue, and a check of each message's time stamp, so that a late
// timer never lets a line into the wrong file) or when it reaches the maximum
// size (checked after each line; 0 means no limit). The next message opens a
// new file.

#include "libs/logging/LogFileManagerDefault.h"
#include "libs/logging/Logger.h"

#include <memory>
#include <optional>

namespace platform {
class Queue;
class Clock;
}

namespace tav {

class FileLogger : public Logger {
public:
    static constexpr double DefaultRollingFrequency = 86400;
    static constexpr quint64 DefaultMaximumFileSize = 1024 * 1024;

    // Timers run on `timerQueue` and age is measured by its clock; by default
    // a serial queue of the framework with the system clock.
    explicit FileLogger(std::shared_ptr<LogFileManagerDefault> manager,
                        std::shared_ptr<platform::Queue> timerQueue = nullptr);
    ~FileLogger() override;

    FileLogger(const FileLogger&) = delete;
    FileLogger& operator=(const FileLogger&) = delete;

    std::shared_ptr<LogFileManagerDefault> logFileManager() const;

    // Seconds; 0 or less turns age rolling off. Setting it rolls the current
    // file when it is already old enough, else schedules the timer anew.
    double rollingFrequency() const;
    void setRollingFrequency(double seconds);

    quint64 maximumFileSize() const;
    void setMaximumFileSize(quint64 bytes);
    // A file passes its maximum by the line that fills it, unless this is set:
    // then a line that would pass it starts the next file, and a line longer
    // than the maximum is cut to it, so that no file is ever larger.
    void setKeepsFilesWithinMaximum(bool within);

    // The file in use, once a message needed one.
    std::optional<LogFileInfo> currentLogFileInfo() const;

    // Finishes the current file now.
    void rollLogFile();

    void logMessage(const LogMessage& message) override;
    void logMessages(std::span<const LogMessage> messages) override;
    void flush() override;

protected:
    // Schedules rolling by age of the current file (called only when there
    // is one). Subclasses may change the frequency with
    // assignRollingFrequency() and then call scheduleAgeTimer().
    virtual void scheduleTimerToRollLogFileDueToAge();

    void assignRollingFrequency(double seconds);
    void scheduleAgeTimer();
    const platform::Clock& clock() const;

private:
    struct Core;
    struct Notifications;
    std::shared_ptr<Core> d;

    void maybeRollDueToAge();
    void openCurrentFile(const QDateTime& now, Notifications& notifications);
    void rollLocked(Notifications& notifications);
    void writePendingLocked();
    void appendLocked(LogFormatter* formatter, const LogMessage& message, Notifications& notifications);
};

} // namespace tav
