#pragma once

// Where the machine is, when the platform can tell: one position fix turned
// into a place. Linux offers no location service, so location access never
// counts as granted and nothing is looked up; the last place and position stay
// none and every location snapshot holds only the locale's country and the
// time zone.

#include "TracewellReporterLocation.h"
#include "platform/Mutex.h"

#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tracewell {

class TracewellReporterLocationManager {
public:
    // Posted on the default notification centre, with the manager as sender,
    // whenever a new place was stored.
    static inline const QString LocationUpdatedNotification = QStringLiteral("TracewellReporterLocationUpdatedNotification");

    static std::shared_ptr<TracewellReporterLocationManager> sharedInstance();

    // Starts one lookup when location access is granted; the manager never asks for it.
    void startLocationMonitoring();
    bool monitoringLocations() const;

    std::optional<TracewellPlacemark> lastKnownPlaceMark() const;
    std::optional<TracewellCoordinate> lastKnownLocation() const;

    // The answer of reverse geocoding a fix: on success the first place (none
    // when there is none) and the position are stored and the notification is
    // posted; a failure changes nothing.
    void didReverseGeocode(const QList<TracewellPlacemark>& placemarks, const TracewellCoordinate& position,
                           bool failed);

private:
    static bool locationAccessAuthorized();

    mutable platform::Mutex mutex_;
    bool monitoringLocations_ TESSERA_GUARDED_BY(mutex_) = false;
    std::optional<TracewellPlacemark> lastKnownPlaceMark_ TESSERA_GUARDED_BY(mutex_);
    std::optional<TracewellCoordinate> lastKnownLocation_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tracewell
