#pragma once

// The current telemetry session: its metadata (device, connectivity, location,
// person) and the JSON objects of the events recorded since the last batch.

#include "platform/Mutex.h"
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

namespace tracewell {

class TracewellReporterEvent;
class TracewellReporterLocation;

class TracewellReporterSession {
public:
    explicit TracewellReporterSession(const QString& sessionId);

    QString appVersion() const { return appVersion_; }
    QString sessionId() const;
    void setSessionId(const QString& id);
    QString deviceId() const { return deviceId_; }
    QString dateTimeText() const { return dateTimeText_; }
    QString personZUID() const;
    void setPersonZUID(const QString& id);
    std::shared_ptr<const TracewellReporterLocation> location() const;
    void setLocation(std::shared_ptr<const TracewellReporterLocation> location);

    // The event's JSON object joins the list: later changes of the event do not reach it.
    void addEvent(const TracewellReporterEvent& event);
    void removeAllEvents();
    QVariantList events() const;
    qsizetype eventCount() const;

    // The session metadata, built now.
    QVariantMap jsonValue() const;
    // {"sessionId", "osxEvents"}, or an empty object without events.
    QVariantMap eventsJsonValue() const;

    // The host's version from its information list: the short version, else
    // the bundle version, else "unknown".
    static QString appVersionFromInfo(const QVariantMap& info);

private:
    // Guards the fields the reporter changes while others serialise the record.
    mutable platform::Mutex mutex_;
    const QString appVersion_;
    QString sessionId_ TESSERA_GUARDED_BY(mutex_);
    const QString deviceId_;
    const QString dateTimeText_;
    QString personZUID_ TESSERA_GUARDED_BY(mutex_);
    std::shared_ptr<const TracewellReporterLocation> location_ TESSERA_GUARDED_BY(mutex_);
    QVariantList events_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tracewell
