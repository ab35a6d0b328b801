#include "platform/AttributedString.h"

#include <gtest/gtest.h>

using platform::AttributedString;
using platform::TextAttributes;

namespace {

const TextAttributes plain;
const TextAttributes linked{TextAttributes::Color::Blue, 13, true, QUrl(QStringLiteral("https://help.corvana.example/a"))};

TEST(AttributedString, ReplacesTheFirstOccurrenceAcrossRunsAndKeepsTheRestsAttributes) {
    AttributedString text(QStringLiteral("Go XX"), plain);
    text.append(AttributedString(QStringLiteral("XX and XXXX"), TextAttributes{TextAttributes::Color::Text, 11}));
    ASSERT_TRUE(text.replaceFirst(QStringLiteral("XXXX"), AttributedString(QStringLiteral("here"), linked)));
    EXPECT_EQ(text.string(), QStringLiteral("Go here and XXXX"));
    EXPECT_EQ(text.attributesAt(2), plain);
    EXPECT_EQ(text.attributesAt(3), linked);
    EXPECT_EQ(text.attributesAt(6), linked);
    EXPECT_EQ(text.attributesAt(7)->fontSize, 11);
    EXPECT_FALSE(text.attributesAt(16));
    EXPECT_FALSE(text.replaceFirst(QStringLiteral("absent"), AttributedString(QStringLiteral("x"), plain)));
    EXPECT_EQ(text.string(), QStringLiteral("Go here and XXXX"));
}

TEST(AttributedString, HtmlEscapesTextAndCarriesLinks) {
    AttributedString text(QStringLiteral("a < b\n"), plain);
    text.append(AttributedString(QStringLiteral("link"), linked));
    const QString html = text.toHtml(QStringLiteral("#1d99f3"));
    EXPECT_TRUE(html.contains(QStringLiteral("a &lt; b<br>")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#1d99f3;"))) << "the link in the view's colour for links";
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"https://help.corvana.example/a\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("text-decoration:underline")));
}

} // namespace
