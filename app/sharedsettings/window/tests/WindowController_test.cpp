// The shared-settings window with its real screens, offscreen: a standalone
// window from sign-in to the operating-system choice, the host's details
// copied, the sign-in refusals, the result arriving, and the three ways of
// closing with what each sends and asks.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsConfigurationManager.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/window/SharedSettingsWindowController.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/shareflows/SessionInfo.h"
#include "testing/Waiting.h"

#include <QLineEdit>

namespace {

using namespace shareflow_testing;
using tessera::SharedSettingsMainViewController;
using tessera::SharedSettingsWindowController;
using Screen = SharedSettingsWindowController::Screen;

// The tests open a real window controller, built by the application's own composition, and play
// the web service, the identity lookup and the alerts around it. A test opens the window with or
// without a host request, answers the numbered requests by hand and checks which screen is shown,
// what the session holds and which further requests went out. Replies take effect once the main
// queue is drained, so the helpers do that after each step, and settle is used where the work
// takes longer. The window registry is shared by the whole process and has to be emptied between
// tests.
const QString WindowCustomer = QStringLiteral("jane@example.com");

class WindowControllerTest : public ShareFlowTest {
public:
    // The base fixture comes first, since the session, the identity lookup and the web service
    // prepared here belong to it.
    void SetUp() override {
        ShareFlowTest::SetUp();
        tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; });
        // The tesseraId matches the one in signInReply, and fromId is the account signed in below.
        session()->setInfo({{"tesseraId", "4242"}, {"advisorZuid", "Z-1"}, {"fromId", "pat@corvana.example"},
                            {"advisorBusinessUnit", "BU-1"}, {"advisorSiteName", "Cork"}});
        setAccounts({QStringLiteral("pat@corvana.example")});
        // One device is registered for the customer; the consult test later expects its count to
        // read "1".
        identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, "mailto:" + WindowCustomer, {"mac-1"});
    }
    // Empties the registry before the controller is released, so that it keeps no window of this
    // test. A test may have opened several, hence the loop. The queue is drained afterwards, while
    // the doubles and the text lookup still exist, so that late work does not run into the next
    // test.
    void TearDown() override {
        for (const auto& registered : SharedSettingsMainViewController::shared()->windowControllers())
            SharedSettingsMainViewController::shared()->removeSharedSharedSettingsWindowController(registered);
        controller.reset();
        mainQueue->runUntilIdle();
        tessera::setLocalizedTextLookupForTesting(nullptr);
        ShareFlowTest::TearDown();
    }

    // No request means a standalone window, so an absent request and an empty map are different
    // inputs. The model is created before the window shows. The controller is then registered,
    // since the host's close finds windows through the registry. Opening again replaces the
    // fixture's controller.
    void open(const std::optional<QVariantMap>& request) {
        controller = SharedSettingsWindowController::create(
            tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController()));
        controller->setIsStandalone(!request);
        controller->createSharedSettingsModel(request);
        controller->showWindow();
        SharedSettingsMainViewController::shared()->addWindowController(controller);
        mainQueue->runUntilIdle();
    }
    // The profile is where a test puts a refusal; left empty, it refuses nothing.
    static QVariantMap signInReply(const QVariantMap& profile = {}) {
        return {{"responseCode", number(0)},
                {"returnParams", QVariantMap{{"sstId", "S-1"}, {"tesseraId", "4242"}, {"sharedSettingsProfile", profile}}}};
    }
    // For a failed sign-in, the reply is empty and the error is given.
    void answerSignIn(const QVariant& reply, const platform::OptionalError& error = std::nullopt) {
        webService->replyTo(5001, reply, error);
        mainQueue->runUntilIdle();
    }
    // Drains the main queue before each look at the condition, for lookups that do not finish
    // within one drain. Callers have to assert the result, or a wait that never succeeded would
    // pass unnoticed.
    bool settle(const std::function<bool()>& condition) {
        return testing_support::waitUntil([&] {
            mainQueue->runUntilIdle();
            return condition();
        });
    }
    // Asks the controller each time instead of keeping a pointer, since a test may have opened
    // another window in between.
    std::shared_ptr<tessera::TSBaseShareSessionModel> active() const { return controller->activeSession(); }

    std::shared_ptr<SharedSettingsWindowController> controller;
};

TEST_F(WindowControllerTest, AStandaloneWindowSignsInAndMovesToTheSystemChoiceOnceTheCustomerIsKnown) {
    open(std::nullopt);
    EXPECT_EQ(controller->shownScreen(), Screen::Launch);
    EXPECT_EQ(controller->window()->windowTitle(), "LOC_SharedSettingsWindowTitle");
    // Opening the window already sent the sign-in, once, with no click needed.
    ASSERT_EQ(webService->requestsOf(5001).size(), 1u);
    answerSignIn(signInReply());
    EXPECT_TRUE(controller->sharedSettingsViewModel().isUserLoggedIn());
    EXPECT_EQ(controller->shownScreen(), Screen::Launch) << "the customer is not verified yet";

    auto* panel = controller->leftViewController();
    // The field is filled by code, so the panel is told of the change by hand before it is asked
    // to verify.
    panel->customerCorvanaID()->textField()->setText(WindowCustomer);
    panel->controlTextDidChange();
    panel->verifyInputClicked(WindowCustomer);
    // The identity lookup answers later, so the screen change is waited for.
    ASSERT_TRUE(settle([&] { return controller->shownScreen() == Screen::OSSelection; }));
    EXPECT_EQ(active()->customerSessionInfo().value("CUSTOMER_CORVANA_ID").toString(), WindowCustomer);
    EXPECT_TRUE(controller->sharedSettingsViewModel().isCorvanaIDVerified());

    // Back returns to the sign-in screen; the window closes without a question there.
    controller->osSelectionViewController()->btnBackClicked();
    EXPECT_EQ(controller->shownScreen(), Screen::Launch);
    EXPECT_TRUE(controller->isBackButtonClickedOnOSSelectionScreen());
    EXPECT_TRUE(controller->windowShouldClose());
}

TEST_F(WindowControllerTest, TheHostsCloseRequestBeforeAnySessionIsAnswered) {
    // The sign-in is left unanswered in this test, so the host asks for the close while no session
    // has started.
    open(QVariantMap{{"SS_ORIGIN", "QUILLET"}, {"CUSTOMER_CORVANA_ID", WindowCustomer}, {"INTERACTION_ID", "I-7"}});
    std::vector<QVariantMap> answers;
    // An absent answer is stored as an empty map, so it fails on the missing code below and is
    // still counted as an answer.
    controller->handleCloseRequestFromQuillet([&answers](const std::optional<QVariantMap>& answer) { answers.push_back(answer.value_or(QVariantMap())); });
    ASSERT_EQ(answers.size(), 1u) << "the host's close request was never answered";
    EXPECT_EQ(answers.front().value("responseCode"), QVariant(platform::number(qint64(0))));
}

TEST_F(WindowControllerTest, TheHostsDetailsGoToTheCustomerBeforeTheSignIn) {
    open(QVariantMap{{"SS_ORIGIN", "QUILLET"}, {"CUSTOMER_CORVANA_ID", WindowCustomer}, {"INTERACTION_ID", "I-7"}, {"CASEID", "C-9"}});
    // The sign-in has not been answered yet, so these values can only come from the host's
    // request.
    const auto detail = active()->corvanaIDDetail();
    EXPECT_EQ(detail.customerCorvanaId, WindowCustomer);
    EXPECT_EQ(detail.interactionId, "I-7");
    EXPECT_EQ(detail.caseId, "C-9");
    // open marks the window as standalone only when there is no request, and here there is one.
    EXPECT_EQ(active()->customerSessionInfo().value("isStandAloneSesionFromQuillet"), QVariant(false));
}

TEST_F(WindowControllerTest, SignInRefusals) {
    struct Case {
        const char* name;
        QVariantMap request;
        QVariantMap profile;
        bool failed;
        // No value means that the case does not check for a sheet.
        std::optional<QString> sheetTitle;
        bool longPoll;
    };
    // Missing access counts as a failed sign-in only when the host opened the window; alone, the
    // same profile still logs in. An unsupported system is refused even in a standalone window.
    const QList<Case> cases = {
        {"no access, opened by the host", {{"SS_ORIGIN", "QUILLET"}}, {{"sharedSettingsAccess", false}}, true, QStringLiteral("LOC_TSAccessDenied"), true},
        {"no access, opened alone", {}, {{"sharedSettingsAccess", false}}, false, std::nullopt, true},
        {"advisor's system not supported", {}, {{"advisorOSSupported", false}}, true, QStringLiteral("LOC_SSTAdvisorOSNotSupportedAlertTitle"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shown alerts pile up, so without this a case could pass on the sheet of the case before.
        alerts->clear();
        // An empty map in the table stands for opening alone and has to become an absent request,
        // which open treats differently.
        open(c.request.isEmpty() ? std::nullopt : std::optional<QVariantMap>(c.request));
        answerSignIn(signInReply(c.profile));
        EXPECT_EQ(controller->sharedSettingsViewModel().isUserLoggedIn(), !c.failed);
        const auto advisor = controller->sharedSettingsViewModel().sessionRequest()->advisorInfo();
        EXPECT_EQ(advisor->fields().isSSTLoginFailed, c.failed);
        if (c.sheetTitle) {
            ASSERT_FALSE(alerts->shown().empty());
            EXPECT_EQ(alerts->shown().back().alert.messageText, *c.sheetTitle);
        }
        // Closed and drained, so that the next case does not start with this window still at work.
        controller->close();
        mainQueue->runUntilIdle();
    }

    // A failed sign-in: the unknown error with its feedback link, the 3203 event, no long poll.
    alerts->clear();
    open(std::nullopt);
    // Opening may have sent events of its own, so only the one added by the failure is counted.
    const auto eventsBefore = webService->requestsOf(5006).size();
    answerSignIn(QVariant(), platform::Error(QStringLiteral("test"), 3));
    EXPECT_FALSE(controller->sharedSettingsViewModel().isUserLoggedIn());
    EXPECT_TRUE(controller->sharedSettingsViewModel().sessionRequest()->advisorInfo()->fields().isSSTLoginFailed);
    ASSERT_FALSE(alerts->shown().empty());
    // The text is looked for in the accessory text, not in the message, and with contains, because
    // the feedback link stands beside it.
    ASSERT_TRUE(alerts->shown().back().alert.accessoryText.has_value());
    EXPECT_TRUE(alerts->shown().back().alert.accessoryText->string().contains("LOC_SharedSettingsUnknownError"));
    EXPECT_EQ(webService->requestsOf(5006).size(), eventsBefore + 1);
}

TEST_F(WindowControllerTest, AResultShowsTheResultScreenAndAnotherDeviceForgetsTheMarks) {
    open(std::nullopt);
    answerSignIn(signInReply());
    // Bound by reference, so the checks below see what the controller changes.
    auto& values = controller->windowValues();
    // Set by hand as if an earlier device had been asked again: the request flag, its serial
    // number and one remembered setting.
    values.isResendRequested = true;
    values.customerSerialNumber = QStringLiteral("SN-OLD");
    values.previousSettingItems = {tessera::SettingItem{"k", true, "A", {}, false}};
    // The serial number goes from SN-OLD to SN-NEW. That makes the old result no measure for the
    // new one, so the request flag has to drop.
    controller->sessionStatusSucceed({{"os", "macOS"}, {"OSVersion", "15.1"}, {"SerialNumber", "SN-NEW"}});
    EXPECT_EQ(controller->shownScreen(), Screen::Result);
    EXPECT_FALSE(values.isResendRequested);
    EXPECT_EQ(values.customerSerialNumber, "SN-NEW");
    EXPECT_FALSE(controller->leftViewController()->element("customerSessionDetailsView")->isHidden());
    const auto result = std::dynamic_pointer_cast<tessera::SharedSettingsSessionModel>(active());
    // Both the cast and the model are checked first, since the next line reads through them.
    ASSERT_TRUE(result && result->resultScreenModel());
    EXPECT_EQ(result->resultScreenModel()->customerDeviceType, "macOS");
}

TEST_F(WindowControllerTest, ClosingAsksOnlyWhileASessionShowsAndTearsDownInOrder) {
    // The lsid is how the host names this session when it asks for the close further down.
    open(QVariantMap{{"SS_ORIGIN", "QUILLET"}, {"lsid", "L-1"}});
    answerSignIn(signInReply());
    // The question is asked only while a session shows, so the result screen has to be reached
    // first.
    controller->sessionStatusSucceed({{"os", "iOS"}});
    ASSERT_EQ(controller->shownScreen(), Screen::Result);

    // The advisor is asked; Cancel keeps the window.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    controller->window()->close();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, "LOC_StopSharing");
    EXPECT_TRUE(controller->window()->isVisible());
    // A cancelled close must leave the window registered too, or the host could no longer reach
    // it.
    EXPECT_EQ(SharedSettingsMainViewController::shared()->windowControllers().size(), 1);

    // The host's close goes without the question: unregistered, then signed out.
    int answers = 0;
    SharedSettingsMainViewController::shared()->stopSessionFromQuillet(QStringLiteral("L-1"), [&answers](const QVariant&) { ++answers; });
    // The registry closes on the application's main queue.
    ASSERT_TRUE(settle([&] { return !controller->window()->isVisible(); }));
    EXPECT_TRUE(controller->isHandleCloseFromBastion());
    // Still the one alert from the cancelled attempt: the host's close added none.
    EXPECT_EQ(alerts->shown().size(), 1u);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(SharedSettingsMainViewController::shared()->windowControllers().isEmpty());
    // One sign-out for both attempts: the cancelled close must not have sent one.
    EXPECT_EQ(webService->requestsOf(5002).size(), 1u);
    EXPECT_GE(answers, 1);
}

TEST_F(WindowControllerTest, BadRepliesAndSettingsLeaveTheWindowUsable) {
    open(QVariantMap{{"SS_ORIGIN", "QUILLET"}, {"lsid", "L-3"}});
    answerSignIn(signInReply());
    // The settings configuration answered with something that is no reply: nothing stored.
    ASSERT_EQ(webService->requestsOf(6051).size(), 1u);
    // A text arrives where a map belongs; it has to be dropped without moving the window to
    // another screen.
    webService->replyTo(6051, QStringLiteral("not a reply"));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(tessera::SharedSettingsConfigurationManager::shared()->settingsConfig().isEmpty());
    EXPECT_EQ(controller->shownScreen(), Screen::Launch);

    // Settings of a system the catalogue does not know ("ios", not "iOS"): no items.
    tessera::SessionDetails details;
    // The ids are put in by hand, since no reply to a session start brings them in this test.
    details.sstId = QStringLiteral("S-1");
    details.lsid = QStringLiteral("L-3");
    active()->setSessionInitiationDetails(tessera::SessionInfo{details});
    // The system name is matched by exact case. The result screen still appears, but with no rows
    // at all, not even a header.
    controller->sessionStatusSucceed({{"os", "ios"}, {"iOS-DND", 3}});
    EXPECT_EQ(controller->shownScreen(), Screen::Result);
    EXPECT_EQ(controller->resultViewController()->tblViewSettings()->rowCount(), 0);

    // A known-issue reply whose "narwhalEnabled" is a number: no highlight.
    const auto issueRequests = webService->requestsOf(6052);
    ASSERT_FALSE(issueRequests.empty());
    // The reply is otherwise complete, with an issue name, so only the number 1 in place of a
    // boolean can keep the issue from being shown.
    webService->replyTo(6052, QVariantMap{{"responseCode", number(0)},
                                          {"returnParams", QVariantMap{{"narwhalEnabled", 1},
                                                                       {"caseSettings", QVariantMap{{"caseDetails", QVariantMap{{"issueName", "X"}}}}}}}});
    mainQueue->runUntilIdle();
    EXPECT_FALSE(controller->resultViewController()->issueManagerClass().issuesConfig());
    EXPECT_TRUE(controller->leftViewController()->element("lblIssueKey")->isHidden());

    // The window still closes as it should.
    controller->close();
    // The sign-out goes out during the close itself, as the queue is not drained in between, and
    // the bad replies before it have not prevented it.
    EXPECT_EQ(webService->requestsOf(5002).size(), 1u);
}

TEST_F(WindowControllerTest, AConsultOrTransferGoesStraightToTheReducedProgressAndStartsTheSession) {
    open(QVariantMap{{"SS_ORIGIN", "QUILLET"}, {"SST_CONSULT_TRANSFER", "yes"}, {"CUSTOMER_CORVANA_ID", WindowCustomer},
                     {"iOSSession", "NO"}, {"lsid", "L-5"}});
    // The sign-in is still unanswered here: the progress screen comes straight from the request,
    // with neither sign-in nor system choice shown first.
    EXPECT_EQ(controller->shownScreen(), Screen::Progress);
    auto& progressScreen = controller->progressViewController()->screen();
    // Steps 1, 2 and 5, joined by the consult connectors, under their label.
    for (const char* hidden : {"step3View", "step4View", "dottedView1", "dottedView2", "dottedView3", "dottedView4"})
        EXPECT_FALSE(progressScreen.isShown(QLatin1String(hidden))) << hidden;
    for (const char* shown : {"step1View", "step2View", "step5View", "consultFlowDottedView1", "consultFlowDottedView2", "lblConsultingFlow"})
        EXPECT_TRUE(progressScreen.isShown(QLatin1String(shown))) << shown;
    // The customer's Macs are counted after the screens were built; the count shows when it comes.
    ASSERT_TRUE(settle([&] { return active()->progressViewDetailsModel()->deviceCount() == "1"; }));

    answerSignIn(signInReply());
    // The system choice screen was skipped, so the system has to be settled without it; the
    // request says "NO" for an iOS session.
    EXPECT_EQ(controller->sharedSettingsViewModel().selectedOS(), tessera::OS::macOS);
    // Answering the sign-in is enough to send the session start; nobody clicks.
    ASSERT_EQ(webService->requestsOf(5005).size(), 1u);
    const QVariantMap issue{{"issueName", "Roaming"}, {"highlightSettingsKey", QVariantList{QVariantMap{{"keyAttributeName", "k"}}}}};
    // This one reply feeds several places: the ids go to the session, the issue and the link to
    // the result screen, and the customer's settings to the progress details. Each is checked
    // below.
    webService->replyTo(5005, QVariantMap{{"responseCode", number(0)},
                                          {"returnParams", QVariantMap{{"sstId", "S-1"}, {"ssToken", "tok-5"}, {"sstSessionId", "SS-5"}, {"lsid", "L-5"},
                                                                       {"caseSettings", QVariantMap{{"caseDetails", issue}, {"legendText", "L"}}},
                                                                       {"visualizerLink", "https://visualizer.example/5"},
                                                                       {"customerSettings", QVariantMap{{"os", "macOS"}}}}}});
    mainQueue->runUntilIdle();
    EXPECT_EQ(active()->sessionInitiationDetails()->sessionDetails->sstSessionId, QStringLiteral("SS-5"));
    // Checked first, because the issue name is read through it in the next line.
    ASSERT_TRUE(controller->resultViewController()->issueManagerClass().issuesConfig());
    EXPECT_EQ(controller->resultViewController()->issueManagerClass().issuesConfig()->issueName, QStringLiteral("Roaming"));
    // The result screen already holds the link while the session is only starting, and it still
    // has its https scheme.
    EXPECT_EQ(controller->resultViewController()->updatedVisualizerLink(), QUrl(QStringLiteral("https://visualizer.example/5")));
    EXPECT_EQ(active()->progressViewDetailsModel()->userSettings().value("os"), "macOS");
}

TEST_F(WindowControllerTest, ASelfsureRequestAsksForTheDeviceListBeforeTheScreensAreBuilt) {
    // Kept as a constant because the second half opens a new window with the same request, so that
    // only the reply differs.
    const QVariantMap request{{"SS_ORIGIN", "QUILLET"}, {"SELFSURE_TOKEN", "selfsure-token"}, {"CUSTOMER_CORVANA_ID", WindowCustomer}};
    open(request);
    EXPECT_EQ(controller->shownScreen(), Screen::None) << "the screens wait for the device list";
    ASSERT_EQ(webService->requestsOf(1031).size(), 1u);
    // The reply carries a consent of "YES" together with one device, and the customer counts as
    // verified only after it.
    webService->replyTo(1031, QVariantMap{{"responseCode", number(0)},
                                          {"returnParams", QVariantMap{{"consentDetails", QVariantList{QVariantMap{{"consentStatus", "YES"}}}},
                                                                       {"deviceDetails", QVariantList{QVariantMap{{"osType", "macOS"}, {"name", "Mac"}}}}}}});
    mainQueue->runUntilIdle();
    EXPECT_TRUE(active()->corvanaIDDetail().isSelfsureVerified);
    EXPECT_EQ(controller->shownScreen(), Screen::Launch);
    EXPECT_FALSE(controller->leftViewController()->element("selfsureVerifiedLabel")->isHidden());

    // A failed device list leaves the customer unverified and the flow goes on.
    controller->close();
    // A fresh window with its own session, so the verified state of the first cannot carry over.
    open(request);
    // The error stands in for the whole reply. The screens were waiting for this answer, so a
    // failure has to release them too, or the window would stay without a screen.
    webService->replyTo(1031, QVariant(), platform::Error(QStringLiteral("test"), 7));
    mainQueue->runUntilIdle();
    EXPECT_FALSE(active()->corvanaIDDetail().isSelfsureVerified);
    EXPECT_EQ(controller->shownScreen(), Screen::Launch);
}

} // namespace
