// The identity service's answers about this machine: the cloud accounts
// signed in, and the identity-service token exchange with the identity
// profile service over https on loopback, with its refusals and time-outs.

#include "SignInTestSupport.h"

#include "app/signin/TSIXSTokenReply.h"
#include "platform/SharedInstance.h"
#include "platform/http/Session.h"
#include "testing/http/TestCertificates.h"

#include <thread>

namespace tessera {
namespace {

using namespace signin_testing;
using namespace std::chrono_literals;

const testing_support::TestCertificates& certificates() {
    static const testing_support::TestCertificates generated = testing_support::TestCertificates::generate();
    return generated;
}

QByteArray plist(const QVariantMap& root) {
    return platform::writePropertyList(root, platform::PlistFormat::Xml).value();
}

class IdentityLookupsTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        ASSERT_TRUE(profileService.listen());
        QFile authority(home.filePath(QStringLiteral("authority.pem")));
        ASSERT_TRUE(authority.open(QIODevice::WriteOnly));
        authority.write(certificates().authorityPem);
        authority.close();
        platform::http::SessionConfiguration configuration;
        configuration.certificateAuthorityFile = authority.fileName();
        previousSession = platform::http::Session::setShared(platform::http::Session::create(configuration));
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        (void)defaults->setObject(profileService.url(), TSUserSession::IdentityProfileServiceTestURLKey);
        (void)defaults->setObject(QStringLiteral("https://127.0.0.1:1"), TSUserSession::IdentityProfileServiceURLKey);
        session()->setInfo({{"tesseraId", number(4242)}});
        answerConfiguration({{"GET_IXS_TOKEN", "YES"}, {"IXS_SECRET", "the-secret"}});
    }
    void TearDown() override {
        platform::http::Session::setShared(previousSession);
        profileService.stop();
        SignInTest::TearDown();
    }

    void answerProfileService(HttpServer::Reply reply) {
        profileService.route("POST", TSUserSession::IdentityProfileServicePath.toUtf8(), std::move(reply));
    }
    // Asks for a token from a thread of its own, as a reply thread of the
    // web service does, while this thread serves the main queue.
    std::optional<QString> token(const std::optional<QString>& given, bool wait = true) {
        pending = std::make_shared<testing_support::Slot<std::optional<QString>>>();
        std::thread([given, slot = pending] { slot->put(TSUserSession::currentSession()->getIXSToken(given)); }).detach();
        if (!wait)
            return std::nullopt;
        if (!waitUntil([&] { return pending->isSet(); })) {
            ADD_FAILURE() << "no answer";
            return std::nullopt;
        }
        return pending->wait().value_or(std::nullopt);
    }

    HttpServer profileService{HttpServer::TlsOptions{certificates().serverCertificatePem, certificates().serverKeyPem, {}}};
    std::shared_ptr<platform::http::Session> previousSession;
    std::shared_ptr<testing_support::Slot<std::optional<QString>>> pending;
};

TEST_F(IdentityLookupsTest, SignedInAccounts) {
    setAccounts({QStringLiteral("one@corvana.example"), QStringLiteral("two@corvana.example")}, QStringLiteral("login@corvana.example"));
    platform::OptionalError error;
    EXPECT_EQ(session()->loggedInNimbraID(&error), QStringLiteral("one@corvana.example,two@corvana.example"));
    EXPECT_FALSE(error);

    // With automatic login it is the account's login identifier.
    session()->setInfoValue("tesseraProfile", QVariantMap{{"autoLogin", number(1)}});
    EXPECT_EQ(session()->loggedInNimbraID(nullptr), QStringLiteral("login@corvana.example"));

    setAccounts({});
    EXPECT_FALSE(session()->loggedInNimbraID(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "com.corvana.Halyard");
    EXPECT_EQ(error->code(), 100);
    EXPECT_EQ(error->localizedDescription(), "LOC_NimbraNotLoggedAlertMessage");
    EXPECT_TRUE(loggedMessages().contains("No Logged In Nimbra Found in the System."));
    // The lookup was quick: its watchdog never fires.
    mainQueue->advance(2s);
    EXPECT_FALSE(loggedMessages().contains("Get logged in Nimbra API timeout"));
    EXPECT_EQ(TSMainViewController::sharedController()->applicationState(), TSMainViewController::Online);
}

TEST_F(IdentityLookupsTest, WithoutTheExchangeTheTokenIsReturnedAsItIs) {
    TSConfigurationManager::resetForTesting();
    answerConfiguration({{"GET_IXS_TOKEN", "NO"}});
    EXPECT_EQ(token(QStringLiteral("given")), QStringLiteral("given"));
    EXPECT_EQ(token(std::nullopt), std::nullopt);
    EXPECT_EQ(profileService.requestCount(), 0u);
}

TEST_F(IdentityLookupsTest, TheExchangeGoesToTheEnvironmentsEndpointOverHttps) {
    appDelegate()->setAppEnvironment(TSSAppDelegate::UAT);
    answerProfileService(HttpServer::Reply::text(200, plist({{"status", number(0)}, {"ixs-token", "IXS-NEW"}})));
    EXPECT_EQ(token(QStringLiteral("ixs-old")), QStringLiteral("IXS-NEW"));

    ASSERT_EQ(profileService.requestCount(), 1u);
    const auto request = profileService.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Host"), QByteArray("127.0.0.1:") + QByteArray::number(profileService.port()));
    EXPECT_EQ(request.header("auth"), "the-secret");
    EXPECT_EQ(request.header("app-service"), "tessera");
    EXPECT_EQ(request.header("Content-Type"), "application/x-corvana-plist");
    EXPECT_EQ(request.header("Accept"), "*/*");
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
    EXPECT_TRUE(request.body.startsWith("<?xml")) << request.body.toStdString();
    EXPECT_FALSE(request.body.contains("DOCTYPE"));
    EXPECT_EQ(platform::readPropertyList(request.body).value(), (QVariantMap{{"token", "ixs-old"}}));

    const QStringList messages = loggedMessages();
    EXPECT_TRUE(messages.contains("Fetching IXS Token value: is not nil")) << joined(messages);
    EXPECT_TRUE(messages.filter("IXS-NEW").isEmpty());
    EXPECT_TRUE(messages.filter("ixs-old").isEmpty());
    EXPECT_TRUE(messages.filter("the-secret").isEmpty());

    // The production environments use the other endpoint (unreachable here).
    appDelegate()->setAppEnvironment(TSSAppDelegate::PROD);
    EXPECT_EQ(token(QStringLiteral("ixs-old")), std::nullopt);
    EXPECT_EQ(profileService.requestCount(), 1u);
}

TEST_F(IdentityLookupsTest, RefusedExchanges) {
    appDelegate()->setAppEnvironment(TSSAppDelegate::IT);
    struct Case {
        const char* name;
        HttpServer::Reply reply;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"status 1", HttpServer::Reply::text(200, plist({{"status", number(1)}, {"ixs-token", "T"}})), std::nullopt},
        {"HTTP 500", HttpServer::Reply::text(500, plist({{"status", number(0)}, {"ixs-token", "T"}})), std::nullopt},
        {"not a property list", HttpServer::Reply::text(200, "ixs-token=T"), std::nullopt},
        {"no ixs-token", HttpServer::Reply::text(200, plist({{"status", number(0)}})), std::nullopt},
        {"no status", HttpServer::Reply::text(200, plist({{"ixs-token", "T"}})), QStringLiteral("T")},
        {"longer than the maximum",
         HttpServer::Reply::text(200, plist({{"status", number(0)},
                                             {"ixs-token", "T"},
                                             {"padding", QString(TSUserSession::IdentityProfileReplyMaximum, u'x')}})),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerProfileService(c.reply);
        EXPECT_EQ(token(QStringLiteral("given")), c.expected);
    }
}

TEST_F(IdentityLookupsTest, OnlyHttpsLeavesThisMachine) {
    appDelegate()->setAppEnvironment(TSSAppDelegate::DEV);
    (void)platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral("http://profiles.corvana.invalid"),
                                                                    TSUserSession::IdentityProfileServiceTestURLKey);
    EXPECT_EQ(token(QStringLiteral("given")), std::nullopt);
    EXPECT_FALSE(loggedMessages().filter("not reached over https").isEmpty());

    // A stand-in on loopback may speak plain http.
    HttpServer plain;
    ASSERT_TRUE(plain.listen());
    plain.route("POST", TSUserSession::IdentityProfileServicePath.toUtf8(),
                HttpServer::Reply::text(200, plist({{"status", number(0)}, {"ixs-token", "LOCAL"}})));
    (void)platform::UserDefaults::standardUserDefaults()->setObject(plain.url(), TSUserSession::IdentityProfileServiceTestURLKey);
    EXPECT_EQ(token(QStringLiteral("given")), QStringLiteral("LOCAL"));
}

TEST_F(IdentityLookupsTest, WaitsEndAtTheirTimeOuts) {
    appDelegate()->setAppEnvironment(TSSAppDelegate::UAT);
    HttpServer::Reply silent;
    silent.neverAnswer = true;
    answerProfileService(silent);
    token(QStringLiteral("given"), false);
    // The request may reach the server before its wait is scheduled.
    ASSERT_TRUE(waitUntil([&] { return profileService.requestCount() == 1 && backgroundQueue->pendingCount() >= 1; }));
    backgroundQueue->advance(TSUserSession::IdentityProfileWait - 1ms);
    EXPECT_FALSE(pending->isSet());
    backgroundQueue->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return pending->isSet(); }));
    EXPECT_EQ(pending->wait().value_or(QStringLiteral("no answer")), std::nullopt);

    // A configuration that never arrives (no advisor yet to ask for it).
    TSConfigurationManager::resetForTesting();
    session()->setInfo({});
    token(QStringLiteral("given"), false);
    ASSERT_TRUE(waitUntil([&] { return backgroundQueue->pendingCount() == 1; }));
    backgroundQueue->advance(TSUserSession::ConfigurationWait);
    ASSERT_TRUE(waitUntil([&] { return pending->isSet(); }));
    EXPECT_EQ(pending->wait().value_or(QStringLiteral("no answer")), std::nullopt);
}

TEST(IXSTokenReplyTest, RequestBodyLeavesAMissingTokenOut) {
    EXPECT_EQ(platform::readPropertyList(TSIXSTokenReply::requestBody(std::nullopt)).value(), QVariantMap());
    EXPECT_EQ(TSIXSTokenReply::tokenFromReply(200, plist({{"status", "0"}, {"ixs-token", "T"}})), std::nullopt)
        << "a status that is no number";
    EXPECT_EQ(TSIXSTokenReply::tokenFromReply(200, plist({{"ixs-token", number(5)}})), std::nullopt);
}

} // namespace
} // namespace tessera
