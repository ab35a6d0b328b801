// What log lines show of values from outside: bounded, secrets hidden and
// customers masked at any depth.

#include "platform/LogRedaction.h"

#include <gtest/gtest.h>

namespace {

using platform::LogRules;

const LogRules Rules{{QStringLiteral("token")}, {QStringLiteral("customer")}};

TEST(LogValue, APeersLongReplyShowsItsBeginningAndItsLength) {
    const QString reply(20000, u'r');
    const QString shown = platform::loggable(QVariantMap{{QStringLiteral("data"), reply}}, Rules);
    EXPECT_LE(shown.size(), platform::MaximumLoggedCharacters + 40);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("{")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" characters)"))) << shown.right(40).toStdString();
    EXPECT_EQ(platform::boundedForLog(QStringLiteral("short")), QStringLiteral("short"));
    const QString exact(platform::MaximumLoggedCharacters, u'x');
    EXPECT_EQ(platform::boundedForLog(exact), exact);
    EXPECT_EQ(platform::boundedForLog(exact + u'y'), exact + QStringLiteral("\u2026 (4097 characters)"));
}

TEST(LogValue, SecretsAndCustomersAtAnyDepth) {
    const QVariantMap message{
        {QStringLiteral("token"), QStringLiteral("T-SECRET")},
        {QStringLiteral("list"), QVariantList{QVariantMap{{QStringLiteral("token"), QStringLiteral("T-INNER")},
                                                          {QStringLiteral("customer"), QStringLiteral("jane@example.com")}}}},
        {QStringLiteral("nested"), QVariantMap{{QStringLiteral("customer"), QStringLiteral("5551234567")}}},
        {QStringLiteral("customer"), 42},  // not text: shown as it is
    };
    const QString shown = platform::loggable(message, Rules);
    EXPECT_FALSE(shown.contains(QStringLiteral("T-SECRET")));
    EXPECT_FALSE(shown.contains(QStringLiteral("T-INNER")));
    EXPECT_EQ(shown.count(QStringLiteral("<<Redacted>>")), 2);
    EXPECT_TRUE(shown.contains(QStringLiteral("jxxx@example.com"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("xxxxxxxx67"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("42")));
}

TEST(LogValue, MaskedIdentifiers) {
    struct Case {
        const char* identifier;
        const char* masked;
    };
    const Case cases[] = {
        {"", ""},
        {"jane@example.com", "jxxx@example.com"},
        {"j@example.com", "j@example.com"},
        {"ab", "ab"},
        {"abcdef", "xxxxef"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::maskedIdentifier(QString::fromUtf8(c.identifier)), QString::fromUtf8(c.masked)) << c.identifier;
}

} // namespace
