// The console sign-in's page rules over fixture pages: the launch token, the
// SAML request and the identity provider's address, and the assertion
// consumer's body.

#include "app/console/SAMLPageRules.h"
#include "testing/BuildPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace tessera::saml;

QByteArray fixture(const char* name) {
    QFile file(QDir(testing_support::besideProgram(QStringLiteral(CONSOLE_FIXTURES))).filePath(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(SAMLPageRules, TheLaunchToken) {
    struct Case {
        const char* what;
        QString page;
        QString token;
    };
    const std::vector<Case> cases{
        {"before a line break", QString::fromUtf8(fixture("token-with-break.html")), QStringLiteral("LT-abc123")},
        {"ending in token=", QString::fromUtf8(fixture("token-trailing.txt")), QString()},
        {"up to its padding", QString::fromUtf8(fixture("token-padding.txt")), QStringLiteral("PAD0")},
        {"without the pattern", QStringLiteral("token=elsewhere"), QString()},
        {"in a query after others", QStringLiteral("a=1&action=login&mechanism=elevate_token&token=T-9&b=2"), QStringLiteral("T-9")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractToken(c.page), c.token) << c.what;
}

TEST(SAMLPageRules, TheSignInPagesForm) {
    struct Case {
        const char* fixture;
        std::optional<QVariantMap> attributes;
    };
    const std::vector<Case> cases{
        {"form-and-input.html", QVariantMap{{"actionURL", "https://idp.example/sso"}, {"SAMLRequest", "PHNhbWxwOkF1dGhu"}}},
        {"input-outside-form.html", QVariantMap{{"actionURL", "https://idp.example/second"}, {"SAMLRequest", "UkVRLTI="}}},
        {"no-form.html", QVariantMap{{"actionURL", ""}, {"SAMLRequest", "UkVRLTM="}}},
        {"empty-value.html", std::nullopt},
        {"form-without-action.html", QVariantMap()},
        {"broken-markup.html", QVariantMap{{"actionURL", "https://idp.example/sso"}, {"SAMLRequest", "UkVRLTU="}}},
        {"not-utf8.html", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getSAMLRequestAttributes(fixture(c.fixture)), c.attributes) << c.fixture;
    EXPECT_EQ(getSAMLRequestAttributes(QByteArray()), std::nullopt) << "an empty page";
}

TEST(SAMLPageRules, TheAssertionConsumersBodyEncodesTheReservedCharacters) {
    EXPECT_EQ(assertionConsumerBody(QStringLiteral("Pz4/Pj4+eA==")), QByteArray("SAMLResponse=Pz4%2FPj4%2BeA%3D%3D"));
    EXPECT_EQ(assertionConsumerBody(QStringLiteral("*!'();:@+$,/?%#[]\"<>~`{}|^.\\&=a-_Z")),
              QByteArray("SAMLResponse=%2A%21%27%28%29%3B%3A%40%2B%24%2C%2F%3F%25%23%5B%5D%22%3C%3E%7E%60%7B%7D%7C%5E%2E%5C%26%3Da-_Z"));
}

} // namespace
