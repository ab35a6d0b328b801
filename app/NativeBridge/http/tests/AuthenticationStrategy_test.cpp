#include "app/NativeBridge/http/AuthenticationStrategy.h"
#include "app/NativeBridge/http/GantryAuthenticationStrategy.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/SharedInstance.h"
#include "platform/http/FakeAccountAuthentication.h"

#include <gtest/gtest.h>

using namespace tessera;
using platform::http::Request;
using platform::http::Response;

namespace {

const Response AnyResponse(QStringLiteral("https://h.example/login"), 500, {});

// A user type of the caller's own.
struct Advisor {
    Advisor(QString id, QMap<QString, QString> attributes) : id(std::move(id)), attributes(std::move(attributes)) {}
    QString id;
    QMap<QString, QString> attributes;
};

QMap<QString, QString> fieldsOf(const Request& request) {
    QMap<QString, QString> fields;
    for (const auto& field : request.allHTTPHeaderFields().fields())
        fields.insert(field.first, field.second);
    return fields;
}

} // namespace

TEST(AuthenticationStrategies, PutTheirOwnFieldsThenTheStoredOnesOnACopyOfTheRequest) {
    const PasswellAuthenticationStrategy passwell(AuthConstants::AuthPath::login, QStringLiteral("tök"), QStringLiteral("advisor"));
    const LegacyPasswellAuthenticationStrategy legacy(AuthConstants::AuthPath::login, QStringLiteral("tök"), QStringLiteral("advisor"));
    const NoOpAuthenticationStrategy noOp;
    Request request(QStringLiteral("https://h.example/api"));
    request.setHttpMethod(QStringLiteral("POST"));
    request.setHttpBody("{}");
    request.setValueForHTTPHeaderField(QStringLiteral("application/json"), QStringLiteral("Accept"));

    struct Case {
        const char* name;
        const AuthenticationStrategy& strategy;
        HTTPHeaders stored;
        QMap<QString, QString> expected;
    };
    const QString accept = QStringLiteral("application/json");
    const Case cases[] = {
        {"passwell",
         passwell,
         {},
         {{QStringLiteral("Accept"), accept},
          {QStringLiteral("X-Corvana-ZU-Username"), QStringLiteral("advisor")},
          {QStringLiteral("X-Corvana-PWM-Token"), QStringLiteral("tök")},
          {QStringLiteral("X-Corvana-Client-Type"), QStringLiteral("MACOS")}}},
        {"passwell with the token stored",
         passwell,
         {{QStringLiteral("X-Corvana-PWM-Token"), QStringLiteral("tök")}},
         {{QStringLiteral("Accept"), accept},
          {QStringLiteral("X-Corvana-ZU-Username"), QStringLiteral("advisor")},
          {QStringLiteral("X-Corvana-PWM-Token"), QStringLiteral("tök,tök")},
          {QStringLiteral("X-Corvana-Client-Type"), QStringLiteral("MACOS")}}},
        // The token's UTF-8 bytes: "tök" is 74 c3 b6 6b.
        {"legacy",
         legacy,
         {},
         {{QStringLiteral("Accept"), accept},
          {QStringLiteral("X-Corvana-ZU-Username"), QStringLiteral("advisor")},
          {QStringLiteral("X-Corvana-OSX-SSO-Token"), QStringLiteral("dMO2aw==")},
          {QStringLiteral("X-Corvana-Client-Type"), QStringLiteral("MACOS")}}},
        {"no-op", noOp, {}, {{QStringLiteral("Accept"), accept}}},
        {"no-op with storage", noOp, {{QStringLiteral("Cookie"), QStringLiteral("a=1")}},
         {{QStringLiteral("Accept"), accept}, {QStringLiteral("Cookie"), QStringLiteral("a=1")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Request authenticated = c.strategy.authenticatedRequest(request, c.stored);
        EXPECT_EQ(fieldsOf(authenticated), c.expected);
        EXPECT_EQ(authenticated.url(), request.url());
        EXPECT_EQ(authenticated.httpBody(), request.httpBody());
        EXPECT_EQ(authenticated.httpMethod(), request.httpMethod());
    }
    EXPECT_EQ(fieldsOf(request).size(), 1) << "the request given stays as it was";
}

TEST(AuthenticationStrategies, ReadExpiryAndUserFromTheAuthenticationReply) {
    struct Case {
        const char* name;
        QByteArray body;
        std::optional<qint64> expiry;
        std::optional<QString> user;
    };
    const Case cases[] = {
        {"expiry and user", R"({"sessionExpiry":3600,"userAttributes":{"prsId":"42","site":"north"},"more":1})", 3600, QStringLiteral("42")},
        {"expiry as text", R"({"sessionExpiry":"3600","userAttributes":{"prsId":"42"}})", std::nullopt, std::nullopt},
        {"no prsId", R"({"sessionExpiry":60,"userAttributes":{}})", 60, std::nullopt},
        {"an attribute that is no text", R"({"sessionExpiry":60,"userAttributes":{"prsId":42}})", std::nullopt, std::nullopt},
        {"no attributes", R"({"sessionExpiry":60})", std::nullopt, std::nullopt},
        {"no JSON", "<html>", std::nullopt, std::nullopt},
    };
    const PasswellAuthenticationStrategy strategy(AuthConstants::AuthPath::login, QStringLiteral("t"), QStringLiteral("u"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(strategy.sessionExpiry(c.body, AnyResponse), c.expiry);
        const std::optional<Advisor> advisor = strategy.user<Advisor>(c.body, AnyResponse);
        ASSERT_EQ(advisor.has_value(), c.user.has_value());
        if (advisor) {
            EXPECT_EQ(advisor->id, *c.user);
        }
    }
    const auto user = strategy.user(cases[0].body, AnyResponse);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->attributes(), (QMap<QString, QString>{{QStringLiteral("prsId"), QStringLiteral("42")}, {QStringLiteral("site"), QStringLiteral("north")}}));
}

TEST(AuthenticationStrategies, TheBodyReachesTheLogOnlyRedacted) {
    test_support::LogCapture log;
    const LegacyPasswellAuthenticationStrategy strategy(AuthConstants::AuthPath::login, QStringLiteral("t"), QStringLiteral("u"));
    strategy.sessionExpiry(R"({"secret":"s3cr3t"})", AnyResponse);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_EQ(log.messages().at(0), QStringLiteral("Extracting authentication payload from server <private>"));
}

TEST(AuthenticationStrategies, TheNoOpStrategyAlwaysReportsTheSameUser) {
    const NoOpAuthenticationStrategy strategy;
    for (const QByteArray& body : {QByteArray(), QByteArray(R"({"sessionExpiry":1,"userAttributes":{"prsId":"9"}})")}) {
        EXPECT_FALSE(strategy.sessionExpiry(body, AnyResponse));
        const std::optional<Advisor> advisor = strategy.user<Advisor>(body, AnyResponse);
        ASSERT_TRUE(advisor);
        EXPECT_EQ(advisor->id, QStringLiteral("123456"));
        EXPECT_TRUE(advisor->attributes.isEmpty());
    }
}

TEST(AuthenticationStrategies, TheAccountFrameworkStrategyMergesTheFrameworksFieldsUnderItsOwn) {
    const auto framework = std::make_shared<platform::http::FakeAccountAuthentication>();
    const GantryAuthenticationStrategy withFramework(AuthConstants::AuthPath::login, QStringLiteral("hv"), QStringLiteral("advisor"),
                                                     QStringLiteral("service"), QStringLiteral("alt"), platform::UnifiedLog(), framework);
    const HTTPHeaders own{{QStringLiteral("X-Corvana-ZU-Username"), QStringLiteral("advisor")},
                          {QStringLiteral("X-Corvana-HV-Token"), QStringLiteral("hv")},
                          {QStringLiteral("X-Corvana-App-Info"), QStringLiteral("service")},
                          {QStringLiteral("X-Corvana-I-Identity-Id"), QStringLiteral("alt")},
                          {QStringLiteral("X-Corvana-Client-Type"), QStringLiteral("MACOS")}};
    EXPECT_EQ(withFramework.authenticationHeaders(), own) << "an account framework that adds nothing";

    framework->setDeviceUDIDHeaders({{QStringLiteral("X-Device-UDID"), QStringLiteral("udid")}});
    framework->setClientInfoHeaders({{QStringLiteral("X-Corvana-Client-Type"), QStringLiteral("IOS")}});
    framework->setMarjoramHeaders({{QStringLiteral("X-Corvana-I-Identity-Id"), QStringLiteral("provisioned")}});
    HTTPHeaders merged = own;
    merged.insert(QStringLiteral("X-Device-UDID"), QStringLiteral("udid"));
    merged.insert(QStringLiteral("X-Corvana-I-Identity-Id"), QStringLiteral("provisioned"));
    EXPECT_EQ(withFramework.authenticationHeaders(), merged);

    // This system has no account framework: the local one reports no account.
    const platform::ScopedOverride local(&platform::http::AccountAuthentication::setShared,
                                         std::make_shared<platform::http::LocalAccountAuthentication>());
    const GantryAuthenticationStrategy withoutAccount(AuthConstants::AuthPath::login, QStringLiteral("hv"), QStringLiteral("advisor"),
                                                      QStringLiteral("service"), QStringLiteral("alt"));
    EXPECT_EQ(withoutAccount.authenticationHeaders(), own);
    EXPECT_EQ(withoutAccount.sessionExpiry(R"({"sessionExpiry":5,"userAttributes":{}})", AnyResponse), 5);
}
