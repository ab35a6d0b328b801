// The identity-messaging framework of a local run, alone and under the
// sign-in controller.
#include "IdentityTestSupport.h"

#include "LTAutoLoginController.h"
#include "LTAutoLoginControllerDelegate.h"

#include "platform/LocalIdentityMessaging.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "testing/TemporaryHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace lintel_test;
using platform::IdentityAccount;
using platform::IdentityMessaging;
using platform::LocalIdentityMessaging;

namespace {

class LocalIdentityTest : public ::testing::Test {
protected:
    void writeStore(const QVariantMap& store) {
        ASSERT_TRUE(platform::Paths::createFolder(platform::Paths::preferences(), true).ok());
        ASSERT_TRUE(platform::writePropertyListFile(LocalIdentityMessaging::defaultPath(), store, platform::PlistFormat::Xml).ok());
    }

    int status(const QString& destination, const QString& service) {
        Recorded<int> answer;
        identity->refreshIDStatus(destination, service, QStringLiteral("_testPing"), nullptr,
                                  [&](int value) { answer.append(value); });
        return answer.waitForCount(1) ? answer.values().first() : -100;
    }

    std::pair<bool, platform::OptionalError> signIn(const QString& alias, const QString& token) {
        Recorded<std::pair<bool, platform::OptionalError>> outcome;
        identity->signIn(alias, QStringLiteral("1234"), token, [&](bool ok, const platform::OptionalError& error) {
            outcome.append({ok, error});
        }, nullptr);
        EXPECT_TRUE(outcome.waitForCount(1));
        return outcome.values().value(0);
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<LocalIdentityMessaging> identity = std::make_shared<LocalIdentityMessaging>();
};

} // namespace

TEST_F(LocalIdentityTest, AccountsAndKnownIdentifiersComeFromTheUsersFile) {
    const QByteArray token("\x01\x02\x03", 3);
    writeStore({{QStringLiteral("Accounts"),
                 QVariantMap{{ScreenSharing, QVariantList{QVariantMap{{QStringLiteral("LoginID"), QStringLiteral("me@example.com")},
                                                                      {QStringLiteral("AliasStrings"), QStringList{QStringLiteral("me@example.com"), QStringLiteral("+15550100")}}}}}}},
                {QStringLiteral("Destinations"),
                 QVariantMap{{Tessera, QVariantMap{{QStringLiteral("mailto:known@example.com"), QVariantMap{{QStringLiteral("PushTokens"), QVariantList{token}}}},
                                                   {QStringLiteral("mailto:pending@example.com"), QVariantMap{{QStringLiteral("Status"), 0}}}}}}}});

    EXPECT_EQ(identity->accounts(ScreenSharing),
              (QList<IdentityAccount>{{QStringLiteral("me@example.com"), {QStringLiteral("me@example.com"), QStringLiteral("+15550100")}}}));
    EXPECT_TRUE(identity->accounts(Tessera).isEmpty());

    EXPECT_EQ(status(QStringLiteral("mailto:known@example.com"), Tessera), platform::IdentityIDStatusValid);
    EXPECT_EQ(status(QStringLiteral("mailto:pending@example.com"), Tessera), platform::IdentityIDStatusUnknown);
    EXPECT_EQ(status(QStringLiteral("mailto:stranger@example.com"), Tessera), platform::IdentityIDStatusInvalid);
    EXPECT_EQ(status(QStringLiteral("mailto:known@example.com"), ScreenSharing), platform::IdentityIDStatusInvalid);
    EXPECT_EQ(status(QString(), Tessera), platform::IdentityIDStatusInvalid);

    Recorded<QMap<QString, QList<QByteArray>>> devices;
    identity->currentRemoteDevices({QStringLiteral("mailto:known@example.com"), QStringLiteral("mailto:stranger@example.com")},
                                   Tessera, QStringLiteral("_testPing"), nullptr,
                                   [&](const auto& found) { devices.append(found); });
    ASSERT_TRUE(devices.waitForCount(1));
    EXPECT_EQ(devices.values().first(), (QMap<QString, QList<QByteArray>>{{QStringLiteral("mailto:known@example.com"), {token}}}));
}

TEST_F(LocalIdentityTest, SigningInAndOutWritesTheAccountAndTellsTheObservers) {
    Recorded<QList<IdentityAccount>> changes;
    identity->addAccountsObserver(ScreenSharing, [&](const auto& accounts) { changes.append(accounts); }, nullptr);

    EXPECT_TRUE(signIn(QStringLiteral("advisor@example.com"), QStringLiteral("t0ken")).first);
    const QList<IdentityAccount> signedIn{{QStringLiteral("advisor@example.com"), {QStringLiteral("advisor@example.com")}}};
    EXPECT_EQ(LocalIdentityMessaging().accounts(ScreenSharing), signedIn);  // a second reader sees the file

    Recorded<bool> signedOut;
    identity->signOut([&](bool ok, const platform::OptionalError&) { signedOut.append(ok); }, nullptr);
    ASSERT_TRUE(signedOut.waitForCount(1));
    EXPECT_TRUE(signedOut.values().first());
    EXPECT_TRUE(identity->accounts(ScreenSharing).isEmpty());

    ASSERT_TRUE(changes.waitForCount(2));
    EXPECT_EQ(changes.values(), (QList<QList<IdentityAccount>>{signedIn, {}}));
}

TEST_F(LocalIdentityTest, ASignInThatCannotBeKeptFailsAndLeavesTheFileAlone) {
    const auto missingToken = signIn(QStringLiteral("advisor@example.com"), QString());
    EXPECT_FALSE(missingToken.first);
    ASSERT_TRUE(missingToken.second);
    EXPECT_EQ(missingToken.second->code(), LocalIdentityMessaging::MissingCredentials);

    ASSERT_TRUE(platform::Paths::createFolder(platform::Paths::preferences(), true).ok());
    QFile file(LocalIdentityMessaging::defaultPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a property list");
    file.close();
    EXPECT_FALSE(signIn(QStringLiteral("advisor@example.com"), QStringLiteral("t0ken")).first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a property list"));
}

namespace {

} // namespace

TEST_F(LocalIdentityTest, TheSignInControllerWorksOverTheLocalFramework) {
    IdentityMessaging::setShared(identity);
    LTAutoLoginController::resetSharedControllerForTesting();
    auto controller = LTAutoLoginController::sharedController();
    auto delegate = std::make_shared<StateRecorder>();
    controller->setDelegate(delegate);

    LTAutoLoginData data;
    data.setAliasEmailID(QStringLiteral("advisor@example.com"));
    data.setZuid(QStringLiteral("1234"));
    data.setIxsToken(QStringLiteral("t0ken"));
    controller->loginIXSAccount(data);
    ASSERT_TRUE(delegate->states.waitForCount(2));
    EXPECT_EQ(delegate->states.values().mid(0, 2), (QList<int>{1, 2}));
    EXPECT_EQ(controller->loginEmailID(0), QStringList{QStringLiteral("advisor@example.com")});
    EXPECT_TRUE(controller->emailIdValidation(QStringLiteral("ADVISOR@example.com")));

    // The account watcher hears the sign-out and reports it.
    controller->logoutIXSAccount();
    EXPECT_TRUE(waitUntil([&] { return delegate->states.values().contains(4); }));

    controller.reset();
    LTAutoLoginController::resetSharedControllerForTesting();
    IdentityMessaging::setShared(nullptr);
}
