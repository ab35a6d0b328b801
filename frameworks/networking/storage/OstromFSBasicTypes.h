#pragma once

// The storage client's types that name none of its classes: the states of a
// transfer, the error domain and its errors, and the handlers that carry
// only numbers and paths. The older build in the application
// (app/legacystorage) names these same types from its own namespace, so this
// header declares nothing else.

#include "platform/Error.h"

#include <QString>

#include <functional>

// Where a transfer and the items it moves stand. The upload service names
// them with the enumerator names (stateName()).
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

namespace ostromfs {

inline const QString ErrorDomain = QStringLiteral("com.corvana.qor.ostromfs");

inline platform::Error error(qint64 code, const QString& description) {
    return platform::Error(ErrorDomain, code, description);
}

} // namespace ostromfs

// Bytes transferred, total bytes, and whether the transfer was interrupted.
using OstromFSProgressHandler = std::function<void(quint64 transferred, quint64 total, bool interrupted)>;
// The placed item's local path (or empty) and the error (or none).
using OstromFSDownloadCompletionHandler =
    std::function<void(const QString& localPath, const platform::OptionalError& error)>;
