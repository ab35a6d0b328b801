#include "IdentityTestSupport.h"

#include "LTAutoLoginController.h"
#include "LTAutoLoginControllerDelegate.h"
#include "LintelLog.h"

#include "platform/FakeIdentityMessaging.h"
#include "platform/Value.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace lintel_test;
using platform::FakeIdentityMessaging;
using platform::IdentityAccount;
using platform::IdentityMessaging;

namespace {

LTAutoLoginData signInData(const QString& alias, const QVariant& zuid = QStringLiteral("98765"),
                           const QString& token = QStringLiteral("secret-token-1")) {
    LTAutoLoginData data;
    data.setAliasEmailID(alias);
    data.setZuid(zuid);
    data.setIxsToken(token);
    return data;
}

class AutoLoginTest : public ::testing::Test {
protected:
    void SetUp() override { begin(); }
    void TearDown() override { end(); }

    // A new controller over a new fake, for each case of a table.
    void begin() {
        end();
        identity = std::make_shared<FakeIdentityMessaging>();
        delegate = std::make_shared<StateRecorder>();
        reloads = std::make_shared<std::atomic<int>>(0);
        logLines = std::make_shared<Recorded<QString>>();
        IdentityMessaging::setShared(identity);
        LTAutoLoginController::setCacheReloaderForTesting([reloads = reloads] {
            ++*reloads;
            return 0;
        });
        lintel::setLogWriter([lines = logLines](const QString& line) { lines->append(line); });
        controller = LTAutoLoginController::sharedController();
        controller->setDelegate(delegate);
    }

    void end() {
        controller.reset();
        LTAutoLoginController::resetSharedControllerForTesting();
        LTAutoLoginController::setCacheReloaderForTesting(nullptr);
        IdentityMessaging::setShared(nullptr);
        lintel::setLogWriter(nullptr);
    }

    bool logged(const QString& text) const {
        for (const QString& line : logLines->values())
            if (line.contains(text))
                return true;
        return false;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<FakeIdentityMessaging> identity;
    std::shared_ptr<StateRecorder> delegate;
    std::shared_ptr<LTAutoLoginController> controller;
    std::shared_ptr<std::atomic<int>> reloads;
    std::shared_ptr<Recorded<QString>> logLines;
};

} // namespace

TEST_F(AutoLoginTest, SignInReportsItsProgressAsTheStateTableSays) {
    const struct {
        const char* name;
        QString alreadySignedIn;  // alias of the screen-sharing account, if any
        bool signInSucceeds;
        bool signOutSucceeds;
        QList<int> states;
        int signIns;
        int signOuts;
    } cases[] = {
        {"alias signed in already, other case", QStringLiteral("Advisor@Example.com"), true, true, {1, 2}, 0, 0},
        {"sign-in succeeds", QString(), true, true, {1, 2}, 1, 0},
        {"sign-in fails", QString(), false, true, {1, 3}, 1, 1},
        {"sign-in and sign-out fail", QString(), false, false, {1, 3}, 1, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        begin();
        if (!test.alreadySignedIn.isEmpty())
            identity->setAccounts(ScreenSharing, {{QStringLiteral("id"), {QStringLiteral("x@example.com"), test.alreadySignedIn}}});
        identity->setSignInOutcome(test.signInSucceeds,
                                   test.signInSucceeds ? std::nullopt
                                                       : std::optional(platform::Error(QStringLiteral("IXS"), 7, QStringLiteral("refused"))));
        identity->setSignOutOutcome(test.signOutSucceeds);

        controller->loginIXSAccount(signInData(QStringLiteral("advisor@example.com"), platform::number(qint64(98765))));
        ASSERT_TRUE(delegate->states.waitForCount(test.states.size()));
        EXPECT_TRUE(waitUntil([&] { return identity->signOutCount() == test.signOuts; }));
        EXPECT_EQ(delegate->states.values(), test.states);
        EXPECT_EQ(identity->signIns().size(), test.signIns);
        if (test.signIns == 1) {
            const auto signIn = identity->signIns().first();
            EXPECT_EQ(signIn.aliasEmail, QStringLiteral("advisor@example.com"));
            EXPECT_EQ(signIn.accountID, QStringLiteral("98765"));  // a number travels as its text
            EXPECT_EQ(signIn.token, QStringLiteral("secret-token-1"));
        }
        EXPECT_EQ(controller->loginInfo()->aliasEmailID(), QStringLiteral("advisor@example.com"));
        EXPECT_EQ(logged(QStringLiteral("Calling the Logout IXS account")), !test.signInSucceeds);
        for (const QString& line : logLines->values())
            EXPECT_FALSE(line.contains(QStringLiteral("secret-token-1"))) << line.toStdString();
    }
}

TEST_F(AutoLoginTest, TheDaemonWatcherIsInstalledWithTheFirstSignIn) {
    identity->disconnectDaemon();
    EXPECT_FALSE(logged(QStringLiteral("IXS Helmsway Set Daemon Disconnected Block")));
    controller->loginIXSAccount(signInData(QStringLiteral("a@example.com")));
    controller->loginIXSAccount(signInData(QStringLiteral("b@example.com")));
    ASSERT_TRUE(delegate->states.waitForCount(4));

    identity->disconnectDaemon();
    EXPECT_TRUE(waitUntil([&] { return logged(QStringLiteral("IXS Helmsway Set Daemon Disconnected Block")); }));
}

TEST_F(AutoLoginTest, TheFirstDelegateStays) {
    controller->setDelegate(std::make_shared<StateRecorder>());
    EXPECT_EQ(controller->delegate(), delegate);
}

TEST_F(AutoLoginTest, AnAccountChangeIsReportedUnlessItIsTheAccountSignedInTo) {
    const IdentityAccount signedIn{QStringLiteral("advisor@example.com"), {}};
    const IdentityAccount other{QStringLiteral("someone@example.com"), {}};
    const struct {
        const char* name;
        bool signInRequested;
        QList<IdentityAccount> accounts;
        bool reported;
    } cases[] = {
        {"no accounts, no sign-in", false, {}, true},
        {"no accounts after a sign-in", true, {}, true},
        {"an account, no sign-in", false, {other}, false},
        {"the account signed in to", true, {signedIn}, false},
        {"another account", true, {other}, true},
        {"the alias in other case", true, {{QStringLiteral("Advisor@example.com"), {}}}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        begin();
        if (test.signInRequested) {
            controller->loginIXSAccount(signInData(QStringLiteral("advisor@example.com")));
            ASSERT_TRUE(delegate->states.waitForCount(2));
        }
        const auto before = delegate->states.size();
        controller->serviceActiveAccountsChanged(test.accounts);
        EXPECT_EQ(delegate->states.size() - before, test.reported ? 1 : 0);
        if (test.reported) {
            EXPECT_EQ(delegate->states.values().last(), LTAutoLoginControllerDelegate::StateAccountChanged);
        }
    }
}

TEST_F(AutoLoginTest, TheScreenSharingServiceReportsItsAccountChanges) {
    identity->changeAccounts(Tessera, {});
    identity->changeAccounts(ScreenSharing, {});
    ASSERT_TRUE(delegate->states.waitForCount(1));
    EXPECT_EQ(delegate->states.values(), QList<int>{LTAutoLoginControllerDelegate::StateAccountChanged});
    EXPECT_TRUE(logged(QStringLiteral("Auto Registration: Account status changed:")));
}

TEST_F(AutoLoginTest, AccountQueriesSelectTheServiceByNumber) {
    identity->setAccounts(Tessera, {{QStringLiteral("mobile@example.com"), {QStringLiteral("m1"), QStringLiteral("m2")}}});
    identity->setAccounts(ScreenSharing, {{QStringLiteral("mac@example.com"), {QStringLiteral("s1")}}});
    const struct {
        int servicename;
        QStringList aliases;
        QStringList login;
        const char* logText;
    } cases[] = {
        {1, {QStringLiteral("m1"), QStringLiteral("m2")}, {QStringLiteral("mobile@example.com")}, "AutoLogin AliasesEmail ServiceName Tessera:"},
        {0, {QStringLiteral("s1")}, {QStringLiteral("mac@example.com")}, "AutoLogin ServiceName ScreenSharing:"},
        {7, {QStringLiteral("s1")}, {QStringLiteral("mac@example.com")}, "AutoLogin ServiceName ScreenSharing:"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.servicename);
        EXPECT_EQ(controller->loginAliasesEmailID(test.servicename), test.aliases);
        EXPECT_EQ(controller->loginEmailID(test.servicename), test.login);
        EXPECT_TRUE(logged(QString::fromUtf8(test.logText)));
    }

    identity->setAccounts(ScreenSharing, {});
    EXPECT_EQ(controller->loginAliasesEmailID(0), std::nullopt);
    EXPECT_EQ(controller->loginEmailID(0), std::nullopt);
    EXPECT_FALSE(controller->emailIdValidation(QStringLiteral("s1")));
}

TEST_F(AutoLoginTest, IdentifierChecksFollowTheRetryTable) {
    using platform::IdentityIDStatusInvalid;
    using platform::IdentityIDStatusUnknown;
    using platform::IdentityIDStatusValid;
    const struct {
        const char* name;
        bool reloadRequested;
        QList<int> screenSharing;
        int mobile;
        int mac;
        int ios;
        int validate;
        bool reloadCache;
        int screenSharingQueries;
        int reloads;
    } cases[] = {
        {"valid at once", false, {IdentityIDStatusValid}, IdentityIDStatusValid, 0, 0, 0, false, 1, 0},
        {"valid at once, reloads asked", true, {IdentityIDStatusValid}, IdentityIDStatusValid, 0, 0, 0, false, 1, 1},
        {"invalid twice", false, {IdentityIDStatusInvalid, IdentityIDStatusInvalid}, IdentityIDStatusInvalid, 1, 1, 1, true, 2, 0},
        {"invalid twice, reloads asked", true, {IdentityIDStatusInvalid, IdentityIDStatusInvalid}, IdentityIDStatusInvalid, 1, 1, 1, true, 2, 2},
        {"invalid, then valid", false, {IdentityIDStatusInvalid, IdentityIDStatusValid}, IdentityIDStatusUnknown, 0, 2, 0, true, 2, 0},
        {"unknown, then valid", false, {IdentityIDStatusUnknown, IdentityIDStatusValid}, IdentityIDStatusValid, 0, 0, 0, true, 2, 1},
        {"unknown twice, reloads asked", true, {IdentityIDStatusUnknown, IdentityIDStatusUnknown}, IdentityIDStatusValid, 2, 0, 0, true, 2, 3},
        {"unknown, then invalid", false, {IdentityIDStatusUnknown, IdentityIDStatusInvalid}, IdentityIDStatusInvalid, 1, 1, 1, true, 2, 1},
        {"another status", false, {7}, 5, 2, -1, 1, false, 1, 0},
        {"valid on the mobile service only", false, {IdentityIDStatusInvalid, IdentityIDStatusInvalid}, IdentityIDStatusValid, 1, 0, 0, true, 2, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        begin();
        identity->scriptStatuses(ScreenSharing, test.screenSharing);
        identity->scriptStatuses(Tessera, {test.mobile});
        QVariantMap parameters{{QStringLiteral("NimbraId"), QStringLiteral("customer@example.com")},
                               {QStringLiteral("UID"), QStringLiteral("Tessera")}};
        if (test.reloadRequested)
            parameters.insert(QStringLiteral("reloadIXSCache"), QStringLiteral("YES"));

        const QVariantMap result = controller->validateCorvanaID(parameters);

        EXPECT_EQ(result.value(QStringLiteral("macNimbraIDValidate")), platform::number(qint64(test.mac)));
        EXPECT_EQ(result.value(QStringLiteral("iosNimbraIDValidate")), platform::number(qint64(test.ios)));
        EXPECT_EQ(result.value(QStringLiteral("validateCorvanaId")), platform::number(qint64(test.validate)));
        EXPECT_EQ(result.value(QStringLiteral("reloadCache")), QVariant(test.reloadCache));
        EXPECT_EQ(reloads->load(), test.reloads);
        QStringList services;
        for (const auto& query : identity->queries())
            services.append(query.serviceName);
        QStringList expected(test.screenSharingQueries, ScreenSharing);
        expected.append(Tessera);
        EXPECT_EQ(services, expected);
    }
}

TEST_F(AutoLoginTest, TheIdentifierBecomesAnAddressOrAPhoneNumber) {
    const struct {
        QString identifier;
        bool phoneNumbers;
        QString destination;
    } cases[] = {
        {QStringLiteral("customer@example.com"), true, QStringLiteral("mailto:customer@example.com")},
        {QStringLiteral("+1 (408) 555-0100"), true, QStringLiteral("tel:+14085550100")},
        {QStringLiteral("+1 (408) 555-0100"), false, QStringLiteral("mailto:+1 (408) 555-0100")},
        // The framework's e-mail test is strict: capitals make a phone destination.
        {QStringLiteral("Customer@Example.com"), true, QString()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.identifier.toStdString());
        begin();
        QVariantMap parameters{{QStringLiteral("NimbraId"), test.identifier}, {QStringLiteral("UID"), QStringLiteral("Tessera")}};
        if (test.phoneNumbers)
            parameters.insert(QStringLiteral("enablePhoneNumberBasedSession"), QStringLiteral("YES"));
        controller->validateCorvanaID(parameters);
        const auto queries = identity->queries();
        ASSERT_EQ(queries.size(), 2);
        for (const auto& query : queries) {
            EXPECT_EQ(query.destination, test.destination);
            EXPECT_EQ(query.listenerID, QStringLiteral("Tessera"));
        }
    }
}

TEST_F(AutoLoginTest, AnIdentityServiceThatDoesNotAnswerEndsTheCheckAfterTheTimeOut) {
    identity->scriptStatuses(Tessera, {FakeIdentityMessaging::NoAnswer});
    controller->setQueryTimeoutForTesting(100ms);
    const QVariantMap result = controller->validateCorvanaID({{QStringLiteral("NimbraId"), QStringLiteral("c@example.com")}});
    EXPECT_EQ(result.value(QStringLiteral("macNimbraIDValidate")), platform::number(qint64(0)));
    EXPECT_EQ(result.value(QStringLiteral("iosNimbraIDValidate")), platform::number(qint64(-1)));
    EXPECT_EQ(result.value(QStringLiteral("validateCorvanaId")), platform::number(qint64(0)));
}
