#pragma once

// Retention of old log files, old metadata files and obsolete log folders.
// The application shell calls it once per start, after sign-in, on background
// queues, with periods in days from the server configuration. The calls
// block while they work, report nothing to the caller and log each failure
// (at info level, as application lines).
//
// An entry is old enough when the whole days from its creation date to now,
// counted as the local calendar counts them, reach the period. A period of 0
// or less deletes nothing.

#include <QDateTime>
#include <QString>

#include <memory>

namespace platform {
class Clock;
}

namespace tessera {

// The platform's identifiers of the user's standard folders.
enum class SearchPathDirectory : int {
    Library = 5,
    ApplicationSupport = 14,
};

class TSFileManager {
public:
    // Deletes the old entries of <directory>/<name>/<folderName>.
    static void deleteLogFilesForFolderName(const QString& folderName, qint64 days, SearchPathDirectory directory,
                                            const QString& name);
    // Deletes the folder <directory>/<directoryName>/<folderName> with its contents.
    static void deleteFolderName(const QString& folderName, SearchPathDirectory directory, const QString& directoryName);
    // Deletes the old "ScreenSharing_Halyard_" files of <Library>/Logs/<CFBundleName>.
    static void deleteScreenSharingHalyardLogsOlderThanDays(qint64 days);
    // Deletes the old entries of the folder at `folderPath` (not created when missing).
    static void deleteMetaDataFilesForFolderName(const QString& folderPath, qint64 days);

    // <directory>/<name>/<folderName>, without the folder name for Application
    // Support; created when missing. The temporary folder stands in for a
    // directory that the platform does not know.
    static QString logsDirectory(const QString& folderName, SearchPathDirectory directory, const QString& name);

    // Whole days from `from` to `to` in the local calendar.
    static qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to);

    // Tests: the clock of "now" (nullptr: the system clock).
    static void setClockForTesting(std::shared_ptr<const platform::Clock> clock);

private:
    TSFileManager() = delete;
};

} // namespace tessera
