// Reachability: the platform stand-in and the service's checks.

#include "ServiceTestSupport.h"

#include "VQServiceError.h"

#include "platform/Reachability.h"

namespace service_test {
namespace {

using platform::Reachability;
using M = VQServiceDelegate::Method;

TEST(ReachabilityStandIn, LoopbackIsLocalAndDirect) {
    EXPECT_EQ(Reachability::check("127.0.0.1"),
              Reachability::Reachable | Reachability::IsLocalAddress | Reachability::IsDirect);
    EXPECT_EQ(Reachability::check(""), 0u);
    EXPECT_EQ(Reachability::withName(""), nullptr);
}

TEST(ReachabilityStandIn, ScheduledTargetReportsItsFirstResultAndChanges) {
    auto queue = platform::SerialQueue::create("reports");
    auto target = Reachability::withName("127.0.0.1");
    Monitor monitor;
    QList<Reachability::Flags> seen;
    target->setCallback([&](Reachability::Flags flags) { monitor.update([&] { seen.append(flags); }); });
    ASSERT_TRUE(target->scheduleOnQueue(queue));
    EXPECT_FALSE(target->scheduleOnQueue(queue));

    ASSERT_TRUE(monitor.waitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.first(), Reachability::Reachable | Reachability::IsLocalAddress | Reachability::IsDirect);

    Reachability::setInjectedFlags("127.0.0.1", 0);
    EXPECT_EQ(target->flags(), 0u);
    ASSERT_TRUE(monitor.waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last(), 0u);

    target->unschedule();
    Reachability::setInjectedFlags("127.0.0.1", Reachability::Reachable);
    queue->sync([] {});  // a report would have been queued before this
    Reachability::clearInjectedFlags();
    std::lock_guard lock(monitor.mutex());
    EXPECT_EQ(seen.size(), 2);
}

TEST(ReachabilityFlags, Text) {
    const std::pair<quint32, const char*> table[] = {
        {Reachability::Reachable | Reachability::IsDirect, "-R ------d"},
        {0, "-- -------"},
        {0x2 | 0x1 | 0x4 | 0x8 | 0x10 | 0x20 | 0x10000 | 0x20000, "-R tcCiDld"},
        {Reachability::ConnectionRequired | Reachability::IsLocalAddress, "-- -c---l-"},
    };
    for (const auto& [flags, text] : table)
        EXPECT_EQ(VQService::_reachabilityFlagsAsString(flags), text);
}

class ServiceReachabilityTest : public ServiceFixture {
protected:
    void TearDown() override { Reachability::clearInjectedFlags(); }

    // Starts monitoring and waits until the target exists.
    void startMonitoring() {
        service->startReachabilityMonitoring();
        service->reachabilityCheckerQ()->sync([] {});
    }
    VQServiceRequestPtr plain() {
        auto request = std::make_shared<VQServiceRequest>("items", VQServiceRequest::GET);
        request->needsAuthentication = false;
        return request;
    }
};

TEST_F(ServiceReachabilityTest, UnreachableHostFailsTheSendAtOnce) {
    const std::pair<quint32, bool> table[] = {
        {Reachability::Reachable, true},
        {Reachability::Reachable | Reachability::IsLocalAddress | Reachability::IsDirect, true},
        {Reachability::Reachable | Reachability::TransientConnection, true},
        {Reachability::Reachable | Reachability::ConnectionRequired, false},
        {Reachability::Reachable | Reachability::InterventionRequired, false},
        {0, false},
    };
    service = makeService();
    startMonitoring();
    for (const auto& [flags, reachable] : table) {
        Reachability::setInjectedFlags("127.0.0.1", flags);
        auto recorder = CompletionRecorder::create();
        const auto operation = service->sendServiceRequest(plain(), recorder->handler());
        EXPECT_EQ(bool(operation), reachable) << flags;
        if (reachable) {
            EXPECT_EQ(recorder->wait().status(), 200);
            continue;
        }
        const Completion failed = recorder->snapshot();  // called before the send returned
        EXPECT_EQ(failed.calls, 1);
        ASSERT_TRUE(failed.error);
        EXPECT_EQ(failed.error->domain(), VQServiceErrorDomain);
        EXPECT_EQ(failed.error->code(), -1);
        EXPECT_EQ(failed.error->localizedDescription(),
                  "Service host is not reachable. Please check your internet connection.");
    }
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_TRUE(delegate->waitForLine(
        "3 Host 127.0.0.1 is not reachable. Rechability Flags: -R -c-----"));
}

TEST_F(ServiceReachabilityTest, RequestsResentAfterAnExpiryThatCannotGoReachTheirOwnCallers) {
    server.route("GET", "/api/items", [](const HttpServer::CapturedRequest&) {
        // The network goes away with the refusal, before the requests go again.
        Reachability::setInjectedFlags("127.0.0.1", 0);
        return HttpServer::Reply::text(401);
    });
    HttpServer::Reply slow = HttpServer::Reply::text(200, "slow");
    slow.delay = 400ms;
    server.route("GET", "/api/slow", slow);
    Reachability::setInjectedFlags("127.0.0.1", Reachability::Reachable);
    service = makeService();
    startMonitoring();

    auto running = send(service, "slow");
    ASSERT_TRUE(server.waitForRequests(2));  // auth, slow
    auto refused = send(service, "items");

    for (const auto& recorder : {refused, running}) {
        const Completion done = recorder->wait();
        ASSERT_TRUE(done.error);
        EXPECT_EQ(done.error->domain(), VQServiceErrorDomain);
        EXPECT_EQ(done.error->code(), VQServiceErrorHostNotReachable);
    }
    EXPECT_EQ(refused->snapshot().calls, 1);
    EXPECT_EQ(running->snapshot().calls, 1);
}

TEST_F(ServiceReachabilityTest, WithoutMonitoringTheRequestIsSent) {
    Reachability::setInjectedFlags("127.0.0.1", 0);
    service = makeService();
    auto recorder = CompletionRecorder::create();
    ASSERT_TRUE(service->sendServiceRequest(plain(), recorder->handler()));
    EXPECT_EQ(recorder->wait().status(), 200);
}

TEST_F(ServiceReachabilityTest, ChangesReachTheDelegateAndTheSemaphore) {
    auto mainQueue = platform::SerialQueue::create("main");
    environment.mainQueue = mainQueue;
    delegate->methods.insert(M::HostBecameReachable);
    Reachability::setInjectedFlags("127.0.0.1", Reachability::Reachable);
    service = makeService();
    auto semaphore = std::make_shared<VQService::ReachabilitySemaphore>(0);
    service->setReachabilitySemaphore(semaphore);
    startMonitoring();

    // The first result, then a change to unreachable.
    EXPECT_TRUE(semaphore->try_acquire_for(Patience));
    Reachability::setInjectedFlags("127.0.0.1", Reachability::ConnectionRequired);
    EXPECT_TRUE(semaphore->try_acquire_for(Patience));
    ASSERT_TRUE(delegate->monitor.waitFor([&] { return delegate->reachability.size() == 2; }));
    EXPECT_EQ(delegate->read(&RecordingDelegate::reachability), (QStringList{"127.0.0.1 yes", "127.0.0.1 no"}));
    EXPECT_TRUE(delegate->waitForLine("0 Reachability changed to: -- -c-----"));

    // A second start changes nothing; disabling stops the reports.
    service->startReachabilityMonitoring();
    service->disableReachabilityChecks();
    Reachability::setInjectedFlags("127.0.0.1", Reachability::Reachable);
    mainQueue->sync([] {});
    EXPECT_FALSE(semaphore->try_acquire());
    ASSERT_TRUE(delegate->waitForLine("0 Reachability monitoring disabled."));
    EXPECT_EQ(delegate->logLines().count("0 Reachability monitoring started..."), 1);
}

TEST_F(ServiceReachabilityTest, ChangesAreLoggedWithoutTheDelegateMethod) {
    environment.mainQueue = platform::SerialQueue::create("main");
    Reachability::setInjectedFlags("127.0.0.1", 0);
    service = makeService();
    startMonitoring();
    EXPECT_TRUE(delegate->waitForLine("0 127.0.0.1 not reachable."));
    service->disableReachabilityChecks();
    service->disableReachabilityChecks();
    // A line that comes after them proves that only one was written.
    service->startReachabilityMonitoring();
    ASSERT_TRUE(delegate->monitor.waitFor(
        [&] { return delegate->lines.count("0 Reachability monitoring started...") == 2; }));
    EXPECT_EQ(delegate->logLines().count("0 Reachability monitoring disabled."), 1);
}

TEST_F(ServiceReachabilityTest, HostlessBaseURLCannotBeWatched) {
    service = makeService([](VQServiceConfig& config) { config.baseURL = "relative/"; });
    startMonitoring();
    EXPECT_TRUE(delegate->waitForLine("3 Not able to create reachability instance."));
}

} // namespace
} // namespace service_test
