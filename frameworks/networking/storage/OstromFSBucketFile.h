#pragma once

// One file or folder of the storage client: a local item about to be uploaded
// into a bucket, or an item the storage service described (with its
// sub-tree). It carries identifiers, sizes, paths, checksum data, metadata
// and tags, and the bookkeeping of its transfer.
//
// Fields are read and written under the object's lock, so the client's queues
// and the caller may touch one item at once. A folder's `children` and the
// `subfiles` of a folder transfer are lists of shared items; `parent` and
// `transferOp` point back weakly.

#include "frameworks/networking/storage/OstromFSProperty.h"
#include "frameworks/networking/storage/OstromFSTypes.h"
#include "platform/Mutex.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace ostromfs::core {
template <typename File, typename Flavor>
struct BucketFileRecords;
}

class OstromFSBucketFile : public std::enable_shared_from_this<OstromFSBucketFile> {
public:
    // Keys of the client's own metadata dictionary (ostromFSMetaData).
    static inline const QString CreatorZUIDKey = QStringLiteral("OstromFS_CreatorZUID");
    static inline const QString FilePosixPermissionsKey = QStringLiteral("OstromFS_FilePosixPermissions");
    static inline const QString TarredKey = QStringLiteral("OstromFS_Tarred");
    static inline const QString MetaDataKey = QStringLiteral("OstromFS_MetaData");
    static inline const QString AppMetaDataKey = QStringLiteral("OstromFS_AppMetaData");

    // A local item ready for upload into the bucket: a fresh file ID, the
    // path "/<name>", its size (0 when it cannot be read) and folder flag,
    // state WaitingForUpload.
    static OstromFSBucketFilePtr createForUploadingFileAtPath(const QString& path, const QString& bucketID);
    // The item a service reply describes, with its sub-tree.
    static OstromFSBucketFilePtr initWithDictionary(const QVariantMap& dictionary);
    // An empty item (the designated initialiser behind the two above).
    static OstromFSBucketFilePtr _init();

    OSTROMFS_PROPERTY(bool, forceDownloadInfectedFile, setForceDownloadInfectedFile, false)
    OSTROMFS_PROPERTY(bool, isFolder, setFolder, false)
    OSTROMFS_PROPERTY(qint32, state, setState, FileTransferState_Idle)
    OSTROMFS_PROPERTY(qint32, cachedScanStatus, setCachedScanStatus, 0)
    OSTROMFS_PROPERTY(qint32, checksumAlgo, setChecksumAlgorithm, OstromFSChecksum_None)
    OSTROMFS_PROPERTY(QString, fileID, setFileID, {})
    OSTROMFS_PROPERTY(QString, bucketID, setBucketID, {})
    OSTROMFS_PROPERTY(quint64, fileSize, setFileSize, 0)
    OSTROMFS_PROPERTY(QString, pathInBucket, setPathInBucket, {})
    OSTROMFS_PROPERTY(QDateTime, uploadedOn, setUploadedOn, {})
    OSTROMFS_PROPERTY(QString, uploadedByPersonID, setUploadedByPersonID, {})
    OSTROMFS_PROPERTY(QString, uploadedByPersonName, setUploadedByPersonName, {})
    OSTROMFS_PROPERTY(QList<OstromFSBucketFilePtr>, children, setChildren, {})
    OSTROMFS_PROPERTY(QString, checksumValue, setChecksumValue, {})
    OSTROMFS_PROPERTY(QString, uploadID, setUploadID, {})
    // Local paths (the platform's file URLs).
    OSTROMFS_PROPERTY(QString, filePath, setFilePath, {})
    OSTROMFS_PROPERTY(QString, cachedFilePath, setCachedFilePath, {})
    OSTROMFS_PROPERTY(QStringList, downloadedSegPaths, setDownloadedSegPaths, {})
    OSTROMFS_PROPERTY(QString, downloadToFolderPath, setDownloadToFolderPath, {})
    OSTROMFS_PROPERTY(QVariantMap, metadata, setMetadata, {})
    OSTROMFS_PROPERTY(quint64, partSize, setPartSize, 0)
    OSTROMFS_PROPERTY(quint64, numberOfParts, setNumberOfParts, 0)
    OSTROMFS_PROPERTY(QList<OstromFSBucketFilePtr>, subfiles, setSubfiles, {})
    OSTROMFS_PROPERTY(platform::OptionalError, error, setError, {})
    OSTROMFS_PROPERTY(qint64, uploadOffset, setUploadOffset, 0)
    OSTROMFS_PROPERTY(QVariantMap, uploadTags, setUploadTags, {})

    std::shared_ptr<OstromFSOperation> transferOp() const;
    void setTransferOp(const std::shared_ptr<OstromFSOperation>& operation);
    OstromFSBucketFilePtr parent() const;
    void setParent(const OstromFSBucketFilePtr& parent);

    // Derived values.
    QString fileName() const;  // the last component of pathInBucket
    QVariantMap appMetaData() const;
    void setAppMetaData(const QVariantMap& metadata);  // an empty map removes it
    QVariantMap ostromFSMetaData() const;
    void setOstromFSMetaData(const QVariantMap& metadata);
    // One entry of ostromFSMetaData; an invalid value removes it.
    void setOstromFSMetaDataValue(const QString& key, const QVariant& value);
    bool autoArchived() const;
    void setAutoArchived(bool archived);
    QVariantMap tags() const;
    QString otherInfo() const;
    QVariantMap pilkinMetadata() const;
    bool isPilkinMigratedFile() const;
    // False for a folder; else whether the local file has extended attributes.
    bool hasExtendedAttributes() const;

    // Adds, replaces or removes (invalid value) an upload tag: strings and
    // numbers as they are, dates as UTC text, arrays of those; nothing else.
    void addTag(const QString& name, const QVariant& value);

    // A new item with the same values (see the .cpp for what is not copied);
    // copied children have no parent.
    OstromFSBucketFilePtr copy() const;

    // The keyed-archive form, and the item it describes (its state adjusted
    // for a restart: interrupted work counts as paused).
    QVariantMap archiveValue() const;
    static OstromFSBucketFilePtr fromArchiveValue(const QVariantMap& value);

    // The sum of the sizes below a folder.
    static quint64 folderSize(const OstromFSBucketFile& folder);

private:
    OstromFSBucketFile() = default;
    void handlePilkinMigratedFile();
    // The service, copy and archive readings are the records core's
    // (OstromFSRecordsCore.h); RecordsFlavor holds this build's differences.
    struct RecordsFlavor;
    using Records = ostromfs::core::BucketFileRecords<OstromFSBucketFile, RecordsFlavor>;
    template <typename, typename>
    friend struct ostromfs::core::BucketFileRecords;

    mutable platform::Mutex mutex_;
    std::weak_ptr<OstromFSOperation> transferOp_ TESSERA_GUARDED_BY(mutex_);
    std::weak_ptr<OstromFSBucketFile> parent_ TESSERA_GUARDED_BY(mutex_);
};
