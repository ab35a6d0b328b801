#pragma once

// The delegate for the storage service's traffic server: every request
// carries "x-ofs-operationtype", "x-ofs-bucketID" ("---" for none) and
// "x-ofs-clientip", and an upload also the recording metadata of its bucket
// file ("TS-Metadata-Token", "TS-Metadata-Type", "TS-SessionID",
// "TS-TesseraID" from its application metadata; empty for other requests).

#include "frameworks/networking/storage/OstromFSAbstractDelegate.h"
#include "platform/Mutex.h"

#include <QList>
#include <QPair>

class OstromFSAuthenticatedDelegate : public OstromFSAbstractDelegate {
public:
    // The shared delegate (see OstromFSAbstractDelegate::sharedInstance).
    static std::shared_ptr<OstromFSAbstractDelegate> sharedInstance();

    OstromFSAuthenticatedDelegate() = default;

    // The host's bucket files, read anew at each request; held weakly.
    std::shared_ptr<OstromFSBucketList> bucketList() const;
    void setBucketList(const std::shared_ptr<OstromFSBucketList>& list);

    std::optional<QVariantMap> ostromFSAuthorizationHeadersForOperation(OstromFS& client, qint32 operationType,
                                                                        const QString& bucketID,
                                                                        platform::OptionalError& error) override;

    // The address sent as "x-ofs-clientip": the last IPv4 address of the
    // interface "en0", or, where there is none, of the first other interface
    // that is up, not loopback and has one; "error" without any.
    static QString _ipAddress();
    // The same over a list of (interface, address) entries in the system's order.
    static QString addressOfInterfaces(const QList<QPair<QString, QString>>& ipv4Entries);
    // Two lower-case hexadecimal digits per byte.
    static QString _hexaStringForData(const QByteArray& data);

private:
    mutable platform::Mutex mutex_;
    std::weak_ptr<OstromFSBucketList> bucketList_ TESSERA_GUARDED_BY(mutex_);
};
