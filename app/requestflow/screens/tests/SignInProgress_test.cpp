// The sign-in progress screen: the advisor's profile, how the identity
// account was registered and whether one is signed in, as the announcement,
// the alert, the buttons and the window's call they give; the revalidation
// with the web service and what its reply changes; Try again and Cancel.

#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/requestflow/screens/TSInitiatedVC.h"
#include "app/signin/TSUserSession.h"

#include <QLabel>
#include <QPushButton>

namespace {

using namespace operations_testing;
using requestflow_testing::FakeRequestWindow;
using tessera::TSInitiatedVC;
using testing_support::waitUntil;
using Result = TSInitiatedVC::Result;

const QString Account = QStringLiteral("pat@corvana.example");

class RecordingRequestWindow : public tessera::TSInitiatedVCDelegate, public tessera::SSRRequestViewControllerDelegate {
public:
    void authSuccessful() override { calls.append("success"); }
    void authInProgress() override { calls.append("progress"); }
    void authFailed() override { calls.append("failed"); }
    void refreshAccessControls() override { calls.append("refresh"); }
    QStringList calls;
};

QVariant error(const char* domain, qint64 code) {
    return QVariant::fromValue(platform::Error(QString::fromLatin1(domain), code));
}

class SignInProgressTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        hostOfNewerProtocol();
        screen = std::make_unique<TSInitiatedVC>(tessera::TSMainViewController::sharedController(), joins);
        screen->delegate = &window;
        screen->ssrRequestViewControllerDelegate = &window;
        screen->requestWindow = &requestWindow;
        host.show();
        screen->setParent(&host);
    }
    void TearDown() override {
        screen->setParent(nullptr);
        screen.reset();
        tessera::TSUserSession::currentSession()->setAutoRegistrationState(0);
        RequestFlowScreenTest::TearDown();
    }
    void signedIn(bool account) {
        identity->setAccounts(platform::IdentityMessaging::ScreenSharingServiceName,
                              account ? QList<platform::IdentityAccount>{{Account, {Account}}} : QList<platform::IdentityAccount>{});
    }
    // One appearance, with everything it queued run.
    void appear() {
        screen->appear();
        drainMainQueue();
        drainMainQueue();
    }
    QStringList alertTitles() const {
        QStringList titles;
        for (const auto& shown : alerts->shown())
            titles.append(shown.alert.messageText);
        return titles;
    }

    RecordingRequestWindow window;
    FakeRequestWindow requestWindow;
    QWidget host;
    std::unique_ptr<TSInitiatedVC> screen;
};

TEST_F(SignInProgressTest, TheProfileAndTheSignedInAccountDecideTheOutcome) {
    struct Case {
        const char* what;
        QVariantMap profile;
        bool account;
        qint32 registration;
        std::optional<Result> result;
        QString alert;  // empty: none
        QStringList calls;
    };
    const std::vector<Case> cases{
        {"no registration type, an account", {}, true, 0, std::nullopt, {}, {}},
        {"no registration type, no account", {}, false, 0, Result::failure, tessera::localizedText("LOC_TSNimbraNotLoggedInMessage1"),
         {"failed"}},
        {"by hand, an account", {{"autoLogin", 0}}, true, 0, Result::success, {}, {"success"}},
        {"by hand, no account: the failure stands", {{"autoLogin", 0}}, false, 0, Result::failure,
         tessera::localizedText("LOC_TSNimbraNotLoggedInMessage1"), {"failed"}},
        {"automatic, registered", {{"autoLogin", 1}}, true, 2, Result::success, {}, {"success"}},
        {"automatic, running", {{"autoLogin", 1}}, true, 1, Result::inProgress, {}, {"progress"}},
        {"automatic, failed with an account", {{"autoLogin", 1}}, true, 3, Result::failure,
         tessera::localizedText("LOC_TSNimbraLoggedInWrongNimbraIdMessage1"), {"failed", "failed"}},
        {"registration failed, an account", {{"autoLogin", -1}}, true, 0, Result::failure,
         tessera::localizedText("LOC_SessionCreationFailedTitle"), {"failed"}},
        {"registration failed, no account", {{"autoLogin", -1}}, false, 0, std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        signIn({{"tesseraId", "4242"}, {"tesseraProfile", c.profile}});
        tessera::TSUserSession::currentSession()->setAutoRegistrationState(c.registration);
        signedIn(c.account);
        alerts->clear();
        window.calls.clear();
        screen = std::make_unique<TSInitiatedVC>(tessera::TSMainViewController::sharedController(), joins);
        screen->delegate = &window;
        screen->setParent(&host);
        appear();
        EXPECT_EQ(screen->result(), c.result) << c.what;
        EXPECT_EQ(alertTitles(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert}) << c.what;
        EXPECT_EQ(window.calls, c.calls) << c.what;
        if (c.result == Result::failure) {
            EXPECT_FALSE(screen->buttonView()->isHidden()) << c.what;
        }
        screen->setParent(nullptr);
    }
}

TEST_F(SignInProgressTest, ProfileErrorsChooseTheButtons) {
    // Not allowed from the host: Quit only, and the host's name in the alert.
    tessera::TSMainViewController::sharedController()->setHostApp("Quillet");
    signIn({{"tesseraProfile", QVariantMap{{"autoLogin", 0}, {"profileErrorKey", error("serverResponseErrorDomain", 1007)}}}});
    signedIn(true);
    appear();
    EXPECT_EQ(screen->result(), Result::failure);
    EXPECT_TRUE(screen->cancelButton()->isHidden());
    EXPECT_EQ(screen->tryAgainButton()->text(), tessera::localizedText("LOC_TSQuitTitle"));
    EXPECT_EQ(alertTitles(), QStringList{tessera::localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), QStringLiteral("Quillet"))});

    // A wrong account with no configured one: Cancel hidden, Try again reads
    // Cancel and opens the closing sheet.
    alerts->clear();
    signIn({{"tesseraProfile",
             QVariantMap{{"autoLogin", 0}, {"NimbraIds", QVariantList{}}, {"profileErrorKey", error("com.corvana.Halyard", 1077)}}}});
    appear();
    EXPECT_TRUE(screen->cancelButton()->isHidden());
    EXPECT_EQ(screen->tryAgainButton()->text(), tessera::localizedText("LOC_TSSCancelLabelTitle"));
    screen->tryAgainButtonPressed(TSInitiatedVC::TryAgainTag);
    ASSERT_FALSE(alerts->shown().empty());
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText("LOC_ClosewindowTitle"));
    EXPECT_EQ(alerts->shown().back().alert.defaultButton, 1) << "Return keeps the window";
    EXPECT_TRUE(alerts->shown().back().sheet);

    // A failed join: Try again only forgets the error.
    signIn({{"tesseraProfile", QVariantMap{{"autoLogin", 0}, {"profileErrorKey", error("serverResponseErrorDomain", 701)}}}});
    appear();
    ASSERT_TRUE(screen->tesseraError());
    screen->tryAgainButtonPressed(TSInitiatedVC::TryAgainTag);
    EXPECT_FALSE(screen->tesseraError());
}

TEST_F(SignInProgressTest, ARevalidationRefreshesTheProfileAndAnnouncesTheOutcome) {
    signIn({{"tesseraId", "4242"},
            {"tesseraProfile", QVariantMap{{"autoLogin", 0}, {"profileErrorKey", error("com.corvana.Halyard", 1015)}}}});
    signedIn(true);
    appear();
    ASSERT_TRUE(waitUntil([&] { return webService->heldCount() == 1; })) << "an account is signed in: asked again at once";
    EXPECT_EQ(webService->requestsOf(502).front().value("inputParams").toMap(),
              (QVariantMap{{"tesseraId", "4242"}, {"fromId", Account}}));

    // "code" other than 0: only the progress goes.
    webService->answer(QVariantMap{{"code", number(1)}}, std::nullopt, 502);
    drainMainQueue();
    EXPECT_TRUE(screen->signingProgressView()->isHidden());

    window.calls.clear();
    screen->tryAgainButtonPressed(TSInitiatedVC::TryAgainTag);
    ASSERT_TRUE(waitUntil([&] { return webService->heldCount() == 1; }));
    webService->answer(QVariantMap{{"code", number(0)},
                                   {"returnParams", QVariantMap{{"tesseraProfile", QVariantMap{{"responseCode", number(0)}, {"iOSSupport", 2}}},
                                                                {"screenSharingProfile", QVariantMap{{"NimbraIds", QVariantList{Account}}}},
                                                                {"sharedSettingsProfile", QVariantMap{}}}}},
                       std::nullopt, 502);
    ASSERT_TRUE(waitUntil([&] { return screen->result() == Result::success; }));
    const QVariantMap profile = tessera::TSUserSession::currentSession()->info().value("tesseraProfile").toMap();
    EXPECT_FALSE(profile.contains("profileErrorKey"));
    EXPECT_EQ(profile.value("NimbraIds").toList(), QVariantList{Account});
    EXPECT_EQ(profile.value("iOSSupport"), 2);
    EXPECT_TRUE(window.calls.contains("refresh"));
    EXPECT_FALSE(screen->tesseraError());
}

TEST_F(SignInProgressTest, ARefusedRevalidationBecomesTheProfilesError) {
    signIn({{"tesseraId", "4242"}, {"tesseraProfile", QVariantMap{{"autoLogin", 0}}}});
    signedIn(false);
    appear();
    ASSERT_EQ(screen->tesseraError()->code(), 1015) << "kept, so that Try again acts on it";
    signedIn(true);
    screen->tryAgainButtonPressed(TSInitiatedVC::TryAgainTag);
    ASSERT_TRUE(waitUntil([&] { return webService->heldCount() == 1; }));
    alerts->clear();
    webService->answer(QVariantMap{{"code", number(0)},
                                   {"returnParams", QVariantMap{{"tesseraProfile", QVariantMap{{"responseCode", number(1044)},
                                                                                               {"responseMessage", "Not for you"}}},
                                                                {"screenSharingProfile", QVariantMap{}},
                                                                {"sharedSettingsProfile", QVariantMap{}}}}},
                       std::nullopt, 502);
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }));
    EXPECT_EQ(alerts->shown().front().alert.messageText, QStringLiteral("Not for you"));
    const QVariant stored = tessera::TSUserSession::currentSession()->info().value("tesseraProfile").toMap().value("profileErrorKey");
    EXPECT_EQ(stored.value<platform::Error>().code(), 1044);
    EXPECT_EQ(screen->result(), Result::failure);
}

TEST_F(SignInProgressTest, ARevalidatedJoinGoesToTheJoinCoordinator) {
    requestWindow.facts.hostRequest = {{"JOIN_SS_FLAG", "YES"}, {"SS_TYPE", "TS"}, {"INTERACTION_ID", "I-1"}};
    signIn({{"tesseraId", "4242"},
            {"tesseraProfile", QVariantMap{{"autoLogin", 0}, {"profileErrorKey", error("com.corvana.Halyard", 1015)},
                                           {"joinSessionErrorKey", error("serverResponseErrorDomain", 701)}}}});
    signedIn(true);
    appear();
    ASSERT_TRUE(waitUntil([&] { return webService->heldCount() == 1; }));
    webService->answer(QVariantMap{{"code", number(0)},
                                   {"returnParams", QVariantMap{{"tesseraProfile", QVariantMap{{"responseCode", number(0)}}},
                                                                {"screenSharingProfile", QVariantMap{}},
                                                                {"sharedSettingsProfile", QVariantMap{}}}}},
                       std::nullopt, 502);
    ASSERT_TRUE(waitUntil([&] { return joins->joined.size() == 1; }));
    EXPECT_EQ(joins->joined.front().value("INTERACTION_ID"), "I-1");
    EXPECT_TRUE(waitUntil([&] { return !host.isVisible(); }));
    EXPECT_FALSE(window.calls.contains("refresh"));
}

} // namespace
