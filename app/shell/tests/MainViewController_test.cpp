// The main view controller over fake windows of each kind (classic advisor,
// request and console windows): its lookups, the window in front with the
// messages window following it, and the opening of windows by session type.

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/tests/MainViewControllerTestSupport.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSMessagesListWC.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/ManualQueue.h"
#include "platform/PropertyList.h"
#include "platform/ui/WindowActivation.h"
#include "testing/Waiting.h"

#include <QJsonDocument>

#include <atomic>
#include <thread>

namespace {


using namespace shell_testing;

// With an empty list the lookups return null or empty and the counts are zero. The SAML flag is
// the one that starts out true; standalone access has to be granted.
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

// INT-9 is given to three windows in three different places: the interactionId of the first, the
// lsid of the second and the host session of the request window. A lookup that tried one key over
// the whole list before the next key could return the second window instead of the first.
TEST_F(MainViewControllerTest, IdentifiersFindTheirWindowsInListOrder) {
    const auto first = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}, {"interactionId", "INT-9"}});
    const auto second = open(AdvisorWindowKind::Classic, {{"lsid", "INT-9"}});
    const auto request = open(AdvisorWindowKind::Request, {{"QUILLETInteractionId", "Q-5"}});
    request->hostSession = {{"INTERACTION_ID", "INT-9"}};
    const auto console = open(AdvisorWindowKind::Console, {{"lsid", "LS-3"}});

    // The first window in list order wins, whichever of its keys matches.
    EXPECT_EQ(main()->screenSharingRequestWithID(QStringLiteral("INT-9")), first->requestSession());
    // The single lookup also matches QUILLETInteractionId, which the lookup for all windows of an
    // id does not, so Q-5 finds a request here and no window below.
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
    // A new request with the same lsid finds nothing, because the comparison is by object and not
    // by id.
    EXPECT_TRUE(main()->getWindowControllersForScreenSharingRequest(
                          tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-3"}}))
                    .empty());
}

TEST_F(MainViewControllerTest, CountsAndFlagsByKind) {
    open(AdvisorWindowKind::Request, {{"lsid", "LS-R"}});
    EXPECT_FALSE(main()->isRequestSessionObjectExistsForAdvisorWindowController()) << "request windows do not count";
    const auto console = open(AdvisorWindowKind::Console);
    EXPECT_FALSE(main()->isRequestSessionObjectExistsForAdvisorWindowController()) << "no request yet";
    // The request is set after the window was listed, so the flag has to be read from the windows
    // at each call and can't be settled when a window is added.
    console->setRequestSession(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-C"}}));
    EXPECT_TRUE(main()->isRequestSessionObjectExistsForAdvisorWindowController());
    open(AdvisorWindowKind::Classic);
    open(AdvisorWindowKind::Classic);
    // Four windows are listed: one request, one console and two classic. The first count is 1 + 2
    // = 3 and the second takes the two classic ones alone; the console window is in neither.
    EXPECT_EQ(main()->getActiveAdvisorWindowControllersCount(), 3) << "classic and request windows";
    EXPECT_EQ(main()->getActiveTesseraAdvisorWindowControllersCount(), 2);

    // Only a training request is open: no screen sharing going on.
    startAFreshCoordinator();
    open(AdvisorWindowKind::Request, {{"isTrainingSession", true}});
    EXPECT_FALSE(main()->isAnyActiveScreenSharingSessionGoingOn());
    // An explicit false for isTrainingSession counts like an ordinary request, so this one window
    // is enough to turn the answer.
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-2"}, {"isTrainingSession", false}});
    EXPECT_TRUE(main()->isAnyActiveScreenSharingSessionGoingOn());
}

// A session counts as active when three things hold together: its type is TS or absent, its view
// is connected, and its window is not a request window. After the two active rows, each row breaks
// one of these. Finding the window of a session depends on the kind alone.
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
        startAFreshCoordinator();
        // Each session is created as TS and given the row's type only afterwards, so the cast
        // below works the same way for each row and the type is the only thing that varies.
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
        // The session is asked for its connection through its view, so the recording view stands
        // for a live connection without any network.
        const auto view = std::make_shared<RecordingSessionView>();
        view->connected = row.connected;
        session->setSessionView(view);
        const auto window = std::make_shared<FakeWindow>(row.kind);
        window->setRequestSession(request);
        // The fake has to list the session itself: adding it to the request doesn't make the
        // window show it.
        window->shown.push_back(session);
        main()->addAdvisorWindowController(window);
        EXPECT_EQ(main()->isSessionsActiveAdvisorWindowController(), row.active);
        // The classic rows find their window even when the session is of another type or not
        // connected; the request window shows the session too, yet is not returned.
        EXPECT_EQ(main()->getMyWindowController(session), row.kind == AdvisorWindowKind::Classic ? window : nullptr);
    }
}

TEST_F(MainViewControllerTest, TheWindowThatBecameMainIsInFrontUntilItLeavesTheList) {
    const auto first = open(AdvisorWindowKind::Classic);
    const auto second = open(AdvisorWindowKind::Request);
    // A widget that belongs to no listed window, used to post the same notification from outside
    // the list.
    const QWidget stranger;
    EXPECT_FALSE(main()->getActiveWindowController());
    // Posts what the platform layer announces when a window becomes main. The controller has to
    // find the listed window by its widget, since the notification carries only that pointer.
    const auto becomeMain = [](const QWidget* window) {
        platform::NotificationCenter::defaultCenter().post(platform::ui::WindowDidBecomeMainNotification, window);
    };
    becomeMain(second->window.get());
    EXPECT_EQ(main()->getActiveWindowController(), second);
    becomeMain(first->window.get());
    EXPECT_EQ(main()->getActiveWindowController(), first);
    becomeMain(&stranger);
    EXPECT_EQ(main()->getActiveWindowController(), first) << "another window of the application leaves it in front";
    // The second window is still listed, but it doesn't move up: nothing is in front until some
    // window becomes main again.
    main()->removeAdvisorWindowController(first);
    EXPECT_FALSE(main()->getActiveWindowController());
}

TEST_F(MainViewControllerTest, TheMessagesWindowFollowsTheWindowInFront) {
    // The advisor's profile has to allow messages for this rule to be exercised, so the sign-in
    // carries messageAccess.
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}});
    const auto messages = tessera::TSMessagesListWC::shared();
    const auto classic = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    const auto session = makeSession();
    classic->activeSession = session;
    classic->maskedCustomer = QStringLiteral("cxxxxxxxr@example.com");
    const auto request = open(AdvisorWindowKind::Request, {{"lsid", "LS-2"}});

    // Bringing the classic window in front hands its active session and masked customer on to the
    // messages window in the same call, so both can be checked at once.
    main()->keyWindow(classic->window.get());
    EXPECT_EQ(messages->session(), session);
    EXPECT_EQ(messages->customerCorvanaID(), classic->maskedCustomer);
    EXPECT_FALSE(main()->enableDisableMessagesMenuItemBasedOnTWSResponse()) << "no connected session, window closed";

    // A request window in front: no session, the open window hidden but open.
    messages->window()->show();
    // Visibility and the open flag are two separate states, so both are set here. The request
    // window in front then changes the first and leaves the second, which lets the messages window
    // come back later.
    messages->setIsWindowOpen(true);
    EXPECT_TRUE(main()->enableDisableMessagesMenuItemBasedOnTWSResponse()) << "the messages window is open";
    main()->keyWindow(request->window.get());
    EXPECT_FALSE(messages->session());
    EXPECT_FALSE(messages->window()->isVisible());
    EXPECT_TRUE(messages->isWindowOpen());

    // No classic window left: the messages window closes.
    main()->removeAdvisorWindowController(classic);
    // The check is asked for directly after the removal, with no other window becoming main in
    // between. The request window is still listed, so it is the lack of a classic one that closes
    // the messages window.
    main()->switchMessage();
    EXPECT_FALSE(messages->isWindowOpen());
    // The messages window is shared by the whole process, so the one holding this test's session
    // is dropped before the next test.
    tessera::TSMessagesListWC::resetSharedForTesting();
}

// A question about TS_ENABLE_MESSAGES is left waiting while the messages rule runs. The rule has
// to answer no from what is known at that moment; if it asked the configuration itself and
// displaced the waiting question, answers would not end with exactly one entry.
TEST_F(MainViewControllerTest, TheMessagesRuleAsksNothingBeforeTheConfigurationArrives) {
    signIn({{QStringLiteral("tesseraProfile"), QVariantMap{{QStringLiteral("messageAccess"), true}}}});
    std::vector<QVariant> answers;
    tessera::TSConfigurationManager::configurationForName(QStringLiteral("TS_ENABLE_MESSAGES"),
                                                         [&](const QVariant& value, const platform::OptionalError&) { answers.push_back(value); });
    const auto classic = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    main()->keyWindow(classic->window.get());
    EXPECT_FALSE(main()->enableDisableMessagesMenuItemBasedOnTWSResponse());
    loadConfiguration({{QStringLiteral("TS_ENABLE_MESSAGES"), QStringLiteral("YES")}});
    EXPECT_EQ(answers.size(), 1u) << "the other caller's question still waited for its answer";
}

TEST_F(MainViewControllerTest, AHostsRequestReusesTheWindowOfItsLsidOrOpensOneByItsType) {
    const auto shown = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    // The session matters for the expected calls: it makes hasSessions true, and the reused window
    // is then shown without being moved forward or back.
    shown->shown.push_back(makeSession());
    main()->addScreenSharingRequest(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-1"}, {"ssType", "TS"}}));
    EXPECT_TRUE(made.empty()) << "the window of the lsid is reused";
    EXPECT_EQ(shown->calls, (QStringList{"show", "create:LS-1"})) << "a window with sessions stays where it is";

    // A new customer of an older host: a new window behind the others.
    main()->addScreenSharingRequest(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-2"}, {"ssType", "TS"}}));
    ASSERT_EQ(made.size(), 1u);
    // The order is part of the rule: the window is shown, sent behind the others, given its timer
    // for coming forward, and only then told to create the session.
    EXPECT_EQ(made[0]->calls, (QStringList{"show", "back", "timer", "create:LS-2"}));
    // One window from the test and one from a maker. The reused window was not added a second
    // time.
    EXPECT_EQ(main()->advisorWindowControllerArray().size(), 2u);

    // A transfer, whatever its case, comes to the front.
    main()->addScreenSharingRequest(
        tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-3"}, {"ssType", "TS"}, {"mode", "transfer"}}));
    ASSERT_EQ(made.size(), 2u);
    // Compared with the window for LS-2, front takes the place of back, and no timer is started
    // since the window is already forward.
    EXPECT_EQ(made[1]->calls, (QStringList{"show", "front", "create:LS-3"}));

    // A console request gets a console window holding it; another type nothing.
    const auto console = tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-4"}, {"ssType", "RA"}});
    main()->addScreenSharingRequest(console);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[2]->windowKind(), AdvisorWindowKind::Console);
    EXPECT_EQ(made[2]->requestSession(), console);
    main()->addScreenSharingRequest(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-5"}, {"ssType", "SST"}}));
    // Still three, the count reached by the LS-2, LS-3 and LS-4 requests, so the SST type opened
    // nothing by this path.
    EXPECT_EQ(made.size(), 3u);

    // No request: the classic window in front asks for a customer.
    main()->setActiveWindowController(shown);
    main()->addScreenSharingRequest(nullptr, QVariantMap{{"sessionType", "Mac"}});
    // Only the last call is compared, as this window already has the two calls of its reuse in the
    // log.
    EXPECT_EQ(shown->calls.last(), QStringLiteral("sheet:Mac"));
}

TEST_F(MainViewControllerTest, ARequestDictionaryOpensTheWindowItsTypesChoose) {
    // One request dictionary and what has to come of it: the share type left on the application
    // delegate, a listed window or none, and whether the shared settings open.
    struct Row {
        QVariantMap request;
        const char* shareType;
        std::optional<AdvisorWindowKind> listed;  // the listed window, if any
        bool sharedSettings;
    };
    // SHARE_TYPE wins where it is given: the first row stays SSR although SS_TYPE says SST.
    // Without it, SS_TYPE SST gives SST, while TS and RA give SSR. An unknown XYZ is kept as it
    // is, and a dictionary with neither key falls back to SSR, but neither of these two gets a
    // listed window.
    const Row rows[] = {
        {{{"SHARE_TYPE", "SSR"}, {"SS_TYPE", "SST"}}, "SSR", AdvisorWindowKind::Request, false},
        {{{"SS_TYPE", "TS"}}, "SSR", AdvisorWindowKind::Request, false},
        {{{"SS_TYPE", "RA"}}, "SSR", AdvisorWindowKind::Request, false},
        {{{"SS_TYPE", "SST"}}, "SST", std::nullopt, true},
        {{{"SHARE_TYPE", "SST"}, {"CASE", "1"}}, "SST", std::nullopt, true},
        {{{"SHARE_TYPE", "XYZ"}}, "XYZ", std::nullopt, false},
        {{{"OTHER", "1"}}, "SSR", std::nullopt, false},
    };
    // The choice by type belongs to the newer host protocol. Without this line the rows would get
    // classic windows, as the end of the test shows.
    operations_testing::OperationTest::hostOfNewerProtocol();
    for (const Row& row : rows) {
        SCOPED_TRACE(QJsonDocument::fromVariant(row.request).toJson(QJsonDocument::Compact).toStdString());
        // The rows share one controller and its windows pile up, so each row is measured by what
        // it adds to these three counts.
        const std::size_t listedBefore = main()->advisorWindowControllerArray().size();
        const std::size_t madeBefore = made.size();
        const std::size_t sharedBefore = sharedSettings.size();
        const auto window = main()->createNewAdvisorWindow(row.request);
        EXPECT_EQ(appDelegate->shareType(), QLatin1String(row.shareType));
        EXPECT_EQ(main()->advisorWindowControllerArray().size(), listedBefore + (row.listed ? 1 : 0));
        EXPECT_EQ(bool(window), row.listed.has_value());
        EXPECT_EQ(sharedSettings.size(), sharedBefore + (row.sharedSettings ? 1 : 0));
        // A request window that is not listed is still opened and brought forward.
        if (!row.listed && !row.sharedSettings) {
            ASSERT_EQ(made.size(), madeBefore + 1);
            EXPECT_EQ(made.back()->calls, QStringList{QStringLiteral("front")});
        }
    }
    // These are the fourth and fifth rows. The fourth has SS_TYPE alone, the fifth has CASE beside
    // SHARE_TYPE, and the second key makes the difference.
    ASSERT_EQ(sharedSettings.size(), 2u);
    EXPECT_TRUE(sharedSettings[0].standalone) << "one key: a standalone window";
    EXPECT_FALSE(sharedSettings[1].standalone);

    // An older host: always a classic window.
    TSMainViewController::resetSharedControllerForTesting();
    // The controller is new and needs its makers again. The newer protocol was set on the one
    // before and is not set again, so the same SST that opened the shared settings now gives a
    // classic window.
    SetUp();
    EXPECT_EQ(main()->createNewAdvisorWindow({{"SHARE_TYPE", "SST"}})->windowKind(), AdvisorWindowKind::Classic);
}

// Two sweeps run when a window is asked for: a training request clears away the request windows
// that hold no request, and an ordinary request clears away the classic training windows. The busy
// request window has an lsid and survives the first.
TEST_F(MainViewControllerTest, TrainingAndTheSweeps) {
    operations_testing::OperationTest::hostOfNewerProtocol();
    main()->setIsAdvisorHasStandaloneAccess(true);
    const auto launch = open(AdvisorWindowKind::Request);
    const auto standaloneLaunch = open(AdvisorWindowKind::Request);
    // One launch window keeps the request session it was constructed with and this one has null;
    // both have to count as windows without a request.
    standaloneLaunch->setRequestSession(nullptr);
    const auto busy = open(AdvisorWindowKind::Request, {{"lsid", "LS-1"}});
    const auto training = open(AdvisorWindowKind::Classic, {{"lsid", "LS-T"}, {"isTrainingSession", true}});

    // A training request closes every request window without a request first.
    EXPECT_FALSE(main()->createNewAdvisorWindow({{"isTrainingSession", true}}));
    EXPECT_EQ(launch->calls, QStringList{QStringLiteral("close")});
    EXPECT_EQ(standaloneLaunch->calls, QStringList{QStringLiteral("close")});
    EXPECT_TRUE(busy->calls.isEmpty());
    // Four windows were open and two were closed, which leaves the busy one and the training one.
    EXPECT_EQ(main()->advisorWindowControllerArray().size(), 2u);

    // A new request closes the classic training windows.
    main()->createNewAdvisorWindow({{"SHARE_TYPE", "SSR"}});
    EXPECT_EQ(training->calls, QStringList{QStringLiteral("close")});
    // Closing the fake only logs a word, so this checks that the controller itself took the window
    // off its list.
    EXPECT_TRUE(main()->getWindowControllersForScreenSharingRequest(training->requestSession()).empty());
    EXPECT_EQ(made.back()->calls, (QStringList{"createWithInfo", "show", "front"}));
}

TEST_F(MainViewControllerTest, TheLimitAndLiveMonitoringRefuseADictionary) {
    signIn();
    operations_testing::OperationTest::hostOfNewerProtocol();
    loadConfiguration({{QStringLiteral("MAX_REQUESTS"), QStringLiteral("3")}});
    // Exactly as many windows as the limit allows, LS-0 to LS-2. Being at the limit already
    // refuses the next request; it doesn't have to be passed first.
    for (int i = 0; i < 3; ++i)
        open(AdvisorWindowKind::Classic, {{"lsid", QStringLiteral("LS-%1").arg(i)}});
    main()->addScreenSharingRequestDictionary({{"SHARE_TYPE", "SSR"}});
    // The refusal arrives through a queue, so the alert is waited for. Only once it is there does
    // an empty made show that the request was dealt with and opened nothing.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !alerts->shown().empty(); }));
    EXPECT_EQ(alerts->shown().back().alert.informativeText, tessera::localizedText(QStringLiteral("LOC_MaximumNumberOfSessions")));
    EXPECT_TRUE(made.empty());

    // One more through a host's request: above the limit nothing opens either.
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-9"}});
    main()->addScreenSharingRequestDictionary({{"SHARE_TYPE", "SSR"}});
    // The presenter keeps the earlier alerts, so a further refusal is seen as the total going from
    // one to two, and then to three.
    ASSERT_TRUE(testing_support::waitUntil([&] { return alerts->shown().size() == 2; }));
    EXPECT_TRUE(made.empty());

    // While a supervisor monitors live, nothing opens.
    tessera::TSLiveMonitoringHandler::getInstance()->setIsLiveMonitoringInProgress(true);
    main()->addScreenSharingRequestDictionary({{"SHARE_TYPE", "SSR"}});
    ASSERT_TRUE(testing_support::waitUntil([&] { return alerts->shown().size() == 3; }));
    // The four windows are still above the limit, yet the last alert has the title that asks for
    // sessions to be closed, so live monitoring decides here.
    EXPECT_EQ(alerts->shown().back().alert.messageText, tessera::localizedText(QStringLiteral("LOC_CloseScreenSharingSessionsTitle")));
    // The handler is shared by the whole process; left in progress, it would refuse the requests
    // of later tests too.
    tessera::TSLiveMonitoringHandler::resetForTesting();
    EXPECT_TRUE(made.empty());
}

// The parameter is the configured text of MAX_REQUESTS, or null for a configuration that lacks the
// setting.
class MainViewControllerLimitTest : public MainViewControllerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MainViewControllerLimitTest, WithoutAPositiveLimitWindowsOpen) {
    signIn();
    operations_testing::OperationTest::hostOfNewerProtocol();
    // With a null parameter an unrelated setting is loaded, so that the configuration has arrived
    // and merely lacks the limit, which is a different state from no configuration yet.
    if (GetParam())
        loadConfiguration({{QStringLiteral("MAX_REQUESTS"), QString::fromLatin1(GetParam())}});
    else
        loadConfiguration({{QStringLiteral("OTHER_SETTING"), QStringLiteral("1")}});
    // One window is open already. If "0" or "-1" were taken as a real limit, one would be above it
    // and the request below would be refused.
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    main()->addScreenSharingRequestDictionary({{"SHARE_TYPE", "SSR"}});
    EXPECT_TRUE(testing_support::waitUntil([&] { return made.size() == 1; }));
}

// Zero, a negative number, text that is no number, and no setting at all: each of them has to mean
// no limit.
INSTANTIATE_TEST_SUITE_P(Limits, MainViewControllerLimitTest, ::testing::Values("0", "-1", "many", nullptr));

TEST_F(MainViewControllerTest, AHostsStopEndsEachWindowOfTheIdByItsKindAndStateAndPassesOnEachOutcome) {
    // Five windows share LS-1 and differ in one way each. This one is connected and its request
    // carries session_ended_update, which is why the stop leaves it alone; the next has neither
    // and is closed.
    const auto endReported = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}, {"session_ended_update", false}});
    endReported->connected = true;
    const auto neverConnected = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    const auto standalone = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}, {"isStandAloneSesionFromQuillet", true}});
    const auto transfer = open(AdvisorWindowKind::Request, {{"lsid", "LS-1"}, {"TRANSFER", "YES"}});
    const auto requestWindow = open(AdvisorWindowKind::Request, {{"lsid", "LS-1"}});
    const auto otherId = open(AdvisorWindowKind::Classic, {{"lsid", "LS-2"}});

    std::vector<QVariant> answers;
    main()->stopSessionFromQuillet(QStringLiteral("LS-1"), [&](const QVariant& result) { answers.push_back(result); });
    // The stop works through a queue, so the first answer is waited for before any window's log is
    // read.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !answers.empty(); }));
    EXPECT_TRUE(endReported->calls.isEmpty()) << "its end was reported already";
    // The fake holds back the completion of hostClose, yet out and close follow: the window is
    // hidden and closed without waiting for the outcome.
    EXPECT_EQ(neverConnected->calls, (QStringList{"hostClose", "out", "close"}));
    // The request is marked as closed by the host without ever having been connected. The value is
    // the text YES and not a boolean, hence the conversion before comparing.
    EXPECT_EQ(platform::stringValue(neverConnected->requestSession()->userInfo().value(
                  QStringLiteral("closeTheSessionFromQuilletForNonConnectedSessions"))),
              QStringLiteral("YES"));
    EXPECT_TRUE(standalone->calls.isEmpty());
    EXPECT_TRUE(transfer->calls.isEmpty()) << "a console transfer goes on";
    // A request window is asked and closed as well, but without being hidden first.
    EXPECT_EQ(requestWindow->calls, (QStringList{"hostClose", "close"}));
    EXPECT_TRUE(otherId->calls.isEmpty());

    // Nothing once every window was asked; then each window's outcome as the
    // advisor gives it.
    const std::size_t asked = answers.size();
    for (const QVariant& answer : answers)
        EXPECT_FALSE(answer.isValid());
    // Running the completion kept by the fake reaches the caller of the stop directly, so the new
    // answer can be checked without waiting.
    neverConnected->closeCompletion({{"responseCode", 1}});
    ASSERT_EQ(answers.size(), asked + 1);
    EXPECT_EQ(answers.back().toMap().value(QStringLiteral("responseCode")), 1);
}

// What happens to the window depends on where its session came from: one created by the host is
// brought forward, one from the sheet closes its sessions. Each of them leaves the list, whatever
// its kind.
TEST_F(MainViewControllerTest, AWithdrawnRequestComesForwardOrClosesItsSessionsAndLeavesTheList) {
    const auto fromHost = open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    fromHost->fromHost = true;
    const auto fromSheet = open(AdvisorWindowKind::Classic, {{"lsid", "LS-2"}});
    const auto console = open(AdvisorWindowKind::Console, {{"lsid", "LS-3"}});
    EXPECT_TRUE(main()->removeScreenSharingRequest(fromHost->requestSession()));
    EXPECT_EQ(fromHost->calls, QStringList{QStringLiteral("front")});
    EXPECT_TRUE(main()->removeScreenSharingRequest(fromSheet->requestSession()));
    EXPECT_EQ(fromSheet->calls, QStringList{QStringLiteral("closeSessions")});
    EXPECT_TRUE(main()->removeScreenSharingRequest(console->requestSession()));
    EXPECT_TRUE(main()->advisorWindowControllerArray().empty());
    // A request that no window holds gives true as well, so the result doesn't tell whether a
    // window was removed.
    EXPECT_TRUE(main()->removeScreenSharingRequest(tessera::TSScreenSharingRequest::requestWithInfo({{"lsid", "LS-9"}})));
}

TEST_F(MainViewControllerTest, AConsoleWindowWaitingForTheAdvisorsAnswerStaysListed) {
    struct Row {
        QVariantMap request;
        bool removed;
    };
    // A console window normally goes. It stays while session_ended_update is true, unless the end
    // was clicked in the timer alert or the request is for training, and it stays during a
    // transfer. The third and fourth rows add one key each to the second, and that key turns the
    // result.
    const Row rows[] = {
        {{{"lsid", "LS-1"}}, true},
        {{{"lsid", "LS-1"}, {"session_ended_update", true}}, false},
        {{{"lsid", "LS-1"}, {"session_ended_update", true}, {"isClickedOnEndSessionForTimerAlert", true}}, true},
        {{{"lsid", "LS-1"}, {"session_ended_update", true}, {"isTrainingSession", true}}, true},
        {{{"lsid", "LS-1"}, {"TRANSFER", "YES"}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QJsonDocument::fromVariant(row.request).toJson(QJsonDocument::Compact).toStdString());
        // Two rows leave their window listed, so each row starts from an empty list; otherwise the
        // check for emptiness would see the row before.
        startAFreshCoordinator();
        const auto console = open(AdvisorWindowKind::Console, row.request);
        main()->removeOutpostWindowController(console);
        EXPECT_EQ(main()->advisorWindowControllerArray().empty(), row.removed);
    }
}

// The message goes out when the list becomes empty, provided that the application is not
// standalone and the business unit is KTRS. The second and third rows change one of these two and
// expect no message.
TEST_F(MainViewControllerTest, TheLastWindowOfAHostsAdvisorTellsTheHostOnce) {
    struct Row {
        bool standalone;
        const char* businessUnit;
        int sent;
    };
    for (const Row& row : {Row{false, "KTRS", 1}, Row{true, "KTRS", 0}, Row{false, "PW", 0}}) {
        SCOPED_TRACE(std::string(row.businessUnit) + (row.standalone ? " standalone" : ""));
        startAFreshCoordinator();
        main()->setIsStandalone(row.standalone);
        signIn({{QStringLiteral("advisorBusinessUnit"), QString::fromLatin1(row.businessUnit)}});
        const auto first = open(AdvisorWindowKind::Request);
        // Two of the three entries belong in the message. OTHER has to be dropped, and MESSAGE_ID,
        // which is absent here, must not turn up in the message as an empty entry.
        first->hostSession = {{"INTERACTION_ID", "INT-1"}, {"TXN_GUID", "G-1"}, {"OTHER", "x"}};
        const auto second = open(AdvisorWindowKind::Request);
        const std::size_t before = agent->hostMessages().size();
        // The window without host information goes first, so the one removed last is the one whose
        // ids the message has to carry.
        main()->removeWindowController(second);
        EXPECT_EQ(agent->hostMessages().size(), before) << "a window is left";
        main()->removeWindowController(first);
        // The agent's list grows over the rows, so the count is taken relative to before: sent is
        // 1 for a message and 0 for none.
        ASSERT_EQ(agent->hostMessages().size(), before + row.sent);
        if (row.sent) {
            const QVariantMap sent = agent->hostMessages().back();
            EXPECT_EQ(sent.value(QStringLiteral("EVENT_TYPE")), QVariant(QStringLiteral("WINDOW_CLOSED")));
            EXPECT_EQ(sent.value(QStringLiteral("INTERACTION_ID")), QVariant(QStringLiteral("INT-1")));
            EXPECT_EQ(sent.value(QStringLiteral("TXN_GUID")), QVariant(QStringLiteral("G-1")));
            EXPECT_FALSE(sent.contains(QStringLiteral("MESSAGE_ID")));
            EXPECT_FALSE(sent.contains(QStringLiteral("OTHER")));
        }
    }
}

// Going offline quits by itself once no session is connected, after the
// quit's pause.
TEST_F(MainViewControllerTest, OfflineTheApplicationQuitsOnceNoSessionIsConnected) {
    // Counted rather than flagged, so quitting twice would fail the test as well. The handler
    // takes the place of a real termination, which would end the test process.
    int terminations = 0;
    platform::Application::setTerminateHandlerForTesting([&] { ++terminations; });
    // Time on this queue moves only when the test advances it, so the pause can be checked before
    // and after it ends without real waiting.
    const auto timers = platform::ManualQueue::create(QStringLiteral("timers"));
    tessera::TSSAppDelegate::setTimerQueueForTesting(timers);
    // Puts a block on the main queue and waits until it has run, by which time the work queued
    // there earlier has run too. Without this, a count of zero could just mean that the quit had
    // not been reached yet.
    const auto drain = [] {
        bool drained = false;
        platform::Queue::main()->async([&drained] { drained = true; });
        EXPECT_TRUE(testing_support::waitUntil([&] { return drained; }));
    };
    // The session is invalid from the start, so the first half also shows that this alone doesn't
    // quit the application while it is online.
    tessera::TSUserSession::currentSession()->setIsSessionValid(false);
    main()->quitTheAppForOfflineMode();
    drain();
    timers->advance(TSMainViewController::QuitPause);
    drain();
    EXPECT_EQ(terminations, 0) << "online";

    // Changing the state is enough to start the quit; quitTheAppForOfflineMode is not called
    // again.
    main()->setApplicationState(TSMainViewController::Offline);
    drain();
    EXPECT_EQ(terminations, 0) << "the pause comes first";
    timers->advance(TSMainViewController::QuitPause);
    drain();
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(main()->isStandalone()) << "offline, the application counts as host-started";
    // Both replacements are global, and the handler refers to a local counter, so they are taken
    // back before the test returns.
    tessera::TSSAppDelegate::setTimerQueueForTesting(nullptr);
    platform::Application::setTerminateHandlerForTesting(nullptr);
}

TEST_F(MainViewControllerTest, TheLaunchingProcessDecidesHostAgentOrStandalone) {
    // The bundle's property list names the process that counts as host, by a service name and by
    // an identifier. It is written before the bundle becomes the main one, so the launch checks
    // find it in place.
    const QString info = bundleDir.filePath(QStringLiteral("Tessera.app/Contents/Info.plist"));
    ASSERT_TRUE(platform::writePropertyListFile(
        info,
        QVariantMap{{QStringLiteral("LaunchedBy"),
                     QVariantList{QVariantMap{{QStringLiteral("processIdentiferKey"), QStringLiteral("com.corvana.bastion")},
                                              {QStringLiteral("serviceKey"), QStringLiteral("Bastion")}}}}},
        platform::PlistFormat::Xml));
    platform::Bundle::setMainForTesting(bundleDir.filePath(QStringLiteral("Tessera.app")));
    using Parent = TSMainViewController::ParentProcess;
    struct Row {
        Parent parent;
        bool host;
        bool agent;
    };
    // Host and agent are each recognised in two ways: by executable name with no identifier, or by
    // identifier when the executable is called something else. The last row matches neither.
    const Row rows[] = {
        {{41, QStringLiteral("Bastion"), QString()}, true, false},
        {{41, QStringLiteral("launcher"), QStringLiteral("com.corvana.bastion")}, true, false},
        {{41, QStringLiteral("TesseraAgent"), QString()}, false, true},
        {{41, QStringLiteral("agent-copy"), QStringLiteral("com.corvana.Halyard.app.TesseraAgent")}, false, true},
        {{41, QStringLiteral("bash"), QString()}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.parent.executableName.toStdString());
        startAFreshCoordinator();
        // Starts as standalone, so that a match is seen as the flag being cleared. The flag is
        // checked last, after both questions were asked.
        main()->setIsStandalone(true);
        EXPECT_EQ(main()->appLaunchedByQuillet(row.parent), row.host);
        EXPECT_FALSE(main()->isNewQuillet()) << "the host's test leaves the protocol alone";
        // Expected in each row, also when the host was not recognised, so the menu state doesn't
        // depend on the answer.
        EXPECT_EQ(main()->appMenuState(), 1);
        EXPECT_EQ(main()->appLaunchedByLA(row.parent), row.agent);
        // Recognising the agent is what switches to the newer protocol; for the host and for bash
        // it stays off.
        EXPECT_EQ(main()->isNewQuillet(), row.agent);
        EXPECT_EQ(main()->isStandalone(), !row.host && !row.agent);
    }
    // A parent that can't be determined counts as neither host nor agent.
    EXPECT_FALSE(main()->appLaunchedByQuillet(std::nullopt));
    EXPECT_FALSE(main()->appLaunchedByLA(std::nullopt));

    // This test's own parent is neither.
    startAFreshCoordinator();
    main()->detectLaunchOrigin();
    EXPECT_TRUE(main()->isStandalone());
}

// The standalone flag comes before the name: the first row has a known host and still gives
// STANDALONE. Otherwise the name is searched without regard to case, so "the BASTION desk" gives
// BASTION, and an empty or unknown name falls back to STANDALONE.
TEST_F(MainViewControllerTest, TheOriginOfRequestsFollowsTheHostsName) {
    struct Row {
        bool standalone;
        const char* host;
        const char* origin;
    };
    for (const Row& row : {Row{true, "Bastion", "STANDALONE"}, Row{false, "the BASTION desk", "BASTION"},
                           Row{false, "Lumenor", "LUMENOR"}, Row{false, "", "STANDALONE"}, Row{false, "Other", "STANDALONE"}}) {
        main()->setIsStandalone(row.standalone);
        main()->setHostApp(QString::fromLatin1(row.host));
        EXPECT_EQ(main()->origin(), QLatin1String(row.origin)) << row.host;
    }
}

// One thread looks windows up while the main thread adds and removes 200 of them. The reader
// ignores its results, as they may rightly differ from moment to moment: with i = 1 a second
// window briefly has LS-1.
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
    // The reader is stopped and joined before the last lookup, so that lookup sees a list that no
    // longer changes and finds only the window opened first.
    done = true;
    reader.join();
    EXPECT_EQ(main()->getAdvisorWindowControllersforID(QStringLiteral("LS-1")).size(), 1u);
}

TEST_F(MainViewControllerTest, FlagsOfTheMainQueueReachOtherThreadsThroughIt) {
    // A reply's thread reads the standalone access that the main queue set.
    main()->setIsAdvisorHasStandaloneAccess(true);
    // Minus one means not read yet, which keeps a false answer, stored as 0, apart from no answer.
    std::atomic<int> read{-1};
    std::thread reader([&] { read = main()->isAdvisorHasStandaloneAccess() ? 1 : 0; });
    // Waits before joining: the reader's question is answered on the main queue, and joining first
    // would block the thread that has to answer it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return read != -1; }));
    reader.join();
    EXPECT_EQ(read, 1);

    // The sign-in's reply changes the SAML flag: it lands on the main queue.
    ASSERT_TRUE(main()->isSAMLUser());
    // Joined at once on the main thread, so the setter has to return without waiting for the main
    // queue. The change itself comes later, hence the wait below.
    std::thread([&] { main()->setIsSAMLUser(false); }).join();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !main()->isSAMLUser(); }));
}

TEST_F(MainViewControllerTest, AReopenWithoutASessionWindowBringsTheIdleWindowInFront) {
    // Keeps each idle window alive after the delegate lets go of it, so the visibility of a
    // replaced window can still be read.
    std::vector<std::shared_ptr<QWidget>> idleWindows;
    appDelegate->setIdleWindowMaker([&idleWindows] {
        auto window = std::make_shared<QWidget>();
        idleWindows.push_back(window);
        return tessera::TSSAppDelegate::IdleWindow{window, window.get()};
    });
    // Nobody signed in: nothing comes up.
    tessera::TSUserSession::currentSession()->setInfo({});
    // The return value is true throughout this test, whether or not a window came up, so what
    // happened is read from the windows.
    EXPECT_TRUE(appDelegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(idleWindows.empty());

    tessera::TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}, {"advisorBusinessUnit", "PW"}});
    EXPECT_TRUE(appDelegate->applicationShouldHandleReopen(false));
    ASSERT_EQ(idleWindows.size(), 1u);
    EXPECT_EQ(appDelegate->idleWindow(), idleWindows.back().get());
    EXPECT_TRUE(idleWindows.back()->isVisible());
    // The reopen also sets the host's name from the advisor's business unit: PW gives Bastion
    // here, and AC gives Lumenor further down.
    EXPECT_EQ(main()->hostApp(), QStringLiteral("Bastion"));

    // Again: the one shown goes and a new one comes up.
    EXPECT_TRUE(appDelegate->applicationShouldHandleReopen(true));
    ASSERT_EQ(idleWindows.size(), 2u);
    EXPECT_FALSE(idleWindows.front()->isVisible());
    EXPECT_TRUE(idleWindows.back()->isVisible());

    // A session window open: the idle window goes and none comes.
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-1"}});
    tessera::TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"}, {"advisorBusinessUnit", "AC"}});
    EXPECT_TRUE(appDelegate->applicationShouldHandleReopen(true));
    // Still two, so the maker was not asked again, although the advisor is signed in. The open
    // session window is what prevents it.
    EXPECT_EQ(idleWindows.size(), 2u);
    EXPECT_FALSE(idleWindows.back()->isVisible());
    EXPECT_EQ(appDelegate->idleWindow(), nullptr);
    EXPECT_EQ(main()->hostApp(), QStringLiteral("Lumenor"));

    // Standalone: the request window is the application's; nothing comes up.
    for (const auto& window : main()->advisorWindowControllerArray())
        main()->removeAdvisorWindowController(window);
    main()->setIsStandalone(true);
    EXPECT_TRUE(appDelegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(idleWindows.size(), 2u);
    main()->setIsStandalone(false);
}

} // namespace
