#include "support/ApplicationSupport.h"

#include "platform/Paths.h"
#include "platform/PosixError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelvane::support {

namespace {

const QString fileErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr qint64 fileWriteUnknownError = 512;
constexpr qint64 fileReadNoSuchFileError = 260;

platform::Error fileError(qint64 code, const QString& description, const QString& path) {
    return platform::Error(fileErrorDomain, code,
                           QVariantMap{{platform::Error::LocalizedDescriptionKey, description},
                                       {platform::FilePathErrorKey, path}});
}

bool copyRecursively(const QString& source, const QString& destination) {
    const QFileInfo info(source);
    if (info.isFile())
        return QFile::copy(source, destination);
    if (!QDir().mkpath(destination))
        return false;
    const QDir from(source);
    for (const QFileInfo& entry : from.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!copyRecursively(entry.filePath(), QDir(destination).filePath(entry.fileName())))
            return false;
    }
    return true;
}

bool removeItem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

platform::Expected<QString> applicationSupportDirectory() {
    return platform::Paths::ensure(platform::Paths::Folder::ApplicationSupport);
}

platform::Expected<void> replaceItem(const QString& source, const QString& destination) {
    if (!QFileInfo::exists(source))
        return fileError(fileReadNoSuchFileError, QStringLiteral("The file to copy does not exist."), source);
    const QString staging = destination + QStringLiteral(".new");
    removeItem(staging);
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()) || !copyRecursively(source, staging)) {
        removeItem(staging);
        return fileError(fileWriteUnknownError, QStringLiteral("The compiled model could not be copied."), destination);
    }
    if (!removeItem(destination) || !QDir().rename(staging, destination)) {
        removeItem(staging);
        return fileError(fileWriteUnknownError, QStringLiteral("The compiled model could not be replaced."), destination);
    }
    return {};
}

} // namespace kelvane::support
