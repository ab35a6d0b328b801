#include "app/NativeBridge/http/PasswellAuthenticator.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/ManualQueue.h"
#include "platform/Value.h"
#include "platform/session/FakeDistributedNotificationCenter.h"
#include "platform/session/FakePasswellFramework.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tessera;
using platform::FakePasswellFramework;
using tessera::test_support::LogCapture;
using testing_support::Event;
using testing_support::Slot;
using testing_support::waitUntil;

namespace {

using namespace std::chrono_literals;

struct Delivery {
    std::optional<QString> accountName;
    std::optional<QString> ticket;
    platform::OptionalError error;
    std::thread::id thread;
};

class AuthenticatorTest : public ::testing::Test {
protected:
    testing_support::TemporaryHome home;  // where the diagnostics logger writes
    LogCapture log;
    std::shared_ptr<platform::ManualQueue> main = platform::ManualQueue::create(QStringLiteral("main"));
    std::shared_ptr<platform::ManualQueue> timers = platform::ManualQueue::create(QStringLiteral("timers"));
    std::shared_ptr<platform::FakeDistributedNotificationCenter> center = std::make_shared<platform::FakeDistributedNotificationCenter>();
    platform::NotificationCenter notifications;
    std::shared_ptr<FakePasswellFramework> framework;
    std::shared_ptr<PasswellAuthenticator> authenticator;

    std::mutex mutex;
    std::vector<platform::Notification> posted;

    // `frameworkQueue`: where the framework answers; a serial queue of its own when null.
    void make(int environment = 0, platform::QueuePtr frameworkQueue = nullptr) {
        framework = std::make_shared<FakePasswellFramework>(std::move(frameworkQueue), center);
        PasswellAuthenticator::Environment services;
        services.framework = framework;
        services.distributedCenter = center;
        services.notificationCenter = &notifications;
        services.mainQueue = main;
        services.timerQueue = timers;
        authenticator = PasswellAuthenticator::create(environment, 4711, QStringLiteral("12345678901234567"), services);
        notifications.addObserver(QString(), nullptr, [this](const platform::Notification& notification) {
            std::lock_guard lock(mutex);
            posted.push_back(notification);
        });
    }

    QStringList postedNames() {
        std::lock_guard lock(mutex);
        QStringList names;
        for (const auto& notification : posted)
            names.append(notification.name);
        return names;
    }

    PasswellAuthenticator::Completion deliverTo(Slot<Delivery>& slot) {
        return [&slot](const std::optional<QString>& name, const std::optional<QString>& ticket, const platform::OptionalError& error) {
            slot.put(Delivery{name, ticket, error, std::this_thread::get_id()});
        };
    }

    // Hands a broadcast over as another process would, and runs the main
    // queue's work once it has arrived.
    void broadcast(const QString& name, const QVariantMap& userInfo) {
        const std::size_t before = main->pendingCount();
        center->receive(name, QString(), userInfo);
        ASSERT_TRUE(waitUntil([&] { return main->pendingCount() > before; }));
        main->runUntilIdle();
    }
};

} // namespace

TEST_F(AuthenticatorTest, OffTheMainQueueTheCallWaitsForTheTicketAndAnswersOnTheCallersThread) {
    make();
    framework->setHolding(true);
    Slot<Delivery> delivered;
    Event returned;
    std::thread caller([&] {
        authenticator->authenticateUser(std::nullopt, deliverTo(delivered));
        returned.set();
    });
    const std::thread::id callerId = caller.get_id();
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    EXPECT_FALSE(returned.isSet());
    EXPECT_TRUE(authenticator->isAuthenticationInProgress());
    ASSERT_TRUE(framework->answerHeld(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T-1"))));
    ASSERT_TRUE(returned.wait());
    caller.join();

    const auto delivery = delivered.wait();
    ASSERT_TRUE(delivery);
    EXPECT_EQ(delivery->accountName, QStringLiteral("advisor"));
    EXPECT_EQ(delivery->ticket, QStringLiteral("T-1"));
    EXPECT_FALSE(delivery->error);
    EXPECT_EQ(delivery->thread, callerId);
    EXPECT_EQ(authenticator->serviceTicket(), QByteArray("T-1"));
    EXPECT_FALSE(authenticator->isAuthenticationInProgress());

    const auto requests = framework->authentications();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].request.canUseFallbackAuth);
    EXPECT_EQ(requests[0].request.fallbackAuthClientParameters.value(platform::PasswellClientMessageAppIDKey).toLongLong(), 4711);
    EXPECT_EQ(requests[0].context.appID, 4711);
    EXPECT_EQ(requests[0].context.environment, 0);
    EXPECT_FALSE(log.contains(QStringLiteral("T-1"))) << "tickets never reach a log line";
}

TEST_F(AuthenticatorTest, OnTheMainQueueTheCallReturnsAtOnceAndTheAnswerComesFromTheFramework) {
    make();
    framework->setHolding(true);
    Slot<Delivery> delivered;
    main->async([&] { authenticator->authenticateUser(std::nullopt, deliverTo(delivered)); });
    main->runUntilIdle();
    EXPECT_EQ(framework->heldCount(), 1u);
    EXPECT_FALSE(delivered.isSet());
    framework->answerHeld(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T-2")));
    const auto delivery = delivered.wait();
    ASSERT_TRUE(delivery);
    EXPECT_EQ(delivery->ticket, QStringLiteral("T-2"));
    EXPECT_NE(delivery->thread, std::this_thread::get_id()) << "on the framework's queue";
}

TEST_F(AuthenticatorTest, ASecondRequestWhileOneIsUnderWayTakesItsAnswerAndTheFirstCompletionIsNeverCalled) {
    make();
    framework->setHolding(true);
    Slot<Delivery> first;
    Slot<Delivery> second;
    std::thread waiting([&] { authenticator->authenticateUser(std::nullopt, deliverTo(first)); });
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    std::thread later([&] { authenticator->authenticateUser(std::nullopt, deliverTo(second)); });
    later.join();  // returns at once
    EXPECT_FALSE(second.isSet());
    framework->answerHeld(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T-3")));
    waiting.join();
    const auto delivery = second.wait();
    ASSERT_TRUE(delivery);
    EXPECT_EQ(delivery->ticket, QStringLiteral("T-3"));
    EXPECT_FALSE(first.isSet());
    EXPECT_EQ(framework->authentications().size(), 1);
}

TEST_F(AuthenticatorTest, AWaitThatTimesOutLetsTheCallerGoAndALaterRequestAsksAgain) {
    make();
    framework->setHolding(true);
    Slot<Delivery> delivered;
    Event returned;
    std::thread caller([&] {
        authenticator->authenticateUser(std::nullopt, deliverTo(delivered));
        returned.set();
    });
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    timers->advance(59s);
    EXPECT_FALSE(returned.isSet());
    timers->advance(1s);
    ASSERT_TRUE(returned.wait());
    caller.join();
    const auto delivery = delivered.wait();
    ASSERT_TRUE(delivery);
    EXPECT_FALSE(delivery->ticket);
    EXPECT_TRUE(log.contains(QStringLiteral("[authenticateUser(_:completionHandler:)] Authentication Semaphore Timeout..")));
    EXPECT_FALSE(authenticator->isAuthenticationInProgress());

    // The late answer is kept, without calling anyone.
    framework->answerHeld(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T-late")));
    ASSERT_TRUE(waitUntil([&] { return authenticator->serviceTicket().has_value(); }));
    EXPECT_EQ(*authenticator->serviceTicket(), QByteArray("T-late"));
}

TEST_F(AuthenticatorTest, AnErrorWithoutAWaitingCallerKeepsTheCompletionForALaterAnswer) {
    make(0, main);
    framework->scriptAuthentication(FakePasswellFramework::failure(platform::Error(platform::PasswellErrorDomain, -1, QStringLiteral("no"))));
    framework->scriptAuthentication(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T-4")));
    std::vector<Delivery> deliveries;
    main->async([&] {
        authenticator->authenticateUser(std::nullopt, [&](const std::optional<QString>& name, const std::optional<QString>& ticket,
                                                          const platform::OptionalError& error) {
            deliveries.push_back(Delivery{name, ticket, error, {}});
        });
    });
    main->runUntilIdle();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_TRUE(deliveries[0].error);
    EXPECT_FALSE(deliveries[0].ticket);

    // The network comes up while no ticket was ever obtained: one authentication, to the same completion.
    broadcast(platform::PasswellNetworkStateDidChangeNotification, {{platform::PasswellNetworkStatusKey, QStringLiteral("Connected")}});
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].ticket, QStringLiteral("T-4"));
    EXPECT_EQ(framework->authentications().size(), 2);

    broadcast(platform::PasswellNetworkStateDidChangeNotification, {{platform::PasswellNetworkStatusKey, QStringLiteral("Connected")}});
    EXPECT_EQ(framework->authentications().size(), 2) << "with a ticket, a connection only posts";
    EXPECT_EQ(postedNames().count(PasswellNotification::userDidConnectedToCorvanaNetwork), 2);
}

TEST_F(AuthenticatorTest, SignInBroadcastsOfThisEnvironmentOrRealmArePosted) {
    struct Case {
        const char* name;
        QVariantMap userInfo;
        bool posted;
        const char* line;  // logged when posted
    };
    const Case cases[] = {
        {"same realm", {{"userName", "advisor"}, {"realm", "CORVANA.COM"}}, true, "Message: Sign In. InfoText: advisor has signed in to CORVANA.COM"},
        {"other realm", {{"userName", "advisor"}, {"realm", "ELSEWHERE"}}, false, nullptr},
        {"no user name, other realm", {{"realm", "ELSEWHERE"}}, false, nullptr},
        {"the environment's number as user name", {{"userName", platform::number(qint64(0))}, {"realm", "ELSEWHERE"}}, true, nullptr},
        {"no user name, same realm", {{"realm", "CORVANA.COM"}}, true, "Message: Sign In. InfoText: User has signed in to CORVANA.COM"},
    };
    make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = postedNames().size();
        broadcast(platform::PasswellUserDidSignInNotification, c.userInfo);
        EXPECT_EQ(postedNames().size(), before + (c.posted ? 1 : 0));
        if (c.posted) {
            EXPECT_EQ(postedNames().last(), PasswellNotification::userDidSignIn);
        }
        if (c.line) {
            EXPECT_TRUE(log.contains(QLatin1String(c.line)));
        }
    }
}

TEST_F(AuthenticatorTest, ASignOutIsPostedOnlyWhileTheFrameworkReportsAConnection) {
    make(0, main);
    const QVariantMap userInfo{{"userName", "advisor"}, {"realm", "CORVANA.COM"}, {"isUserLogout", true}};
    broadcast(platform::PasswellUserDidSignOutNotification, userInfo);
    std::vector<platform::Notification> seen;
    {
        std::lock_guard lock(mutex);
        seen = posted;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, PasswellNotification::userDidSignOut);
    QVariantMap expected = userInfo;
    expected.insert(QStringLiteral("connectedToVPN"), true);
    EXPECT_EQ(seen[0].userInfo, expected);
    EXPECT_TRUE(log.contains(QStringLiteral("Message: Sign Out. InfoText: advisor has sign out from CORVANA.COM")));

    framework->scriptNetworkStatus({platform::PasswellNetworkStatus{false}, std::nullopt});
    broadcast(platform::PasswellUserDidSignOutNotification, userInfo);
    framework->scriptNetworkStatus({std::nullopt, platform::Error(QStringLiteral("test"), 1, QStringLiteral("status unknown"))});
    broadcast(platform::PasswellUserDidSignOutNotification, {{"realm", "CORVANA.COM"}});
    EXPECT_EQ(postedNames().size(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Error while user trying to Signout: status unknown")));
    EXPECT_TRUE(log.contains(QStringLiteral("Message: Sign Out. InfoText:  has sign out from CORVANA.COM")));
}

TEST_F(AuthenticatorTest, NetworkBroadcastsBecomeTheirNotifications) {
    struct Case {
        const char* name;
        QVariantMap userInfo;
        QString posted;  // empty: none
    };
    const QString none;
    const Case cases[] = {
        {"no state, no status", {{"NetworkState", false}}, PasswellNotification::userNotConnectedToCorvanaNetwork},
        {"nothing at all", {}, PasswellNotification::userNotConnectedToCorvanaNetwork},
        {"connecting", {{"NetworkState", true}, {"NetworkStatus", "Connecting"}}, PasswellNotification::didConnectingToCorvanaNetwork},
        {"offline wins over connecting", {{"NetworkStatus", "Connecting"}, {"NetworkType", "Offline"}},
         PasswellNotification::userDidDisconnectedFromCorvanaNetwork},
        {"disconnecting", {{"NetworkStatus", "Disconnecting"}}, PasswellNotification::userDidDisconnectedFromCorvanaNetwork},
        {"state alone", {{"NetworkState", true}}, none},
        {"another status", {{"NetworkStatus", "Roaming"}}, none},
    };
    make(0, main);
    framework->setDefaultAuthentication(FakePasswellFramework::ticket(QStringLiteral("advisor"), QStringLiteral("T")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = postedNames().size();
        broadcast(platform::PasswellNetworkStateDidChangeNotification, c.userInfo);
        if (c.posted.isEmpty()) {
            EXPECT_EQ(postedNames().size(), before);
        } else {
            ASSERT_EQ(postedNames().size(), before + 1);
            EXPECT_EQ(postedNames().last(), c.posted);
        }
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Network State Changed, userInfo: {\n    networkState = 0;\n    networkStatus = Connecting;\n    networkType = Offline;\n}")));
    EXPECT_TRUE(framework->authentications().isEmpty());
}
