#include "frameworks/networking/storage/OstromFSAbstractDelegate.h"

#include "frameworks/networking/storage/BinHex.h"
#include "frameworks/networking/storage/FolderArchive.h"
#include "LintelBuildLog.h"
#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"

#include "platform/Bundle.h"
#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/Value.h"

#include <QDir>
#include <QFileInfo>

namespace {

platform::Mutex sharedDelegateLock;
std::shared_ptr<OstromFSAbstractDelegate> sharedDelegate TESSERA_GUARDED_BY(sharedDelegateLock);

} // namespace

std::shared_ptr<OstromFSAbstractDelegate> OstromFSAbstractDelegate::sharedInstance(
    const std::function<std::shared_ptr<OstromFSAbstractDelegate>()>& make) {
    platform::MutexLock lock(sharedDelegateLock);
    if (!sharedDelegate)
        sharedDelegate = make();
    return sharedDelegate;
}

std::shared_ptr<OstromFSAbstractDelegate> OstromFSAbstractDelegate::sharedInstance() {
    return sharedInstance([] { return std::make_shared<OstromFSAbstractDelegate>(); });
}

bool OstromFSAbstractDelegate::implements(Method method) const {
    switch (method) {
    case Method::ProcessAfterDownload:
    case Method::ArchiveFolderAtPath:
    case Method::UnarchiveFileAtPath:
        return true;
    default:
        return false;
    }
}

QString OstromFSAbstractDelegate::levelName(int level) {
    switch (level) {
    case Transaction: return QStringLiteral("Ostrom TXN");
    case Debug: return QStringLiteral("Ostrom Debug");
    case Info: return QStringLiteral("Ostrom Info");
    case Error: return QStringLiteral("Ostrom Error");
    default: return QStringLiteral("Unknown");
    }
}

void OstromFSAbstractDelegate::ostromFSLogMessage(OstromFS&, const QString& message, int level) {
    lintel::buildInfoLog("-[OstromFSAbstractDelegate ostromFS:logMessage:withLevel:]", __LINE__,
                         platform::format("%@: %@", levelName(level), message));
}

std::optional<QVariantMap> OstromFSAbstractDelegate::ostromFSAuthorizationHeadersForOperation(OstromFS&, qint32,
                                                                                              const QString&,
                                                                                              platform::OptionalError&) {
    return std::nullopt;
}

bool OstromFSAbstractDelegate::ostromFSProcessAfterDownload(OstromFS& client, const OstromFSBucketFilePtr& file,
                                                            const QString& locatedAtPath, const QString& toPath) {
    if (!platform::boolValue(file->appMetaData().value(QStringLiteral("encoded"))))
        return false;
    lintel::buildInfoLog("-[OstromFSAbstractDelegate ostromFS:processAfterDownload:locatedAtPath:toPath:]", __LINE__,
                         platform::format("Decoding %@", file->fileName()));
    if (ostromfs::decodeBinHexFile(locatedAtPath, toPath))
        return true;
    ostromFSLogMessage(client,
                       platform::format("Decoding of %@ failed. Source Path: %@ Dest Path: %@", file->fileName(),
                                        locatedAtPath, toPath),
                       Error);
    return false;
}

bool OstromFSAbstractDelegate::ostromFSArchiveFolderAtPath(OstromFS&, const QString& folderPath, const QString& toPath) {
    return ostromfs::archiveFolder(folderPath, toPath).ok();
}

bool OstromFSAbstractDelegate::ostromFSUnarchiveFileAtPath(OstromFS& client, const QString& archivePath,
                                                           const QString& toPath) {
    const auto extracted = ostromfs::extractArchive(archivePath, toPath);
    if (!extracted)
        ostromFSLogMessage(client, extracted.error().localizedDescription(), Error);
    return extracted.ok();
}

QString OstromFSAbstractDelegate::_applicationSupportPath() {
    const QString name = QFileInfo(platform::Bundle::main().bundlePath()).completeBaseName();
    const QString path = QDir(platform::Paths::applicationSupport()).filePath(name);
    QDir().mkpath(path);
    return path;
}

void OstromFSBucketList::insert(const QString& bucketID, const OstromFSBucketFilePtr& file) {
    platform::MutexLock lock(mutex_);
    files_.insert(bucketID, file);
}

void OstromFSBucketList::remove(const QString& bucketID) {
    platform::MutexLock lock(mutex_);
    files_.remove(bucketID);
}

OstromFSBucketFilePtr OstromFSBucketList::value(const QString& bucketID) const {
    platform::MutexLock lock(mutex_);
    return files_.value(bucketID);
}

bool OstromFSBucketList::contains(const QString& bucketID) const {
    platform::MutexLock lock(mutex_);
    return files_.contains(bucketID);
}

int OstromFSBucketList::count() const {
    platform::MutexLock lock(mutex_);
    return int(files_.size());
}
