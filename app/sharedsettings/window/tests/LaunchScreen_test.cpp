// The shared-settings launch screen on its widgets, offscreen: the sign-in
// status shown, the two notifications, Try again and Cancel by what failed,
// and the profile check when the screen appears.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/window/SharedSettingsLaunchViewController.h"
#include "platform/Error.h"

namespace {

using namespace shareflow_testing;
using tessera::SharedSettingsLaunchViewController;
using tessera::SharedSettingsLaunchViewModel;

// Stands in for the window in both of its roles: the fixture hands the same object to the screen
// as delegate and as window controller. Calls are counted rather than acted on, and a test sets
// the back flag to choose what the screen is told when it asks.
class RecordingLaunchWindow : public tessera::SharedSettingsLaunchWindow, public tessera::SharedSettingsLaunchViewControllerDelegate {
public:
    bool isBackButtonClickedOnOSSelectionScreen() const override { return backClicked; }
    void loginUser() override { ++logins; }
    void singingSuccess() override { ++successes; }

    bool backClicked = false;
    int logins = 0;
    int successes = 0;
};

class LaunchScreenTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        // Each text key becomes its own translation, so the expectations can name keys such as
        // LOC_TSSRetryAppTitle whatever the language.
        tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; });
        screen = std::make_unique<SharedSettingsLaunchViewController>(
            tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->mode());
        viewModel = screen->viewModelPointer();
        // The request exists before the screen loads, because the tests change the status through
        // this request's advisor record.
        session = prepareRequest({{"SS_ORIGIN", "QUILLET"}, {"SELFSURE_TOKEN", "not for logs"}});
        screen->delegate = window;
        screen->windowController = window;
        // Qt reports a widget as visible only when its ancestors are shown too, so without this
        // the isVisible() checks would fail whatever the screen did.
        screen->view()->show();
        screen->viewDidLoad();
    }
    // The screen goes first, while the lookup and the base fixture it was built on are still in
    // place; the lookup is global and has to be reset for other tests.
    void TearDown() override {
        screen.reset();
        tessera::setLocalizedTextLookupForTesting(nullptr);
        ShareFlowTest::TearDown();
    }

    // Stores the status as its raw text, then drains the main queue so that the screen's reaction
    // is finished before the test looks at it.
    void status(tessera::SigningInStatus value) {
        request->advisorInfo()->setSigningStatus(rawValue(value));
        mainQueue->runUntilIdle();
    }
    void post(const QString& name, const QVariant& object) {
        platform::Notification notification;
        notification.name = name;
        notification.object = object;
        platform::NotificationCenter::defaultCenter().post(notification);
        mainQueue->runUntilIdle();
    }
    void profileError(qint64 code, const QVariant& ids = {}) {
        QVariantMap profile{{"profileErrorKey", QVariant::fromValue(platform::Error(QStringLiteral("Halyard"), code))}};
        // An invalid variant, the default, leaves the NimbraIds key out altogether. An empty list
        // is a valid variant, so passing one stores the key with no accounts in it.
        if (ids.isValid())
            profile.insert("NimbraIds", ids);
        setProfile(profile);
    }

    std::unique_ptr<SharedSettingsLaunchViewController> screen;
    std::shared_ptr<RecordingLaunchWindow> window = std::make_shared<RecordingLaunchWindow>();
    std::shared_ptr<tessera::TSBaseShareSessionModel> session;
};

TEST_F(LaunchScreenTest, TheSignInStatusDrivesTheScreen) {
    status(tessera::SigningInStatus::Progress);
    EXPECT_TRUE(screen->signingProgressView()->isVisible());
    EXPECT_TRUE(screen->isAnimating());
    EXPECT_FALSE(screen->buttonView()->isVisible());
    EXPECT_FALSE(screen->successLabel()->isVisible());

    status(tessera::SigningInStatus::Failure);
    EXPECT_FALSE(screen->signingProgressView()->isVisible());
    EXPECT_FALSE(screen->isAnimating());
    EXPECT_TRUE(screen->buttonView()->isVisible());
    EXPECT_TRUE(screen->lblSharedSettingsNotInitiated()->isVisible());
    // These tags tell the two buttons apart: the tests below pass 100 or 200 to
    // tryAgainButtonPressed() to say which button was pressed.
    EXPECT_EQ(screen->cancelButton()->property("tag").toInt(), 100);
    EXPECT_EQ(screen->tryAgainButton()->property("tag").toInt(), 200);

    // A status the screen does not know changes nothing.
    request->advisorInfo()->setSigningStatus(QStringLiteral("HideProgressView"));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(screen->buttonView()->isVisible());

    // Success follows a failure here without another Progress in between, and must still reach the
    // delegate exactly once.
    status(tessera::SigningInStatus::Success);
    EXPECT_TRUE(screen->successLabel()->isVisible());
    EXPECT_FALSE(screen->signingProgressView()->isVisible());
    EXPECT_EQ(window->successes, 1);
}

TEST_F(LaunchScreenTest, NotificationsRetitleTheButtonsAndShowARevalidation) {
    // One message covers both outcomes: a text retitles Cancel and leaves it in place, while a
    // null hides Try again, whose title then reads as the default key. The test asks isHidden(),
    // the button's own state, because no status has been sent that would show the view around the
    // buttons.
    post(QStringLiteral("UpdateCancelAndTryAgainButtonTitle"), QVariantMap{{"cancel", "Quit"}, {"tryAgain", platform::null()}});
    EXPECT_FALSE(screen->cancelButton()->isHidden());
    EXPECT_EQ(screen->cancelButton()->text(), "Quit");
    EXPECT_TRUE(screen->tryAgainButton()->isHidden());
    EXPECT_EQ(screen->tryAgainButton()->text(), "LOC_TSSRetryAppTitle");
    // An object that is not a map has to be ignored, so the title set by the previous message
    // survives.
    post(QStringLiteral("UpdateCancelAndTryAgainButtonTitle"), QStringLiteral("not a dictionary"));
    EXPECT_EQ(screen->cancelButton()->text(), "Quit");

    // The failure goes first, while the label is still hidden; after a success the check could not
    // tell an ignored message from one that showed the label.
    post(QStringLiteral("HandleReValidateAPIAndUpdateUI"), QVariantMap{{"status", "failure"}});
    EXPECT_FALSE(screen->successLabel()->isVisible());
    post(QStringLiteral("HandleReValidateAPIAndUpdateUI"), QVariantMap{{"status", "success"}});
    EXPECT_TRUE(screen->successLabel()->isVisible());
}

TEST_F(LaunchScreenTest, TryAgainSignsInAgainAfterAFailedSignIn) {
    // Puts the advisor record in the state of a failed sign-in. Try again must clear this flag as
    // well as call loginUser(), and the animation starts at once, with no run of the main queue.
    request->advisorInfo()->updateFields([](tessera::AdvisorInfoFields& fields) { fields.isSSTLoginFailed = true; });
    screen->tryAgainButtonPressed(200);
    EXPECT_EQ(window->logins, 1);
    EXPECT_FALSE(request->advisorInfo()->fields().isSSTLoginFailed);
    EXPECT_TRUE(screen->isAnimating());
}

TEST_F(LaunchScreenTest, TryAgainAndCancelFollowTheProfileError) {
    // 1077 with no configured account: Try again asks before closing, Cancel's tag does nothing here.
    profileError(1077, QVariantList{});
    screen->tryAgainButtonPressed(100);
    EXPECT_TRUE(alerts->shown().empty());
    screen->tryAgainButtonPressed(200);
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, "LOC_ClosewindowTitle");

    // 1077 with a configured account: Try again revalidates (api 502).
    alerts->clear();
    // The configured account and the profile's NimbraIds hold the same address, where the case
    // above had an empty list; that turns the same code 1077 from a closing question into a web
    // request.
    setAccounts({QStringLiteral("advisor@corvana.example")});
    profileError(1077, QVariantList{"advisor@corvana.example"});
    screen->tryAgainButtonPressed(200);
    mainQueue->runUntilIdle();
    EXPECT_EQ(webService->requestsOf(502).size(), 1u);

    // Another code only logs.
    profileError(4242);
    // An empty alert list proves something only because the question from the first case was
    // cleared above.
    screen->tryAgainButtonPressed(200);
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(LaunchScreenTest, AppearingChecksTheProfileAndStartsTheProgressUnlessComingBack) {
    // With an account configured the profile check passes: no alert, the share type is set to SST
    // and the progress starts.
    setAccounts({QStringLiteral("advisor@corvana.example")});
    screen->viewDidAppear();
    mainQueue->runUntilIdle();
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_EQ(viewModel->shareType(), QStringLiteral("SST"));
    EXPECT_TRUE(screen->isAnimating());

    // Back from the operating-system choice: the progress stays as it was.
    screen->setAnimating(false);
    // The animation was switched off by hand just before, so a screen that ignored this flag would
    // switch it on again and fail the check below.
    window->backClicked = true;
    screen->viewDidAppear();
    mainQueue->runUntilIdle();
    EXPECT_FALSE(screen->isAnimating());

    // No cloud account: the 1015 sheet with its title, and the failed state.
    setAccounts({});
    // Dropping the flag makes this a first appearance again. The alert list was not cleared in
    // this test, so a count of one also shows that the two earlier appearances raised nothing.
    window->backClicked = false;
    screen->viewDidAppear();
    mainQueue->runUntilIdle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, "LOC_TSNimbraNotLoggedInMessage1");
    EXPECT_TRUE(screen->buttonView()->isVisible());
}

} // namespace
