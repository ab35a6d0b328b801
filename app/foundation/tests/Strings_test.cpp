// The application's text operations: version comparison, field filters,
// whitespace and control characters, the advisor's details in configured
// texts, the error marker test and the safe cast.

#include "FoundationTestSupport.h"

#include "app/foundation/NSObjectWLSafeCast.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSUtility.h"
#include "platform/Bundle.h"
#include "platform/SystemRelease.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessera;
using foundation_testing::UtilityTest;

TEST(VersionComparison, PartByPart) {
    struct Row {
        const char* receiver;
        const char* other;
        int result;
    } rows[] = {
        {"1.0", "1", 0},            // a missing part counts as 0
        {"1.10", "1.9", 1},
        {"10.12.3", "10.12.4", -1},
        {"1.a", "1.0", 0},          // a part without digits counts as 0
        {"2", "10", -1},            // numbers, not texts
        {"13.04.1", "10.12.4", 1},
        {" 3.-1", "3.0", -1},       // blanks and a sign before the digits
        {"", "", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NSStringTSString::compareToVersion(QString::fromUtf8(row.receiver), QString::fromUtf8(row.other)),
                  row.result)
            << row.receiver << " against " << row.other;
}

TEST(FieldFilters, KeepOnlyTheirCharacters) {
    const QString arabicIndicSeven = QStringLiteral("\u0667");
    struct Row {
        const char* name;
        std::function<bool(QString*)> filter;
        QString input;
        QString expected;
    } rows[] = {
        {"digits", [](QString* t) { return NSStringTSString::validateForNumeric(t); }, QStringLiteral("408-555 0100"),
         QStringLiteral("4085550100")},
        {"digits of other scripts stay", [](QString* t) { return NSStringTSString::validateForNumeric(t); },
         QStringLiteral("1") + arabicIndicSeven + QStringLiteral("x"), QStringLiteral("1") + arabicIndicSeven},
        {"letters and digits of every script",
         [](QString* t) { return NSStringTSString::validateForAlphaNumeric(t); },
         QStringLiteral("Zoë 42_é-ß!"), QStringLiteral("Zoë42éß")},
        {"letters, digits and the hyphen",
         [](QString* t) { return NSStringTSString::validateForAlphanumericWithSpecialCharacters(t, QStringLiteral("-")); },
         QStringLiteral("CASE-12 / 3_b"), QStringLiteral("CASE-123b")},
        {"an empty text stays empty", [](QString* t) { return NSStringTSString::validateForNumeric(t); }, QString(),
         QString()},
    };
    for (const Row& row : rows) {
        QString text = row.input;
        EXPECT_TRUE(row.filter(&text)) << row.name;
        EXPECT_EQ(text, row.expected) << row.name;
    }
    EXPECT_TRUE(NSStringTSString::validateForNumeric(nullptr));
}

TEST(WhitespaceAndControls, RemovedEverywhere) {
    EXPECT_EQ(NSStringTSString::removeWhitespaceAndNewlineCharacterSet(QStringLiteral(" a b\tc\r\nd\u00A0e\u2028f\u0085 ")),
              QStringLiteral("abcdef"));
    // A control character becomes a blank, which then goes: the halves join.
    EXPECT_EQ(NSStringTSString::stringByReplacingControlCharacters(QStringLiteral("CASE\t42")), QStringLiteral("CASE42"));
    EXPECT_EQ(NSStringTSString::stringByReplacingControlCharacters(QStringLiteral("a\u0001b\u200Bc d\u0007")),
              QStringLiteral("abcd"));
}

class UserParametersTest : public UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        platform::setDistributionReleaseForTesting(QStringLiteral("13.4.1"));
        foundation_testing::writeBundle(bundle.filePath(QStringLiteral("Tessera.app")),
                                        {{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.2")}});
        platform::Bundle::setMainForTesting(bundle.filePath(QStringLiteral("Tessera.app")));
    }
    void TearDown() override {
        platform::Bundle::setMainForTesting(QString());
        platform::setDistributionReleaseForTesting(std::nullopt);
        UtilityTest::TearDown();
    }
    QTemporaryDir bundle;
};

TEST_F(UserParametersTest, PlaceholdersFilledAsQueryValues) {
    signIn({{QStringLiteral("advisorProviderDesc"), QStringLiteral("Smith & Co=1+2")},
            {QStringLiteral("advisorSiteName"), QStringLiteral("Austin")}});
    EXPECT_EQ(NSStringTSString::stringByReplacingUserParameters(
                  QStringLiteral("https://help.example.com/t?p=px_prov_name&s=px_site_name&r=px_prov_role"
                                 "&os=px_macos_ver&v=px_ts_ver&again=px_ts_ver")),
              QStringLiteral("https://help.example.com/t?p=Smith%20%26%20Co%3D1%2B2&s=Austin&r=Unknown"
                             "&os=13.4.1&v=7.2&again=7.2"));
}

TEST(ErrorMarker, BothTagsAnywhere) {
    EXPECT_TRUE(TSUtility::valadateError(QStringLiteral("<r><error>bad</error></r>")));
    EXPECT_TRUE(TSUtility::valadateError(QStringLiteral("</error> then <error>")));
    EXPECT_FALSE(TSUtility::valadateError(QStringLiteral("only </error>")));
    EXPECT_FALSE(TSUtility::valadateError(QString()));
}

TEST(SafeCast, InstanceOfClassOrSubclass) {
    struct View {
        virtual ~View() = default;
    };
    struct Button : View {};
    struct Window {
        virtual ~Window() = default;
    };
    Button button;
    View* asView = &button;
    EXPECT_EQ(safeCastTo<View>(asView), asView);
    EXPECT_EQ(safeCastTo<Button>(asView), &button);
    EXPECT_EQ(safeCastTo<Window>(asView), nullptr);
    EXPECT_EQ(safeCastTo<Button>(static_cast<View*>(nullptr)), nullptr);
}
