#pragma once

// The enumerations, error codes and handler types of the older build of the
// storage client (namespace legacystorage), which carries the storage
// client's class names in the application. The records' fields are
// OSTROMFS_PROPERTY fields, as the storage client's are.

#include "frameworks/networking/storage/OstromFSBasicTypes.h"
#include "frameworks/networking/storage/OstromFSProperty.h"

#include "platform/Error.h"

#include <QString>

#include <functional>
#include <memory>

namespace legacystorage {

// What is the same as in the storage client is that client's own: the states
// of a transfer, numbering and all, the error domain and error(), and the
// progress and download handlers.
using ::FileTransferState;
using enum ::FileTransferState;
using ostromfs::ErrorDomain;
using ostromfs::error;
using ::OstromFSDownloadCompletionHandler;
using ::OstromFSProgressHandler;

// The type of a transfer and of every request; the older build knows fifteen
// (the storage client has two more, 15 and 16).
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

// Checksum algorithms, in the older build's numbering: CRC32 and Adler32 come
// before SHA-1, which the storage client numbers 2.
enum OstromFSChecksumAlgorithm : qint32 {
    OstromFSChecksum_None = 0,
    OstromFSChecksum_MD5 = 1,
    OstromFSChecksum_CRC32 = 2,
    OstromFSChecksum_Adler32 = 3,
    OstromFSChecksum_SHA1 = 4,
    OstromFSChecksum_SHA256 = 5,
    OstromFSChecksum_SHA512 = 6,
};

// The client's own error codes; otherwise an error carries the HTTP status.
// The older build has no checksum mismatch (-1005).
enum ErrorCode : qint64 {
    ErrorValidation = -1,
    ErrorNetworkFailure = -1000,
    ErrorPartTooLarge = -1002,
    ErrorBeingScanned = -1003,
    ErrorInfected = -1004,
    ErrorNotAuthorized = 401,
};

class OstromFS;
class OstromFSBucketFile;
class OstromFSOperation;
using OstromFSBucketFilePtr = std::shared_ptr<OstromFSBucketFile>;
using OstromFSOperationPtr = std::shared_ptr<OstromFSOperation>;

// The stored item (or none) and the error (or none): this build's item.
using OstromFSUploadCompletionHandler =
    std::function<void(const OstromFSBucketFilePtr& file, const platform::OptionalError& error)>;

} // namespace legacystorage
