#include "TracewellReporter.h"

#include "TracewellReporterConfig.h"
#include "TracewellReporterDelegate.h"

#include <QDebug>

#include <mutex>
#include <vector>

namespace tracewell {

namespace {

const QString ReporterVersion = QStringLiteral("2.0.3");

std::mutex sharedMutex;
std::shared_ptr<TracewellReporter> sharedReporter;

struct RecordedEvent {
    QString telemetricsID;
    QString originatingFrom;
    QString value;
    double time = 0;
};

} // namespace

struct TracewellReporter::Impl {
    mutable std::mutex mutex;
    bool enabled = false;
    QString tracewellID;
    std::shared_ptr<TracewellReporterConfig> config;
    std::weak_ptr<TracewellReporterDelegate> delegate;
    std::vector<RecordedEvent> events;
};

std::shared_ptr<TracewellReporter> TracewellReporter::sharedInstance() {
    std::lock_guard lock(sharedMutex);
    if (!sharedReporter)
        sharedReporter = std::make_shared<TracewellReporter>();
    return sharedReporter;
}

void TracewellReporter::setSharedInstanceForTesting(std::shared_ptr<TracewellReporter> reporter) {
    std::lock_guard lock(sharedMutex);
    sharedReporter = std::move(reporter);
}

TracewellReporter::TracewellReporter() : d_(std::make_unique<Impl>()) {}

TracewellReporter::~TracewellReporter() = default;

void TracewellReporter::enableTracewellReporterWithTracewellID(const QString& tracewellID,
                                                               std::shared_ptr<TracewellReporterConfig> config,
                                                               std::weak_ptr<TracewellReporterDelegate> delegate) {
    {
        std::lock_guard lock(d_->mutex);
        d_->tracewellID = tracewellID;
    }
    logMessage(QStringLiteral("TracewellReporter (v%1) enabled. TracewellID (%2)").arg(ReporterVersion, tracewellID),
               Info);
    enable(std::move(config), std::move(delegate));
}

void TracewellReporter::enableTracewellReporterWithAppID(quint64 appID, quint64 moduleID,
                                                         std::shared_ptr<TracewellReporterConfig> config,
                                                         std::weak_ptr<TracewellReporterDelegate> delegate) {
    logMessage(QStringLiteral("TracewellReporter (v%1) enabled. AppID (%2) ModuleID (%3)")
                   .arg(ReporterVersion)
                   .arg(appID)
                   .arg(moduleID),
               Info);
    enable(std::move(config), std::move(delegate));
}

void TracewellReporter::enable(std::shared_ptr<TracewellReporterConfig> config,
                               std::weak_ptr<TracewellReporterDelegate> delegate) {
    std::lock_guard lock(d_->mutex);
    if (d_->enabled)
        return;
    d_->enabled = true;
    d_->config = std::move(config);
    d_->delegate = std::move(delegate);
}

void TracewellReporter::recordEventWithTelemetricsID(const QString& telemetricsID, const QString& originatingFrom,
                                                     const QString& value) {
    std::lock_guard lock(d_->mutex);
    if (d_->enabled)
        d_->events.push_back({telemetricsID, originatingFrom, value, 0});
}

void TracewellReporter::recordTimedEventWithTelemetricsID(const QString& telemetricsID,
                                                          const QString& originatingFrom, const QString& value,
                                                          double time) {
    std::lock_guard lock(d_->mutex);
    if (d_->enabled)
        d_->events.push_back({telemetricsID, originatingFrom, value, time});
}

void TracewellReporter::flushMetricsData() {
    if (!isEnabled())
        return;
    logMessage(QStringLiteral("Flushing events."), Debug);
    // The upload to the event collection service belongs to the reporter's
    // service client; until it is there, flushed events are dropped.
    std::lock_guard lock(d_->mutex);
    d_->events.clear();
}

bool TracewellReporter::isEnabled() const {
    std::lock_guard lock(d_->mutex);
    return d_->enabled;
}

void TracewellReporter::logMessage(const QString& message, int logLevel) {
    if (message.isEmpty())
        return;
    std::shared_ptr<TracewellReporterDelegate> delegate;
    {
        std::lock_guard lock(d_->mutex);
        delegate = d_->delegate.lock();
    }
    if (delegate)
        delegate->tracewellReporter(this, message, logLevel);
    else
        qInfo().noquote() << message;
}

} // namespace tracewell
