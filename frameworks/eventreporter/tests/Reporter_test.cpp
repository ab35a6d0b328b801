// The reporter against the stand-in event collection service, with every
// queue and timer in virtual time.

#include "ReporterTestSupport.h"

#include "TracewellAuthToken.h"
#include "TracewellEventService.h"
#include "TracewellReporterEvent.h"

#include "platform/Json.h"
#include "platform/gui/ApplicationActivity.h"
#include "testing/eventservice/EventCollectionService.h"

using namespace tracewell;
using namespace std::chrono_literals;
using testing_support::EventCollectionService;
using Endpoint = EventCollectionService::Endpoint;
using Method = TracewellReporterDelegate::Method;

namespace {

class ReporterFlowTest : public tracewell_testing::ReporterTest {
protected:
    void SetUp() override {
        ReporterTest::SetUp();
        config->setCustomVIP(service.host());
        config->setNumberOfEntriesThresholdForUpload(5);
        config->setSecondsThresholdForUploadingEntries(10);
        reporter = makeReporter();
    }
    // A test may end with an upload's answer on its way. It comes back as work
    // on the test's queue that holds the reporter's HTTP session, which holds
    // that queue: once the reporter is gone, the queue runs until nothing else
    // holds it.
    void TearDown() override {
        reporter.reset();
        ReporterTest::TearDown();
        EXPECT_TRUE(testing_support::waitUntil([&] {
            queue->runUntilIdle();
            return queue.use_count() == 1;
        }));
    }

    void enable() {
        reporter->enableTracewellReporterWithTracewellID(EventCollectionService::DefaultTracewellID, config, delegate);
        ASSERT_TRUE(runUntil([&] { return reporter->isEnabled(); }));
    }
    void recordManual(int count, const QString& prefix = QStringLiteral("event")) {
        for (int i = 1; i <= count; ++i)
            reporter->recordEventWithTelemetricsID(prefix + QString::number(i), QStringLiteral("TSView"), QStringLiteral("v"));
    }
    bool logged(const QString& text) {
        return runUntil([&] { return delegate->count(text) > 0; });
    }
    std::vector<testing_support::HttpServer::CapturedRequest> requestsTo(const QByteArray& pathPart) {
        std::vector<testing_support::HttpServer::CapturedRequest> found;
        for (const auto& request : service.server().requests()) {
            if (request.path.contains(pathPart))
                found.push_back(request);
        }
        return found;
    }
    void post(const QString& notification) {
        platform::NotificationCenter::defaultCenter().post(notification);
        queue->runUntilIdle();
    }
    QVariant stored(const QString& key) {
        return platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    }

    EventCollectionService service;
    std::shared_ptr<TracewellReporterConfig> config = std::make_shared<TracewellReporterConfig>();
    std::shared_ptr<tracewell_testing::RecordingDelegate> delegate = std::make_shared<tracewell_testing::RecordingDelegate>();
    std::shared_ptr<TracewellReporter> reporter;
};

} // namespace

// Throttle check, configuration and session metadata open the session; manual
// events before that are dropped; the fifth event cuts one batch of five.
TEST_F(ReporterFlowTest, EnableThenOneBatchOfFive) {
    recordManual(2, QStringLiteral("early"));
    enable();
    const auto requests = service.server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/api/v2/cid/service/throttleCheck");
    EXPECT_EQ(requests[0].header("X-Corvana-Tracewell-ID"), EventCollectionService::DefaultTracewellID.toUtf8());
    EXPECT_EQ(requests[1].target, "/api/v2/cid/config/TracewellReporterConfig?platform=OS%20X&clientVersion=2.0");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].path, "/api/v2/cid/service/Session/" + reporter->sessionID().toUtf8());
    EXPECT_EQ(requests[2].header("Authorization"), "jwt-1");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/json");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(reporter->sessionID()).hasMatch());
    ASSERT_EQ(service.sessions().size(), 1u);
    EXPECT_EQ(service.sessions()[0].metadata.value("deviceId"), QVariant("C02TEST123"));

    recordManual(4);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->count(QStringLiteral("Attempting to upload events")), 0);
    recordManual(1, QStringLiteral("fifth"));
    ASSERT_TRUE(runUntil([&] { return service.batches().size() == 1; }));
    const auto batch = service.batches()[0];
    EXPECT_EQ(batch.sessionId, reporter->sessionID());
    QStringList ids;
    for (const QVariant& event : batch.events)
        ids.append(event.toMap().value("telemetricsId").toString());
    EXPECT_EQ(ids.join(' '), QStringLiteral("event1 event2 event3 event4 fifth1"));
    EXPECT_TRUE(logged(QStringLiteral("TracewellReporter Debug: 5 Events uploaded.")));

    // An empty buffer sends nothing.
    reporter->flushMetricsData();
    queue->runUntilIdle();
    EXPECT_EQ(delegate->count(QStringLiteral("Flushing events.")), 1);
    EXPECT_EQ(delegate->count(QStringLiteral("Attempting to upload events (")), 1);
}

// Three 500s in a row exhaust the shared counter: the batch fails with -100
// and the reporter switches itself off; every later request fails at once.
TEST_F(ReporterFlowTest, ThreeServerErrorsDisableTheReporter) {
    enable();
    service.failNext(Endpoint::Events, 500, 3);
    recordManual(5);
    ASSERT_TRUE(logged(QStringLiteral("Tracewell reporter auto-disabled")));
    EXPECT_EQ(service.requestCount(Endpoint::Events), 3);
    EXPECT_EQ(delegate->count(QStringLiteral("Retrying request")), 3);
    bool found = false;
    for (const QString& line : delegate->lines())
        found |= line.startsWith(QStringLiteral("2 TracewellReporter Error: Event Upload Error: Error Domain=com.corvana.qor.TracewellReporter Code=-100"));
    EXPECT_TRUE(found);
    EXPECT_TRUE(reporter->isAutoDisabled());
    EXPECT_FALSE(reporter->isEnabled());
    EXPECT_TRUE(reporter->sessionID().isEmpty());

    platform::OptionalError failure;
    bool answered = false;
    reporter->eventService()->uploadTelemetryData("{}", true, [&](const platform::OptionalError& error) {
        failure = error;
        answered = true;
    });
    EXPECT_TRUE(answered);  // at once, on this thread
    EXPECT_EQ(failure->code(), TracewellEventService::RetriesExhaustedCode);
    EXPECT_EQ(service.requestCount(Endpoint::Events), 3);
}

// A 401 drops the token; the retry first fetches a new one through the
// configuration, on the same queue, then goes through.
TEST_F(ReporterFlowTest, UnauthorizedFetchesANewTokenOnce) {
    enable();
    ASSERT_EQ(service.requestCount(Endpoint::Config), 1);
    service.revokeTokens();
    recordManual(5);
    ASSERT_TRUE(runUntil([&] { return service.batches().size() == 1; }));
    EXPECT_EQ(service.requestCount(Endpoint::Config), 2);
    EXPECT_EQ(service.requestCount(Endpoint::Events), 2);
    const auto posts = requestsTo("/events");
    EXPECT_EQ(posts.back().header("Authorization"), QByteArray("jwt-") + QByteArray::number(service.tokensIssued()));
    EXPECT_EQ(delegate->count(QStringLiteral("Authentication Error when uploading to Tracewell.")), 1);
    EXPECT_EQ(delegate->count(QStringLiteral("Fetching new JWT using TracewellID...")), 1);
    for (const QString& line : delegate->lines())
        EXPECT_FALSE(line.contains(QStringLiteral("jwt-"))) << line.toStdString();
}

// The service can order the reporter off; enabling again once it allows it
// opens a new session.
TEST_F(ReporterFlowTest, ForceDisableThenReEnableOpensASession) {
    service.setRemoteConfig({{"forceDisableTelemetry", true}});
    reporter->enableTracewellReporterWithTracewellID(EventCollectionService::DefaultTracewellID, config, delegate);
    ASSERT_TRUE(logged(QStringLiteral("Tracewell reporter auto-disabled")));
    EXPECT_TRUE(delegate->count(QStringLiteral("Force Disable Telemetry from Tracewell Server.")) == 1);
    EXPECT_TRUE(reporter->isAutoDisabled());
    EXPECT_TRUE(service.sessions().empty());

    service.setRemoteConfig({});
    enable();
    EXPECT_FALSE(reporter->isAutoDisabled());
    EXPECT_TRUE(logged(QStringLiteral("Tracewell reporter auto-enabled. SessionID: ") + reporter->sessionID()));
    ASSERT_EQ(service.sessions().size(), 1u);
    EXPECT_EQ(service.sessions()[0].sessionId, reporter->sessionID());
    EXPECT_TRUE(logged(QStringLiteral("Unknown device configs will be masked")));

    // A refused throttle check leaves the reporter off.
    reporter->disableTracewellReporter();
    service.setAllowEvents(false);
    reporter->resetSession();
    EXPECT_TRUE(logged(QStringLiteral("auto-disabled because of throttling by Tracewell Server.")));
    EXPECT_FALSE(reporter->isEnabled());
}

// The session's answer that comes after the reporter was switched off (here
// from the log line that follows the session's start, while its metadata is on
// its way) leaves the reporter off.
TEST_F(ReporterFlowTest, ASessionAnsweredAfterADisableEnablesNothing) {
    class DisablingDelegate : public tracewell_testing::RecordingDelegate {
    public:
        std::function<void(const QString&)> onLine;
        void tracewellReporterLogMessage(TracewellReporter* reporter, const QString& message, unsigned level) override {
            RecordingDelegate::tracewellReporterLogMessage(reporter, message, level);
            if (onLine)
                onLine(message);
        }
    };
    auto disabling = std::make_shared<DisablingDelegate>();
    QString closedSession;
    disabling->onLine = [&](const QString& line) {
        if (closedSession.isEmpty() && line.contains(QStringLiteral("Info: SessionID: "))) {
            closedSession = reporter->sessionID();
            reporter->disableTracewellReporter();
        }
    };
    reporter->enableTracewellReporterWithTracewellID(EventCollectionService::DefaultTracewellID, config, disabling);
    ASSERT_TRUE(runUntil([&] {
        return disabling->count(QStringLiteral("Session metadata of closed session (%1) uploaded.").arg(closedSession)) == 1;
    }));
    ASSERT_EQ(service.sessions().size(), 1u);
    EXPECT_EQ(service.sessions()[0].sessionId, closedSession);
    EXPECT_FALSE(reporter->isEnabled());
    EXPECT_TRUE(reporter->sessionID().isEmpty());
    EXPECT_EQ(disabling->count(QStringLiteral("Session metadata uploaded.")), 0);
}

// A delegate that uploads itself gets every batch in place of the service.
TEST_F(ReporterFlowTest, DelegateCanTakeOverTheUploads) {
    delegate->methods.append(Method::UploadRecordedData);
    enable();
    EXPECT_EQ(delegate->count(QStringLiteral("Delegate is going to upload logs.")), 1);
    recordManual(5);
    ASSERT_TRUE(runUntil([&] { return delegate->uploads().size() == 1; }));
    const QVariantMap body = platform::parseJson(delegate->uploads()[0]).value().toMap();
    EXPECT_EQ(body.value("sessionId"), QVariant(reporter->sessionID()));
    EXPECT_EQ(body.value("osxEvents").toList().size(), 5);
    EXPECT_EQ(service.requestCount(Endpoint::Events), 0);
}

TEST_F(ReporterFlowTest, PausedReporterRecordsManualEventsOnly) {
    enable();
    reporter->pause();
    for (int i = 0; i < 3; ++i) {
        TracewellReporterEvent captured(QStringLiteral("NSButton_Main_save"), QStringLiteral("Save"), QStringLiteral("NSButton"));
        captured.setActionName(QStringLiteral("save:"));
        reporter->recordEvent(captured);
    }
    recordManual(5);
    ASSERT_TRUE(runUntil([&] { return service.batches().size() == 1; }));
    const auto batches = service.batches();  // kept: the loop runs over a member of the copy
    for (const QVariant& event : batches[0].events)
        EXPECT_EQ(event.toMap().value("eventType"), QVariant("Manual"));
    reporter->resume();
    EXPECT_FALSE(reporter->isPaused());
}

// The timer keeps the time that was left when the application resigned
// active, and goes back to full periods after that first tick.
TEST_F(ReporterFlowTest, UploadTimerAcrossResignAndBecomeActive) {
    config->setSecondsThresholdForUploadingEntries(60);
    config->setNumberOfEntriesThresholdForUpload(100);
    enable();
    const auto ticks = [&] { return delegate->count(QStringLiteral("Upload timer fired.")); };
    recordManual(1);
    queue->advance(18s);
    post(platform::ApplicationActivity::DidResignActiveNotification);
    queue->advance(100s);
    EXPECT_EQ(ticks(), 0);
    post(platform::ApplicationActivity::DidBecomeActiveNotification);
    queue->advance(41s);
    EXPECT_EQ(ticks(), 0);
    queue->advance(1s);
    EXPECT_EQ(ticks(), 1);
    ASSERT_TRUE(runUntil([&] { return service.batches().size() == 1; }));
    queue->advance(59s);
    EXPECT_EQ(ticks(), 1);
    queue->advance(1s);
    EXPECT_EQ(ticks(), 2);

    // With 3 s left, the next tick comes after a full period.
    queue->advance(57s);
    post(platform::ApplicationActivity::DidResignActiveNotification);
    post(platform::ApplicationActivity::DidBecomeActiveNotification);
    queue->advance(59s);
    EXPECT_EQ(ticks(), 2);
    queue->advance(1s);
    EXPECT_EQ(ticks(), 3);

    // The same period again leaves the timer alone; a new one restarts it at once.
    queue->advance(30s);
    config->setSecondsThresholdForUploadingEntries(60);
    queue->advance(30s);
    EXPECT_EQ(ticks(), 4);
    queue->advance(10s);
    config->setSecondsThresholdForUploadingEntries(20);
    queue->advance(19s);
    EXPECT_EQ(ticks(), 4);
    queue->advance(1s);
    EXPECT_EQ(ticks(), 5);
}

// In the app-id kind the host's delegate supplies the token; it never
// reaches a log line. A delegate that never answers holds nothing up: the
// request fails after 60 s.
TEST_F(ReporterFlowTest, AppIDKindTakesItsTokenFromTheDelegate) {
    service.acceptZ4Token(QStringLiteral("z4-secret"));
    delegate->methods.append(Method::NeedsAuthToken);
    delegate->tokenProvider = [](TracewellReporter&, auto completion) {
        completion(std::make_shared<TracewellAuthToken>(QStringLiteral("z4-secret"), 3'600'000), std::nullopt);
    };
    reporter->enableTracewellReporterWithAppID(42, 7, config, delegate);
    ASSERT_TRUE(runUntil([&] { return reporter->isEnabled(); }));
    const auto requests = service.server().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/api/v1-1/service/throttleCheck");
    EXPECT_EQ(requests[1].target, "/api/config/TracewellReporterConfig?platform=OS%20X&clientVersion=1.1.5");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("X-Corvana-KOSSA-Z4-Token"), "z4-secret");
        EXPECT_EQ(request.header("X-Corvana-Client-App-ID"), "42");
        EXPECT_EQ(request.header("X-Corvana-Tracewell-Module-ID"), "7");
    }
    EXPECT_EQ(delegate->count(QStringLiteral("App provided Z4 token (hidden) valid for 3600 seconds")), 1);
    for (const QString& line : delegate->lines())
        EXPECT_FALSE(line.contains(QStringLiteral("z4-secret"))) << line.toStdString();
}

TEST_F(ReporterFlowTest, TokenWaitEndsAfterSixtySeconds) {
    delegate->methods.append(Method::NeedsAuthToken);
    TracewellReporterDelegate::AuthTokenCompletion late;
    delegate->tokenProvider = [&](TracewellReporter&, auto completion) { late = std::move(completion); };
    reporter->enableTracewellReporterWithAppID(42, config, delegate);
    queue->runUntilIdle();
    ASSERT_TRUE(late);
    queue->advance(59s);
    EXPECT_EQ(delegate->count(QStringLiteral("Tracewell Reporter Disabled.")), 0);
    queue->advance(1s);
    EXPECT_EQ(delegate->count(QStringLiteral("Tracewell Reporter Disabled.")), 1);
    EXPECT_TRUE(delegate->lines().filter(QStringLiteral("Error when checking if telemetry can be enabled")).join(' ').contains(
        QStringLiteral("Code=-1001")));
    // A token that comes later sends nothing for the request that gave up.
    late(std::make_shared<TracewellAuthToken>(QStringLiteral("z4"), 0), std::nullopt);
    queue->runUntilIdle();
    EXPECT_EQ(service.server().requestCount(), 0u);
}

// A wait that timed out leaves no waiter behind: the next request asks for a
// token again rather than waiting for an answer that never comes.
TEST_F(ReporterFlowTest, TheRequestAfterATimedOutTokenWaitAsksAgain) {
    delegate->methods.append(Method::NeedsAuthToken);
    int asked = 0;
    delegate->tokenProvider = [&](TracewellReporter&, auto) { ++asked; };
    reporter->enableTracewellReporterWithAppID(42, config, delegate);
    queue->runUntilIdle();
    EXPECT_EQ(asked, 1);
    queue->advance(60s);
    EXPECT_EQ(delegate->count(QStringLiteral("Tracewell Reporter Disabled.")), 1);
    reporter->enableTracewellReporterWithAppID(42, config, delegate);
    queue->runUntilIdle();
    EXPECT_EQ(asked, 2);
}

TEST_F(ReporterFlowTest, SecondEnableResetAndLocation) {
    reporter->resetSession();
    EXPECT_EQ(delegate->count(QStringLiteral("Can't Reset")), 0);  // no delegate yet: the system log has it
    enable();
    reporter->enableTracewellReporterWithTracewellID(QStringLiteral("other"), config, delegate);
    queue->runUntilIdle();
    EXPECT_EQ(delegate->count(QStringLiteral("TracewellReporter (v2.0.3) enabled. TracewellID (other)")), 1);
    EXPECT_EQ(service.requestCount(Endpoint::Throttle), 1);

    reporter->setLocation(QStringLiteral("Branch 12"));
    reporter->setLocation(QStringLiteral("Branch 12"));
    ASSERT_TRUE(runUntil([&] { return service.sessions().size() == 2; }));
    queue->runUntilIdle();
    EXPECT_EQ(delegate->count(QStringLiteral("Uploading Session metadata because of location change.")), 1);
    EXPECT_EQ(service.sessions()[1].metadata.value("location").toMap().value("appContext"), QVariant("Branch 12"));

    const QString first = reporter->sessionID();
    recordManual(2);
    queue->runUntilIdle();
    reporter->resetSession();
    // The old session's batch and the new session's start go out side by
    // side: either can reach the service first.
    ASSERT_TRUE(runUntil([&] { return reporter->isEnabled() && service.sessions().size() == 3 && !service.batches().empty(); }));
    EXPECT_NE(reporter->sessionID(), first);
    ASSERT_EQ(service.batches().size(), 1u);
    EXPECT_EQ(service.batches()[0].sessionId, first);
}

// A session closed while its batch is on its way: the next session's start
// sends only what an earlier process left, not that batch a second time.
TEST_F(ReporterFlowTest, ABatchOnItsWayIsNotSentAgainByTheNextSessionsStart) {
    enable();
    recordManual(2);
    queue->runUntilIdle();
    service.stallNext(Endpoint::Events);
    reporter->resetSession();
    ASSERT_TRUE(runUntil([&] {
        return reporter->isEnabled() && service.requestCount(Endpoint::Config) == 2 &&
               service.requestCount(Endpoint::Events) >= 1;
    }));
    queue->runUntilIdle();
    EXPECT_EQ(service.requestCount(Endpoint::Events), 1);
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->objectForKey(reporter->unsentBatchesKey()).toList().size(), 1);
}

// The unsent events follow the buffer in the user defaults; the crash marker
// stands while the application is active with an open session.
TEST_F(ReporterFlowTest, UnsentEventsAndCrashMarkerFollowTheSession) {
    config->setTracewellEnvironment(TracewellReporterConfig::Production);
    enable();
    EXPECT_EQ(reporter->residueEventsKey(), QStringLiteral("TracewellResidueEvents_PROD"));
    EXPECT_EQ(stored(QStringLiteral("TracewellCrashedSessionIDKey_PROD")), QVariant(reporter->sessionID()));
    recordManual(2);
    queue->runUntilIdle();
    const QVariantMap residue = platform::parseJson(stored(reporter->residueEventsKey()).toByteArray()).value().toMap();
    EXPECT_EQ(residue.value("sessionId"), QVariant(reporter->sessionID()));
    EXPECT_EQ(residue.value("osxEvents").toList().size(), 2);

    active = false;
    post(platform::ApplicationActivity::DidResignActiveNotification);
    EXPECT_FALSE(stored(reporter->crashedSessionsKey()).isValid());
    active = true;
    post(platform::ApplicationActivity::DidBecomeActiveNotification);
    EXPECT_TRUE(stored(reporter->crashedSessionsKey()).isValid());

    reporter->flushMetricsData();
    queue->runUntilIdle();
    EXPECT_FALSE(stored(reporter->residueEventsKey()).isValid());
    post(platform::ApplicationActivity::WillTerminateNotification);
    EXPECT_FALSE(stored(reporter->crashedSessionsKey()).isValid());
}

// What an earlier process left is sent at the next start, once: the crash
// notice, the host's crash report and the unsent events as they were stored.
TEST_F(ReporterFlowTest, NextStartSubmitsWhatTheLastOneLeftOnce) {
    const QByteArray leftOver = R"({"osxEvents":[{"telemetricsId":"old"}],"sessionId":"OLDSESSION"})";
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->setObject(QStringLiteral("OLDSESSION"), QStringLiteral("TracewellCrashedSessionIDKey_UAT")).ok());
    ASSERT_TRUE(defaults->setObject(leftOver, QStringLiteral("TracewellResidueEvents_UAT")).ok());
    delegate->methods.append(Method::CrashReportForPreviousSession);
    delegate->crashReport = QStringLiteral("frame 0\nframe 1");

    enable();
    ASSERT_TRUE(runUntil([&] { return service.batches().size() == 2 && service.crashedSessions().size() == 1; }));
    EXPECT_EQ(service.crashedSessions(), QStringList{QStringLiteral("OLDSESSION")});
    const auto batches = service.batches();
    const auto stored = std::find_if(batches.begin(), batches.end(), [&](const auto& b) { return b.body == leftOver; });
    ASSERT_NE(stored, batches.end());
    const auto report = std::find_if(batches.begin(), batches.end(), [&](const auto& b) { return b.body != leftOver; });
    EXPECT_EQ(report->sessionId, QStringLiteral("OLDSESSION"));
    EXPECT_EQ(report->events[0].toMap().value("telemetricsId"), QVariant("Application_Crash_StackSymbols"));
    EXPECT_EQ(report->events[0].toMap().value("action"), QVariant("Crash"));
    EXPECT_EQ(report->events[0].toMap().value("telemetricsValue"), QVariant("frame 0\nframe 1"));
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("TracewellResidueEvents_UAT")).isValid());

    // A later start, after this one ended normally, finds nothing more to send.
    post(platform::ApplicationActivity::WillTerminateNotification);
    auto next = makeReporter();
    next->enableTracewellReporterWithTracewellID(EventCollectionService::DefaultTracewellID, config, delegate);
    ASSERT_TRUE(runUntil([&] { return next->isEnabled(); }));
    EXPECT_EQ(service.batches().size(), 2u);
    EXPECT_EQ(service.crashedSessions().size(), 1);
}

// The session's metadata names the wireless network, asked over the system
// bus: on the upload queue, never on the queue that asked for the upload (the
// main one when a location change or a configuration does).
TEST_F(ReporterFlowTest, TheWirelessNetworkIsAskedOnTheUploadQueue) {
    const auto uploads = platform::ManualQueue::create(QStringLiteral("uploads"));
    bool runningUploads = false;
    int asked = 0;
    int askedElsewhere = 0;
    auto sources = tracewell_testing::deviceSources();
    sources.networkName = [&] {
        ++asked;
        askedElsewhere += !runningUploads;
        return std::optional<QString>(QStringLiteral("office"));
    };
    TracewellReporterDevice::setCurrentDeviceForTesting(std::make_shared<TracewellReporterDevice>(sources));
    TracewellReporter::Environment env;
    env.mainQueue = env.callBackQueue = env.serviceQueue = env.delegateQueue = queue;
    env.uploadQueue = uploads;
    env.applicationIsActive = [] { return true; };
    reporter = std::make_shared<TracewellReporter>(env);
    TracewellReporter::setSharedInstanceForTesting(reporter);

    reporter->enableTracewellReporterWithTracewellID(EventCollectionService::DefaultTracewellID, config, delegate);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        queue->runUntilIdle();
        runningUploads = true;
        uploads->runUntilIdle();
        runningUploads = false;
        return reporter->isEnabled();
    }));
    EXPECT_GE(asked, 1);
    EXPECT_EQ(askedElsewhere, 0);
    ASSERT_EQ(service.sessions().size(), 1u);
    reporter.reset();
    uploads->runUntilIdle();
}
