#pragma once

// The enumerations and the error codes of the storage client, shared by its
// classes and their callers; the states, the error domain and the handlers
// without a class of the client are in OstromFSBasicTypes.h.

#include "frameworks/networking/storage/OstromFSBasicTypes.h"

#include "platform/Error.h"

#include <QString>

#include <functional>
#include <memory>

// The type of a transfer (only Upload and Download occur there) and of every
// request, as the dispatch and the authorization headers see it.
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
    OstromFSOperationType_CopyFileToAnotherBucket = 15,
    OstromFSOperationType_RecalculateFileChecksum = 16,
};

// Checksum algorithms of files and streams.
enum OstromFSChecksumAlgorithm : qint32 {
    OstromFSChecksum_None = 0,
    OstromFSChecksum_MD5 = 1,
    OstromFSChecksum_SHA1 = 2,
    OstromFSChecksum_SHA256 = 3,
    OstromFSChecksum_SHA512 = 4,
};

namespace ostromfs {

// The client's own error codes; otherwise an error carries the HTTP status.
enum ErrorCode : qint64 {
    ErrorValidation = -1,       // local checks, certificates, time-outs
    ErrorNetworkFailure = -1000,
    ErrorPartTooLarge = -1002,
    ErrorBeingScanned = -1003,
    ErrorInfected = -1004,
    ErrorChecksumMismatch = -1005,
    ErrorNotAuthorized = 401,
};

// "FileTransferState_Uploading" and so on; empty for a value outside the table.
QString stateName(qint32 state);

// "md5", "SHA-1", "SHA-256", "SHA-512" for 1 to 4, else nothing.
QString checksumAlgorithmAsString(qint32 algorithm);
// The lower-cased name back to its number; anything else 0.
qint32 checksumEnumFromString(const QString& name);

} // namespace ostromfs

class OstromFS;
class OstromFSBucketFile;
class OstromFSOperation;
using OstromFSBucketFilePtr = std::shared_ptr<OstromFSBucketFile>;
using OstromFSOperationPtr = std::shared_ptr<OstromFSOperation>;

// The stored item (or none) and the error (or none).
using OstromFSUploadCompletionHandler =
    std::function<void(const OstromFSBucketFilePtr& file, const platform::OptionalError& error)>;
