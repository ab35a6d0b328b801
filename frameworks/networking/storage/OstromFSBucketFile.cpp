#include "frameworks/networking/storage/OstromFSBucketFile.h"

#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSOperation.h"
#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <sys/xattr.h>

namespace {

QVariant tagValue(const QVariant& value) {
    if (platform::isString(value) || platform::isNumber(value))
        return value;
    if (platform::isDate(value))
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    return {};
}

} // namespace

// What this build reads, copies and archives in its own way.
struct OstromFSBucketFile::RecordsFlavor {
    using Client = OstromFS;

    static quint64 count(const QVariant& value) { return quint64(platform::integerValue(value)); }
    // Any "type" key of 1 makes a folder, any of 2 a bucket.
    static void readType(OstromFSBucketFile& file, qint32 type, bool& bucketType) {
        if (type == 1)
            file.isFolder_ = true;
        if (type == 2)
            bucketType = true;
    }
    static void readOtherKey(OstromFSBucketFile& file, const QString& key, const QVariant& value) {
        if (key == QLatin1String("checksum"))
            file.checksumValue_ = platform::stringValue(value);
        else if (key == QLatin1String("checksummethod"))
            file.checksumAlgo_ = ostromfs::checksumEnumFromString(platform::stringValue(value));
    }
    static quint64 folderSize(const OstromFSBucketFile& folder) { return OstromFSBucketFile::folderSize(folder); }
    // The tags are copied, the checksum is not.
    static void copyOwnFields(const OstromFSBucketFile& from, OstromFSBucketFile& to) { to.uploadTags_ = from.uploadTags_; }
    // Null text is left out; empty text is kept.
    static QVariant archivedText(const QString& value) { return value.isNull() ? QVariant() : QVariant(value); }
    static bool restoresAsIdle(qint32 state) { return state == FileTransferState_Processing; }
};

OstromFSBucketFilePtr OstromFSBucketFile::_init() {
    OstromFSBucketFilePtr file(new OstromFSBucketFile());
    file->metadata_.insert(MetaDataKey, QVariantMap());
    return file;
}

OstromFSBucketFilePtr OstromFSBucketFile::createForUploadingFileAtPath(const QString& path, const QString& bucketID) {
    auto file = _init();
    const QFileInfo info(path);
    file->filePath_ = path;
    file->bucketID_ = OstromFS::_truncatePilkinAccessKey(bucketID);
    file->isFolder_ = info.isDir();
    file->pathInBucket_ = QStringLiteral("/") + info.fileName();
    file->fileID_ = OstromFS::generateBucketID();
    file->state_ = FileTransferState_WaitingForUpload;
    if (!file->isFolder_)
        file->fileSize_ = info.exists() ? quint64(info.size()) : 0;
    return file;
}

OstromFSBucketFilePtr OstromFSBucketFile::initWithDictionary(const QVariantMap& dictionary) {
    return Records::initWithDictionary(dictionary);
}

quint64 OstromFSBucketFile::folderSize(const OstromFSBucketFile& folder) {
    quint64 size = 0;
    for (const auto& child : folder.children())
        size += child->isFolder() ? folderSize(*child) : child->fileSize();
    return size;
}

void OstromFSBucketFile::handlePilkinMigratedFile() {
    ostromfs::core::takeOverMigratedMetadata(*this, [this] {
        platform::MutexLock lock(mutex_);
        metadata_.insert(QStringLiteral("compressedFileSize"), QStringLiteral("1"));
    });
}

std::shared_ptr<OstromFSOperation> OstromFSBucketFile::transferOp() const {
    platform::MutexLock lock(mutex_);
    return transferOp_.lock();
}

void OstromFSBucketFile::setTransferOp(const std::shared_ptr<OstromFSOperation>& operation) {
    platform::MutexLock lock(mutex_);
    transferOp_ = operation;
}

OstromFSBucketFilePtr OstromFSBucketFile::parent() const {
    platform::MutexLock lock(mutex_);
    return parent_.lock();
}

void OstromFSBucketFile::setParent(const OstromFSBucketFilePtr& parent) {
    platform::MutexLock lock(mutex_);
    parent_ = parent;
}

QString OstromFSBucketFile::fileName() const {
    const QString path = pathInBucket();
    return path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

QVariantMap OstromFSBucketFile::appMetaData() const {
    platform::MutexLock lock(mutex_);
    return metadata_.value(AppMetaDataKey).toMap();
}

void OstromFSBucketFile::setAppMetaData(const QVariantMap& metadata) {
    platform::MutexLock lock(mutex_);
    if (metadata.isEmpty())
        metadata_.remove(AppMetaDataKey);
    else
        metadata_.insert(AppMetaDataKey, metadata);
}

QVariantMap OstromFSBucketFile::ostromFSMetaData() const {
    platform::MutexLock lock(mutex_);
    return metadata_.value(MetaDataKey).toMap();
}

void OstromFSBucketFile::setOstromFSMetaData(const QVariantMap& metadata) {
    platform::MutexLock lock(mutex_);
    metadata_.insert(MetaDataKey, metadata);
}

void OstromFSBucketFile::setOstromFSMetaDataValue(const QString& key, const QVariant& value) {
    platform::MutexLock lock(mutex_);
    QVariantMap own = metadata_.value(MetaDataKey).toMap();
    if (value.isValid())
        own.insert(key, value);
    else
        own.remove(key);
    metadata_.insert(MetaDataKey, own);
}

bool OstromFSBucketFile::autoArchived() const {
    return platform::boolValue(ostromFSMetaData().value(TarredKey));
}

void OstromFSBucketFile::setAutoArchived(bool archived) {
    setOstromFSMetaDataValue(TarredKey, archived);
}

QVariantMap OstromFSBucketFile::tags() const {
    return uploadTags();
}

QString OstromFSBucketFile::otherInfo() const {
    return autoArchived() ? QStringLiteral("Auto Archived") : QString();
}

QVariantMap OstromFSBucketFile::pilkinMetadata() const {
    QVariantMap copy = metadata();
    copy.remove(AppMetaDataKey);
    copy.remove(MetaDataKey);
    return copy;
}

bool OstromFSBucketFile::isPilkinMigratedFile() const {
    const QVariant value = metadata().value(QStringLiteral("migratedFromPilkin"));
    return platform::isString(value) && value.toString() == QLatin1String("1");
}

bool OstromFSBucketFile::hasExtendedAttributes() const {
    if (isFolder())
        return false;
    const QByteArray path = QFile::encodeName(filePath());
    return !path.isEmpty() && ::listxattr(path.constData(), nullptr, 0) > 0;
}

void OstromFSBucketFile::addTag(const QString& name, const QVariant& value) {
    if (name.isEmpty())
        return;
    platform::MutexLock lock(mutex_);
    if (!value.isValid()) {
        uploadTags_.remove(name);
        return;
    }
    if (platform::isArray(value)) {
        QVariantList converted;
        for (const QVariant& element : value.toList()) {
            if (const QVariant tag = tagValue(element); tag.isValid())
                converted.append(tag);
        }
        uploadTags_.insert(name, converted);
        return;
    }
    if (const QVariant tag = tagValue(value); tag.isValid())
        uploadTags_.insert(name, tag);
}

OstromFSBucketFilePtr OstromFSBucketFile::copy() const {
    return Records::copy(*this);
}

QVariantMap OstromFSBucketFile::archiveValue() const {
    return Records::archiveValue(*this);
}

OstromFSBucketFilePtr OstromFSBucketFile::fromArchiveValue(const QVariantMap& value) {
    return Records::fromArchiveValue(value);
}
