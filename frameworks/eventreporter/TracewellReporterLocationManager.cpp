#include "TracewellReporterLocationManager.h"

#include "platform/Mutex.h"
#include "platform/NotificationCenter.h"

namespace tracewell {

std::shared_ptr<TracewellReporterLocationManager> TracewellReporterLocationManager::sharedInstance() {
    static const auto instance = std::make_shared<TracewellReporterLocationManager>();
    return instance;
}

bool TracewellReporterLocationManager::locationAccessAuthorized() {
    return false;
}

void TracewellReporterLocationManager::startLocationMonitoring() {
    if (!locationAccessAuthorized())
        return;
    platform::MutexLock lock(mutex_);
    monitoringLocations_ = true;
}

bool TracewellReporterLocationManager::monitoringLocations() const {
    platform::MutexLock lock(mutex_);
    return monitoringLocations_;
}

std::optional<TracewellPlacemark> TracewellReporterLocationManager::lastKnownPlaceMark() const {
    platform::MutexLock lock(mutex_);
    return lastKnownPlaceMark_;
}

std::optional<TracewellCoordinate> TracewellReporterLocationManager::lastKnownLocation() const {
    platform::MutexLock lock(mutex_);
    return lastKnownLocation_;
}

void TracewellReporterLocationManager::didReverseGeocode(const QList<TracewellPlacemark>& placemarks,
                                                         const TracewellCoordinate& position, bool failed) {
    if (failed)
        return;
    {
        platform::MutexLock lock(mutex_);
        lastKnownPlaceMark_ = placemarks.isEmpty() ? std::nullopt : std::optional(placemarks.first());
        lastKnownLocation_ = position;
    }
    platform::NotificationCenter::defaultCenter().post(LocationUpdatedNotification, this);
}

} // namespace tracewell
