#pragma once

// The application's one point of contact with the event reporter: switches it
// on with the settings of the current environment, passes manual telemetry
// events to it, and writes its log messages into the application log as its
// delegate.

#include "TracewellReporterDelegate.h"

#include <QString>

#include <memory>

namespace tessera {

class TracewellReporterHelper : public tracewell::TracewellReporterDelegate {
public:
    // Reporter ids of the environment groups and the application id of the
    // module-id variant: user defaults, with these values when unset.
    static inline const QString AcceptanceTracewellIDKey = QStringLiteral("TracewellAcceptanceID");
    static inline const QString ProductionTracewellIDKey = QStringLiteral("TracewellProductionID");
    static inline const QString ApplicationIDKey = QStringLiteral("TracewellApplicationID");
    // The development environments have no reporter id unless this default
    // gives one; and this default, an http or https address, moves every
    // environment's service to a deployment's own (the configuration's custom
    // address).
    static inline const QString DevelopmentTracewellIDKey = QStringLiteral("TracewellDevelopmentID");
    static inline const QString ServiceAddressKey = QStringLiteral("TracewellServiceAddress");
    static inline const QString AcceptanceTracewellID =
        QStringLiteral("3b7e9f15a2c84d60e97b1a3f5c27d04e6b9a71c3f28e05d4a7b16c93e20f5d8a");
    static inline const QString ProductionTracewellID =
        QStringLiteral("8f2a6c1e9d4b7035a1e8c6f29b3d5a7e04c1f86b2d9e3a75c08f4b1e6d2a9c37");
    static constexpr quint64 ApplicationID = 0;

    static constexpr unsigned EntriesThresholdForUpload = 5;
    static constexpr double SecondsThresholdForUpload = 10.0;

    // The delegate instance, created once and never freed.
    static std::shared_ptr<TracewellReporterHelper> sharedInstance();

    // Queues the enabling on the main queue and returns; an environment
    // outside 1, 3, 4 and 5 leaves the reporter off.
    static void enableTracewellReporter();
    static void enableTracewellReporterUsingTracewellID(const QString& tracewellID);
    static void enableTracewellReporterUsingModuleID(quint64 moduleID);

    static void reportEventWithUniqueID(const QString& uniqueID, const QString& originatingFrom, const QString& value);
    static void reportEventWithUniqueID(const QString& uniqueID, const QString& originatingFrom, const QString& value,
                                        double handleTime);
    static void flushData();

    // The reporter id of an application environment; empty when telemetry
    // stays off there.
    static QString tracewellIDForEnvironment(int appEnvironment);

    // The helper takes the reporter's log lines only.
    bool implements(Method method) const override { return method == Method::LogMessage; }
    void tracewellReporterLogMessage(tracewell::TracewellReporter* reporter, const QString& message,
                                     unsigned logLevel) override;

    TracewellReporterHelper() = default;
};

} // namespace tessera
