// The sign-in chain against the stand-in web service, the scripted
// single-sign-on framework and a fake link: the session-creation request and
// what its reply leaves in the session, refusals, renewals, the ticket
// step's failures, the quit alert and the single-sign-on sign-out.

#include "SignInTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "platform/Base64.h"
#include "platform/SystemRelease.h"

namespace tessera {
namespace {

using namespace signin_testing;
using platform::Error;

class SignInChainTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        platform::setPlatformReleaseForTesting(QStringLiteral("13.0"));
        // What the sign-in reports is the distribution's number.
        platform::setDistributionReleaseForTesting(QStringLiteral("13.0"));
    }

    QVariantMap lastSessionRequest() const {
        const auto requests = requestsFor(QStringLiteral("500"));
        return requests.empty() ? QVariantMap() : requests.back().body.value("inputParams").toMap();
    }
    // A new, empty session for the next sign-in, with the wrapper's delegate.
    void freshSession() {
        TSUserSession::resetCurrentSessionForTesting();
        passwell->setDelegate(session());
    }
};

TEST_F(SignInChainTest, FirstSignInCreatesTheSessionFromTheReply) {
    HttpServer::Reply created = HttpServer::Reply::text(
        200, platform::writeJson(sessionReply(advisor({{"advisorSiteName", ""}, {"windlassEnabled", "1"}}))).value());
    created.headers.append(HttpServer::Field("X-Corvana-MXR-Token", "token-500"));
    answerApi(QStringLiteral("500"), created);
    setAccounts({QStringLiteral("first@corvana.example"), QStringLiteral("second@corvana.example")});
    framework->setDefaultAuthentication(platform::FakePasswellFramework::ticket("advisor", "ticket-1"));

    const auto outcome = signIn();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(outcome->session, session());

    EXPECT_EQ(lastSessionRequest(), (QVariantMap{{"reuseLaunchToken", "NO"},
                                                 {"fromId", "first@corvana.example,second@corvana.example"},
                                                 {"apiVersion", "3.1"},
                                                 {"osVersion", "13.0"},
                                                 {"tesseraVersion", "5.2.1"},
                                                 {"buildNumber", "521"},
                                                 {"appId", "100101"}}))
        << "a host start without a launch token in the defaults";

    const QVariantMap info = session()->info();
    EXPECT_EQ(info.value("service-ticket"), platform::base64Encode("ticket-1"));
    EXPECT_EQ(info.value("user-id"), "advisor");
    EXPECT_EQ(info.value("fromId"), "first@corvana.example,second@corvana.example");
    EXPECT_EQ(info.value("X-Corvana-MXR-Token"), "token-500");
    EXPECT_EQ(platform::integerValue(info.value("tesseraId")), 4242);
    EXPECT_EQ(info.value("advisorZuid"), "Z-77");
    EXPECT_EQ(info.value("advisorSiteName"), "UNKNOWN") << "empty";
    EXPECT_EQ(info.value("advisorProviderDesc"), "UNKNOWN") << "absent";
    EXPECT_EQ(info.value("businessUnit"), "PW");
    EXPECT_EQ(info.value("advisorBusinessUnit"), "PW");
    EXPECT_EQ(info.value("windlassEnabled"), "1");
    EXPECT_EQ(platform::integerValue(info.value("liveMonitoringAccessFlag")), 1);
    EXPECT_EQ(info.value("visionOSKelvaneEnabled"), true);
    EXPECT_EQ(info.value("visionOSRecordingEnabled"), false);
    EXPECT_EQ(info.value("visionOSEnabled"), false);
    EXPECT_EQ(info.value("tesseraProfile").toMap().value("tesseraAccess"), "YES");

    // The session is valid right after the handler has run.
    ASSERT_TRUE(waitUntil([&] { return platform::integerValue(session()->isUserLoggein()) == 1; }));
    EXPECT_TRUE(session()->isValid());
    EXPECT_TRUE(session()->isSessionValid());
    EXPECT_EQ(link->sentWith("Authentication"), (QVariantList{QVariantMap{{"AuthenticationState", true}}}));
    EXPECT_EQ(appDelegate()->personID(), "Z-77");
    EXPECT_EQ(appDelegate()->mxrToken(), "token-500");

    const auto authentication = framework->authentications().value(0);
    EXPECT_FALSE(authentication.request.userName);
    EXPECT_EQ(authentication.request.serviceName, "10000000000000001");
    EXPECT_EQ(authentication.request.serviceTicketPolicyId, "INT");

    // Neither ticket nor token reaches the log.
    const QStringList messages = loggedMessages();
    EXPECT_TRUE(messages.filter("ticket-1").isEmpty()) << joined(messages);
    EXPECT_TRUE(messages.filter(platform::base64Encode("ticket-1")).isEmpty());
    EXPECT_TRUE(messages.filter("token-500").isEmpty());
}

TEST_F(SignInChainTest, LaunchTokenByHowTheApplicationWasStarted) {
    answerApi(QStringLiteral("500"), sessionReply(advisor()));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        bool standalone;
        QVariant launchToken;
        QVariant reuse;
        bool liveMonitoring;
        QVariant sentToken;
        QString sentReuse;
    };
    const Case cases[] = {
        {"host, reuse", false, "L-1", "YES", false, "L-1", "YES"},
        {"host, reuse in lower case", false, "L-1", "yes", false, "L-1", "NO"},
        {"host without token", false, QVariant(), "YES", false, QVariant(), "YES"},
        {"standalone", true, "L-1", "YES", false, "", "NO"},
        {"live monitoring", false, "L-1", "YES", true, "LM-TOKEN", "NO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshSession();
        TSLiveMonitoringHandler::resetForTesting();
        TSMainViewController::sharedController()->setIsStandalone(c.standalone);
        (void)defaults->setVolatileObject(c.launchToken, QStringLiteral("launchToken"));
        (void)defaults->setObject(c.reuse, QStringLiteral("reuseLaunchToken"));
        if (c.liveMonitoring)
            TSLiveMonitoringHandler::getInstance()->initiateScreenSharing(QStringLiteral("LM-TOKEN"), nullptr);
        const auto outcome = signIn();
        ASSERT_TRUE(outcome);
        const QVariantMap sent = lastSessionRequest();
        EXPECT_EQ(sent.value("launchToken"), c.sentToken);
        EXPECT_EQ(sent.contains("launchToken"), c.sentToken.isValid());
        EXPECT_EQ(sent.value("reuseLaunchToken"), c.sentReuse);
    }
    EXPECT_TRUE(loggedMessages().filter("LM-TOKEN").isEmpty());
}

TEST_F(SignInChainTest, RefusalsReachTheHandlerAndTellTheAgent) {
    const QVariantMap versions{{"currentTesseraVer", "5.1"}, {"newTesseraVer", "5.2"}, {"currentOSXVer", "12.0"}};
    struct Case {
        const char* name;
        HttpServer::Reply reply;
        QString domain;
        qint64 code;
        QString description;
        QVariantMap versions;  // what the error carries of them
        QString hostApp;       // for 1007
        bool flagNo;
    };
    const auto json = [](const QVariantMap& reply) { return HttpServer::Reply::text(200, platform::writeJson(reply).value()); };
    const Case cases[] = {
        {"refused with a message", json({{"responseCode", 1012}, {"responseMessage", "Update"}, {"returnParams", versions}}),
         "serverResponseErrorDomain", 1012, "Update", {{"currentTesseraVer", "5.1"}, {"newTesseraVer", "5.2"}}, {}, true},
        {"refused without a message", json({{"responseCode", 1006}}), "unknownErrorDomain", 601,
         "LOC_TSSServerCommunicationErrorMsg", {}, {}, true},
        {"host application, PW", json({{"responseCode", 1007}, {"responseMessage", "No"}, {"returnParams", QVariantMap{{"businessUnit", "PW"}}}}),
         "serverResponseErrorDomain", 1007, "No", {}, "Bastion", true},
        {"host application, KTRS", json({{"responseCode", 1007}, {"responseMessage", "No"}, {"returnParams", QVariantMap{{"businessUnit", "KTRS"}}}}),
         "serverResponseErrorDomain", 1007, "No", {}, "Lumenor", true},
        {"transport", HttpServer::Reply::text(404), "unknownErrorDomain", 601, "LOC_TSSServerCommunicationErrorMsg", {}, {}, false},
        // A reply that lies about its kinds or lacks what a sign-in needs is
        // no answer (the web-service channel refuses it): a code "zero" or
        // none is no success, an advisor's id "none" or none no advisor.
        {"a code that is no number", json({{"responseCode", "zero"}, {"responseMessage", "Success"}, {"returnParams", QVariantMap{{"tesseraId", "4242"}}}}),
         "unknownErrorDomain", 601, "LOC_TSSServerCommunicationErrorMsg", {}, {}, false},
        {"no code at all", json({{"responseMessage", "odd"}}), "unknownErrorDomain", 601,
         "LOC_TSSServerCommunicationErrorMsg", {}, {}, false},
        {"an advisor id that is no number", json({{"responseCode", 0}, {"returnParams", QVariantMap{{"tesseraId", "none"}}}}),
         "unknownErrorDomain", 601, "LOC_TSSServerCommunicationErrorMsg", {}, {}, false},
        {"a success without the advisor's id", json({{"responseCode", 0}, {"returnParams", QVariantMap()}}),
         "unknownErrorDomain", 601, "LOC_TSSServerCommunicationErrorMsg", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshSession();
        TSMainViewController::sharedController()->setHostApp(QStringLiteral("none"));
        const QVariantList flagsBefore = link->sentWith("Authentication");
        answerApi(QStringLiteral("500"), c.reply);
        const auto outcome = signIn();
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->session);
        ASSERT_TRUE(outcome->error);
        if (outcome->error->domain() != c.domain)
            ADD_FAILURE() << joined(loggedMessages());
        EXPECT_EQ(outcome->error->domain(), c.domain);
        EXPECT_EQ(outcome->error->code(), c.code);
        EXPECT_EQ(outcome->error->localizedDescription(), c.description);
        for (const char* key : {"currentTesseraVer", "newTesseraVer", "currentOSXVer", "minOSXVer"})
            EXPECT_EQ(outcome->error->userInfo().value(key), c.versions.value(key)) << key;
        const QVariantList flags = link->sentWith("Authentication");
        EXPECT_EQ(flags.size(), flagsBefore.size() + (c.flagNo ? 1 : 0));
        if (c.flagNo) {
            EXPECT_EQ(flags.last(), (QVariantMap{{"AuthenticationState", false}}));
        }
        EXPECT_EQ(session()->isValid(), !c.flagNo);
        EXPECT_FALSE(session()->isSessionValid());
        if (!c.hostApp.isEmpty()) {
            EXPECT_EQ(TSMainViewController::sharedController()->hostApp(), c.hostApp);
            EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->stringForKey("HOST_APPLICATION"), c.hostApp);
        }
        // The ticket, user and accounts stay: the next sign-in is a renewal.
        EXPECT_EQ(session()->info().keys(), (QStringList{"fromId", "service-ticket", "user-id"}));
        const std::size_t creations = requestsFor(QStringLiteral("500")).size();
        const auto renewal = signIn();
        ASSERT_TRUE(renewal);
        EXPECT_FALSE(renewal->session);
        EXPECT_FALSE(renewal->error);
        EXPECT_EQ(requestsFor(QStringLiteral("500")).size(), creations);
    }
}

TEST_F(SignInChainTest, RenewalsRefreshTheTicketOnlyAndAnotherPersonEndsTheApplication) {
    answerApi(QStringLiteral("500"), sessionReply(advisor()));
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(waitUntil([&] { return session()->isSessionValid(); }));
    const QVariantMap before = session()->info();

    framework->scriptAuthentication(platform::FakePasswellFramework::ticket("advisor", "ticket-2"));
    const auto renewal = signIn();
    ASSERT_TRUE(renewal);
    EXPECT_FALSE(renewal->session);
    EXPECT_FALSE(renewal->error);
    QVariantMap expected = before;
    expected.insert("service-ticket", platform::base64Encode("ticket-2"));
    EXPECT_EQ(session()->info(), expected);
    EXPECT_EQ(requestsFor(QStringLiteral("500")).size(), 1u);
    EXPECT_TRUE(loggedMessages().contains("Renewal of CS Auth Token"));

    setLocalizedTextLookupForTesting([](const QString& key) {
        return key == "LOC_TSInvalidUserLoggedInMessageFromQUILLET" ? QStringLiteral("Signed in from %@") : key;
    });
    framework->scriptAuthentication(platform::FakePasswellFramework::ticket("mallory", "ticket-3"));
    const auto mismatch = signIn();
    setLocalizedTextLookupForTesting(nullptr);
    ASSERT_TRUE(mismatch);
    EXPECT_FALSE(mismatch->error) << "the ticket step still succeeds";
    EXPECT_FALSE(session()->isValid());
    EXPECT_EQ(session()->info().value("passwellError"), "YES");
    EXPECT_EQ(session()->info().value("service-ticket"), platform::base64Encode("ticket-2"));
    EXPECT_EQ(TSMainViewController::sharedController()->applicationState(), TSMainViewController::Offline);

    EXPECT_EQ(terminations, 0);
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    const platform::Alert alert = alerts->shown().front().alert;
    EXPECT_EQ(alert.messageText, "LOC_TesseraAuthenticationFailedTitle");
    EXPECT_EQ(alert.informativeText, "Signed in from Bastion");
    EXPECT_EQ(alert.buttonTitles, QStringList{"LOC_TSQuitTitle"});
    EXPECT_EQ(alert.alertStyle, platform::AlertStyle::Critical);
    EXPECT_TRUE(quitsAfterThePause()) << "dismissing the alert quits";
}

TEST_F(SignInChainTest, ASignInInProgressIgnoresTheNext) {
    answerApi(QStringLiteral("500"), sessionReply(advisor()));
    framework->setHolding(true);
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    TSUserSession::loginWithHandler([&](const std::shared_ptr<TSUserSession>&, const platform::OptionalError&) { ++first; });
    TSUserSession::loginWithHandler([&](const std::shared_ptr<TSUserSession>&, const platform::OptionalError&) { ++second; });
    ASSERT_TRUE(waitUntil([&] { return framework->heldCount() == 1; }));
    EXPECT_EQ(framework->authentications().size(), 1);
    framework->setHolding(false);  // the web service's own sign-on follows
    ASSERT_TRUE(framework->answerHeld(platform::FakePasswellFramework::ticket("advisor", "t")));
    ASSERT_TRUE(waitUntil([&] { return first == 1; }));
    EXPECT_EQ(second, 0);
}

TEST_F(SignInChainTest, TicketFailures) {
    struct Case {
        const char* name;
        Error error;
        bool handlerCalled;
        bool quitAlert;
    };
    const Case cases[] = {
        {"the client's error", Error(platform::PasswellErrorDomain, -1, "no"), true, false},
        {"no single sign-on at all", Error(platform::PasswellErrorDomain, -200050, "never"), false, true},
        {"that code from elsewhere", Error(QStringLiteral("other"), -200050, "odd"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshSession();
        alerts->clear();
        terminations = 0;
        TSMainViewController::sharedController()->setApplicationState(TSMainViewController::Online);
        framework->scriptAuthentication(platform::FakePasswellFramework::failure(c.error));
        std::atomic<int> calls{0};
        platform::OptionalError received;
        TSUserSession::loginWithHandler([&](const std::shared_ptr<TSUserSession>& signedIn, const platform::OptionalError& error) {
            EXPECT_FALSE(signedIn);
            received = error;
            ++calls;
        });
        ASSERT_TRUE(waitUntil([&] {
            return TSMainViewController::sharedController()->applicationState() == TSMainViewController::Offline
                   && (calls > 0 || mainQueue->pendingCount() > 0);
        }));
        EXPECT_EQ(calls, c.handlerCalled ? 1 : 0);
        if (c.handlerCalled) {
            ASSERT_TRUE(received);
            EXPECT_EQ(*received, c.error);
        }
        mainQueue->runUntilIdle();
        EXPECT_EQ(alerts->shown().size(), c.quitAlert ? 1u : 0u);
        if (c.quitAlert) {
            EXPECT_EQ(alerts->shown().front().alert.informativeText, "LOC_TesseraAuthenticationFailedMsg");
            const auto asked = framework->authentications().size();
            TSUserSession::loginWithHandler(nullptr);
            EXPECT_EQ(framework->authentications().size(), asked + 1) << "no sign-in is left in progress";
            ASSERT_TRUE(waitUntil([&] { return !passwell->isAuthenticationInProgress(); }));
            EXPECT_EQ(session()->info().value("passwellError"), "YES");
            EXPECT_TRUE(quitsAfterThePause());
        }
    }
    // A failed ticket step leaves no sign-in in progress.
    const std::size_t asked = framework->authentications().size();
    freshSession();
    answerApi(QStringLiteral("500"), sessionReply(advisor()));
    ASSERT_TRUE(signIn());
    EXPECT_EQ(framework->authentications().size(), asked + 1);
}

TEST_F(SignInChainTest, WithoutAWrapperTheSignInFailsOffline) {
    appDelegate()->setPasswell(nullptr);
    const auto outcome = signIn();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.corvana.Halyard");
    EXPECT_EQ(outcome->error->code(), 920);
    EXPECT_EQ(TSMainViewController::sharedController()->applicationState(), TSMainViewController::Offline);
}

TEST_F(SignInChainTest, TheSignOutBroadcastTakesTheApplicationOfflineAndSignsInAgain) {
    answerApi(QStringLiteral("500"), sessionReply(advisor()));
    ASSERT_TRUE(signIn());
    const auto asked = framework->authentications().size();
    broadcasts->receive(platform::PasswellUserDidSignOutNotification, {}, {{"userName", "advisor"}});
    ASSERT_TRUE(waitUntil([&] { return framework->authentications().size() == asked + 1; }));
    EXPECT_EQ(TSMainViewController::sharedController()->applicationState(), TSMainViewController::Offline);
    const bool renewed = waitUntil([&] { return session()->isValid(); });
    const QStringList messages = loggedMessages();
    ASSERT_TRUE(renewed) << joined(messages);
    EXPECT_TRUE(messages.contains("Passwell User not voluntarily logged out:advisor")) << joined(messages);
    EXPECT_EQ(requestsFor(QStringLiteral("500")).size(), 1u) << "a renewal";

    // Other broadcasts of the client change nothing.
    broadcasts->receive(platform::PasswellNetworkStateDidChangeNotification, {}, {{"NetworkState", true}});
    broadcasts->receive(platform::PasswellUserDidSignInNotification, {}, {{"userName", "advisor"}});
    auto flushed = std::make_shared<testing_support::Event>();
    broadcasts->addObserver(QStringLiteral("flush"), {}, [flushed](const platform::Notification&) { flushed->set(); });
    broadcasts->receive(QStringLiteral("flush"));
    ASSERT_TRUE(waitUntil([&] { return flushed->isSet(); }));
    EXPECT_EQ(framework->authentications().size(), asked + 1);
}

TEST_F(SignInChainTest, AutomaticLoginSendsTheRegistrationToTheAgent) {
    const QVariantMap profile{{"responseCode", 0}, {"autoLogin", 1}, {"ixsToken", "ixs-1"}, {"tesseraEmailId", "ann@icloud.example"}};
    answerApi(QStringLiteral("500"), sessionReply(advisor({{"tesseraProfile", profile}})));
    answerConfiguration({{"GET_IXS_TOKEN", "NO"}});
    const auto outcome = signIn();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->error);
    EXPECT_EQ(link->sentWith("autoRegistration"),
              (QVariantList{QVariantMap{{"key", "startAutoRegistration"},
                                        {"requestParam", QVariantMap{{"token", "ixs-1"},
                                                                     {"emailId", "ann@icloud.example"},
                                                                     {"zuid", "Z-77"}}}}}));
    EXPECT_EQ(appDelegate()->IXSId(), "ixs-1");
    EXPECT_TRUE(loggedMessages().filter("ixs-1").isEmpty());

    // Without an identity-service token registration is not possible.
    freshSession();
    answerApi(QStringLiteral("500"), sessionReply(advisor({{"tesseraProfile", QVariantMap{{"responseCode", 0}, {"autoLogin", 1}}}})));
    ASSERT_TRUE(signIn());
    EXPECT_EQ(session()->autoRegistrationState(), 3);
    EXPECT_EQ(link->sentWith("autoRegistration").size(), 1);

    // A failed exchange fails the sign-in after the session data is stored.
    freshSession();
    answerApi(QStringLiteral("500"), sessionReply(advisor({{"tesseraProfile", profile}})));
    TSConfigurationManager::resetForTesting();
    answerConfiguration({{"GET_IXS_TOKEN", "YES"}});
    (void)platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral("https://ixs.invalid:1"),
                                                                    TSUserSession::IdentityProfileServiceURLKey);
    const auto failed = signIn();
    ASSERT_TRUE(failed);
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->domain(), "unknownErrorDomain");
    EXPECT_EQ(failed->error->code(), 601);
    EXPECT_EQ(failed->error->localizedDescription(), "Auto Registration is not successful");
    EXPECT_EQ(session()->info().value("advisorZuid"), "Z-77");
    EXPECT_FALSE(session()->isSessionValid());
}

// The application's sign-in answers the host after a created session only.
TEST_F(SignInChainTest, TheHostHearsOfASignInThatCreatedTheSession) {
    TSMainViewController::sharedController()->setIsNewQuillet(true);
    answerApi(QStringLiteral("500"), QVariantMap{{"responseCode", number(1008)}, {"responseMessage", "not allowed"}});
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return link->sentWith("Authentication").size() == 1; }));
    auto flushed = std::make_shared<testing_support::Event>();
    platform::Queue::main()->async([flushed] { flushed->set(); });
    ASSERT_TRUE(waitUntil([&] { return flushed->isSet(); }));
    EXPECT_TRUE(link->sentWith("MESSAGE_ID").isEmpty()) << "a refused sign-in sends no reply";

    // The refusal takes the application offline on its way out; the next
    // sign-in stands for a new launch.
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    TSMainViewController::sharedController()->setApplicationState(TSMainViewController::Online);
    freshSession();
    answerApi(QStringLiteral("500"), sessionReply(advisor()));
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return link->sentWith("MESSAGE_ID").size() == 1; }));
    EXPECT_EQ(link->sentWith("MESSAGE_ID").front().toMap().value("RESPONSE_CODE"), "0");
    EXPECT_EQ(link->sentWith("MESSAGE_ID").front().toMap().value("MESSAGE_ID"), "2001");
    // No agent is installed here: the version check after sign-in ends this launch too.
    ASSERT_TRUE(waitUntil([&] { return terminations == 2; }));
    TSMainViewController::sharedController()->setApplicationState(TSMainViewController::Online);

    freshSession();
    TSMainViewController::sharedController()->setIsStandalone(true);
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return session()->isSessionValid(); }));
    auto handled = std::make_shared<testing_support::Event>();
    platform::Queue::main()->async([handled] { handled->set(); });
    ASSERT_TRUE(waitUntil([&] { return handled->isSet(); }));
    EXPECT_EQ(link->sentWith("MESSAGE_ID").size(), 1) << "standalone: no host";
}

} // namespace
} // namespace tessera
