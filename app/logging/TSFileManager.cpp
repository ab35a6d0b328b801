#include "app/logging/TSFileManager.h"

#include "app/logging/TSLogger.h"
#include "libs/logging/LogFileAttributes.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/PosixError.h"
#include "platform/Value.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>

namespace tessera {

namespace {

const QString CocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 FileWriteUnknownError = 512;
const QString ScreenSharingLogPrefix = QStringLiteral("ScreenSharing_Halyard_");

const QString CreatingFolderFailed = QStringLiteral("Error creating logsDirectory: ");
const QString ListingLogsFailed = QStringLiteral("TSFileManager error occured while fetching log files: ");
const QString ListingMetadataFailed = QStringLiteral("TSFileManager error occured while fetching metadata files: ");
const QString ReadingDateFailed = QStringLiteral("TSFileManager error getting FileAttributes, Error: ");
const QString ReadingDateFailedLowerCase = QStringLiteral("TSFileManager error getting FileAttributes, error: ");
const QString CreationDateMissing = QStringLiteral("TSFileManager fileCreationDate is nil FileAttributes: ");
const QString DeletingFailed = QStringLiteral("TSFileManager error while deleting File: ");

platform::Mutex clockMutex;
std::shared_ptr<const platform::Clock> injectedClock TESSERA_GUARDED_BY(clockMutex);

QDateTime now() {
    platform::MutexLock lock(clockMutex);
    return injectedClock ? injectedClock->now() : QDateTime::currentDateTimeUtc();
}

QString describe(const platform::Error& error) {
    return platform::description(error);
}

void logDeletionFailure(const QString& path, const platform::Error& error) {
    TSLogger::logInfo(DeletingFailed + path + QStringLiteral(", Error: ") + describe(error));
}

// The direct entries of a folder, hidden ones included; the attribute
// records of LogFileAttributes are bookkeeping, not entries.
platform::Expected<QStringList> listEntries(const QString& folder) {
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory)
        return platform::posixError(errno, folder);
    QStringList paths;
    while (const dirent* entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || tav::LogFileAttributes::isRecordFile(name))
            continue;
        paths << folder + QLatin1Char('/') + name;
    }
    ::closedir(directory);
    return paths;
}

// How an entry's creation date turned out.
struct CreationDate {
    std::optional<QDateTime> date;
    std::optional<platform::Error> error;  // the entry could not be read
};

CreationDate creationDateOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {std::nullopt, platform::posixError(errno, path)};
    return {tav::LogFileAttributes::creationDate(path), std::nullopt};
}

QString resourceValuesDescription(const QString& path) {
    return platform::description(QVariantMap{{QStringLiteral("NSURLPathKey"), path}});
}

std::optional<platform::Error> removeEntry(const QString& path) {
    if (tav::LogFileAttributes::removeItem(path))
        return std::nullopt;
    return platform::Error(CocoaErrorDomain, FileWriteUnknownError,
                           QStringLiteral("\u201C%1\u201D couldn\u2019t be removed.").arg(QFileInfo(path).fileName()));
}

QString searchPathFolder(SearchPathDirectory directory) {
    switch (directory) {
    case SearchPathDirectory::Library:
        return platform::Paths::userLibrary();
    case SearchPathDirectory::ApplicationSupport:
        return platform::Paths::applicationSupport();
    }
    return QString();
}

// The texts of one kind of clean-up.
struct Texts {
    const QString& listingFailed;
    const QString& readingDateFailed;
    bool logsDeletionFailures;
};

void deleteOldEntries(const QString& folder, qint64 days, const Texts& texts,
                      const std::function<bool(const QString& name)>& considered) {
    const platform::Expected<QStringList> entries = listEntries(folder);
    if (!entries) {
        TSLogger::logInfo(texts.listingFailed + describe(entries.error()));
        return;
    }
    const QDateTime current = now();
    for (const QString& path : *entries) {
        if (!considered(QFileInfo(path).fileName()))
            continue;
        const CreationDate created = creationDateOf(path);
        if (created.error) {
            TSLogger::logInfo(texts.readingDateFailed + describe(*created.error));
            continue;
        }
        if (!created.date) {
            TSLogger::logInfo(CreationDateMissing + resourceValuesDescription(path));
            continue;
        }
        if (days < 1 || TSFileManager::wholeDaysBetween(*created.date, current) < days)
            continue;
        const std::optional<platform::Error> failure = removeEntry(path);
        if (failure && texts.logsDeletionFailures)
            logDeletionFailure(path, *failure);
    }
}

bool everyEntry(const QString&) {
    return true;
}

} // namespace

QString TSFileManager::logsDirectory(const QString& folderName, SearchPathDirectory directory, const QString& name) {
    QString folder = searchPathFolder(directory);
    if (folder.isEmpty())
        folder = platform::Paths::temporary();
    folder += QLatin1Char('/') + name;
    if (directory != SearchPathDirectory::ApplicationSupport)
        folder += QLatin1Char('/') + folderName;
    if (const auto created = platform::Paths::createFolder(folder, true); !created)
        TSLogger::logInfo(CreatingFolderFailed + describe(created.error()));
    return folder;
}

void TSFileManager::deleteLogFilesForFolderName(const QString& folderName, qint64 days, SearchPathDirectory directory,
                                                const QString& name) {
    if (folderName.isEmpty() || name.isEmpty())
        return;
    const Texts texts{ListingLogsFailed, ReadingDateFailed, true};
    deleteOldEntries(logsDirectory(folderName, directory, name), days, texts, everyEntry);
}

void TSFileManager::deleteFolderName(const QString& folderName, SearchPathDirectory directory,
                                     const QString& directoryName) {
    if (folderName.isEmpty() || directoryName.isEmpty())
        return;
    const QString folder = logsDirectory(folderName, directory, directoryName);
    if (const std::optional<platform::Error> failure = removeEntry(folder))
        logDeletionFailure(folder, *failure);
}

void TSFileManager::deleteScreenSharingHalyardLogsOlderThanDays(qint64 days) {
    const QVariant bundleName = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName"));
    if (!platform::isString(bundleName))
        return;
    const Texts texts{ListingLogsFailed, ReadingDateFailedLowerCase, true};
    deleteOldEntries(logsDirectory(bundleName.toString(), SearchPathDirectory::Library, QStringLiteral("Logs")), days,
                     texts, [](const QString& name) { return name.startsWith(ScreenSharingLogPrefix); });
}

void TSFileManager::deleteMetaDataFilesForFolderName(const QString& folderPath, qint64 days) {
    if (folderPath.isEmpty())
        return;
    const Texts texts{ListingMetadataFailed, ReadingDateFailedLowerCase, false};
    deleteOldEntries(folderPath, days, texts, everyEntry);
}

qint64 TSFileManager::wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
    const QDateTime start = from.toLocalTime();
    const QDateTime end = to.toLocalTime();
    qint64 days = start.date().daysTo(end.date());
    // A day counts once its time of day has come round again.
    if (days > 0 && end.time() < start.time())
        --days;
    else if (days < 0 && end.time() > start.time())
        ++days;
    return days;
}

void TSFileManager::setClockForTesting(std::shared_ptr<const platform::Clock> clock) {
    platform::MutexLock lock(clockMutex);
    injectedClock = std::move(clock);
}

} // namespace tessera
