#pragma once

// The event reporter: once the host enables it with an identity and a
// configuration, it opens a telemetry session with the event collection
// service, collects the events the host records by hand and those automatic
// capture produces, cuts them into batches by count and by time, and posts
// each batch. It starts only when the service's throttle check allows events,
// applies the service's remote configuration, switches itself off after
// repeated service failures or when the service orders it, and on again when
// the service allows it. The events not yet sent are kept in the host's user
// defaults as they are recorded, so that they survive a crash, and are posted
// once at the next start together with the notice of the crashed session.
//
// Work runs on the queues of its Environment: the main queue (timer,
// application notifications, crash marker), a serial queue for recording and
// batch cutting, one for delegated uploads, and the service client's request
// and answer queues. Tests give it ManualQueues to run in virtual time.

#include "platform/Queue.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tracewell {

class TracewellEventService;
class TracewellReporterConfig;
class TracewellReporterDelegate;
class TracewellReporterEvent;
class TracewellReporterSession;

class TracewellReporter : public std::enable_shared_from_this<TracewellReporter> {
public:
    enum LogLevel : unsigned { Debug = 0, Info = 1, Error = 2 };

    static inline const QString LibraryVersion = QStringLiteral("2.0.3");
    static inline const QString BuildNumber = QStringLiteral("53");
    // User defaults of the host, with "_UAT" (environment 0) or "_PROD".
    static inline const QString CrashedSessionKeyPrefix = QStringLiteral("TracewellCrashedSessionIDKey");
    static inline const QString ResidueEventsKeyPrefix = QStringLiteral("TracewellResidueEvents");
    // Batches cut and posted but not yet accepted by the service, at most
    // this many (the oldest go first).
    static inline const QString UnsentBatchesKeyPrefix = QStringLiteral("TracewellUnsentBatches");
    static constexpr std::size_t MaximumUnsentBatches = 64;

    struct Environment {
        platform::QueuePtr mainQueue;
        platform::QueuePtr callBackQueue;
        platform::QueuePtr uploadQueue;
        platform::QueuePtr serviceQueue;
        platform::QueuePtr delegateQueue;  // the service's answers
        std::function<bool()> applicationIsActive;
    };
    // The main queue, serial queues of the reporter's own, Qt's application state.
    static Environment defaultEnvironment();

    // The process's reporter, made on first use together with the device record.
    static std::shared_ptr<TracewellReporter> sharedInstance();
    // The shared reporter when one was made, else nullptr.
    static std::shared_ptr<TracewellReporter> existingSharedInstance();
    // Puts a reporter in place of the shared one; nullptr drops it.
    static void setSharedInstanceForTesting(std::shared_ptr<TracewellReporter> reporter);
    static QString libraryVersion() { return LibraryVersion; }

    // Entry points of automatic capture: whether the shared reporter is
    // enabled, and its record step.
    static bool captureEnabled();
    static void recordCapturedEvent(const TracewellReporterEvent& event);

    TracewellReporter();
    explicit TracewellReporter(Environment environment);
    virtual ~TracewellReporter();
    TracewellReporter(const TracewellReporter&) = delete;
    TracewellReporter& operator=(const TracewellReporter&) = delete;

    // Store the identity, log the enabled line, then set up unless enabled:
    // throttle check, remote configuration, a new session.
    virtual void enableTracewellReporterWithTracewellID(const QString& tracewellID,
                                                        std::shared_ptr<TracewellReporterConfig> config,
                                                        std::weak_ptr<TracewellReporterDelegate> delegate);
    virtual void enableTracewellReporterWithAppID(quint64 appID, quint64 moduleID,
                                                  std::shared_ptr<TracewellReporterConfig> config,
                                                  std::weak_ptr<TracewellReporterDelegate> delegate);
    void enableTracewellReporterWithAppID(quint64 appID, std::shared_ptr<TracewellReporterConfig> config,
                                          std::weak_ptr<TracewellReporterDelegate> delegate);

    // Record one manual event while enabled; otherwise nothing.
    virtual void recordEventWithTelemetricsID(const QString& telemetricsID, const QString& originatingFrom,
                                              const QString& value);
    virtual void recordTimedEventWithTelemetricsID(const QString& telemetricsID, const QString& originatingFrom,
                                                   const QString& value, double time);
    // While enabled, cuts a batch of whatever is buffered.
    virtual void flushMetricsData();

    // While paused only manual events are recorded.
    void pause();
    void resume();
    // Closes the current session and opens a new one.
    void resetSession();
    void disableTracewellReporter();

    QString location() const;
    void setLocation(const QString& location);
    QString personZUID() const;
    void setPersonZUID(const QString& personZUID);
    QString sessionID() const;
    std::shared_ptr<TracewellReporterConfig> config() const;
    std::shared_ptr<TracewellReporterDelegate> delegate() const;
    bool isEnabled() const;
    bool isPaused() const;
    bool isAutoDisabled() const;

    // The record step: drops captured events while paused, otherwise adds the
    // event to the session on the recording queue and cuts a batch when the
    // threshold is reached.
    void recordEvent(const TracewellReporterEvent& event);
    // Restarts the upload timer while enabled (the configured period, or the
    // time that was left when it was stopped, when that is more than 5 s).
    void resetUploadTimer();

    // Hands a non-empty line to the delegate, or to the system log without one.
    void logMessage(const QString& message, unsigned logLevel);

    std::shared_ptr<TracewellEventService> eventService();
    const Environment& environment() const;

    // The user-defaults keys of the crash marker and the unsent events.
    QString crashedSessionsKey() const;
    QString residueEventsKey() const;
    QString unsentBatchesKey() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;

    void logDebug(const QString& message);
    void logInfo(const QString& message);
    void logError(const QString& message);
    void runOnMain(std::function<void()> work);
    template <typename Work>
    std::function<void()> weakly(Work work);

    void commonInit(std::shared_ptr<TracewellReporterConfig> config, std::weak_ptr<TracewellReporterDelegate> delegate);
    void checkThrottleThenStart();
    void fetchRemoteConfigAndSubmitCrashReports(bool submitCrashReports);
    void resetSessionID();
    bool startNewDataLocked();
    void uploadSessionMetadata();
    void uploadSessionMetadata(const TracewellReporterSession& data, const QString& sessionID);
    void handleLocationUpdated();
    void enableTelemetryActions();
    void disableTelemetryActions();
    void autoDisableTelemetry();
    void autoEnableTelemetry();
    void uploadDataOverrideConfig(bool overrideConfig);
    void uploadData(const QVariantMap& body, qsizetype eventCount);
    void timeToUpload();
    void invalidateTimer();
    void persistBufferLocked();
    // A batch on its way to the service stays on disk until the service
    // accepts it; the identifier names it for forgetBatch.
    quint64 rememberBatch(const QByteArray& batch);
    void forgetBatch(quint64 identifier);
    void persistUnsentBatchesLocked();
    // Posts a batch kept on disk, forgetting it once accepted.
    void postKeptBatch(quint64 identifier, const QByteArray& batch, const QString& what);

    // Crash marker, exception handler and unsent events of earlier processes.
    void setCrashIdentifier();
    void removeCrashIdentifier();
    void setExceptionHandler();
    void submitCrashReports();
    friend void handleUncaughtException(TracewellReporter& reporter, const QString& callStack);
};

// The handler the reporter installs for exceptions nobody caught (the
// process's terminate handler): it sets the crash marker, stores the unsent
// events with the call stack as a crash event, then runs the handler that was
// installed before.
extern "C" void tracewellReporterUncaughtExceptionHandler();

} // namespace tracewell

extern "C" const double TracewellReporterVersionNumber;
extern "C" const unsigned char TracewellReporterVersionString[];
