#pragma once

// The framework's default log-file manager: the folder of a file logger, the
// names of its files, the list of its files and the limit on how many finished
// (archived) files are kept.
//
// Subclasses replace: the creation of a new file, the test whether a file name
// is one of the manager's log files, the default folder, and the two
// notifications that a file was archived.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tav {

struct LogFileInfo {
    QString filePath;
    QString fileName;
    QDateTime creationDate;  // invalid when the file system gives none
    bool isArchived = false;
    quint64 fileSize = 0;

    // Seconds since the creation date (0 without one).
    double age(const QDateTime& now) const;
};

class LogFileManagerDefault {
public:
    static constexpr unsigned DefaultMaximumNumberOfLogFiles = 5;

    // An empty folder means the default folder (defaultLogsDirectory()).
    explicit LogFileManagerDefault(QString logsDirectory = QString());
    virtual ~LogFileManagerDefault();

    // The folder, created (owner-only) when missing.
    QString logsDirectory() const;

    unsigned maximumNumberOfLogFiles() const;
    // Changing the maximum deletes the oldest archived files beyond it.
    void setMaximumNumberOfLogFiles(unsigned maximum);
    // A file that the maximum never deletes, besides the files it counts
    // (the one that holds the start of the run); empty: none.
    void keepAlways(const QString& path);
    QString alwaysKept() const;

    std::vector<LogFileInfo> unsortedLogFileInfos() const;
    // Newest first, by creation date.
    std::vector<LogFileInfo> sortedLogFileInfos() const;
    QStringList unsortedLogFilePaths() const;

    // Creates a new, empty log file and returns its path; empty on failure.
    // The default names the file "log-" with six characters of a new UUID and
    // ".txt", then deletes the oldest archived files beyond the maximum.
    virtual QString createNewLogFile(const QDateTime& now);
    virtual bool isLogFile(const QString& fileName) const;
    // <Library>/Logs/<process name>.
    virtual QString defaultLogsDirectory() const;

    // A file that the logger found finished when it started using files.
    virtual void didArchiveLogFile(const QString& path);
    // A file that the logger finished by age or size.
    virtual void didRollAndArchiveLogFile(const QString& path);

    // The name of the running executable.
    static QString processName();
    // Creates `path` empty (never replacing a file) and records its creation time.
    static bool createEmptyFile(const QString& path, const QDateTime& now);

protected:
    void deleteOldLogFiles();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tav
