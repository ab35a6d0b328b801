#include "TracewellReporterSession.h"

#include "TracewellReporterDevice.h"
#include "TracewellReporterEvent.h"
#include "TracewellReporterLocation.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

namespace tracewell {

namespace {

// Resolved once per process, at the first session record.
QString processAppVersion() {
    static const QString version = TracewellReporterSession::appVersionFromInfo(platform::Bundle::main().infoDictionary());
    return version;
}

} // namespace

TracewellReporterSession::TracewellReporterSession(const QString& sessionId)
    : appVersion_(processAppVersion()),
      sessionId_(sessionId),
      deviceId_(TracewellReporterDevice::currentDevice()->deviceID()),
      dateTimeText_(TracewellReporterEvent::stringFromDate(QDateTime::currentDateTimeUtc())) {}

QString TracewellReporterSession::sessionId() const {
    platform::MutexLock lock(mutex_);
    return sessionId_;
}

void TracewellReporterSession::setSessionId(const QString& id) {
    platform::MutexLock lock(mutex_);
    sessionId_ = id;
}

QString TracewellReporterSession::personZUID() const {
    platform::MutexLock lock(mutex_);
    return personZUID_;
}

void TracewellReporterSession::setPersonZUID(const QString& id) {
    platform::MutexLock lock(mutex_);
    personZUID_ = id;
}

std::shared_ptr<const TracewellReporterLocation> TracewellReporterSession::location() const {
    platform::MutexLock lock(mutex_);
    return location_;
}

void TracewellReporterSession::setLocation(std::shared_ptr<const TracewellReporterLocation> location) {
    platform::MutexLock lock(mutex_);
    location_ = std::move(location);
}

void TracewellReporterSession::addEvent(const TracewellReporterEvent& event) {
    const QVariantMap object = event.jsonValue();
    platform::MutexLock lock(mutex_);
    events_.append(object);
}

void TracewellReporterSession::removeAllEvents() {
    platform::MutexLock lock(mutex_);
    events_ = QVariantList();
}

QVariantList TracewellReporterSession::events() const {
    platform::MutexLock lock(mutex_);
    return events_;
}

qsizetype TracewellReporterSession::eventCount() const {
    platform::MutexLock lock(mutex_);
    return events_.size();
}

QVariantMap TracewellReporterSession::jsonValue() const {
    const auto device = TracewellReporterDevice::currentDevice();
    QString network;
    TracewellReporterDevice::isConnectedToWifi(&network);
    QVariantMap object{
        {QStringLiteral("deviceDetails"), device->deviceInfo()},
        {QStringLiteral("connectivity"), network.isEmpty() ? QStringLiteral("Unknown") : network},
        {QStringLiteral("appVersion"), appVersion_},
        {QStringLiteral("deviceId"), deviceId_},
        {QStringLiteral("crashed"), false},
        {QStringLiteral("tracewellReporterVersion"), QStringLiteral("1.1")},
        {QStringLiteral("dateTimeText"), dateTimeText_},
        {QStringLiteral("zuPersonId"), personZUID().isEmpty() ? device->deviceID() : personZUID()},
    };
    if (const auto place = location())
        object.insert(QStringLiteral("location"), place->jsonValue());
    return object;
}

QVariantMap TracewellReporterSession::eventsJsonValue() const {
    platform::MutexLock lock(mutex_);
    if (events_.isEmpty())
        return {};
    return {{QStringLiteral("sessionId"), sessionId_}, {QStringLiteral("osxEvents"), events_}};
}

QString TracewellReporterSession::appVersionFromInfo(const QVariantMap& info) {
    for (const QString& key : {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("CFBundleVersion")}) {
        const QString version = platform::stringValue(info.value(key));
        if (!version.isEmpty())
            return version;
    }
    return QStringLiteral("unknown");
}

} // namespace tracewell
