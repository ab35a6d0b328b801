/*
 * Builds upload items from local paths and keeps each item's metadata and its links to its parent
 * and transfer. Reading service dictionaries, copying and archiving are handed to the shared
 * records template, which takes this build's differences from RecordsFlavor. Two nested maps, the
 * client's own entries and the application's, live inside the one metadata_ map under separate
 * keys. The accessors here take the object's lock for each call, so two calls in a row are not one
 * atomic step.
 */
#include "app/legacystorage/OlderOstromFSBucketFile.h"

#include "app/legacystorage/OlderOstromFS.h"
#include "app/legacystorage/OlderOstromFSOperation.h"

#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/Value.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

namespace legacystorage {

namespace {

// Gives text only when the stored value really is a string; a missing key or a number yields an
// empty string, with no conversion.
QString textOf(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return platform::isString(value) ? value.toString() : QString();
}

} // namespace

// What this build reads, copies and archives in its own way.
struct OstromFSBucketFile::RecordsFlavor {
    using Client = OstromFS;

    // A negative size or count reads as 0.
    static quint64 count(const QVariant& value) { return quint64(std::max<qint64>(platform::integerValue(value), 0)); }
    // The last "type" key decides both.
    static void readType(OstromFSBucketFile& file, qint32 type, bool& bucketType) {
        // Both flags are assigned on each call, so a later key overrides an earlier one: type 1
        // followed by type 2 leaves isFolder_ false and bucketType true.
        file.isFolder_ = type == 1;
        bucketType = type == 2;
    }
    // No checksum is read from the service.
    static void readOtherKey(OstromFSBucketFile&, const QString&, const QVariant&) {}
    // The sizes of the children as they are, not added up again below them.
    static quint64 folderSize(const OstromFSBucketFile& folder) {
        // Adds direct children only. A 10-byte file beside a subfolder whose recorded size is 5
        // gives 15, whatever that subfolder's own children add up to.
        quint64 size = 0;
        for (const auto& child : folder.children_)
            size += child->fileSize();
        return size;
    }
    // The checksum is copied (there are no tags).
    static void copyOwnFields(const OstromFSBucketFile& from, OstromFSBucketFile& to) { to.checksumValue_ = from.checksumValue_; }
    // Empty text is left out.
    static QVariant archivedText(const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value); }
    // An idle item stays idle.
    static bool restoresAsIdle(qint32 state) { return state == FileTransferState_Processing || state == FileTransferState_Idle; }
};

OstromFSBucketFilePtr OstromFSBucketFile::_init() {
    OstromFSBucketFilePtr file(new OstromFSBucketFile());
    // The nested map is present from the start, even if empty. No lock is needed, since no other
    // thread can hold the new object yet.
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
    // A folder keeps the default size of 0, and a path that does not exist also gets 0 and counts
    // as a file.
    if (!file->isFolder_)
        file->fileSize_ = info.exists() ? quint64(info.size()) : 0;
    return file;
}

OstromFSBucketFilePtr OstromFSBucketFile::initWithDictionary(const QVariantMap& dictionary) {
    return Records::initWithDictionary(dictionary);
}

void OstromFSBucketFile::handlePilkinMigratedFile() {
    // The lock is taken inside the callback, around the insert alone, and is not held by this
    // method while the shared step runs.
    ostromfs::core::takeOverMigratedMetadata(*this, [this] {
        platform::MutexLock lock(mutex_);
        metadata_.insert(QStringLiteral("compressedFileSize"), QStringLiteral("1"));
    });
}

std::shared_ptr<OstromFSOperation> OstromFSBucketFile::transferOp() const {
    platform::MutexLock lock(mutex_);
    // Null once the operation has been destroyed, as the item does not keep it alive; callers must
    // check.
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
    // Children are held strongly by their folder, so a strong link back would form a cycle and
    // neither would ever be freed.
    parent_ = parent;
}

QString OstromFSBucketFile::_checksumAlgorithmAsString() const {
    switch (checksumAlgo()) {
    case OstromFSChecksum_MD5: return QStringLiteral("md5");
    case OstromFSChecksum_CRC32: return QStringLiteral("CRC32");
    case OstromFSChecksum_Adler32: return QStringLiteral("Adler32");
    case OstromFSChecksum_SHA1: return QStringLiteral("SHA-1");
    case OstromFSChecksum_SHA256: return QStringLiteral("SHA-256");
    case OstromFSChecksum_SHA512: return QStringLiteral("SHA-512");
    default: return {};
    }
}

QString OstromFSBucketFile::fileName() const {
    // Empty sections are skipped, so "/docs/a/" gives "a" and "/" gives an empty name.
    return pathInBucket().section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}

QVariantMap OstromFSBucketFile::ostromFSMetaData() const {
    platform::MutexLock lock(mutex_);
    return metadata_.value(MetaDataKey).toMap();
}

void OstromFSBucketFile::setOstromFSMetaDataValue(const QString& key, const QVariant& value) {
    platform::MutexLock lock(mutex_);
    // toMap returns a copy, so the changed map has to be put back below. Reading, changing and
    // storing under one lock keeps a concurrent setter's entry from being lost.
    QVariantMap own = metadata_.value(MetaDataKey).toMap();
    if (value.isValid())
        own.insert(key, value);
    else
        own.remove(key);
    metadata_.insert(MetaDataKey, own);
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

bool OstromFSBucketFile::autoArchived() const {
    return platform::boolValue(ostromFSMetaData().value(TarredKey));
}

void OstromFSBucketFile::setAutoArchived(bool archived) {
    // False is a valid value, so clearing the flag stores an explicit false and does not remove
    // the entry.
    setOstromFSMetaDataValue(TarredKey, archived);
}

bool OstromFSBucketFile::isPilkinMigratedFile() const {
    // Looks in the outer metadata map, not the client's nested one, and matches only the string
    // "1"; a numeric 1 or a boolean true does not count.
    return textOf(metadata(), QStringLiteral("migratedFromPilkin")) == QLatin1String("1");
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

} // namespace legacystorage
