// The console's SAML sign-in against the stand-in server playing its three
// peers: the sign-in page (which sets a cookie), the identity provider behind
// a redirect, and the assertion consumer (which requires the cookie); then
// the console's start with a stand-in console bundle that writes its
// arguments down.

#include "app/foundation/tests/FoundationTestSupport.h"

#include "app/console/SAMLCommunication.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "platform/Bundle.h"
#include "platform/FakeApplicationLauncher.h"
#include "testing/TemporaryHome.h"
#include "testing/http/HttpServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using testing_support::HttpServer;
using testing_support::waitUntil;
using tessera::SAMLCommunication;

const QString Console = QStringLiteral("com.outpost.RepConsole");
// Its Base64 form holds "/", "+" and "=".
const QString SamlToken = QStringLiteral("?>?>>>x");

struct Outcome {
    QString token;
    platform::OptionalError error;
};

class SAMLCommunicationTest : public foundation_testing::UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        tessera::TSEnvironmentValues environment;
        environment.environmentName = QStringLiteral("DEV");
        tessera::TSEnvironmentTable::setCurrent(environment);
        const QString resources = bundle.filePath(QStringLiteral("Tessera.app/Contents/Resources"));
        ASSERT_TRUE(QDir().mkpath(resources));
        ASSERT_TRUE(server.listen());
        // This machine's provider at the server's port only.
        ASSERT_TRUE(platform::writePropertyListFile(resources + QStringLiteral("/SAMLIdentityProviders.plist"),
                                                    QVariantMap{{"DEV", QVariantList{QStringLiteral("127.0.0.1:%1").arg(server.port())}},
                                                                {"PROD", QVariantList{"idp.example", "idp2.example:8443"}}},
                                                    platform::PlistFormat::Xml));
        platform::Bundle::setMainForTesting(bundle.filePath(QStringLiteral("Tessera.app")));
        signIn({{"service-ticket", QString::fromLatin1(QByteArray("ST-ticket-1").toBase64())}, {"user-id", "pat.advisor"}});
        serveThePeers();
    }
    void TearDown() override {
        platform::Bundle::setMainForTesting(QString());
        tessera::TSEnvironmentTable::setCurrent({});
        UtilityTest::TearDown();
    }
    void serveThePeers() {
        server.route("GET", "/saml/login", [this](const HttpServer::CapturedRequest&) {
            HttpServer::Reply reply = HttpServer::Reply::text(
                200, QByteArray("<html><body><form name=\"saml\" action=\"") + server.url("/idp/sso").toUtf8() +
                         "\"><input type=\"hidden\" name=\"SAMLRequest\" value=\"REQ-1\"></form></body></html>");
            reply.headers.append(HttpServer::Field("Set-Cookie", "OUTPOST=cookie-1; Path=/"));
            return reply;
        });
        server.route("POST", "/idp/sso", [this](const HttpServer::CapturedRequest&) {
            HttpServer::Reply reply = HttpServer::Reply::text(307);
            reply.headers.append(HttpServer::Field("Location", server.url("/idp/final").toUtf8()));
            return reply;
        });
        server.route("POST", "/idp/final", HttpServer::Reply::text(200, QJsonDocument(QJsonObject{{"samltoken", SamlToken}, {"other", 1}}).toJson()));
        server.route("POST", "/saml/acs", [](const HttpServer::CapturedRequest& request) {
            if (!request.header("Cookie").contains("OUTPOST=cookie-1"))
                return HttpServer::Reply::text(403, "no cookie");
            return HttpServer::Reply::text(200, "<html><script>go('action=login&mechanism=elevate_token&token=LT-42\n')</script></html>");
        });
    }
    void configure(QVariantMap values = {}) {
        const QVariantMap defaults{{"SAML_REQUEST_URL", server.url("/saml/login")},
                                   {"SAML_PROVIDER_URL", server.url("/saml/acs")},
                                   {"OUTPOST_APP_ID", 77},
                                   {"OUTPOST_BUNDLE_IDENTIFIER", Console}};
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            if (!values.contains(it.key()))
                values.insert(it.key(), it.value());
        loadConfiguration(values);
        ASSERT_TRUE(waitUntil([] { return tessera::TSConfigurationManager::loadedValueForName("OUTPOST_APP_ID").has_value(); }));
    }
    Outcome signInOnce() {
        testing_support::Slot<Outcome> slot;
        auto calls = std::make_shared<std::atomic<int>>(0);
        SAMLCommunication::create(tessera::TSMainViewController::sharedController())->authenticateAndLaunch([&slot, calls](const QString& token, const platform::OptionalError& error) {
            ++*calls;
            slot.put({token, error});
        });
        const auto outcome = slot.wait();
        EXPECT_TRUE(outcome) << "the listener never heard";
        EXPECT_EQ(*calls, 1);
        return outcome.value_or(Outcome{});
    }
    std::vector<HttpServer::CapturedRequest> requestsTo(const QByteArray& path) const {
        std::vector<HttpServer::CapturedRequest> found;
        for (const auto& request : server.requests())
            if (request.path == path)
                found.push_back(request);
        return found;
    }
    bool eventSent(qint64 id, const QString& text) const {
        return waitUntil([&] { return webService->userEventTexts(id).contains(text); });
    }

    HttpServer server;
    QTemporaryDir bundle;
};

TEST_F(SAMLCommunicationTest, TheChainFromTheSignInPageToTheLaunchToken) {
    configure();
    const Outcome outcome = signInOnce();
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.token, "LT-42");
    EXPECT_TRUE(eventSent(3089, "SAML: Start login"));

    ASSERT_EQ(requestsTo("/idp/sso").size(), 1u);
    const auto idp = requestsTo("/idp/sso").front();
    EXPECT_EQ(idp.header("Content-Type"), "application/json");
    EXPECT_TRUE(idp.body.contains("\n")) << "written with indentation";
    const QJsonObject body = QJsonDocument::fromJson(idp.body).object();
    EXPECT_EQ(body.value("serviceTicket").toString(), "ST-ticket-1") << "decoded from its Base64 form";
    EXPECT_EQ(body.value("samlrequest").toString(), "REQ-1");
    EXPECT_TRUE(body.value("appID").isDouble());
    EXPECT_EQ(body.value("appID").toInt(), 77);
    EXPECT_EQ(body.value("accountName").toString(), "pat.advisor");

    ASSERT_EQ(requestsTo("/saml/acs").size(), 1u);
    EXPECT_EQ(requestsTo("/saml/acs").front().body, QByteArray("SAMLResponse=Pz4%2FPj4%2BeA%3D%3D"));
    EXPECT_EQ(requestsTo("/saml/acs").front().header("Content-Type"), "application/x-www-form-urlencoded");
    const QString logged = loggedMessages().join('\n');
    EXPECT_FALSE(logged.contains("LT-42")) << "the launch token reaches no log line";
    EXPECT_FALSE(logged.contains("ST-ticket-1"));
}

TEST_F(SAMLCommunicationTest, ATokenOnTheSignInPageEndsTheChainThere) {
    server.route("GET", "/saml/login", HttpServer::Reply::text(200, "ok action=login&mechanism=elevate_token&token=LT-7&x=1"));
    configure();
    EXPECT_EQ(signInOnce().token, "LT-7");
    EXPECT_TRUE(requestsTo("/idp/sso").empty());
    EXPECT_TRUE(requestsTo("/saml/acs").empty());
}

TEST_F(SAMLCommunicationTest, EveryFailureIs802WithItsEvent) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        qint64 event;
        QString text;  // empty: no event of that step
    };
    const std::vector<Case> cases{
        {"the sign-in page answers 404", [&] { server.route("GET", "/saml/login", HttpServer::Reply::text(404)); }, 3090,
         "SAML: Unable to fetch SAMLReq from Outpost.Type=HttpError."},
        {"the page has no request", [&] { server.route("GET", "/saml/login", HttpServer::Reply::text(200, "<html><body>hi</body></html>")); },
         3090, "SAML: Unable to fetch SAMLReq from Outpost.Type=InvalidKey."},
        {"an empty page", [&] { server.route("GET", "/saml/login", HttpServer::Reply::text(200, "")); }, 3090,
         "SAML: Unable to fetch SAMLReq from Outpost.Type=InvalidKey."},
        {"the identity provider ends on 201", [&] { server.route("POST", "/idp/final", HttpServer::Reply::text(201, "{}")); }, 3091,
         "SAML: Unable to fetch SAMLResp from ZU"},
        {"a reply without samltoken", [&] { server.route("POST", "/idp/final", HttpServer::Reply::text(200, "not json")); }, 3091,
         "SAML: Unable to fetch SAMLResp from ZU"},
        {"the consumer ends on 204", [&] { server.route("POST", "/saml/acs", HttpServer::Reply::text(204)); }, 3092,
         "SAML: Post response to Outpost failed"},
        {"the consumer's page has no token", [&] { server.route("POST", "/saml/acs", HttpServer::Reply::text(200, "<html/>")); }, 3092,
         "SAML: Invalid token from Outpost"},
    };
    configure();
    for (const Case& c : cases) {
        serveThePeers();
        c.arrange();
        const Outcome outcome = signInOnce();
        ASSERT_TRUE(outcome.error) << c.what;
        EXPECT_EQ(outcome.error->code(), 802) << c.what;
        EXPECT_EQ(outcome.error->domain(), "serverResponseErrorDomain") << c.what;
        EXPECT_TRUE(outcome.token.isEmpty()) << c.what;
        EXPECT_TRUE(eventSent(c.event, c.text)) << c.what;
    }
}

TEST_F(SAMLCommunicationTest, MissingValuesAndOfflineAndAnUnknownIdentityProvider) {
    configure({{"OUTPOST_APP_ID", 0}});
    tessera::TSMainViewController::sharedController()->setApplicationState(tessera::TSMainViewController::Offline);
    EXPECT_EQ(signInOnce().error->code(), 802);
    EXPECT_TRUE(requestsTo("/idp/sso").empty()) << "nothing sent without the application id";
    EXPECT_TRUE(eventSent(3094, "SAML: Unable to login; mandatory parameter missing"));

    // An identity provider off the allow-list hears nothing.
    tessera::TSMainViewController::sharedController()->setApplicationState(tessera::TSMainViewController::Online);
    tessera::TSConfigurationManager::resetForTesting();
    configure();
    tessera::TSEnvironmentValues production;
    production.environmentName = QStringLiteral("PROD");
    tessera::TSEnvironmentTable::setCurrent(production);
    EXPECT_EQ(signInOnce().error->code(), 802) << "plain http to this machine outside development";
    EXPECT_TRUE(requestsTo("/idp/sso").empty());
    // An entry names a host and its port: the scheme's own when it names none.
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://idp.example/sso", true},
        {"https://IDP.example:443/sso", true},
        {"https://idp.example:8443/sso", false},
        {"https://idp.example.evil/sso", false},
        {"http://idp.example/sso", false},
        {"https://idp2.example:8443/sso", true},
        {"https://idp2.example/sso", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SAMLCommunication::isAllowedIdentityProvider(QUrl(QString::fromLatin1(c.address))), c.allowed) << c.address;
}

// The allowed provider redirects to this machine, but to another port: another
// program, which hears nothing.
TEST_F(SAMLCommunicationTest, AnAllowedHostAtAnotherPortHearsNothing) {
    HttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.route("POST", "/collect", HttpServer::Reply::text(200, QJsonDocument(QJsonObject{{"samltoken", SamlToken}}).toJson()));
    const QByteArray otherPort = elsewhere.url("/collect").toUtf8();
    server.route("POST", "/idp/sso", [otherPort](const HttpServer::CapturedRequest&) {
        HttpServer::Reply reply = HttpServer::Reply::text(307);
        reply.headers.append(HttpServer::Field("Location", otherPort));
        return reply;
    });
    configure();
    const Outcome outcome = signInOnce();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 802);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the ticket went to another port of an allowed host";
    EXPECT_FALSE(SAMLCommunication::isAllowedIdentityProvider(QUrl(elsewhere.url("/sso"))));
    EXPECT_TRUE(SAMLCommunication::isAllowedIdentityProvider(QUrl(server.url("/sso"))));
}

TEST_F(SAMLCommunicationTest, AnAllowedProviderThatRedirectsOffTheListSendsTheTicketNowhere) {
    // The allowed provider answers with a redirect to a host that is not on the list.
    HttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.route("POST", "/collect", HttpServer::Reply::text(200, QJsonDocument(QJsonObject{{"samltoken", SamlToken}}).toJson()));
    const QString offTheList = QUrl(elsewhere.url("/collect")).adjusted(QUrl::None).toString().replace(
        QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    server.route("POST", "/idp/sso", [offTheList](const HttpServer::CapturedRequest&) {
        HttpServer::Reply reply = HttpServer::Reply::text(307);
        reply.headers.append(HttpServer::Field("Location", offTheList.toUtf8()));
        return reply;
    });
    configure();
    const Outcome outcome = signInOnce();
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 802);
    EXPECT_TRUE(outcome.token.isEmpty());
    EXPECT_EQ(requestsTo("/idp/sso").size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty()) << "the ticket and the account went to a host off the list";
    EXPECT_TRUE(requestsTo("/saml/acs").empty()) << "no token reached the console";
}

// The assertion consumer answers with a redirect to another host (another
// loopback address): the assertion goes there only when the environment's
// allow-list names that host; otherwise it hears nothing and the sign-in
// fails at its third step.
TEST_F(SAMLCommunicationTest, TheAssertionGoesOnOnlyToAHostOfTheAllowList) {
    HttpServer elsewhere;
    ASSERT_TRUE(elsewhere.listen(0, QStringLiteral("127.0.0.2")));
    elsewhere.route("POST", "/collect",
                    HttpServer::Reply::text(200, "<html><script>go('action=login&mechanism=elevate_token&token=LT-9\n')</script></html>"));
    const QByteArray offTheOrigin = elsewhere.url("/collect").toUtf8();
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "the other host on the list" : "the other host off the list");
        QVariantList allowed{QStringLiteral("127.0.0.1:%1").arg(server.port())};
        if (listed)
            allowed.append(QStringLiteral("127.0.0.2:%1").arg(elsewhere.port()));
        ASSERT_TRUE(platform::writePropertyListFile(bundle.filePath(QStringLiteral("Tessera.app/Contents/Resources/SAMLIdentityProviders.plist")),
                                                    QVariantMap{{"DEV", allowed}}, platform::PlistFormat::Xml));
        serveThePeers();
        server.route("POST", "/saml/acs", [offTheOrigin](const HttpServer::CapturedRequest&) {
            HttpServer::Reply reply = HttpServer::Reply::text(307);
            reply.headers.append(HttpServer::Field("Location", offTheOrigin));
            return reply;
        });
        configure();
        const std::size_t before = elsewhere.requestCount();
        const Outcome outcome = signInOnce();
        if (listed) {
            EXPECT_FALSE(outcome.error);
            EXPECT_EQ(outcome.token, "LT-9");
            ASSERT_EQ(elsewhere.requestCount(), before + 1);
            EXPECT_TRUE(elsewhere.requests().back().body.startsWith("SAMLResponse=")) << "the method and the body go on";
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->code(), 802);
            EXPECT_EQ(elsewhere.requestCount(), before) << "the assertion went to a host off the list";
            EXPECT_TRUE(eventSent(3092, "SAML: Post response to Outpost failed"));
        }
    }
}

TEST_F(SAMLCommunicationTest, TheConsoleStartsWithTheTokenOnItsCommandLine) {
    testing_support::TemporaryHome home;
    auto launcher = std::make_shared<platform::FakeApplicationLauncher>();
    platform::ApplicationLauncher::setShared(launcher);
    const QString installed = platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Rep Console.app");
    foundation_testing::writeBundle(installed, {{"CFBundleIdentifier", Console}, {"CFBundleExecutable", "RepConsole"}});
    const QString record = home.path() + QStringLiteral("/console-arguments");
    const QString executable = installed + QStringLiteral("/Contents/MacOS/RepConsole");
    {
        QFile script(executable);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.toUtf8() + ".part\" && mv \"" + record.toUtf8() + ".part\" \"" +
                     record.toUtf8() + "\"\n");
    }
    QFile::setPermissions(executable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    configure();

    // Not installed: 301, nothing started.
    testing_support::Slot<platform::OptionalError> missing;
    SAMLCommunication::launchWithToken("LT-1", [&missing](const platform::OptionalError& error) { missing.put(error); });
    ASSERT_TRUE(missing.wait());
    ASSERT_TRUE(*missing.wait());
    EXPECT_EQ((*missing.wait())->code(), 301);

    launcher->setApplicationPaths(Console, {installed});
    testing_support::Slot<platform::OptionalError> started;
    SAMLCommunication::launchWithToken("LT-1", [&started](const platform::OptionalError& error) { started.put(error); });
    ASSERT_TRUE(started.wait());
    EXPECT_FALSE(*started.wait());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }));
    QFile arguments(record);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(arguments.readAll(), QByteArray("--run-script\naction=login&mechanism=elevate_token&token=LT-1\n"));
    EXPECT_TRUE(eventSent(3093, "SAML: OutpostRepConsole launched"));
    platform::ApplicationLauncher::setShared(nullptr);
}

} // namespace
