// Keeping the credentials fresh and following the automatic registration:
// the re-sign-in cadence in virtual time, new web-service tokens, the
// identity-service token request (api 503), the refresh on demand (api 504)
// and the reaction to each registration state.

#include "SignInTestSupport.h"

#include "platform/Base64.h"
#include "platform/SystemRelease.h"

namespace tessera {
namespace {

using namespace signin_testing;
using namespace std::chrono_literals;

class RenewalTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        platform::setPlatformReleaseForTesting(QStringLiteral("13.0"));
    }

    // A signed-in advisor, with automatic login when asked.
    void signInAdvisor(bool autoLogin = false) {
        const QVariantMap profile = autoLogin ? QVariantMap{{"responseCode", number(0)}, {"autoLogin", number(1)},
                                                            {"ixsToken", "ixs-1"}, {"tesseraEmailId", "ann@icloud.example"}}
                                              : QVariantMap{{"responseCode", number(0)}};
        answerApi(QStringLiteral("500"), sessionReply(advisor({{"tesseraProfile", profile}})));
        const auto outcome = signIn();
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(outcome->error);
        ASSERT_TRUE(waitUntil([&] { return session()->isSessionValid(); }));
    }
    // Waits for the end of a renewal sign-in.
    bool renewed() {
        return waitUntil([&] { return loggedMessages().contains("Renewal of CS Auth Token"); });
    }
    // Runs the session's delayed work that is due `by` from now; the new
    // authentications it started.
    qsizetype advance(std::chrono::nanoseconds by) {
        const qsizetype before = framework->authentications().size();
        backgroundQueue->advance(by);
        return framework->authentications().size() - before;
    }
};

TEST_F(RenewalTest, ReSignInCadenceInVirtualTime) {
    answerConfiguration({{"AUTHTOKEN_EXPIRE_INTERVAL", "3600"}});
    signInAdvisor();
    ASSERT_TRUE(waitUntil([&] { return backgroundQueue->pendingCount() == 1; })) << "armed after the first sign-in";

    for (const char* ticket : {"ticket-2", "ticket-3"}) {
        SCOPED_TRACE(ticket);
        framework->scriptAuthentication(platform::FakePasswellFramework::ticket("advisor", ticket));
        EXPECT_EQ(advance(3599s), 0);
        EXPECT_EQ(advance(1s), 1) << "3600 s after the start of the previous cycle";
        ASSERT_TRUE(renewed());
        EXPECT_EQ(session()->info().value("service-ticket"), platform::base64Encode(ticket));
        EXPECT_EQ(backgroundQueue->pendingCount(), 1u) << "the next cycle is armed at once";
    }
    EXPECT_EQ(requestsFor(QStringLiteral("500")).size(), 1u) << "renewals send no session creation";
    EXPECT_TRUE(session()->isSessionValid());
}

TEST_F(RenewalTest, TheDelayComesFromTheConfiguration) {
    struct Case {
        const char* name;
        QVariantMap configuration;
        std::chrono::seconds delay;
    };
    const Case cases[] = {
        {"a value", {{"AUTHTOKEN_EXPIRE_INTERVAL", "120"}}, 120s},
        {"zero", {{"AUTHTOKEN_EXPIRE_INTERVAL", "0"}}, 60s},
        {"negative", {{"AUTHTOKEN_EXPIRE_INTERVAL", number(-5)}}, 60s},
        {"not in the list", {}, 28200s},
        // Clamped to 60 s .. 30 days: an interval that overflowed or truncated
        // to 0 signed in again and again at once.
        {"a fraction of a second", {{"AUTHTOKEN_EXPIRE_INTERVAL", "1e-10"}}, 60s},
        {"more than 30 days", {{"AUTHTOKEN_EXPIRE_INTERVAL", "1e10"}}, 30 * 24h},
        {"far more than 30 days", {{"AUTHTOKEN_EXPIRE_INTERVAL", number(1e12)}}, 30 * 24h},
    };
    session()->setInfo({{"tesseraId", number(4242)}, {"user-id", "advisor"}, {"service-ticket", "x"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backgroundQueue = platform::ManualQueue::create();
        TSUserSession::setQueuesForTesting({mainQueue, backgroundQueue});
        TSConfigurationManager::resetForTesting();
        answerConfiguration(c.configuration);
        session()->setUpTokenExpiryTimer();
        ASSERT_TRUE(waitUntil([&] { return backgroundQueue->pendingCount() == 1; }));
        EXPECT_EQ(advance(c.delay - 1ms), 0);
        EXPECT_EQ(advance(1ms), 1);
        ASSERT_TRUE(renewed());
    }
}

TEST_F(RenewalTest, ANewWebServiceTokenReplacesTheStoredOne) {
    const auto post = [](const QVariantMap& userInfo) {
        platform::NotificationCenter::defaultCenter().post(TSUserSession::NewAuthTokenNotification, nullptr, userInfo);
    };
    post({{"X-Corvana-MXR-Token", "before sign-in"}});
    EXPECT_FALSE(session()->hasInfo());

    session()->setInfo({{"X-Corvana-MXR-Token", "token-1"}});
    post({{"X-Corvana-MXR-Token", "token-2"}});
    EXPECT_EQ(session()->info().value("X-Corvana-MXR-Token"), "token-2");
    post({{"X-Corvana-MXR-Token", "token-3"}});
    EXPECT_EQ(session()->info().value("X-Corvana-MXR-Token"), "token-3");
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("OtherNotification"), nullptr, {{"X-Corvana-MXR-Token", "x"}});
    EXPECT_EQ(session()->info().value("X-Corvana-MXR-Token"), "token-3");

    // A reply of the web service that carries the header renews it.
    HttpServer::Reply renewed = HttpServer::Reply::text(200, R"({"responseCode":0})");
    renewed.headers.append(HttpServer::Field("X-Corvana-MXR-Token", "token-4"));
    answerApi(QStringLiteral("504"), renewed);
    session()->setInfo({{"tesseraId", number(4242)}, {"X-Corvana-MXR-Token", "token-3"}});
    session()->refreshLoginToken();
    ASSERT_TRUE(waitUntil([&] { return session()->info().value("X-Corvana-MXR-Token") == "token-4"; }));
}

TEST_F(RenewalTest, IdentityServiceTokenRequest) {
    signInAdvisor(true);
    const qsizetype registrations = link->sentWith("autoRegistration").size();
    session()->setAutoRegistrationState(2);
    session()->initiateGetNewToken();
    EXPECT_TRUE(requestsFor(QStringLiteral("503")).empty()) << "registered: nothing to ask";

    // Logged out: a new token without an e-mail goes to the agent.
    answerApi(QStringLiteral("503"), sessionReply({{"tesseraProfile", QVariantMap{{"ixsToken", "ixs-2"}}}}));
    session()->setAutoRegistrationState(4);
    session()->initiateGetNewToken();
    ASSERT_TRUE(waitUntil([&] { return link->sentWith("autoRegistration").size() == registrations + 1; }));
    EXPECT_EQ(requestsFor(QStringLiteral("503")).front().body,
              (QVariantMap{{"api", number(503)}, {"inputParams", QVariantMap{{"tesseraId", number(4242)}}}}));
    EXPECT_EQ(link->sentWith("autoRegistration").last(),
              (QVariantMap{{"key", "startAutoRegistration"}, {"requestParam", QVariantMap{{"token", "ixs-2"}, {"zuid", "Z-77"}}}}));
    EXPECT_FALSE(session()->info().value("tesseraProfile").toMap().contains("tesseraEmailId"));

    // A refusal changes nothing; a failed request is a failed registration.
    answerApi(QStringLiteral("503"), QVariantMap{{"responseCode", number(1)}});
    session()->initiateGetNewToken();
    ASSERT_TRUE(waitUntil([&] { return requestsFor(QStringLiteral("503")).size() == 2; }));
    answerApi(QStringLiteral("503"), HttpServer::Reply::text(404));
    session()->initiateGetNewToken();
    ASSERT_TRUE(waitUntil([&] { return session()->autoRegistrationState() == 3; }));
    EXPECT_EQ(link->sentWith("autoRegistration").size(), registrations + 1);
    EXPECT_TRUE(loggedMessages().contains("Get New User Authentication Token Status=Failed"));
}

TEST_F(RenewalTest, RefreshOnDemand) {
    signInAdvisor();
    answerApi(QStringLiteral("504"), QVariantMap{{"responseCode", number(0)}});
    session()->refreshLoginToken();
    ASSERT_TRUE(waitUntil([&] { return !requestsFor(QStringLiteral("504")).empty(); }));
    EXPECT_EQ(requestsFor(QStringLiteral("504")).front().body,
              (QVariantMap{{"api", "504"}, {"inputParams", QVariantMap{{"tesseraId", "4242"}}}}));
    ASSERT_TRUE(waitUntil([&] { return loggedMessages().contains("RefreshLoginToken=SUCCESS"); }));

    answerApi(QStringLiteral("504"), QVariantMap{{"responseCode", number(3)}});
    session()->refreshLoginToken();
    ASSERT_TRUE(waitUntil([&] { return loggedMessages().contains("RefreshLoginToken=FAILED"); }));

    // While a sign-in is in progress nothing is refreshed.
    framework->setHolding(true);
    TSUserSession::loginWithHandler(nullptr);
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    session()->refreshLoginToken();
    EXPECT_EQ(framework->heldCount(), 1u);
    framework->setHolding(false);
    ASSERT_TRUE(framework->answerHeld(platform::FakePasswellFramework::ticket("advisor", "t")));
    ASSERT_TRUE(waitUntil([&] { return !passwell->isAuthenticationInProgress(); }));
    EXPECT_EQ(requestsFor(QStringLiteral("504")).size(), 2u);
}

TEST_F(RenewalTest, RegistrationStatesForAnAdvisorWithAutomaticLogin) {
    signInAdvisor(true);
    std::atomic<int> notifications{0};
    platform::NotificationCenter::defaultCenter().addObserver(TSUserSession::AutoRegistrationStatusNotification, nullptr,
                                                              [&](const platform::Notification&) { ++notifications; });
    struct Case {
        const char* name;
        qint32 state;
        qint32 retry;
        qint32 maximum;
        bool tryAgain;
        qint64 eventId;  // 0: none
        QString message;
    };
    const Case cases[] = {
        {"running, automatic retry", 1, 2, 2, false, 3070, "IXS Auto Registration Auto Retry:2"},
        {"running, beyond the retries", 1, 3, 2, false, 3070, "IXS Auto Registration Auto"},
        {"registered", 2, 0, 0, false, 3071, "IXS Auto Registration Success"},
        {"failed", 3, 0, 0, false, 3072, "IXS Auto Registration Failure"},
        {"an unknown state", 5, 0, 0, false, 0, {}},
        {"none yet", 0, 0, 0, false, 0, {}},
        {"running after try again", 1, 1, 2, true, 3118, "IXS Auto Registration Initialization Manual retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int heard = notifications;
        const QStringList before = c.eventId ? userEvents(c.eventId) : QStringList();
        session()->setAutoRegistrationTryAgainClick(c.tryAgain);
        session()->setAutoRegistrationRetryCount(c.retry);
        session()->setAutoRegistrationMaxRetryCount(c.maximum);
        session()->setAutoRegistrationState(c.state);
        EXPECT_EQ(notifications, heard + 1);
        if (c.eventId) {
            ASSERT_TRUE(waitUntil([&] { return userEvents(c.eventId) == before + QStringList{c.message}; }))
                << joined(userEvents(c.eventId));
        }
    }

    // Logged out: a new identity-service token 5 s later; timed out: at once.
    answerApi(QStringLiteral("503"), sessionReply({{"tesseraProfile", QVariantMap{{"ixsToken", "ixs-2"}}}}));
    session()->setAutoRegistrationState(4);
    ASSERT_TRUE(waitUntil([&] { return userEvents(3073) == QStringList{"IXS Auto Registration Logout"}; }));
    EXPECT_TRUE(requestsFor(QStringLiteral("503")).empty());
    backgroundQueue->advance(4999ms);
    EXPECT_TRUE(requestsFor(QStringLiteral("503")).empty());
    backgroundQueue->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return requestsFor(QStringLiteral("503")).size() == 1; }));
    session()->setAutoRegistrationState(6);
    ASSERT_TRUE(waitUntil([&] { return requestsFor(QStringLiteral("503")).size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return userEvents(3074) == QStringList{"IXS Auto Registration Time Out"}; }));

    // Without automatic login a change is not handled at all.
    session()->setInfoValue("tesseraProfile", QVariantMap{{"autoLogin", number(0)}});
    const int heard = notifications;
    session()->setAutoRegistrationState(3);
    EXPECT_EQ(notifications, heard);
}

} // namespace
} // namespace tessera
