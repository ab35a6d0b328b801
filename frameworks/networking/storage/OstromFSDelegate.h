#pragma once

// What the storage client leaves to its host: where log lines go, which
// authorization headers each request carries, optional processing of files
// before upload and after download, folder archives, and keeping the
// unfinished transfers across restarts. The client holds its delegate weakly
// and asks implements() before each optional call.

#include "frameworks/networking/storage/OstromFSTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

class OstromFSDelegate {
public:
    // Log levels of the client's lines.
    enum LogLevel : int { Transaction = 0, Debug = 1, Info = 2, Error = 3 };
    enum class Method {
        ProcessForUpload,
        ProcessAfterDownload,
        ArchiveFolderAtPath,
        UnarchiveFileAtPath,
        // Both or neither: the saved transfer state.
        SaveTransferState,
        LoadSavedTransferState,
    };

    virtual ~OstromFSDelegate() = default;
    virtual bool implements(Method) const { return false; }

    // Every line of the client, in order, on its logging queue.
    virtual void ostromFSLogMessage(OstromFS& client, const QString& message, int level) = 0;
    // The headers of the next request of that type and bucket, or none; an
    // error cancels the request and becomes its error.
    virtual std::optional<QVariantMap> ostromFSAuthorizationHeadersForOperation(OstromFS& client, qint32 operationType,
                                                                                const QString& bucketID,
                                                                                platform::OptionalError& error) = 0;

    // True when a processed copy of the file was written to `toPath`, which
    // is then sent instead.
    virtual bool ostromFSProcessForUpload(OstromFS&, const OstromFSBucketFilePtr&, const QString& /*locatedAtPath*/,
                                          const QString& /*toPath*/) {
        return false;
    }
    // True when the processed download was written to `toPath`.
    virtual bool ostromFSProcessAfterDownload(OstromFS&, const OstromFSBucketFilePtr&, const QString& /*locatedAtPath*/,
                                              const QString& /*toPath*/) {
        return false;
    }
    // True when the folder was archived to `toPath` (a ".zip").
    virtual bool ostromFSArchiveFolderAtPath(OstromFS&, const QString& /*folderPath*/, const QString& /*toPath*/) {
        return false;
    }
    // True when the archive was extracted into the folder `toPath`.
    virtual bool ostromFSUnarchiveFileAtPath(OstromFS&, const QString& /*archivePath*/, const QString& /*toPath*/) {
        return false;
    }
    // Keeps the archive of the active transfers (empty when there are none).
    virtual void ostromFSSaveTransferState(OstromFS&, const QByteArray& /*state*/) {}
    // What was saved last; empty for nothing to restore.
    virtual QByteArray loadSavedTransferStateForOstromFS(OstromFS&) { return {}; }
};
