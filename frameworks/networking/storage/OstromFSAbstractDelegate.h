#pragma once

// The storage client's default delegate: log lines through the file logger
// (lintel::buildInfoLog), downloads marked "encoded" decoded from BinHex,
// folders archived and extracted as zip archives (an archive whose entries
// would leave their folder, or that holds links, is not extracted). It sends
// no authorization headers and keeps no transfer state.
//
// OstromFSAuthenticatedDelegate adds the headers of the storage service's
// traffic server.

#include "frameworks/networking/storage/OstromFSDelegate.h"
#include "platform/Mutex.h"

#include <QMap>

#include <memory>
#include <mutex>

class OstromFSAbstractDelegate : public OstromFSDelegate {
public:
    // The one delegate of the process, made by the first call on either class:
    // a later call on the other class returns that same object.
    static std::shared_ptr<OstromFSAbstractDelegate> sharedInstance();

    OstromFSAbstractDelegate() = default;

    bool implements(Method method) const override;
    void ostromFSLogMessage(OstromFS& client, const QString& message, int level) override;
    std::optional<QVariantMap> ostromFSAuthorizationHeadersForOperation(OstromFS& client, qint32 operationType,
                                                                        const QString& bucketID,
                                                                        platform::OptionalError& error) override;
    bool ostromFSProcessAfterDownload(OstromFS& client, const OstromFSBucketFilePtr& file, const QString& locatedAtPath,
                                      const QString& toPath) override;
    bool ostromFSArchiveFolderAtPath(OstromFS& client, const QString& folderPath, const QString& toPath) override;
    bool ostromFSUnarchiveFileAtPath(OstromFS& client, const QString& archivePath, const QString& toPath) override;

    // "Ostrom TXN", "Ostrom Debug", "Ostrom Info", "Ostrom Error"; else "Unknown".
    static QString levelName(int level);
    // The folder named after the main bundle in the user's Application
    // Support, created when missing.
    static QString _applicationSupportPath();

protected:
    static std::shared_ptr<OstromFSAbstractDelegate> sharedInstance(
        const std::function<std::shared_ptr<OstromFSAbstractDelegate>()>& make);
};

// The bucket files a host is uploading, by bucket ID; shared by the host and
// the authenticated delegate, and safe to use from any thread.
class OstromFSBucketList {
public:
    void insert(const QString& bucketID, const OstromFSBucketFilePtr& file);
    void remove(const QString& bucketID);
    OstromFSBucketFilePtr value(const QString& bucketID) const;
    bool contains(const QString& bucketID) const;
    int count() const;

private:
    mutable platform::Mutex mutex_;
    QMap<QString, OstromFSBucketFilePtr> files_ TESSERA_GUARDED_BY(mutex_);
};
