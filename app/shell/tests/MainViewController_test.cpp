// The main view controller's lookups over the listed windows of each kind:
// classic advisor windows, request windows and console windows.

#include "app/session/tests/SessionTestSupport.h"
#include "app/shell/TSMainViewController.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSMessagesListWC.h"
#include "platform/ui/WindowActivation.h"

#include <thread>

namespace {

using namespace session_testing;
using tessera::AdvisorWindowKind;
using tessera::TSMainViewController;

class FakeWindow : public tessera::TSBaseAdvisorWindowController {
public:
    explicit FakeWindow(AdvisorWindowKind kind) : kind_(kind) {}
    AdvisorWindowKind windowKind() const override { return kind_; }
    bool showsSession(const std::shared_ptr<tessera::ScreenSharingSession>& session) const override {
        return std::find(shown.begin(), shown.end(), session) != shown.end();
    }
    QVariantMap quilletSessionInfo() const override { return hostSession; }
    QWidget* windowWidget() const override { return window.get(); }
    std::shared_ptr<tessera::ScreenSharingSession> getActiveSession() const override { return activeSession; }
    std::optional<QString> getMaskCorvanaID() const override { return maskedCustomer; }

    std::vector<std::shared_ptr<tessera::ScreenSharingSession>> shown;
    QVariantMap hostSession;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::shared_ptr<tessera::ScreenSharingSession> activeSession;
    std::optional<QString> maskedCustomer;

private:
    AdvisorWindowKind kind_;
};

class MainViewControllerTest : public SessionTest {
protected:
    std::shared_ptr<FakeWindow> open(AdvisorWindowKind kind, const QVariantMap& requestInfo = {}) {
        auto window = std::make_shared<FakeWindow>(kind);
        if (!requestInfo.isEmpty())
            window->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo(requestInfo));
        main()->addAdvisorWindowController(window);
        return window;
    }
    static std::shared_ptr<TSMainViewController> main() { return TSMainViewController::sharedController(); }
};

TEST_F(MainViewControllerTest, NothingListedFindsNothing) {
    EXPECT_FALSE(main()->screenSharingRequestWithID(QStringLiteral("LS-1")));
    EXPECT_TRUE(main()->getAdvisorWindowControllersforID(QStringLiteral("LS-1")).empty());
    EXPECT_EQ(main()->getActiveAdvisorWindowControllersCount(), 0);
    EXPECT_EQ(main()->getActiveTesseraAdvisorWindowControllersCount(), 0);
    EXPECT_FALSE(main()->isAnyActiveScreenSharingSessionGoingOn());
    EXPECT_FALSE(main()->isRequestSessionObjectExistsForAdvisorWindowController());
    EXPECT_FALSE(main()->isSessionsActiveAdvisorWindowController());
    EXPECT_TRUE(main()->isSAMLUser());
    EXPECT_FALSE(main()->isAdvisorHasStandaloneAccess());
}

TEST_F(MainViewControllerTest, IdentifiersFindTheirWindowsInListOrder) {
    const auto first = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}, {"interactionId", "INT-9"}});
    const auto second = open(AdvisorWindowKind::Classic, {{"lsid", "INT-9"}});
    const auto request = open(AdvisorWindowKind::Request, {{"QUILLETInteractionId", "Q-5"}});
    request->hostSession = {{"INTERACTION_ID", "INT-9"}};
    const auto console = open(AdvisorWindowKind::Console, {{"lsid", "LS-3"}});

    // The first window in list order wins, whichever of its keys matches.
    EXPECT_EQ(main()->screenSharingRequestWithID(QStringLiteral("INT-9")), first->requestSession());
    EXPECT_EQ(main()->screenSharingRequestWithID(QStringLiteral("Q-5")), request->requestSession());
    EXPECT_FALSE(main()->screenSharingRequestWithID(QStringLiteral("INTERACTION")));

    // Every window of the id; a request window also by its host session.
    const auto found = main()->getAdvisorWindowControllersforID(QStringLiteral("INT-9"));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], first);
    EXPECT_EQ(found[1], second);
    EXPECT_EQ(found[2], request);
    EXPECT_TRUE(main()->getAdvisorWindowControllersforID(QStringLiteral("Q-5")).empty()) << "only lsid and interactionId";

    // By the request object itself.
    const auto same = main()->getWindowControllersForScreenSharingRequest(console->requestSession());
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], console);
    EXPECT_TRUE(main()->getWindowControllersForScreenSharingRequest(
                          tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-3"}}))
                    .empty());
}

TEST_F(MainViewControllerTest, CountsAndFlagsByKind) {
    open(AdvisorWindowKind::Request, {{"lsid", "LS-R"}});
    EXPECT_FALSE(main()->isRequestSessionObjectExistsForAdvisorWindowController()) << "request windows do not count";
    const auto console = open(AdvisorWindowKind::Console);
    EXPECT_FALSE(main()->isRequestSessionObjectExistsForAdvisorWindowController()) << "no request yet";
    console->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-C"}}));
    EXPECT_TRUE(main()->isRequestSessionObjectExistsForAdvisorWindowController());
    open(AdvisorWindowKind::Classic);
    open(AdvisorWindowKind::Classic);
    EXPECT_EQ(main()->getActiveAdvisorWindowControllersCount(), 3) << "classic and request windows";
    EXPECT_EQ(main()->getActiveTesseraAdvisorWindowControllersCount(), 2);

    // Only a training request is open: no screen sharing going on.
    TSMainViewController::resetSharedControllerForTesting();
    open(AdvisorWindowKind::Request, {{"isTrainingSession", true}});
    EXPECT_FALSE(main()->isAnyActiveScreenSharingSessionGoingOn());
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-2"}, {"isTrainingSession", false}});
    EXPECT_TRUE(main()->isAnyActiveScreenSharingSessionGoingOn());
}

TEST_F(MainViewControllerTest, ASessionFindsItsClassicWindowAndConnectedSessionsOfTheProductsOwnTypeCount) {
    struct Row {
        QVariant ssType;
        bool connected;
        AdvisorWindowKind kind;
        bool active;
    };
    const Row rows[] = {
        {QStringLiteral("TS"), true, AdvisorWindowKind::Classic, true},
        {QVariant(), true, AdvisorWindowKind::Classic, true},
        {QStringLiteral("RA"), true, AdvisorWindowKind::Classic, false},
        {QStringLiteral("TS"), false, AdvisorWindowKind::Classic, false},
        {QStringLiteral("TS"), true, AdvisorWindowKind::Request, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ssType.toString().toStdString() + (row.connected ? " connected" : " not connected"));
        TSMainViewController::resetSharedControllerForTesting();
        const QVariantMap info{{SessionInfoKey::sessionId, QStringLiteral("7001")},
                               {SessionInfoKey::lsid, QStringLiteral("LS-1")},
                               {SessionInfoKey::ssType, QStringLiteral("TS")}};
        const auto request = tessera::TSScreenSharingRequest::requestWithInfo(info);
        const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(request->addSessionWithInfo(info));
        ASSERT_TRUE(session);
        // A session whose type went missing counts as the product's own.
        if (row.ssType.isValid())
            session->setUserInfoValue(SessionInfoKey::ssType, row.ssType);
        else
            session->removeUserInfoValue(SessionInfoKey::ssType);
        const auto view = std::make_shared<RecordingSessionView>();
        view->connected = row.connected;
        session->setSessionView(view);
        const auto window = std::make_shared<FakeWindow>(row.kind);
        window->setRequestSession(request);
        window->shown.push_back(session);
        main()->addAdvisorWindowController(window);
        EXPECT_EQ(main()->isSessionsActiveAdvisorWindowController(), row.active);
        EXPECT_EQ(main()->getMyWindowController(session), row.kind == AdvisorWindowKind::Classic ? window : nullptr);
    }
}

TEST_F(MainViewControllerTest, TheWindowThatBecameMainIsInFrontUntilItLeavesTheList) {
    const auto first = open(AdvisorWindowKind::Classic);
    const auto second = open(AdvisorWindowKind::Request);
    const QWidget stranger;
    EXPECT_FALSE(main()->getActiveWindowController());
    const auto becomeMain = [](const QWidget* window) {
        platform::NotificationCenter::defaultCenter().post(platform::ui::WindowDidBecomeMainNotification, window);
    };
    becomeMain(second->window.get());
    EXPECT_EQ(main()->getActiveWindowController(), second);
    becomeMain(first->window.get());
    EXPECT_EQ(main()->getActiveWindowController(), first);
    becomeMain(&stranger);
    EXPECT_EQ(main()->getActiveWindowController(), first) << "another window of the application leaves it in front";
    main()->removeAdvisorWindowController(first);
    EXPECT_FALSE(main()->getActiveWindowController());
}

TEST_F(MainViewControllerTest, TheMessagesWindowFollowsTheWindowInFront) {
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}});
    const auto messages = tessera::TSMessagesListWC::shared();
    const auto classic = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    const auto session = makeSession();
    classic->activeSession = session;
    classic->maskedCustomer = QStringLiteral("cxxxxxxxr@example.com");
    const auto request = open(AdvisorWindowKind::Request, {{"lsid", "LS-2"}});

    main()->keyWindow(classic->window.get());
    EXPECT_EQ(messages->session(), session);
    EXPECT_EQ(messages->customerCorvanaID(), classic->maskedCustomer);
    EXPECT_FALSE(main()->enableDisableMessagesMenuItemBasedOnTWSResponse()) << "no connected session, window closed";

    // A request window in front: no session, the open window hidden but open.
    messages->window()->show();
    messages->setIsWindowOpen(true);
    EXPECT_TRUE(main()->enableDisableMessagesMenuItemBasedOnTWSResponse()) << "the messages window is open";
    main()->keyWindow(request->window.get());
    EXPECT_FALSE(messages->session());
    EXPECT_FALSE(messages->window()->isVisible());
    EXPECT_TRUE(messages->isWindowOpen());

    // No classic window left: the messages window closes.
    main()->removeAdvisorWindowController(classic);
    main()->switchMessage();
    EXPECT_FALSE(messages->isWindowOpen());
    tessera::TSMessagesListWC::resetSharedForTesting();
}

TEST_F(MainViewControllerTest, LookupsFromAnotherThreadWhileTheListChanges) {
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            main()->getAdvisorWindowControllersforID(QStringLiteral("LS-1"));
    });
    for (int i = 0; i < 200; ++i) {
        const auto window = open(AdvisorWindowKind::Request, {{"lsid", QStringLiteral("LS-%1").arg(i)}});
        main()->removeAdvisorWindowController(window);
    }
    done = true;
    reader.join();
    EXPECT_EQ(main()->getAdvisorWindowControllersforID(QStringLiteral("LS-1")).size(), 1u);
}

} // namespace
