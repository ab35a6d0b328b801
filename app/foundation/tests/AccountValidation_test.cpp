// Customer account validation: the mandatory request fields, the form of a
// customer identifier, its check with the identity service, and the access
// flags of the advisor's profile.

#include "FoundationTestSupport.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/TSUtility.h"
#include "app/signin/SignInNeighbours.h"
#include "app/window/TSSAdvisorWindowController.h"
#include "app/Tessera/composition/AdvisorWindowComposition.h"
#include "frameworks/networking/LTAutoLoginController.h"
#include "platform/Bundle.h"
#include "platform/FakeIdentityMessaging.h"
#include "testing/BuildPaths.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tessera;
using foundation_testing::UtilityTest;

namespace {

class AccountValidationTest : public UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
    }
    void TearDown() override {
        platform::Bundle::setMainForTesting(QString());
        UtilityTest::TearDown();
    }

    static QString text(const char* key) {
        return platform::Bundle::main().localizedString(QString::fromLatin1(key), QStringLiteral(""));
    }
    static void signInWithPhoneAccess(bool access) {
        signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("phoneNumberAccess"), access}}}});
    }
};

QString repeated(int count) {
    return QString(count, u'x');
}

} // namespace

// Rules apply in order and stop at the first broken one; lengths count UTF-16
// code units; a missing key breaks nothing.
TEST_F(AccountValidationTest, MandatoryFields) {
    const QString emoji = QStringLiteral("\U0001F600");  // two UTF-16 units
    struct Row {
        const char* name;
        QVariantMap fields;
        const char* brokenRule;  // nullptr: valid
    } rows[] = {
        {"no keys at all", {}, nullptr},
        {"all within their limits",
         {{"interactionId", repeated(100)}, {"StationId", repeated(50)}, {"CaseId", repeated(20)}},
         nullptr},
        {"empty case id is allowed", {{"interactionId", "i"}, {"StationId", "s"}, {"CaseId", ""}}, nullptr},
        {"empty interaction id", {{"interactionId", ""}, {"StationId", "s"}}, "LOC_TSSInteractionIdEmpty"},
        {"interaction id of 101 before an empty station id", {{"interactionId", repeated(101)}, {"StationId", ""}},
         "LOC_TSSInteractionIdLen"},
        {"empty station id", {{"interactionId", "i"}, {"StationId", ""}}, "LOC_TSSStationIdEmpty"},
        {"station id of 51", {{"StationId", repeated(51)}}, "LOC_TSSStationIdLen"},
        {"case id of 21", {{"CaseId", repeated(21)}}, "LOC_TSSCaseIdLen"},
        {"case id of 19 characters, 21 units", {{"CaseId", repeated(19) + emoji}}, "LOC_TSSCaseIdLen"},
        {"case id of 10 characters, 20 units", {{"CaseId", emoji.repeated(10)}}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::OptionalError error;
        const bool valid = TSUtility::validateForTesseraMandatoryFields(row.fields, &error);
        EXPECT_EQ(valid, row.brokenRule == nullptr);
        if (!row.brokenRule) {
            EXPECT_FALSE(error);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), text(row.brokenRule));
        EXPECT_NE(error->domain(), QString::fromLatin1(row.brokenRule));  // the table has the text
        EXPECT_EQ(error->code(), 0);
        EXPECT_TRUE(error->userInfo().isEmpty());
    }
}

TEST(AccountIdentifierForm, EmailPattern) {
    struct Row {
        const char* text;
        bool valid;
    } rows[] = {
        {"jane.doe@example.com", true},
        {"Jane.Doe@Example.com", false},  // capitals: the pattern is lower case only
        {"jane@localhost", false},         // a single-label domain
        {"jane+tag@mail.example.co", true},
        {"jane@[192.168.1.20]", true},
        {"jane@example.com ", false},      // the whole text must match
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NSStringTSString::validateEmail(QString::fromUtf8(row.text)), row.valid) << row.text;
}

TEST(AccountIdentifierForm, PhoneNumbers) {
    struct Row {
        const char* text;
        bool valid;
    } rows[] = {
        {"+1(408)555-0100", true},
        {"#123", true},
        {"+1 408 555 0100", false},  // the blank is not among the characters
        {"408.555.0100", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(NSStringTSString::isPhoneNumberString(QString::fromUtf8(row.text)), row.valid) << row.text;
}

// The verdict, as a return value and through the handler, with and without
// phone-number access; the tool tip follows the access.
TEST_F(AccountValidationTest, IdentifierVerdictFollowsPhoneNumberAccess) {
    struct Row {
        const char* identifier;
        bool withAccess;
        bool withoutAccess;
    } rows[] = {
        {"4085550100", true, false},
        {"jane@example.com", true, true},
        {"jane", false, false},
    };
    for (bool access : {true, false}) {
        signInWithPhoneAccess(access);
        EXPECT_EQ(TSUtility::getToolTipForInvalidCorvanaID(),
                  text(access ? "LOC_TSSValidCorvanaIdMessageForEmailAndPhoneNumber" : "LOC_TSSValidCorvanaIdMessage"));
        for (const Row& row : rows) {
            SCOPED_TRACE(row.identifier);
            const bool expected = access ? row.withAccess : row.withoutAccess;
            EXPECT_EQ(TSUtility::validateCorvanaId(QString::fromUtf8(row.identifier)), expected);
            int calls = 0;
            TSUtility::validateCorvanaIdAsEmailOrPhoneNumber(QString::fromUtf8(row.identifier), [&](bool valid) {
                ++calls;
                EXPECT_EQ(valid, expected);
            });
            EXPECT_EQ(calls, 1);
        }
    }
}

TEST_F(AccountValidationTest, PhoneNumberAccessFlag) {
    EXPECT_EQ(TSUtility::isPhoneNumberAccessEnabledForAdvisor(), false);  // no profile
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("autoLogin"), 1}}}});
    EXPECT_EQ(TSUtility::isPhoneNumberAccessEnabledForAdvisor(), std::nullopt);  // read as false by callers
    EXPECT_FALSE(TSUtility::validateCorvanaId(QStringLiteral("4085550100")));
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("phoneNumberAccess"), 1}}}});
    EXPECT_EQ(TSUtility::isPhoneNumberAccessEnabledForAdvisor(), true);
}

TEST_F(AccountValidationTest, MaskingAllowedRule) {
    const auto profile = [](QVariant ocrAccess, QVariant unit, QVariant headset, QVariant headsetMasking) {
        platform::DictionaryBuilder info;
        info.set(QStringLiteral("screenSharingProfile"), ocrAccess.isValid()
                                                             ? QVariant(QVariantMap{{QStringLiteral("ocrAccess"), ocrAccess}})
                                                             : QVariant());
        info.set(QStringLiteral("advisorBusinessUnit"), unit);
        info.set(QStringLiteral("visionOSDevice"), headset);
        info.set(QStringLiteral("visionOSKelvaneEnabled"), headsetMasking);
        return info.map();
    };
    const QVariant none;
    struct Row {
        const char* name;
        QVariantMap info;
        bool enabled;
    } rows[] = {
        {"masking unit with OCR access", profile(true, "PW", none, none), true},
        {"each of the three units", profile(true, "QORINT", none, none), true},
        {"KTRS", profile(true, "KTRS", false, none), true},
        {"unit outside the list", profile(true, "RETAIL", none, none), false},
        {"unit in other letters", profile(true, "pw", none, none), false},
        {"no business unit", profile(true, none, none, none), false},
        {"no OCR access", profile(false, "PW", none, none), false},
        {"no profile", profile(none, "PW", none, none), false},
        {"headset without headset masking", profile(true, "PW", true, none), false},
        {"headset with headset masking", profile(true, "PW", true, true), true},
    };
    for (const Row& row : rows) {
        signIn(row.info);
        EXPECT_EQ(TSUtility::isKelvaneEnabledForCurrentSession(), row.enabled) << row.name;
    }
}

TEST_F(AccountValidationTest, DisplayedCustomerIdentifier) {
    const QVariantMap userInfo{{QStringLiteral("customerCorvanaId"), QStringLiteral("jane@example.com")},
                               {QStringLiteral("sessionId"), 7}};
    const QVariantList windowSessions{
        QVariantMap{{QStringLiteral("3"), QVariantMap{{QStringLiteral("maskCustomerCorvanaId"), QStringLiteral("j***@e***")}}}},
        QVariantMap{{QStringLiteral("7"), QVariantMap{{QStringLiteral("maskCustomerCorvanaId"), QStringLiteral("ja**@ex**")}}}},
        QVariantMap{{QStringLiteral("7"), QVariantMap{{QStringLiteral("maskCustomerCorvanaId"), QStringLiteral("later")}}}},
    };
    signIn({{QStringLiteral("WindowList"),
             QVariantMap{{QStringLiteral("W1"), windowSessions},
                         {QStringLiteral("W2"), QVariantList{QVariantMap{{QStringLiteral("7"), QVariantMap()}}}}}}});
    const auto controller = TSMainViewController::sharedController();
    // The foundation asks the advisor window in front, as main composes it.
    const std::optional<FoundationNeighbours> previous = FoundationNeighbours::composeWith(FoundationNeighbours(controller->appDelegate(), TSUserSession::currentSession(),
                                                           AdvisorWindowComposition::activeWindowCustomers(controller)));
    const AdvisorWindowApplication application = AdvisorWindowComposition::application(
        controller, {std::make_shared<ApplicationActions>(), std::make_shared<JoinBookkeeping>(),
                     std::make_shared<TrainingCoordinator>(), std::make_shared<LiveMonitoringSignIn>()});
    // The coordinator holds the active window weakly: the windows live here.
    const auto plainWindow = std::make_shared<TSBaseAdvisorWindowController>();
    const auto w1 = std::make_shared<TSSAdvisorWindowController>(QStringLiteral("W1"), application);
    const auto w2 = std::make_shared<TSSAdvisorWindowController>(QStringLiteral("W2"), application);
    const auto w3 = std::make_shared<TSSAdvisorWindowController>(QStringLiteral("W3"), application);

    EXPECT_EQ(TSUtility::customerCorvanaIDWithUserInfo(userInfo), QStringLiteral("jane@example.com"));  // no window
    controller->setActiveWindowController(plainWindow);
    EXPECT_EQ(TSUtility::customerCorvanaIDWithUserInfo(userInfo), QStringLiteral("jane@example.com"));  // not an advisor window
    controller->setActiveWindowController(w1);
    EXPECT_EQ(TSUtility::customerCorvanaIDWithUserInfo(userInfo), QStringLiteral("ja**@ex**"));  // the first holding it
    QVariantMap otherSession = userInfo;
    otherSession.insert(QStringLiteral("sessionId"), 9);
    EXPECT_EQ(TSUtility::customerCorvanaIDWithUserInfo(otherSession), QStringLiteral("jane@example.com"));
    controller->setActiveWindowController(w2);
    EXPECT_EQ(TSUtility::customerCorvanaIDWithUserInfo(userInfo), std::nullopt);  // listed without a masked id
    controller->setActiveWindowController(w3);
    EXPECT_EQ(TSUtility::customerCorvanaIDWithUserInfo(userInfo), QStringLiteral("jane@example.com"));
    FoundationNeighbours::composeWith(previous);
}

// The check with the identity service, through the networking framework's
// sign-in controller over a scripted identity framework.
class IdentityCheckTest : public AccountValidationTest {
protected:
    void SetUp() override {
        AccountValidationTest::SetUp();
        platform::IdentityMessaging::setShared(identity);
        LTAutoLoginController::resetSharedControllerForTesting();
        LTAutoLoginController::setCacheReloaderForTesting([this] {
            ++reloads;
            return 0;
        });
    }
    void TearDown() override {
        LTAutoLoginController::setCacheReloaderForTesting(nullptr);
        LTAutoLoginController::resetSharedControllerForTesting();
        platform::IdentityMessaging::setShared(nullptr);
        AccountValidationTest::TearDown();
    }

    struct Outcome {
        qint64 mac = -100;
        qint64 mobile = -100;
        bool reloaded = false;
        int calls = 0;
    };
    static Outcome check(const QString& identifier) {
        Outcome outcome;
        TSUtility::validateCorvanaID(identifier, [&outcome](qint64 mac, qint64 mobile, bool reloaded) {
            outcome = {mac, mobile, reloaded, outcome.calls + 1};
        });
        return outcome;
    }

    std::shared_ptr<platform::FakeIdentityMessaging> identity = std::make_shared<platform::FakeIdentityMessaging>();
    std::atomic<int> reloads{0};
};

TEST_F(IdentityCheckTest, OutcomesPassThroughAndTheReloadIsLogged) {
    signIn();
    identity->scriptStatuses(platform::IdentityMessaging::ScreenSharingServiceName,
                             {platform::IdentityIDStatusInvalid, platform::IdentityIDStatusInvalid});
    const Outcome outcome = check(QStringLiteral("jane@example.com"));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.mac, 1);     // invalid on the Mac service, after one retry
    EXPECT_EQ(outcome.mobile, 0);  // known on the product's own service
    EXPECT_TRUE(outcome.reloaded);
    EXPECT_EQ(webService->userEventTexts(3037),
              QStringList{QStringLiteral("Reload IXS Cache for reloadIXSCacheAtConnect method with code:1.")});
    ASSERT_FALSE(identity->queries().isEmpty());
    EXPECT_EQ(identity->queries().first().destination, QStringLiteral("mailto:jane@example.com"));
}

// "reloadIXSCache" goes with the check only when the configuration said "YES"
// at once; the framework then reloads before it asks.
TEST_F(IdentityCheckTest, ReloadRequestedOnlyByLoadedConfiguration) {
    signIn();
    check(QStringLiteral("jane@example.com"));  // the configuration has not arrived
    EXPECT_EQ(reloads, 0);

    loadConfiguration({{QStringLiteral("RELOAD_IXS_CACHE_AT_CONNECT"), QStringLiteral("yes")}});
    check(QStringLiteral("jane@example.com"));
    EXPECT_EQ(reloads, 0);

    TSConfigurationManager::resetForTesting();
    TSMainViewController::sharedController()->appDelegate()->setIsClientConfigurationLoaded(false);
    loadConfiguration({{QStringLiteral("RELOAD_IXS_CACHE_AT_CONNECT"), QStringLiteral("YES")}});
    const Outcome outcome = check(QStringLiteral("jane@example.com"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(outcome.mac, 0);
    EXPECT_FALSE(outcome.reloaded);
}

// With phone-number access a number is checked as a phone destination.
TEST_F(IdentityCheckTest, PhoneNumberCheckedWithAccess) {
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("phoneNumberAccess"), true}}}});
    check(QStringLiteral("+14085550100"));
    ASSERT_FALSE(identity->queries().isEmpty());
    EXPECT_EQ(identity->queries().first().destination, QStringLiteral("tel:+14085550100"));
}
