#pragma once

// One file or folder of the older storage client: a local item about to be
// uploaded, or an item the storage service described (with its sub-tree),
// with the bookkeeping of its transfer. The older build has no upload
// identifier and no tags, and reads no checksum from the service.
//
// Fields are read and written under the object's lock. `children`, and the
// `subfiles` of a folder transfer, are lists of shared items; `parent` and
// `transferOp` point back weakly.
//
// It is used from any thread: what its lock guards is marked so, and read
// and written only under it.

#include "app/legacystorage/OlderOstromFSTypes.h"
#include "platform/Mutex.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace ostromfs::core {
template <typename File, typename Flavor>
struct BucketFileRecords;
}

namespace legacystorage {

class OstromFSBucketFile : public std::enable_shared_from_this<OstromFSBucketFile> {
public:
    // Keys of the client's own metadata dictionary (ostromFSMetaData()).
    static inline const QString MetaDataKey = QStringLiteral("OstromFS_MetaData");
    static inline const QString CreatorZUIDKey = QStringLiteral("OstromFS_CreatorZUID");
    static inline const QString FilePosixPermissionsKey = QStringLiteral("OstromFS_FilePosixPermissions");
    static inline const QString TarredKey = QStringLiteral("OstromFS_Tarred");
    static inline const QString AppMetaDataKey = QStringLiteral("OstromFS_AppMetaData");

    // A local item for upload into the bucket: a fresh file ID, the path
    // "/<name>", its size and folder flag; it stays idle.
    static OstromFSBucketFilePtr createForUploadingFileAtPath(const QString& path, const QString& bucketID);
    // The item a service dictionary describes, with its sub-tree.
    static OstromFSBucketFilePtr initWithDictionary(const QVariantMap& dictionary);
    // An empty item with empty service metadata.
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
    // Local paths.
    OSTROMFS_PROPERTY(QString, filePath, setFilePath, {})
    OSTROMFS_PROPERTY(QVariantMap, metadata, setMetadata, {})
    OSTROMFS_PROPERTY(QString, cachedFilePath, setCachedFilePath, {})
    OSTROMFS_PROPERTY(QStringList, downloadedSegPaths, setDownloadedSegPaths, {})
    OSTROMFS_PROPERTY(QString, downloadToFolderPath, setDownloadToFolderPath, {})
    OSTROMFS_PROPERTY(quint64, partSize, setPartSize, 0)
    OSTROMFS_PROPERTY(quint64, numberOfParts, setNumberOfParts, 0)
    OSTROMFS_PROPERTY(QList<OstromFSBucketFilePtr>, subfiles, setSubfiles, {})
    OSTROMFS_PROPERTY(platform::OptionalError, error, setError, {})
    OSTROMFS_PROPERTY(qint64, uploadOffset, setUploadOffset, 0)

    std::shared_ptr<OstromFSOperation> transferOp() const;
    void setTransferOp(const std::shared_ptr<OstromFSOperation>& operation);
    OstromFSBucketFilePtr parent() const;
    void setParent(const OstromFSBucketFilePtr& parent);

    // "md5", "CRC32", "Adler32", "SHA-1", "SHA-256", "SHA-512" for 1 to 6,
    // else empty.
    QString _checksumAlgorithmAsString() const;

    // The last component of pathInBucket.
    QString fileName() const;
    QVariantMap ostromFSMetaData() const;
    // One entry of ostromFSMetaData; an invalid value removes it.
    void setOstromFSMetaDataValue(const QString& key, const QVariant& value);
    QVariantMap appMetaData() const;
    void setAppMetaData(const QVariantMap& metadata);  // an empty map removes it
    bool autoArchived() const;
    void setAutoArchived(bool archived);
    bool isPilkinMigratedFile() const;

    // A new item with the same values; copied children have no parent.
    OstromFSBucketFilePtr copy() const;

    // The keyed-archive form, and the item it describes (work under way
    // counts as paused).
    QVariantMap archiveValue() const;
    static OstromFSBucketFilePtr fromArchiveValue(const QVariantMap& value);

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

} // namespace legacystorage
