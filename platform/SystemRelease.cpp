#include "platform/SystemRelease.h"

#include "platform/Mutex.h"

#include <QSysInfo>

namespace platform {

namespace {

const QString StandInRelease = QStringLiteral("12.0.0");

platform::Mutex overrideLock;
std::optional<QString> platformOverride TESSERA_GUARDED_BY(overrideLock);
std::optional<QString> distributionOverride TESSERA_GUARDED_BY(overrideLock);

} // namespace

QString platformRelease() {
    platform::MutexLock lock(overrideLock);
    return platformOverride.value_or(StandInRelease);
}

QString distributionRelease() {
    platform::MutexLock lock(overrideLock);
    return distributionOverride.value_or(QSysInfo::productVersion());
}

void setPlatformReleaseForTesting(std::optional<QString> release) {
    platform::MutexLock lock(overrideLock);
    platformOverride = std::move(release);
}

void setDistributionReleaseForTesting(std::optional<QString> release) {
    platform::MutexLock lock(overrideLock);
    distributionOverride = std::move(release);
}

} // namespace platform
