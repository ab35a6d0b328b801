#pragma once

// The event reporter: records user-interface and manual telemetry events while
// it is enabled, and uploads them in batches to the event collection service.

#include <QString>

#include <memory>

namespace tracewell {

class TracewellReporterConfig;
class TracewellReporterDelegate;

class TracewellReporter {
public:
    enum LogLevel { Debug = 0, Info = 1, Error = 2 };

    static std::shared_ptr<TracewellReporter> sharedInstance();
    // Puts a reporter in place of the shared one; nullptr restores a fresh one.
    static void setSharedInstanceForTesting(std::shared_ptr<TracewellReporter> reporter);

    TracewellReporter();
    virtual ~TracewellReporter();
    TracewellReporter(const TracewellReporter&) = delete;
    TracewellReporter& operator=(const TracewellReporter&) = delete;

    // Stores the id and logs the enabled line; the set-up runs on the first
    // enabling only.
    virtual void enableTracewellReporterWithTracewellID(const QString& tracewellID,
                                                        std::shared_ptr<TracewellReporterConfig> config,
                                                        std::weak_ptr<TracewellReporterDelegate> delegate);
    virtual void enableTracewellReporterWithAppID(quint64 appID, quint64 moduleID,
                                                  std::shared_ptr<TracewellReporterConfig> config,
                                                  std::weak_ptr<TracewellReporterDelegate> delegate);

    // Record one manual event while enabled; otherwise nothing.
    virtual void recordEventWithTelemetricsID(const QString& telemetricsID, const QString& originatingFrom,
                                              const QString& value);
    virtual void recordTimedEventWithTelemetricsID(const QString& telemetricsID, const QString& originatingFrom,
                                                   const QString& value, double time);

    // Uploads every recorded event now, regardless of the thresholds.
    virtual void flushMetricsData();

    bool isEnabled() const;

protected:
    // Hands a non-empty message to the delegate, or to the system log without one.
    void logMessage(const QString& message, int logLevel);

private:
    void enable(std::shared_ptr<TracewellReporterConfig> config, std::weak_ptr<TracewellReporterDelegate> delegate);

    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tracewell
