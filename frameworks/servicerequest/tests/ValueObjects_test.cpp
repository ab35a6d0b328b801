// Configuration, request, session token and person: the value objects of the
// service request client.

#include "VQPerson.h"
#include "VQServiceConfig.h"
#include "VQServiceRequest.h"
#include "VQServiceSessionToken.h"

#include "platform/http/SessionConfiguration.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

namespace {

struct ConfigCase {
    QString baseURL;
    QString expectedBase;
    QString expectedAuth;
    QString expectedLogout;
};

void PrintTo(const ConfigCase& c, std::ostream* out) {
    *out << c.baseURL.toStdString();
}

class DefaultConfigTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(DefaultConfigTest, RootOfTheHostGivesAuthAndLogout) {
    const auto& c = GetParam();
    const auto config = VQServiceConfig::defaultConfigWithBaseURL(c.baseURL);
    EXPECT_EQ(config->baseURL, c.expectedBase);
    EXPECT_EQ(config->authURL, c.expectedAuth);
    EXPECT_EQ(config->logoutURL, c.expectedLogout);
    EXPECT_EQ(config->maxConcurrentConnections, 5u);
    EXPECT_EQ(config->authFailureErrorCode, 401u);
    EXPECT_EQ(config->requestTimeout, 60.0);
    EXPECT_EQ(config->maxRetryCount, 3u);
    EXPECT_FALSE(config->shouldExecuteIfDependenciesAreCancelled);
    EXPECT_EQ(config->sessionConfig, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    BaseURLs, DefaultConfigTest,
    ::testing::Values(
        ConfigCase{"https://svc.example.com:8443/api/v2", "https://svc.example.com:8443/api/v2/",
                   "https://svc.example.com:8443/auth", "https://svc.example.com:8443/logout"},
        ConfigCase{"http://127.0.0.1/", "http://127.0.0.1/", "http://127.0.0.1/auth", "http://127.0.0.1/logout"},
        ConfigCase{"http://[::1]:8080/x", "http://[::1]:8080/x/", "http://[::1]:8080/auth", "http://[::1]:8080/logout"},
        // Without scheme and host only the paths remain.
        ConfigCase{"api/v1", "api/v1/", "/auth", "/logout"}));

TEST(VQServiceConfig, AuthenticationURLFactorySetsNoLogout) {
    const auto config = VQServiceConfig::defaultConfigWithBaseURL("https://h/a", "https://other/login");
    EXPECT_EQ(config->authURL, "https://other/login");
    EXPECT_TRUE(config->logoutURL.isEmpty());
}

TEST(VQServiceConfig, SessionConfigurationIsReconciledBothWays) {
    auto unset = std::make_shared<platform::http::SessionConfiguration>();
    unset->timeoutIntervalForRequest = 0;
    unset->httpMaximumConnectionsPerHost = 0;
    const auto defaults = VQServiceConfig::configWithBaseURL("https://h/", unset);
    EXPECT_EQ(defaults->requestTimeout, 60.0);
    EXPECT_EQ(defaults->maxConcurrentConnections, 5u);
    EXPECT_EQ(unset->timeoutIntervalForRequest, 60.0);
    EXPECT_EQ(unset->httpMaximumConnectionsPerHost, 5);
    EXPECT_EQ(defaults->sessionConfig, unset);
    EXPECT_EQ(defaults->logoutURL, "https://h/logout");

    auto given = std::make_shared<platform::http::SessionConfiguration>();
    given->timeoutIntervalForRequest = 30;
    given->httpMaximumConnectionsPerHost = 8;
    const auto taken = VQServiceConfig::configWithBaseURL("https://h/", given);
    EXPECT_EQ(taken->requestTimeout, 30.0);
    EXPECT_EQ(taken->maxConcurrentConnections, 8u);
}

TEST(VQServiceConfig, Description) {
    const auto config = VQServiceConfig::defaultConfigWithBaseURL("https://h:1/p");
    EXPECT_EQ(config->description(),
              "<VQServiceConfig baseURL: https://h:1/p/, authURL: https://h:1/auth, concurrentServiceConnection: 5, "
              "retryCount: 3>");
}

// --- requests ---

TEST(VQServiceRequest, NewRequestDefaults) {
    const VQServiceRequest request("x", VQServiceRequest::GET);
    EXPECT_EQ(request.retryCount, -1);
    EXPECT_EQ(request.requestCounter, 0u);
    EXPECT_TRUE(request.needsAuthentication);
    EXPECT_TRUE(request.startRequestImmediately);
    EXPECT_FALSE(request.isAuthenticationRequest);
    EXPECT_FALSE(request.isLogoutRequest);
    EXPECT_TRUE(request.headers.isEmpty());
    EXPECT_TRUE(request.parameters.isEmpty());
}

struct PathCase {
    QString given;
    QString stored;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.given.toStdString();
}

class ServicePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ServicePathTest, IsNormalised) {
    EXPECT_EQ(VQServiceRequest(GetParam().given, VQServiceRequest::GET).servicePath, GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Paths, ServicePathTest,
                         ::testing::Values(PathCase{"/a b", "a%20b"}, PathCase{"/", "/"}, PathCase{"a?b", "a%3Fb"},
                                           PathCase{"a#b", "a%23b"}, PathCase{"v1/x/y", "v1/x/y"},
                                           PathCase{"//x", "/x"}, PathCase{"caf\u00e9", "caf%C3%A9"}));

TEST(VQServiceRequest, MissingPathStaysMissing) {
    EXPECT_TRUE(VQServiceRequest(QString(), VQServiceRequest::GET).servicePath.isNull());
}

TEST(VQServiceRequest, EscapingTouchesExactlyThirtyCharacters) {
    const QString escaped = QStringLiteral("*!'();:@+$,/?%#[]\"<>~`{}|^.\\&=");
    ASSERT_EQ(escaped.size(), 30);
    for (const QChar c : escaped) {
        const QString expected = QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        EXPECT_EQ(VQServiceRequest::_urlEscapedString(c), expected) << "character " << c.toLatin1();
    }
    // Everything else stands as it is: letters, digits, "-", "_", blanks, controls, non-ASCII.
    const QString kept = QStringLiteral("aZ09-_ \t\n\u00e9\u4e2d");
    EXPECT_EQ(VQServiceRequest::_urlEscapedString(kept), kept);
}

TEST(VQServiceRequest, Parameters) {
    VQServiceRequest request("x", VQServiceRequest::GET);
    request.addParameterWithName("q", "a b.c");
    request.addParameterWithName("k&", "v=1");
    request.addParameterWithName("empty", QStringLiteral(""));
    request.addParameterWithName("", "ignored");
    request.addParameterWithName("missing", QString());
    EXPECT_EQ(request.allParameters(), (QStringList{"q=a b%2Ec", "k%26=v%3D1", "empty="}));
}

TEST(VQServiceRequest, HeadersReplaceByName) {
    VQServiceRequest request("x", VQServiceRequest::GET);
    request.addHeaderWithName("A", "1");
    request.addHeaderWithName("A", "2");
    request.addHeaderWithName("B", QString());
    EXPECT_EQ(request.allHeaders(), (VQServiceHeaders{{"A", "2"}}));
}

TEST(VQServiceRequest, MethodTexts) {
    const QStringList texts{"GET", "POST", "PUT", "DELETE", "PATCH"};
    for (qint64 code = 0; code < 5; ++code)
        EXPECT_EQ(VQServiceRequest::_httpMethodToString(code), texts[int(code)]);
    try {
        VQServiceRequest::_httpMethodToString(7);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& invalid) {
        EXPECT_STREQ(invalid.what(), "Invalid httpMethod value(7) passed to +[VQServiceRequest _httpMethodToString:].");
    }
}

TEST(VQServiceRequest, DescriptionsHideHeaderValues) {
    VQServiceRequest request("/v1/items", VQServiceRequest::PUT);
    const QString address = QString::asprintf("%p", static_cast<const void*>(&request));
    EXPECT_EQ(request.description(), address + " <VQServiceRequest: PUT /v1/items >");

    request.addHeaderWithName("X-Ticket", "secret-ticket");
    const QString described = request.description();
    EXPECT_FALSE(described.contains("secret-ticket")) << qPrintable(described);
    EXPECT_TRUE(described.contains("\"X-Ticket\" = \"<<Redacted>>\";")) << qPrintable(described);

    const auto auth = VQServiceRequest::_authRequestWithUserName("user", QStringLiteral("tok"), false);
    EXPECT_EQ(auth->description(), QString::asprintf("<VQServiceRequest %p: Auth Request>", static_cast<const void*>(auth.get())));
    const auto logout = VQServiceRequest::_logoutRequest();
    EXPECT_EQ(logout->description(),
              QString::asprintf("<VQServiceRequest %p: Logout Request>", static_cast<const void*>(logout.get())));
}

TEST(VQServiceRequest, BuiltInRequests) {
    const auto logout = VQServiceRequest::_logoutRequest();
    EXPECT_EQ(logout->httpMethod, VQServiceRequest::POST);
    EXPECT_TRUE(logout->isLogoutRequest);
    EXPECT_FALSE(logout->needsAuthentication);
    EXPECT_TRUE(logout->servicePath.isNull());

    const auto bytes = VQServiceRequest::_authRequestWithUserName("jdoe", QByteArray("\x01\x02\xff", 3), true);
    EXPECT_TRUE(bytes->isAuthenticationRequest);
    EXPECT_FALSE(bytes->needsAuthentication);
    EXPECT_EQ(bytes->retryCount, 3);
    EXPECT_EQ(bytes->httpMethod, VQServiceRequest::POST);
    EXPECT_EQ(bytes->allHeaders(),
              (VQServiceHeaders{{"X-Corvana-ZU-Username", "jdoe"}, {"X-Corvana-OSX-SSO-Token", "AQL/"}}));

    const auto text = VQServiceRequest::_authRequestWithUserName("jdoe", QStringLiteral("AQL/=="), false);
    EXPECT_EQ(text->headers.value("X-Corvana-OSX-SSO-Token"), "AQL/==");
}

TEST(VQServiceRequest, Base64Padding) {
    EXPECT_EQ(VQServiceRequest::_base64OfData("M"), "TQ==");
    EXPECT_EQ(VQServiceRequest::_base64OfData("Ma"), "TWE=");
    EXPECT_EQ(VQServiceRequest::_base64OfData("Man"), "TWFu");
    EXPECT_EQ(VQServiceRequest::_base64OfData(QByteArray(60, '\xfb')).size(), 80);  // no line breaks
}

// --- token and person ---

TEST(VQServiceSessionToken, Expiry) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    VQServiceSessionToken token;
    EXPECT_FALSE(token.hasExpired(now));
    token.expiryTime = now.addSecs(-1);
    EXPECT_TRUE(token.hasExpired(now));
    token.expiryTime = now;
    EXPECT_FALSE(token.hasExpired(now));
}

TEST(VQPerson, FullName) {
    struct Case {
        QVariantMap details;
        QString fullName;
    };
    const Case cases[] = {
        {{{"id", 7}, {"firstName", "Jane"}, {"lastName", "Doe"}, {"nickname", "JD"}}, "JD Doe"},
        {{{"firstName", "Jane"}, {"lastName", "Doe"}}, "Jane Doe"},
        {{{"lastName", "Doe"}}, "Doe"},
        {{{"firstName", "Jane"}}, "Jane"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VQPerson(c.details).fullName(), c.fullName);
    EXPECT_EQ(VQPerson({{"id", 7}}).zuPersonID, QVariant(7));
    EXPECT_FALSE(VQPerson({{"firstName", "x"}}).zuPersonID.isValid());
}

} // namespace
