#include "frameworks/networking/storage/OstromFSAuthenticatedDelegate.h"

#include "LintelBuildLog.h"
#include "frameworks/networking/storage/OstromFS.h"
#include "frameworks/networking/storage/OstromFSBucketFile.h"

#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

const QString PrimaryInterface = QStringLiteral("en0");

} // namespace

std::shared_ptr<OstromFSAbstractDelegate> OstromFSAuthenticatedDelegate::sharedInstance() {
    return OstromFSAbstractDelegate::sharedInstance([] { return std::make_shared<OstromFSAuthenticatedDelegate>(); });
}

std::shared_ptr<OstromFSBucketList> OstromFSAuthenticatedDelegate::bucketList() const {
    platform::MutexLock lock(mutex_);
    return bucketList_.lock();
}

void OstromFSAuthenticatedDelegate::setBucketList(const std::shared_ptr<OstromFSBucketList>& list) {
    platform::MutexLock lock(mutex_);
    bucketList_ = list;
}

std::optional<QVariantMap> OstromFSAuthenticatedDelegate::ostromFSAuthorizationHeadersForOperation(
    OstromFS&, qint32 operationType, const QString& bucketID, platform::OptionalError&) {
    const QString typeName = OstromFS::stringReprenstationOfOperationType(operationType);
    lintel::buildInfoLog("-[OstromFSAuthenticatedDelegate ostromFS:authorizationHeadersForOperation:relatedToBucketWithID:error:]",
                         __LINE__, platform::format("OstromFS Requesting Token for Bucket: %@, opType: %@", bucketID, typeName));
    const QString bucket = bucketID.isEmpty() ? QStringLiteral("---") : bucketID;
    QVariantMap application;
    if (operationType == OstromFSOperationType_Upload) {
        const auto list = bucketList();
        if (const auto file = list ? list->value(bucket) : nullptr)
            application = file->appMetaData();
    }
    auto entry = [&](const char* key) { return platform::stringValue(application.value(QLatin1String(key))); };
    return QVariantMap{{QStringLiteral("x-ofs-operationtype"), typeName},
                       {QStringLiteral("x-ofs-bucketID"), bucket},
                       {QStringLiteral("x-ofs-clientip"), _ipAddress()},
                       {QStringLiteral("TS-Metadata-Token"), entry("TS-Metadata-Token")},
                       {QStringLiteral("TS-Metadata-Type"), entry("TS-Metadata-Type")},
                       {QStringLiteral("TS-SessionID"), entry("TS-SessionID")},
                       {QStringLiteral("TS-TesseraID"), entry("TS-TesseraID")}};
}

QString OstromFSAuthenticatedDelegate::_ipAddress() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return QStringLiteral("error");
    QList<QPair<QString, QString>> entries;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)
            || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            entries.append({QString::fromLocal8Bit(entry->ifa_name), QString::fromLatin1(text)});
    }
    ::freeifaddrs(interfaces);
    return addressOfInterfaces(entries);
}

QString OstromFSAuthenticatedDelegate::addressOfInterfaces(const QList<QPair<QString, QString>>& ipv4Entries) {
    // Linux names its interfaces otherwise: without "en0", the first other
    // interface with an address stands in for it.
    QString chosen = PrimaryInterface;
    const bool hasPrimary = std::any_of(ipv4Entries.begin(), ipv4Entries.end(),
                                        [](const auto& entry) { return entry.first == PrimaryInterface; });
    if (!hasPrimary && !ipv4Entries.isEmpty())
        chosen = ipv4Entries.first().first;
    QString address = QStringLiteral("error");
    for (const auto& entry : ipv4Entries) {
        if (entry.first == chosen)
            address = entry.second;
    }
    return address;
}

QString OstromFSAuthenticatedDelegate::_hexaStringForData(const QByteArray& data) {
    return QString::fromLatin1(data.toHex());
}
