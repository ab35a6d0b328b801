#include "libs/logging/LogFileManagerDefault.h"

#include "libs/logging/LogFileAttributes.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tav {

double LogFileInfo::age(const QDateTime& now) const {
    if (!creationDate.isValid())
        return 0;
    return double(creationDate.msecsTo(now)) / 1000.0;
}

struct LogFileManagerDefault::Impl {
    mutable platform::Mutex mutex;
    mutable QString directory TESSERA_GUARDED_BY(mutex);  // resolved on first use
    std::atomic<unsigned> maximum{DefaultMaximumNumberOfLogFiles};
    QString kept TESSERA_GUARDED_BY(mutex);
};

LogFileManagerDefault::LogFileManagerDefault(QString logsDirectory) : d(std::make_unique<Impl>()) {
    d->directory = std::move(logsDirectory);
}

LogFileManagerDefault::~LogFileManagerDefault() = default;

QString LogFileManagerDefault::logsDirectory() const {
    QString directory;
    {
        platform::MutexLock lock(d->mutex);
        if (d->directory.isEmpty())
            d->directory = defaultLogsDirectory();
        directory = d->directory;
    }
    // Created again whenever it went missing (retention may remove it).
    if (!QFileInfo::exists(directory))
        platform::Paths::createFolder(directory, true);
    return directory;
}

unsigned LogFileManagerDefault::maximumNumberOfLogFiles() const {
    return d->maximum;
}

void LogFileManagerDefault::setMaximumNumberOfLogFiles(unsigned maximum) {
    d->maximum = maximum;
    deleteOldLogFiles();
}

std::vector<LogFileInfo> LogFileManagerDefault::unsortedLogFileInfos() const {
    std::vector<LogFileInfo> infos;
    const QDir folder(logsDirectory());
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (LogFileAttributes::isRecordFile(name) || !isLogFile(name))
            continue;
        LogFileInfo info;
        info.filePath = entry.filePath();
        info.fileName = name;
        info.creationDate = LogFileAttributes::creationDate(info.filePath).value_or(QDateTime());
        info.isArchived = LogFileAttributes::isArchived(info.filePath);
        info.fileSize = quint64(entry.size());
        infos.push_back(std::move(info));
    }
    return infos;
}

std::vector<LogFileInfo> LogFileManagerDefault::sortedLogFileInfos() const {
    std::vector<LogFileInfo> infos = unsortedLogFileInfos();
    std::stable_sort(infos.begin(), infos.end(), [](const LogFileInfo& a, const LogFileInfo& b) {
        if (a.creationDate.isValid() != b.creationDate.isValid())
            return a.creationDate.isValid();
        return a.creationDate > b.creationDate;
    });
    return infos;
}

QStringList LogFileManagerDefault::unsortedLogFilePaths() const {
    QStringList paths;
    for (const LogFileInfo& info : unsortedLogFileInfos())
        paths << info.filePath;
    return paths;
}

QString LogFileManagerDefault::createNewLogFile(const QDateTime& now) {
    const QString folder = logsDirectory();
    // A clash of six random characters is rare; try a few before giving up.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString path = folder + QStringLiteral("/log-") + platform::uuidString().left(6) + QStringLiteral(".txt");
        if (createEmptyFile(path, now)) {
            deleteOldLogFiles();
            return path;
        }
        if (QFileInfo::exists(path))
            continue;
        return QString();
    }
    return QString();
}

bool LogFileManagerDefault::isLogFile(const QString& fileName) const {
    return fileName.startsWith(QStringLiteral("log-")) && fileName.endsWith(QStringLiteral(".txt"));
}

QString LogFileManagerDefault::defaultLogsDirectory() const {
    return platform::Paths::logs() + QLatin1Char('/') + processName();
}

void LogFileManagerDefault::didArchiveLogFile(const QString&) {}

void LogFileManagerDefault::didRollAndArchiveLogFile(const QString&) {}

QString LogFileManagerDefault::processName() {
    // Never destroyed, like the loggers that use it: a queue's thread may still
    // log while the process exits.
    static const QString* const name =
        new QString(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName());
    return *name;
}

bool LogFileManagerDefault::createEmptyFile(const QString& path, const QDateTime& now) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    LogFileAttributes::setCreationDate(path, now);
    return true;
}

void LogFileManagerDefault::keepAlways(const QString& path) {
    platform::MutexLock lock(d->mutex);
    d->kept = path;
}

QString LogFileManagerDefault::alwaysKept() const {
    platform::MutexLock lock(d->mutex);
    return d->kept;
}

void LogFileManagerDefault::deleteOldLogFiles() {
    const unsigned maximum = d->maximum;
    const QString kept = alwaysKept();
    unsigned archivedSeen = 0;
    for (const LogFileInfo& info : sortedLogFileInfos()) {
        if (!info.isArchived || (!kept.isEmpty() && info.filePath == kept))
            continue;
        if (++archivedSeen > maximum)
            LogFileAttributes::removeItem(info.filePath);
    }
}

} // namespace tav
