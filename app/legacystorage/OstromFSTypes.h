#pragma once

// The enumerations, error domain and handler types of the older build of the
// storage client (namespace legacystorage), which carries the storage
// client's class names in the application and shares no code with it.

#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QString>

#include <functional>
#include <memory>

namespace legacystorage {

// Where a transfer and the items it moves stand (the storage client's numbering).
enum FileTransferState : qint32 {
    FileTransferState_Idle = 0,
    FileTransferState_Processing = 1,
    FileTransferState_WaitingForUpload = 2,
    FileTransferState_Uploading = 3,
    FileTransferState_WaitingForDownload = 4,
    FileTransferState_Downloading = 5,
    FileTransferState_UploadPaused = 6,
    FileTransferState_DownloadPaused = 7,
    FileTransferState_Cancelled = 8,
    FileTransferState_DownloadInterrupted = 9,
    FileTransferState_UploadInterrupted = 10,
    FileTransferState_ResumingUpload = 11,
    FileTransferState_ResumingDownload = 12,
    FileTransferState_Completed = 13,
    FileTransferState_Infected = 14,
    FileTransferState_Error = 15,
};

// The type of a transfer and of every request; the older build knows fifteen.
enum OstromFSOperationType : qint32 {
    OstromFSOperationType_Upload = 0,
    OstromFSOperationType_Download = 1,
    OstromFSOperationType_FetchFileList = 2,
    OstromFSOperationType_FetchBucketFileCount = 3,
    OstromFSOperationType_DeleteFile = 4,
    OstromFSOperationType_DeleteBucket = 5,
    OstromFSOperationType_FetchConfig = 6,
    OstromFSOperationType_FetchMetaData = 7,
    OstromFSOperationType_FetchFileLength = 8,
    OstromFSOperationType_CancelFileUpload = 9,
    OstromFSOperationType_RenameFile = 10,
    OstromFSOperationType_FetchFileChecksum = 11,
    OstromFSOperationType_CheckAssetExistence = 12,
    OstromFSOperationType_ReplicateFile = 13,
    OstromFSOperationType_VirusScanStatus = 14,
};

// Checksum algorithms, in the older build's numbering.
enum OstromFSChecksumAlgorithm : qint32 {
    OstromFSChecksum_None = 0,
    OstromFSChecksum_MD5 = 1,
    OstromFSChecksum_CRC32 = 2,
    OstromFSChecksum_Adler32 = 3,
    OstromFSChecksum_SHA1 = 4,
    OstromFSChecksum_SHA256 = 5,
    OstromFSChecksum_SHA512 = 6,
};

inline const QString ErrorDomain = QStringLiteral("com.corvana.qor.ostromfs");

// The client's own error codes; otherwise an error carries the HTTP status.
enum ErrorCode : qint64 {
    ErrorValidation = -1,
    ErrorNetworkFailure = -1000,
    ErrorPartTooLarge = -1002,
    ErrorBeingScanned = -1003,
    ErrorInfected = -1004,
    ErrorNotAuthorized = 401,
};

inline platform::Error error(qint64 code, const QString& description) {
    return platform::Error(ErrorDomain, code, description);
}

class OstromFS;
class OstromFSBucketFile;
class OstromFSOperation;
using OstromFSBucketFilePtr = std::shared_ptr<OstromFSBucketFile>;
using OstromFSOperationPtr = std::shared_ptr<OstromFSOperation>;

// Bytes transferred, total bytes, and whether the transfer was interrupted.
using OstromFSProgressHandler = std::function<void(quint64 transferred, quint64 total, bool interrupted)>;
// The stored item (or none) and the error (or none).
using OstromFSUploadCompletionHandler =
    std::function<void(const OstromFSBucketFilePtr& file, const platform::OptionalError& error)>;
// The placed item's local path (or empty) and the error (or none).
using OstromFSDownloadCompletionHandler =
    std::function<void(const QString& localPath, const platform::OptionalError& error)>;

} // namespace legacystorage

// A field of the records with a plain getter and setter, both under the
// record's lock (`mutex_`). Declared in a public section; leaves it public.
#define LEGACYSTORAGE_PROPERTY(Type, name, setter, initial)             \
public:                                                                 \
    Type name() const {                                                 \
        platform::MutexLock legacyLock(mutex_);                         \
        return name##_;                                                 \
    }                                                                   \
    void setter(Type value) {                                           \
        platform::MutexLock legacyLock(mutex_);                         \
        name##_ = std::move(value);                                     \
    }                                                                   \
                                                                        \
private:                                                                \
    Type name##_ = initial;                                             \
                                                                        \
public:
