// The single-sign-on wrapper over the scripted framework: creation from the
// settings table, the request it fills, one authentication at a time, callers
// that wait and callers that do not, the ticket time-out, and what reaches
// its delegate.

#include "SignInTestSupport.h"

#include <thread>

namespace tessera {
namespace {

using namespace signin_testing;
using platform::FakePasswellFramework;

struct Answer {
    std::optional<QString> account;
    std::optional<QByteArray> ticket;
    platform::OptionalError error;
    std::thread::id thread;
};

// Records every forwarded call-back by name.
class RecordingDelegate : public PasswellNotificationDelegate {
public:
    void passwellClientAuthenticationDidEndWith(platform::PasswellClient&,
                                                const platform::PasswellAuthenticationResponse&) override {
        add("authenticationDidEnd");
    }
    void passwellClientPostLoginDidEndWith(platform::PasswellClient&, const platform::PasswellPostLoginResponse&) override {
        add("postLoginDidEnd");
    }
    void passwellUserDidSignIn(const platform::Notification&) override { add("userDidSignIn"); }
    void passwellUserDidSignOutNotification(const platform::Notification&) override { add("userDidSignOut"); }
    void passwellNetworkStateDidChange(const platform::Notification&) override { add("networkStateDidChange"); }

    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void add(const char* name) {
        std::lock_guard lock(mutex_);
        calls_.append(QString::fromLatin1(name));
    }
    mutable std::mutex mutex_;
    QStringList calls_;
};

class PasswellWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::DistributedNotificationCenter::setShared(broadcasts);
        ASSERT_TRUE(QDir().mkpath(bundlePath()));
        platform::Bundle::setMainForTesting(bundlePath());
        writeSettings(QVariantMap{{"Production", QVariantMap{{"Realm", "PROD.REALM"}, {"ServiceHost", "prod.host"}}},
                                  {"UserAcceptanceTest", QVariantMap{{"ServiceHost", "uat.host"}}}});
    }
    void TearDown() override {
        platform::Bundle::setMainForTesting(QString());
        platform::DistributedNotificationCenter::setShared(nullptr);
    }

    QString bundlePath() const { return home.filePath(QStringLiteral("Tessera.app")); }
    void writeSettings(const QVariant& table) const {
        ASSERT_TRUE(platform::writePropertyListFile(bundlePath() + "/PasswellSettings.plist", table, platform::PlistFormat::Xml));
    }
    std::shared_ptr<PasswellWrapper> make(TSEnvironment environment = TSEnvironment::UserAcceptanceTest, bool stealth = false) {
        auto wrapper = PasswellWrapper::initWithEnvironment(environment, 7, QStringLiteral("12345678901234567"), stealth, framework);
        if (wrapper)
            wrapper->setDelegate(delegate);
        return wrapper;
    }
    // Authenticates from a thread of its own, which waits; the answer.
    static std::shared_ptr<testing_support::Slot<Answer>> authenticateInBackground(const std::shared_ptr<PasswellWrapper>& wrapper) {
        auto answer = std::make_shared<testing_support::Slot<Answer>>();
        std::thread([wrapper, answer] {
            wrapper->authenticateUser(std::nullopt, [answer](const std::optional<QString>& account,
                                                             const std::optional<QByteArray>& ticket,
                                                             const platform::OptionalError& error) {
                answer->put({account, ticket, error, std::this_thread::get_id()});
            });
        }).detach();
        return answer;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<platform::FakeDistributedNotificationCenter> broadcasts =
        std::make_shared<platform::FakeDistributedNotificationCenter>();
    std::shared_ptr<FakePasswellFramework> framework = std::make_shared<FakePasswellFramework>(nullptr, broadcasts);
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(PasswellWrapperTest, CreatedOnlyWithSettingsForTheEnvironment) {
    struct Case {
        const char* name;
        QVariant table;
        bool created;
    };
    const Case cases[] = {
        {"no entry for the environment", QVariantMap{{"Production", QVariantMap{{"Realm", "R"}}}}, false},
        {"an entry of another kind", QVariantMap{{"UserAcceptanceTest", "R"}}, false},
        {"an empty entry", QVariantMap{{"UserAcceptanceTest", QVariantMap()}}, false},
        {"a table that is no dictionary", QVariantList{1}, false},
        {"an entry", QVariantMap{{"UserAcceptanceTest", QVariantMap{{"Realm", "R"}}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.table);
        EXPECT_EQ(make() != nullptr, c.created);
    }
    QFile::remove(bundlePath() + "/PasswellSettings.plist");
    EXPECT_FALSE(make()) << "no table";
}

TEST_F(PasswellWrapperTest, TheRequestComesFromTheEnvironmentsEntry) {
    for (const auto& [environment, realm, host] :
         {std::tuple{TSEnvironment::Production, "PROD.REALM", "prod.host"}, std::tuple{TSEnvironment::UserAcceptanceTest, "", "uat.host"}}) {
        const auto wrapper = make(environment, true);
        ASSERT_TRUE(wrapper);
        auto done = std::make_shared<testing_support::Event>();
        wrapper->authenticateUser(QStringLiteral("ann"), [done](auto&&...) { done->set(); });
        ASSERT_TRUE(done->wait());
        const auto request = framework->authentications().last();
        EXPECT_EQ(request.request.realm, realm);
        EXPECT_EQ(request.request.serviceHost, host);
        EXPECT_EQ(request.request.serviceName, "12345678901234567");
        EXPECT_EQ(request.request.userName, QStringLiteral("ann"));
        EXPECT_EQ(request.request.serviceTicketPolicyId, "INT");
        EXPECT_TRUE(request.context.stealthMode);
        EXPECT_TRUE(wrapper->isSSOEnabled());
        EXPECT_EQ(framework->ssoQueries().last(), (std::pair<QString, QString>{"12345678901234567", realm}));
    }
}

TEST_F(PasswellWrapperTest, OneAuthenticationAtATime) {
    const auto wrapper = make();
    framework->setHolding(true);
    auto first = std::make_shared<testing_support::Slot<Answer>>();
    wrapper->authenticateUser(std::nullopt, [first](const auto& account, const auto& ticket, const auto& error) {
        first->put({account, ticket, error, std::this_thread::get_id()});
    });
    std::optional<Answer> second;
    wrapper->authenticateUser(std::nullopt, [&second](const auto& account, const auto& ticket, const auto& error) {
        second = Answer{account, ticket, error, std::this_thread::get_id()};
    });
    ASSERT_TRUE(second) << "refused within the call";
    ASSERT_TRUE(second->error);
    EXPECT_EQ(second->error->domain(), "");
    EXPECT_EQ(second->error->code(), 751);
    EXPECT_EQ(second->error->userInfo(), (QVariantMap{{"error", "authError"}}));
    EXPECT_FALSE(second->account);

    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    EXPECT_FALSE(first->isSet());
    ASSERT_TRUE(framework->answerHeld(FakePasswellFramework::ticket("ann", "T-1")));
    const auto answer = first->wait();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->account, QStringLiteral("ann"));
    EXPECT_EQ(answer->ticket, QByteArray("T-1"));
    EXPECT_FALSE(answer->error);
    EXPECT_NE(answer->thread, std::this_thread::get_id()) << "the client's queue";
    EXPECT_FALSE(wrapper->isAuthenticationInProgress());
}

TEST_F(PasswellWrapperTest, CallersOffTheMainThreadWaitAndHearOnTheirOwnThread) {
    const auto wrapper = make();
    const platform::Error refused(platform::PasswellErrorDomain, -3, QStringLiteral("refused"));
    framework->scriptAuthentication(FakePasswellFramework::ticket("ann", "T-1"));
    framework->scriptAuthentication(FakePasswellFramework::failure(refused));
    framework->scriptAuthentication(FakePasswellFramework::ticket("ann", "T-2"));

    const auto success = authenticateInBackground(wrapper)->wait();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->ticket, QByteArray("T-1"));
    EXPECT_FALSE(success->error);

    // A failure carries the last success's name and ticket with the error.
    const auto failure = authenticateInBackground(wrapper)->wait();
    ASSERT_TRUE(failure);
    ASSERT_TRUE(failure->error);
    EXPECT_EQ(*failure->error, refused);
    EXPECT_EQ(failure->ticket, QByteArray("T-1"));

    const auto again = authenticateInBackground(wrapper)->wait();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->error);
    EXPECT_EQ(again->ticket, QByteArray("T-2"));
}

TEST_F(PasswellWrapperTest, AnUnansweredAuthenticationEndsAtTheTicketTimeOut) {
    const auto wrapper = make();
    const auto clock = platform::ManualQueue::create();
    wrapper->setTicketTimeoutForTesting(std::chrono::minutes(5), clock);
    framework->setHolding(true);

    const auto waiting = authenticateInBackground(wrapper);
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    clock->advance(std::chrono::minutes(4));
    EXPECT_FALSE(waiting->isSet());
    clock->advance(std::chrono::minutes(1));
    const auto timedOut = waiting->wait();
    ASSERT_TRUE(timedOut);
    ASSERT_TRUE(timedOut->error);
    EXPECT_EQ(timedOut->error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(timedOut->error->code(), -1001);
    EXPECT_FALSE(wrapper->isAuthenticationInProgress());

    // A main-thread caller is freed the same way; the client's late answers
    // belong to nobody and do not end the next authentication.
    std::optional<Answer> second;
    wrapper->authenticateUser(std::nullopt, [&](const auto& account, const auto& ticket, const auto& error) {
        second = Answer{account, ticket, error, std::this_thread::get_id()};
    });
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 2; }));
    clock->advance(std::chrono::minutes(5));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error->code(), -1001);

    framework->setHolding(false);
    ASSERT_TRUE(framework->answerHeld(FakePasswellFramework::ticket("late", "L-1")));
    ASSERT_TRUE(framework->answerHeld(FakePasswellFramework::ticket("late", "L-2")));
    framework->setDefaultAuthentication(FakePasswellFramework::ticket("ann", "T-3"));
    const auto third = authenticateInBackground(wrapper)->wait();
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->error);
    EXPECT_EQ(third->ticket, QByteArray("T-3"));
    ASSERT_TRUE(waitUntil([&] { return delegate->calls().count("authenticationDidEnd") == 3; }))
        << "every answer still reaches the delegate";
}

// An answer is matched to its request: one that never comes for a request
// that timed out does not take the next request's answer for its own.
TEST_F(PasswellWrapperTest, AnAnswerThatNeverComesDoesNotBreakTheNextSignIn) {
    const auto wrapper = make();
    const auto clock = platform::ManualQueue::create();
    wrapper->setTicketTimeoutForTesting(std::chrono::minutes(5), clock);
    framework->setHolding(true);
    const auto first = authenticateInBackground(wrapper);
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    clock->advance(std::chrono::minutes(5));
    ASSERT_TRUE(first->wait());

    framework->setHolding(false);
    for (const char* ticket : {"T-2", "T-3"}) {
        SCOPED_TRACE(ticket);
        framework->setDefaultAuthentication(FakePasswellFramework::ticket("ann", ticket));
        const auto next = authenticateInBackground(wrapper);
        ASSERT_TRUE(waitUntil([&] { return next->isSet(); }));
        ASSERT_FALSE(next->wait()->error);
        EXPECT_EQ(next->wait()->ticket, QByteArray(ticket));
    }
}

TEST_F(PasswellWrapperTest, TheClientsCallBacksAndBroadcastsReachTheDelegate) {
    const auto wrapper = make();
    auto done = std::make_shared<testing_support::Event>();
    framework->scriptAuthentication([] {
        auto response = FakePasswellFramework::ticket("ann", "T");
        response.clientContext = QStringLiteral("context-1");
        return response;
    }());
    wrapper->authenticateUser(std::nullopt, [done](auto&&...) { done->set(); });
    ASSERT_TRUE(done->wait());
    wrapper->postLoginWithToken("mutual");
    ASSERT_TRUE(waitUntil([&] { return framework->postLogins().size() == 1; }));
    EXPECT_EQ(framework->postLogins().front().mutualAuthenticationToken, "mutual");
    EXPECT_EQ(framework->postLogins().front().clientContext, "context-1");

    broadcasts->receive(platform::PasswellUserDidSignInNotification, {}, {{"userName", "ann"}});
    broadcasts->receive(platform::PasswellNetworkStateDidChangeNotification, {}, {{"NetworkState", false}});
    broadcasts->receive(platform::PasswellUserDidSignOutNotification, {}, {{"userName", "ann"}, {"isUserLogout", "1"}});
    ASSERT_TRUE(waitUntil([&] { return delegate->calls().size() == 5; }));
    EXPECT_EQ(delegate->calls(), (QStringList{"authenticationDidEnd", "postLoginDidEnd", "userDidSignIn",
                                              "networkStateDidChange", "userDidSignOut"}));

    framework->setNetworkConnected(false);
    wrapper->connectToNetworkIfNeeded();
    wrapper->connectToNetworkIfNeeded();
    wrapper->disconnectFromNetworkIfConnected();
    EXPECT_EQ(framework->connectCount(), 1);
    EXPECT_EQ(framework->disconnectCount(), 1);
}

// The application delegate makes the wrapper of its environment, with the
// user session as the wrapper's delegate, anew at each set-up.
TEST_F(PasswellWrapperTest, TheApplicationDelegateMakesTheWrapperOfItsEnvironment) {
    platform::PasswellFramework::setShared(framework);
    for (const auto& [environment, realm] : {std::pair{TSSAppDelegate::UAT, ""}, std::pair{TSSAppDelegate::KLX, "PROD.REALM"},
                                             std::pair{TSSAppDelegate::BRISANE, "PROD.REALM"}}) {
        SCOPED_TRACE(environment);
        TSSAppDelegate appDelegate;
        appDelegate.setAppEnvironment(environment);
        appDelegate.setUpEnvironment();
        const auto wrapper = appDelegate.passwell();
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(wrapper->realm(), realm);
        EXPECT_EQ(wrapper->applicationId(), PasswellWrapper::deploymentApplicationId());
        EXPECT_EQ(wrapper->ssoServiceId(), PasswellWrapper::deploymentServiceId());
        EXPECT_EQ(wrapper->ssoServiceId().size(), 17);
        EXPECT_EQ(wrapper->delegate(), TSUserSession::currentSession());
        appDelegate.setUpEnvironment();
        ASSERT_TRUE(appDelegate.passwell());
        EXPECT_NE(appDelegate.passwell(), wrapper) << "each set-up replaces it";
        EXPECT_EQ(appDelegate.passwell()->realm(), realm);
    }
    writeSettings(QVariantMap{{"Production", QVariantMap{{"Realm", "R"}}}});
    TSSAppDelegate appDelegate;
    appDelegate.setAppEnvironment(TSSAppDelegate::DEV);
    appDelegate.setUpEnvironment();
    EXPECT_FALSE(appDelegate.passwell()) << "no settings for the environment";
    platform::PasswellFramework::setShared(nullptr);
}

} // namespace
} // namespace tessera
