/*
 * Keeps the segmented-download settings and a weak link to the client, and passes a changed
 * setting on to the client's download limit. Each accessor here takes the object's lock for its
 * own read or write, so two calls in a row can see different states. The description is put
 * together from those same accessors.
 */
#include "app/legacystorage/OlderOstromFSConfig.h"

#include "app/legacystorage/OlderOstromFS.h"

#include "frameworks/networking/storage/OstromFSRecordsCore.h"

#include "platform/Format.h"

namespace legacystorage {

std::shared_ptr<OstromFSConfig> OstromFSConfig::initWithEnvironment(qint32 environment, const QString& appName,
                                                                    const QString& serviceName) {
    std::shared_ptr<OstromFSConfig> config(new OstromFSConfig());
    config->environment_ = environment;
    config->appName_ = appName;
    config->serviceName_ = serviceName;
    return config;
}

bool OstromFSConfig::enableSegmentedDownload() const {
    platform::MutexLock lock(mutex_);
    return enableSegmentedDownload_;
}

void OstromFSConfig::setEnableSegmentedDownload(bool enable) {
    {
        // The block ends the lock before ostromFS() takes it again, so the client's code also runs
        // with the lock free.
        platform::MutexLock lock(mutex_);
        if (enableSegmentedDownload_ == enable)
            return;
        enableSegmentedDownload_ = enable;
    }
    // With no client set, or one already destroyed, ostromFS() gives null and the value is only
    // stored.
    if (const auto client = ostromFS())
        client->_updateDownloadConcurrency();
}

quint64 OstromFSConfig::segDownloadConcurrency() const {
    platform::MutexLock lock(mutex_);
    return segDownloadConcurrency_;
}

void OstromFSConfig::setSegDownloadConcurrency(quint64 count) {
    if (count == 0)
        return;
    {
        platform::MutexLock lock(mutex_);
        // A count of 25 is kept as 10, and 4 stays 4. Unlike the switch above, the client is told
        // even when the value did not change.
        segDownloadConcurrency_ = std::min(count, LargestSegDownloadConcurrency);
    }
    if (const auto client = ostromFS())
        client->_updateDownloadConcurrency();
}

std::shared_ptr<OstromFS> OstromFSConfig::ostromFS() const {
    platform::MutexLock lock(mutex_);
    return ostromFS_.lock();
}

void OstromFSConfig::setOstromFS(std::weak_ptr<OstromFS> client) {
    platform::MutexLock lock(mutex_);
    ostromFS_ = std::move(client);
}

bool OstromFSConfig::_limitSizeToTwoGB() const {
    platform::MutexLock lock(mutex_);
    // Both fields are read under one lock, so the answer belongs to a single moment. With the
    // defaults, scanning is off and the result is false.
    return virusScan_ != VirusScanOff && !allowsPayloadWOScan_;
}

QString OstromFSConfig::environmentDescription(qint32 environment) {
    return ostromfs::core::environmentDescription<OstromFSConfig>(environment);
}

QString OstromFSConfig::description() const {
    // Dividing by 1048576 turns bytes into MB: the default threshold of 10485760 is shown as 10.
    // With segmented downloads off the text is empty.
    const QString segmented =
        enableSegmentedDownload()
            ? platform::format("Segmented Download enabled for files larger than %f MB with concurrency: %i\n",
                               double(segDownloadFileSizeThreshold()) / 1048576.0, segDownloadConcurrency())
            : QString();
    return ostromfs::core::configDescription(*this, segmented);
}

} // namespace legacystorage
