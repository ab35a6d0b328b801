#include "TracewellReporter.h"

#include "TracewellEventService.h"
#include "TracewellReporterDevice.h"
#include "TracewellReporterEvent.h"
#include "TracewellReporterLocation.h"
#include "TracewellReporterLocationManager.h"
#include "TracewellReporterOSXNotificationListeners.h"
#include "TracewellReporterPrivate.h"
#include "TracewellReporterRemoteConfig.h"
#include "TracewellReporterUtils.h"

#include "platform/Json.h"
#include "platform/Mutex.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "platform/Value.h"
#include "platform/gui/ApplicationActivity.h"

#include <QDebug>

#include <chrono>

extern "C" const double TracewellReporterVersionNumber = 53;
extern "C" const unsigned char TracewellReporterVersionString[] = "TracewellReporter version 2.0.3, build 53";

namespace tracewell {

namespace {

using Method = TracewellReporterDelegate::Method;

platform::Mutex sharedMutex;
std::shared_ptr<TracewellReporter> sharedReporter TESSERA_GUARDED_BY(sharedMutex);

QString errorText(const platform::Error& error) {
    return platform::description(error);
}

std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(value));
}

} // namespace

bool isRetriesExhausted(const platform::OptionalError& error) {
    return error && error->domain() == TracewellReporterUtils::ErrorDomain &&
           error->code() == TracewellEventService::RetriesExhaustedCode;
}

// --- Making and reaching the reporter ---

TracewellReporter::Environment TracewellReporter::defaultEnvironment() {
    Environment env;
    env.mainQueue = platform::Queue::main();
    env.callBackQueue = platform::SerialQueue::create(QStringLiteral("com.corvana.TracewellReporter.callBackQ"));
    env.uploadQueue = platform::SerialQueue::create(QStringLiteral("com.corvana.TracewellReporter.uploadQ"));
    env.serviceQueue = platform::SerialQueue::create(QStringLiteral("com.corvana.TracewellEventService.serviceQ"));
    env.delegateQueue = platform::SerialQueue::create(QStringLiteral("com.corvana.TracewellEventService.delegateQ"));
    env.applicationIsActive = &platform::ApplicationActivity::isActive;
    return env;
}

std::shared_ptr<TracewellReporter> TracewellReporter::sharedInstance() {
    std::shared_ptr<TracewellReporter> reporter;
    {
        platform::MutexLock lock(sharedMutex);
        if (sharedReporter)
            return sharedReporter;
        sharedReporter = std::make_shared<TracewellReporter>();
        reporter = sharedReporter;
    }
    TracewellReporterUtils::runOnMainQueue([] { TracewellReporterDevice::currentDevice(); },
                                           reporter->environment().mainQueue);
    return reporter;
}

std::shared_ptr<TracewellReporter> TracewellReporter::existingSharedInstance() {
    platform::MutexLock lock(sharedMutex);
    return sharedReporter;
}

void TracewellReporter::setSharedInstanceForTesting(std::shared_ptr<TracewellReporter> reporter) {
    std::shared_ptr<TracewellReporter> previous;
    platform::MutexLock lock(sharedMutex);
    previous = std::exchange(sharedReporter, std::move(reporter));
}

bool TracewellReporter::captureEnabled() {
    const auto reporter = existingSharedInstance();
    return reporter && reporter->isEnabled();
}

void TracewellReporter::recordCapturedEvent(const TracewellReporterEvent& event) {
    if (const auto reporter = existingSharedInstance())
        reporter->recordEvent(event);
}

TracewellReporter::TracewellReporter() : TracewellReporter(defaultEnvironment()) {}

TracewellReporter::TracewellReporter(Environment environment) : d_(std::make_unique<Impl>(std::move(environment))) {}

TracewellReporter::~TracewellReporter() {
    std::vector<platform::ObserverToken> observations;
    {
        platform::MutexLock lock(d_->mutex);
        observations.swap(d_->observations);
        if (d_->uploadTimer)
            d_->uploadTimer->invalidate();
    }
    for (const auto token : observations)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

const TracewellReporter::Environment& TracewellReporter::environment() const {
    return d_->env;
}

std::shared_ptr<TracewellEventService> TracewellReporter::eventService() {
    platform::MutexLock lock(d_->mutex);
    if (!d_->eventService)
        d_->eventService = std::make_shared<TracewellEventService>(weak_from_this(), d_->env.serviceQueue,
                                                                   d_->env.delegateQueue);
    return d_->eventService;
}

void TracewellReporter::runOnMain(std::function<void()> work) {
    TracewellReporterUtils::runOnMainQueue(std::move(work), d_->env.mainQueue);
}

// --- Logging ---

void TracewellReporter::logMessage(const QString& message, unsigned logLevel) {
    if (message.isEmpty())
        return;
    if (const auto delegate = d_->delegateFor(Method::LogMessage))
        delegate->tracewellReporterLogMessage(this, message, logLevel);
    else
        qInfo().noquote() << message;
}

void TracewellReporter::logDebug(const QString& message) {
    logMessage(QStringLiteral("TracewellReporter Debug: ") + message, Debug);
}

void TracewellReporter::logInfo(const QString& message) {
    logMessage(QStringLiteral("TracewellReporter Info: ") + message, Info);
}

void TracewellReporter::logError(const QString& message) {
    logMessage(QStringLiteral("TracewellReporter Error: ") + message, Error);
}

// --- Set-up ---

void TracewellReporter::enableTracewellReporterWithTracewellID(const QString& tracewellID,
                                                               std::shared_ptr<TracewellReporterConfig> config,
                                                               std::weak_ptr<TracewellReporterDelegate> delegate) {
    {
        platform::MutexLock lock(d_->mutex);
        d_->tracewellID = tracewellID;
        d_->appID = 0;
        d_->moduleID = 0;
    }
    logInfo(QStringLiteral("TracewellReporter (v%1) enabled. TracewellID (%2)").arg(LibraryVersion, tracewellID));
    commonInit(std::move(config), std::move(delegate));
}

void TracewellReporter::enableTracewellReporterWithAppID(quint64 appID, quint64 moduleID,
                                                         std::shared_ptr<TracewellReporterConfig> config,
                                                         std::weak_ptr<TracewellReporterDelegate> delegate) {
    {
        platform::MutexLock lock(d_->mutex);
        d_->tracewellID.clear();
        d_->appID = appID;
        d_->moduleID = moduleID;
    }
    logInfo(QStringLiteral("TracewellReporter (v%1) enabled. AppID (%2) ModuleID (%3)")
                .arg(LibraryVersion)
                .arg(appID)
                .arg(moduleID));
    commonInit(std::move(config), std::move(delegate));
}

void TracewellReporter::enableTracewellReporterWithAppID(quint64 appID,
                                                         std::shared_ptr<TracewellReporterConfig> config,
                                                         std::weak_ptr<TracewellReporterDelegate> delegate) {
    enableTracewellReporterWithAppID(appID, appID, std::move(config), std::move(delegate));
}

void TracewellReporter::commonInit(std::shared_ptr<TracewellReporterConfig> config,
                                   std::weak_ptr<TracewellReporterDelegate> delegate) {
    if (!config)
        config = std::make_shared<TracewellReporterConfig>();
    QString tracewellID;
    quint64 appID;
    quint64 moduleID;
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->enabled)
            return;
        d_->config = config;
        d_->delegate = std::move(delegate);
        tracewellID = d_->tracewellID;
        appID = d_->appID;
        moduleID = d_->moduleID;
    }
    TracewellReporterLocationManager::sharedInstance()->startLocationMonitoring();
    const auto service = eventService();
    service->setTracewellID(tracewellID);
    service->setAppID(appID);
    service->setModuleID(moduleID);
    service->initializeWithConfig(config);

    logDebug(QStringLiteral("TracewellReporter Build (%1)").arg(BuildNumber));
    logInfo(QStringLiteral("Upload Frequency: %1 events or %2 seconds")
                .arg(config->numberOfEntriesThresholdForUpload())
                .arg(config->secondsThresholdForUploadingEntries(), 0, 'f', 0));
    logInfo(QStringLiteral("Event VIP: %1").arg(service->eventVIP()));
    if (d_->delegateFor(Method::UploadRecordedData))
        logInfo(QStringLiteral("Delegate is going to upload logs."));

    if (tracewellID.isEmpty())
        submitCrashReports();
    checkThrottleThenStart();
}

void TracewellReporter::checkThrottleThenStart() {
    eventService()->checkThrottlingWithCompletionHandler([weak = weak_from_this()](bool allowed,
                                                                                  const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (error) {
            self->logError(QStringLiteral("Error when checking if telemetry can be enabled: %1").arg(errorText(*error)));
            self->logInfo(QStringLiteral("Tracewell Reporter Disabled."));
            return;
        }
        if (!allowed) {
            self->logInfo(QStringLiteral("TracewellReporter auto-disabled because of throttling by Tracewell Server."));
            return;
        }
        self->runOnMain(self->weakly([](TracewellReporter& reporter) {
            reporter.fetchRemoteConfigAndSubmitCrashReports(true);
            reporter.enableTelemetryActions();
        }));
    });
}

void TracewellReporter::fetchRemoteConfigAndSubmitCrashReports(bool submitCrashReports) {
    logInfo(QStringLiteral("Fetching config details from Tracewell."));
    eventService()->fetchConfigWithCompletionHandler([weak = weak_from_this(), submitCrashReports](
                                                         const std::optional<TracewellReporterRemoteConfig>& remote,
                                                         const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (error || !remote) {
            const platform::Error failure = error.value_or(platform::Error(TracewellReporterUtils::ErrorDomain, -1));
            self->logError(QStringLiteral("Error in %1: %2")
                               .arg(QStringLiteral("-[TracewellReporter _fetchRemoteConfigAndSubmitCrashReports:]"),
                                    failure.localizedDescription()));
            if (isRetriesExhausted(failure)) {
                self->logError(QStringLiteral("Tracewell reporter auto-disabled after continous service errors."));
                self->autoDisableTelemetry();
            } else {
                self->logInfo(QStringLiteral("Tracewell Reporter Disabled."));
            }
            return;
        }
        self->logInfo(QStringLiteral("Fetch remote config suceeded."));
        bool reporterIDKind;
        bool autoDisabled;
        bool wasEnabled;
        std::shared_ptr<TracewellReporterConfig> config;
        {
            platform::MutexLock lock(self->d_->mutex);
            reporterIDKind = !self->d_->appIDKind();
            autoDisabled = self->d_->autoDisabled;
            wasEnabled = self->d_->enabled;
            config = self->d_->config;
        }
        if (reporterIDKind && submitCrashReports)
            self->submitCrashReports();
        if (remote->forceDisableTelemetry()) {
            self->logInfo(QStringLiteral("Force Disable Telemetry from Tracewell Server."));
            self->autoDisableTelemetry();
        } else if (autoDisabled) {
            self->autoEnableTelemetry();
        } else {
            const bool deviceChanged = TracewellReporterDevice::currentDevice()->updateWithRemoteConfig(*remote);
            if (!wasEnabled) {
                self->resetSessionID();
                self->logInfo(QStringLiteral("SessionID: %1").arg(self->sessionID()));
            } else if (deviceChanged) {
                self->logInfo(QStringLiteral("Uploading Session metadata because of device metadata is updated."));
                self->uploadSessionMetadata();
            }
            if (config && config->installCrashExceptionHandler())
                self->setExceptionHandler();
        }
        if (remote->maskUnknownDeviceConfigs())
            self->logInfo(QStringLiteral("Unknown device configs will be masked"));
    });
}

// --- Sessions ---

void TracewellReporter::resetSessionID() {
    bool locationChanged;
    {
        platform::MutexLock lock(d_->mutex);
        d_->sessionID = platform::uuidString().remove(QLatin1Char('-'));
        locationChanged = startNewDataLocked();
    }
    if (locationChanged)
        handleLocationUpdated();
    else
        uploadSessionMetadata();
}

// Empties the buffer for the current session, or makes the session record;
// true when the machine moved 1000 m or more since the record's location.
bool TracewellReporter::startNewDataLocked() TESSERA_REQUIRES(d_->mutex) {
    const auto locations = TracewellReporterLocationManager::sharedInstance();
    if (!d_->currentData) {
        d_->currentData = std::make_shared<TracewellReporterSession>(d_->sessionID);
        d_->currentData->setLocation(std::make_shared<TracewellReporterLocation>(
            locations->lastKnownPlaceMark(), locations->lastKnownLocation(), d_->location));
        d_->currentData->setPersonZUID(d_->personZUID);
        persistBufferLocked();
        return false;
    }
    d_->currentData->removeAllEvents();
    d_->currentData->setSessionId(d_->sessionID);
    bool moved = false;
    const auto place = d_->currentData->location();
    const auto last = locations->lastKnownLocation();
    if (place && place->location() && last)
        moved = place->location()->distanceTo(*last) >= 1000;
    d_->currentData->setPersonZUID(d_->personZUID);
    persistBufferLocked();
    return moved;
}

void TracewellReporter::uploadSessionMetadata() {
    std::shared_ptr<TracewellReporterSession> data;
    QString sessionID;
    {
        platform::MutexLock lock(d_->mutex);
        data = d_->currentData;
        sessionID = d_->sessionID;
    }
    if (!data)
        return;
    // The metadata names the wireless network, which is asked of the system's
    // network manager over the bus: never on the caller's queue, which may be
    // the main one.
    d_->env.uploadQueue->async(weakly([data, sessionID](TracewellReporter& self) {
        self.uploadSessionMetadata(*data, sessionID);
    }));
}

void TracewellReporter::uploadSessionMetadata(const TracewellReporterSession& data, const QString& sessionID) {
    const QVariantMap metadata = data.jsonValue();
    if (metadata.isEmpty())
        return;
    const auto body = platform::writeJson(metadata);
    if (!body)
        return;
    eventService()->uploadSessionData(*body, sessionID, [weak = weak_from_this(), sessionID](
                                                           const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (error) {
            self->logError(QStringLiteral("Session Metada Upload Error: %1").arg(errorText(*error)));
            if (isRetriesExhausted(error))
                self->autoDisableTelemetry();
            return;
        }
        bool closed;
        {
            // An answer for a session that was closed meanwhile enables nothing.
            platform::MutexLock lock(self->d_->mutex);
            closed = self->d_->sessionID != sessionID;
            if (!closed)
                self->d_->enabled = true;
        }
        if (closed) {
            self->logDebug(QStringLiteral("Session metadata of closed session (%1) uploaded.").arg(sessionID));
            return;
        }
        self->resetUploadTimer();
        self->setCrashIdentifier();
        self->logInfo(QStringLiteral("Session metadata uploaded."));
    });
}

void TracewellReporter::handleLocationUpdated() {
    {
        platform::MutexLock lock(d_->mutex);
        if (!d_->currentData)
            return;
        const auto locations = TracewellReporterLocationManager::sharedInstance();
        d_->currentData->setLocation(std::make_shared<TracewellReporterLocation>(
            locations->lastKnownPlaceMark(), locations->lastKnownLocation(), d_->location));
    }
    logInfo(QStringLiteral("Uploading Session metadata because of location change."));
    uploadSessionMetadata();
}

void TracewellReporter::resetSession() {
    QString sessionID;
    bool canReset;
    {
        platform::MutexLock lock(d_->mutex);
        canReset = (d_->appID != 0 || !d_->tracewellID.isEmpty()) && d_->config;
        sessionID = d_->sessionID;
    }
    if (!canReset) {
        logError(QStringLiteral("Can't Reset"));
        return;
    }
    logDebug(QStringLiteral("Reset telemetry session."));
    eventService()->resetRetryCounter();
    if (!sessionID.isEmpty()) {
        logInfo(QStringLiteral("Closing telemetry session (%1)").arg(sessionID));
        uploadDataOverrideConfig(true);
    }
    {
        platform::MutexLock lock(d_->mutex);
        d_->autoDisabled = false;
    }
    disableTelemetryActions();
    logInfo(QStringLiteral("Opening new telemetry session."));
    checkThrottleThenStart();
}

// --- Enabling and disabling ---

void TracewellReporter::enableTelemetryActions() {
    runOnMain(weakly([](TracewellReporter& self) {
        platform::ApplicationActivity::start();
        auto& center = platform::NotificationCenter::defaultCenter();
        const auto queue = self.d_->env.mainQueue;
        const auto observe = [&](const QString& name, auto action) {
            return center.addObserver(name, nullptr,
                                      [weak = self.weak_from_this(), action](const platform::Notification&) {
                                          if (const auto reporter = weak.lock())
                                              action(*reporter);
                                      },
                                      queue);
        };
        std::vector<platform::ObserverToken> previous;
        std::vector<platform::ObserverToken> tokens{
            observe(TracewellReporterLocationManager::LocationUpdatedNotification,
                    [](TracewellReporter& reporter) { reporter.handleLocationUpdated(); }),
            observe(platform::ApplicationActivity::DidBecomeActiveNotification,
                    [](TracewellReporter& reporter) {
                        reporter.resetUploadTimer();
                        reporter.setCrashIdentifier();
                    }),
            observe(platform::ApplicationActivity::DidResignActiveNotification,
                    [](TracewellReporter& reporter) {
                        reporter.invalidateTimer();
                        reporter.removeCrashIdentifier();
                    }),
            observe(platform::ApplicationActivity::WillTerminateNotification,
                    [](TracewellReporter& reporter) {
                        reporter.removeCrashIdentifier();
                        // The buffer is stored as it changes; this writes it once more.
                        platform::MutexLock lock(reporter.d_->mutex);
                        reporter.persistBufferLocked();
                    }),
        };
        {
            platform::MutexLock lock(self.d_->mutex);
            previous = std::exchange(self.d_->observations, std::move(tokens));
        }
        for (const auto token : previous)
            center.removeObserver(token);
        TracewellReporterOSXNotificationListeners::loadNotificationListeners();
    }));
}

void TracewellReporter::disableTelemetryActions() {
    bool cut;
    {
        platform::MutexLock lock(d_->mutex);
        cut = d_->enabled && !d_->autoDisabled;
    }
    if (cut)
        uploadDataOverrideConfig(true);
    invalidateTimer();
    std::vector<platform::ObserverToken> observations;
    {
        platform::MutexLock lock(d_->mutex);
        d_->enabled = false;
        d_->sessionID.clear();
        d_->currentData.reset();
        persistBufferLocked();
        observations.swap(d_->observations);
    }
    removeCrashIdentifier();
    for (const auto token : observations)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    runOnMain([] { TracewellReporterOSXNotificationListeners::disableNotificationListeners(); });
}

void TracewellReporter::autoDisableTelemetry() {
    {
        platform::MutexLock lock(d_->mutex);
        d_->autoDisabled = true;
    }
    disableTelemetryActions();
    logInfo(QStringLiteral("Tracewell reporter auto-disabled"));
}

// Opens a new session as the first enable does, so that events recorded after
// it have a session to join; the reporter is enabled once the service has
// accepted that session.
void TracewellReporter::autoEnableTelemetry() {
    {
        platform::MutexLock lock(d_->mutex);
        d_->autoDisabled = false;
    }
    eventService()->resetRetryCounter();
    enableTelemetryActions();
    resetSessionID();
    logInfo(QStringLiteral("Tracewell reporter auto-enabled. SessionID: %1").arg(sessionID()));
}

void TracewellReporter::disableTracewellReporter() {
    QString sessionID;
    bool wasEnabled;
    {
        platform::MutexLock lock(d_->mutex);
        wasEnabled = d_->enabled;
        if (wasEnabled)
            d_->autoDisabled = false;
        sessionID = d_->sessionID;
    }
    if (wasEnabled)
        logInfo(QStringLiteral("TracewellReporter Disabled. SessionID: %1").arg(sessionID));
    disableTelemetryActions();
}

// --- Recording and batches ---

void TracewellReporter::recordEventWithTelemetricsID(const QString& telemetricsID, const QString& originatingFrom,
                                                     const QString& value) {
    if (isEnabled())
        recordEvent(TracewellReporterEvent::manualEvent(telemetricsID, value, originatingFrom, 0));
}

void TracewellReporter::recordTimedEventWithTelemetricsID(const QString& telemetricsID,
                                                          const QString& originatingFrom, const QString& value,
                                                          double time) {
    if (isEnabled())
        recordEvent(TracewellReporterEvent::manualEvent(telemetricsID, value, originatingFrom, time));
}

void TracewellReporter::recordEvent(const TracewellReporterEvent& event) {
    if (isPaused() && event.eventType() != TracewellReporterEvent::ManualEventType)
        return;
    d_->env.callBackQueue->async(weakly([event](TracewellReporter& self) {
        if (const auto delegate = self.d_->delegateFor(Method::RecordedEvent))
            delegate->tracewellReporterRecordedEvent(self, event);
        {
            platform::MutexLock lock(self.d_->mutex);
            if (!self.d_->currentData)
                return;
            self.d_->currentData->addEvent(event);
            self.persistBufferLocked();
        }
        self.uploadDataOverrideConfig(false);
    }));
}

void TracewellReporter::flushMetricsData() {
    if (!isEnabled())
        return;
    logDebug(QStringLiteral("Flushing events."));
    uploadDataOverrideConfig(true);
}

void TracewellReporter::pause() {
    logInfo(QStringLiteral("TracewellReporter Paused."));
    {
        platform::MutexLock lock(d_->mutex);
        d_->paused = true;
    }
    flushMetricsData();
}

void TracewellReporter::resume() {
    logInfo(QStringLiteral("TracewellReporter Resumed."));
    platform::MutexLock lock(d_->mutex);
    d_->paused = false;
}

// Exactly one caller cuts a given batch: the buffer is taken and emptied under the lock.
void TracewellReporter::uploadDataOverrideConfig(bool overrideConfig) {
    QVariantMap body;
    qsizetype count;
    bool locationChanged;
    {
        platform::MutexLock lock(d_->mutex);
        if (!d_->currentData)
            return;
        count = d_->currentData->eventCount();
        const quint64 threshold = d_->config ? d_->config->numberOfEntriesThresholdForUpload()
                                             : TracewellReporterConfig::MinimumEntriesThreshold;
        if (!((overrideConfig && count > 0) || (count > 0 && quint64(count) >= threshold)))
            return;
        body = d_->currentData->eventsJsonValue();
        locationChanged = startNewDataLocked();
    }
    uploadData(body, count);
    if (locationChanged)
        handleLocationUpdated();
}

void TracewellReporter::uploadData(const QVariantMap& body, qsizetype eventCount) {
    if (body.isEmpty()) {
        logDebug(QStringLiteral("Nothing to upload."));
        return;
    }
    const auto bytes = platform::writeJson(body);
    if (!bytes)
        return;
    logDebug(QStringLiteral("Attempting to upload events (%1 bytes)").arg(bytes->size()));
    if (const auto delegate = d_->delegateFor(Method::UploadRecordedData)) {
        d_->env.uploadQueue->async(weakly([delegate, data = *bytes](TracewellReporter& self) {
            delegate->tracewellReporterUploadRecordedData(self, data);
        }));
        logDebug(QStringLiteral("Delegated upload task to app."));
        return;
    }
    // On disk until the service accepts it: a process that ends meanwhile
    // leaves it for the next start.
    const quint64 batch = rememberBatch(*bytes);
    eventService()->uploadTelemetryData(*bytes, true, [weak = weak_from_this(), data = *bytes, eventCount, batch](
                                                          const platform::OptionalError& error) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (error) {
            self->logError(QStringLiteral("Event Upload Error: %1").arg(errorText(*error)));
            if (isRetriesExhausted(error))
                self->autoDisableTelemetry();
            return;
        }
        self->forgetBatch(batch);
        self->logDebug(QStringLiteral("%1 Events uploaded.").arg(eventCount));
        if (const auto delegate = self->d_->delegateFor(Method::DidUploadData))
            delegate->tracewellReporterDidUploadData(*self, data);
    });
}

// --- The upload timer ---

void TracewellReporter::resetUploadTimer() {
    double interval;
    {
        platform::MutexLock lock(d_->mutex);
        if (!d_->enabled || !d_->config)
            return;
        if (d_->uploadTimer)
            d_->uploadTimer->invalidate();
        d_->uploadTimer.reset();
        interval = d_->config->secondsThresholdForUploadingEntries();
        if (d_->timerRemainingTime > TracewellReporterConfig::MinimumSecondsThreshold) {
            interval = d_->timerRemainingTime;
            d_->timerRemainingTime = 0;
        }
        d_->uploadTimer = platform::Timer::repeating(d_->env.mainQueue, seconds(interval),
                                                     weakly([](TracewellReporter& self) { self.timeToUpload(); }));
    }
    logDebug(QString::asprintf("Timer scheduled in %f seconds", interval));
}

void TracewellReporter::timeToUpload() {
    logDebug(QStringLiteral("Upload timer fired."));
    d_->env.callBackQueue->async(weakly([](TracewellReporter& self) { self.uploadDataOverrideConfig(true); }));
    bool shortened;
    {
        platform::MutexLock lock(d_->mutex);
        shortened = d_->uploadTimer && d_->config &&
                    d_->uploadTimer->timeInterval() != seconds(d_->config->secondsThresholdForUploadingEntries());
    }
    // A first interval that was the time left before is followed by full periods.
    if (shortened)
        resetUploadTimer();
}

void TracewellReporter::invalidateTimer() {
    platform::MutexLock lock(d_->mutex);
    if (!d_->uploadTimer)
        return;
    d_->timerRemainingTime = std::chrono::duration<double>(d_->uploadTimer->timeUntilFire()).count();
    d_->uploadTimer->invalidate();
    d_->uploadTimer.reset();
}

// --- Accessors ---

QString TracewellReporter::location() const {
    platform::MutexLock lock(d_->mutex);
    return d_->location;
}

void TracewellReporter::setLocation(const QString& location) {
    bool update;
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->hasLocation && d_->location == location)
            return;
        d_->location = location;
        d_->hasLocation = true;
        update = d_->enabled;
    }
    if (update)
        handleLocationUpdated();
}

QString TracewellReporter::personZUID() const {
    platform::MutexLock lock(d_->mutex);
    return d_->personZUID;
}

void TracewellReporter::setPersonZUID(const QString& personZUID) {
    platform::MutexLock lock(d_->mutex);
    if (d_->personZUID == personZUID)
        return;
    d_->personZUID = personZUID;
    if (d_->enabled && d_->currentData)
        d_->currentData->setPersonZUID(personZUID);
}

QString TracewellReporter::sessionID() const {
    platform::MutexLock lock(d_->mutex);
    return d_->sessionID;
}

std::shared_ptr<TracewellReporterConfig> TracewellReporter::config() const {
    platform::MutexLock lock(d_->mutex);
    return d_->config;
}

std::shared_ptr<TracewellReporterDelegate> TracewellReporter::delegate() const {
    platform::MutexLock lock(d_->mutex);
    return d_->delegate.lock();
}

bool TracewellReporter::isEnabled() const {
    platform::MutexLock lock(d_->mutex);
    return d_->enabled;
}

bool TracewellReporter::isPaused() const {
    platform::MutexLock lock(d_->mutex);
    return d_->paused;
}

bool TracewellReporter::isAutoDisabled() const {
    platform::MutexLock lock(d_->mutex);
    return d_->autoDisabled;
}

} // namespace tracewell
