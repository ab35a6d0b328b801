#include "OstromFSBucketFile.h"

#include "OstromFS.h"
#include "OstromFSOperation.h"
#include "OstromFSRecordsCore.h"

#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>

#include <sys/xattr.h>

namespace {

const QString TypeKey = QStringLiteral("type");

QVariant tagValue(const QVariant& value) {
    if (platform::isString(value) || platform::isNumber(value))
        return value;
    if (platform::isDate(value))
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    return {};
}

using ostromfs::core::fileArchiveList;

QList<OstromFSBucketFilePtr> filesFromArchiveList(const QVariant& value) {
    return ostromfs::core::filesFromArchiveList<OstromFSBucketFile>(value);
}

QString archivedString(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    return platform::isString(value) ? value.toString() : QString();
}

} // namespace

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
    auto file = _init();
    bool bucketType = false;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        if (it.key().compare(TypeKey, Qt::CaseInsensitive) == 0 && platform::intValue(it.value()) == 2)
            bucketType = true;
    }
    QList<OstromFSBucketFilePtr> children;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
        const QString key = it.key().toLower();
        const QVariant& value = it.value();
        if (key == QLatin1String("bucketid")) {
            file->bucketID_ = platform::stringValue(value);
        } else if (key == QLatin1String("path")) {
            file->pathInBucket_ = platform::stringValue(value);
        } else if (key == QLatin1String("extattr")) {
            QVariantMap metadata = value.toMap();
            if (!platform::isDictionary(metadata.value(MetaDataKey)))
                metadata.insert(MetaDataKey, QVariantMap());
            file->metadata_ = metadata;
        } else if (key == QLatin1String("size")) {
            file->fileSize_ = quint64(platform::integerValue(value));
        } else if (key == TypeKey) {
            if (platform::intValue(value) == 1)
                file->isFolder_ = true;
        } else if (key == QLatin1String("id")) {
            file->fileID_ = platform::stringValue(value);
        } else if (key == QLatin1String("children")) {
            for (const QVariant& child : value.toList()) {
                if (platform::isDictionary(child))
                    children.append(initWithDictionary(child.toMap()));
            }
        } else if (key == QLatin1String("attr")) {
            const QVariantMap attributes = value.toMap();
            const QString created = platform::stringValue(attributes.value(QStringLiteral("createTime")));
            if (!created.isEmpty())
                file->uploadedOn_ = OstromFS::_tsDateFromString(created);
            file->uploadedByPersonName_ = platform::stringValue(attributes.value(QStringLiteral("creator")));
        } else if (key == QLatin1String("partsize")) {
            file->partSize_ = quint64(platform::integerValue(value));
        } else if (key == QLatin1String("numparts")) {
            file->numberOfParts_ = quint64(platform::integerValue(value));
        } else if (key == QLatin1String("checksum")) {
            file->checksumValue_ = platform::stringValue(value);
        } else if (key == QLatin1String("checksummethod")) {
            file->checksumAlgo_ = ostromfs::checksumEnumFromString(platform::stringValue(value));
        }
    }
    if (!bucketType) {
        for (const auto& child : children)
            child->setParent(file);
    }
    file->children_ = children;
    if (file->isFolder_) {
        if (file->pathInBucket_.isEmpty())
            file->pathInBucket_ = file->fileID_;
        file->fileSize_ = folderSize(*file);
        if (file->uploadedByPersonName_.isEmpty() && !children.isEmpty()) {
            file->uploadedByPersonName_ = children.first()->uploadedByPersonName();
            file->uploadedOn_ = children.first()->uploadedOn();
        }
        file->fileID_.clear();
    }
    if (file->isPilkinMigratedFile())
        file->handlePilkinMigratedFile();
    return file;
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
    auto copy = _init();
    platform::MutexLock lock(mutex_);
    copy->fileID_ = fileID_;
    copy->bucketID_ = bucketID_;
    copy->uploadedOn_ = uploadedOn_;
    copy->uploadedByPersonID_ = uploadedByPersonID_;
    copy->uploadedByPersonName_ = uploadedByPersonName_;
    copy->fileSize_ = fileSize_;
    copy->pathInBucket_ = pathInBucket_;
    copy->filePath_ = filePath_;
    copy->metadata_ = metadata_;
    copy->cachedFilePath_ = cachedFilePath_;
    copy->downloadedSegPaths_ = downloadedSegPaths_;
    copy->downloadToFolderPath_ = downloadToFolderPath_;
    copy->error_ = error_;
    copy->checksumAlgo_ = checksumAlgo_;
    for (const auto& subfile : subfiles_)
        copy->subfiles_.append(subfile->copy());
    for (const auto& child : children_)
        copy->children_.append(child->copy());
    copy->uploadOffset_ = uploadOffset_;
    copy->isFolder_ = isFolder_;
    copy->state_ = state_;
    copy->partSize_ = partSize_;
    copy->numberOfParts_ = numberOfParts_;
    copy->cachedScanStatus_ = cachedScanStatus_;
    copy->uploadTags_ = uploadTags_;
    return copy;
}

QVariantMap OstromFSBucketFile::archiveValue() const {
    platform::MutexLock lock(mutex_);
    auto text = [](const QString& value) { return value.isNull() ? QVariant() : QVariant(value); };
    platform::DictionaryBuilder archive;
    archive.set(QStringLiteral("fileID"), text(fileID_))
        .set(QStringLiteral("bucketID"), text(bucketID_))
        .set(QStringLiteral("uploadedOn"), uploadedOn_.isValid() ? QVariant(uploadedOn_) : QVariant())
        .set(QStringLiteral("uploadedByPersonID"), text(uploadedByPersonID_))
        .set(QStringLiteral("fileSize"), platform::number(qint64(fileSize_)))
        .set(QStringLiteral("pathInBucket"), text(pathInBucket_))
        .set(QStringLiteral("filePath"), text(filePath_))
        .set(QStringLiteral("metadata"), metadata_)
        .set(QStringLiteral("cachedFilePath"), text(cachedFilePath_))
        .set(QStringLiteral("downloadToFolderPath"), text(downloadToFolderPath_))
        .set(QStringLiteral("downloadedSegPaths"), downloadedSegPaths_.isEmpty() ? QVariant() : QVariant(downloadedSegPaths_))
        .set(QStringLiteral("subfiles"), fileArchiveList(subfiles_))
        .set(QStringLiteral("children"), fileArchiveList(children_))
        .set(QStringLiteral("folder"), isFolder_)
        .set(QStringLiteral("state"), platform::number(qint64(state_)))
        .set(QStringLiteral("checksumAlgo"), platform::number(qint64(checksumAlgo_)))
        .set(QStringLiteral("partSize"), platform::number(qint64(partSize_)))
        .set(QStringLiteral("numberOfParts"), platform::number(qint64(numberOfParts_)))
        .set(QStringLiteral("uploadOffset"), platform::number(uploadOffset_));
    if (!checksumValue_.isEmpty())
        archive.set(QStringLiteral("checksumValue"), checksumValue_);
    return archive.map();
}

OstromFSBucketFilePtr OstromFSBucketFile::fromArchiveValue(const QVariantMap& value) {
    auto file = _init();
    file->fileID_ = archivedString(value, "fileID");
    file->bucketID_ = archivedString(value, "bucketID");
    file->uploadedOn_ = value.value(QStringLiteral("uploadedOn")).toDateTime();
    file->uploadedByPersonID_ = archivedString(value, "uploadedByPersonID");
    file->fileSize_ = quint64(platform::integerValue(value.value(QStringLiteral("fileSize"))));
    file->pathInBucket_ = archivedString(value, "pathInBucket");
    file->filePath_ = archivedString(value, "filePath");
    if (platform::isDictionary(value.value(QStringLiteral("metadata"))))
        file->metadata_ = value.value(QStringLiteral("metadata")).toMap();
    file->cachedFilePath_ = archivedString(value, "cachedFilePath");
    file->downloadToFolderPath_ = archivedString(value, "downloadToFolderPath");
    for (const QVariant& path : value.value(QStringLiteral("downloadedSegPaths")).toList())
        file->downloadedSegPaths_.append(platform::stringValue(path));
    file->subfiles_ = filesFromArchiveList(value.value(QStringLiteral("subfiles")));
    file->children_ = filesFromArchiveList(value.value(QStringLiteral("children")));
    for (const auto& child : std::as_const(file->children_))
        child->setParent(file);
    file->isFolder_ = platform::boolValue(value.value(QStringLiteral("folder")));
    file->checksumAlgo_ = platform::intValue(value.value(QStringLiteral("checksumAlgo")));
    file->partSize_ = quint64(platform::integerValue(value.value(QStringLiteral("partSize"))));
    file->numberOfParts_ = quint64(platform::integerValue(value.value(QStringLiteral("numberOfParts"))));
    file->uploadOffset_ = platform::integerValue(value.value(QStringLiteral("uploadOffset")));
    file->checksumValue_ = archivedString(value, "checksumValue");
    // Work that was under way counts as paused; a file already stored stays
    // stored, so that a resumed folder does not send it again.
    const qint32 state = platform::intValue(value.value(QStringLiteral("state")));
    if (state == FileTransferState_Processing)
        file->state_ = FileTransferState_Idle;
    else if (state == FileTransferState_Completed)
        file->state_ = FileTransferState_Completed;
    else
        file->state_ = file->filePath_.isEmpty() ? FileTransferState_DownloadPaused : FileTransferState_UploadPaused;
    return file;
}
