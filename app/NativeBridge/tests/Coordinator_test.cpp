/*
 * Drives NativeBridge from outside and checks which window, alert or log line a request leads to.
 * The fixture passes in a scripted storyboard and a configuration fetch that answers at once, so a
 * test decides which scenes exist and whether the fetch succeeds. The usual course is makeBridge,
 * loadConfiguration, then launch; a request launched before a successful fetch is queued. The
 * helpers drain the main queue before they return, so the checks after them see the settled
 * result. No diagnostics manager runs here, because the factory hands out null.
 */
#include "app/NativeBridge/NativeBridge.h"
#include "app/NativeBridge/NativeBridgeStoryboard.h"
#include "app/NativeBridge/NativeBridgeViewController.h"
#include "app/NativeBridge/NotEligibleViewController.h"
#include "app/NativeBridge/tests/BridgeTestSupport.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSet>

using namespace tessera;
using namespace tessera::bridge_test;

namespace {

// The application's scenes, less those named missing.
class ScriptedStoryboard : public NativeBridgeStoryboard {
public:
    // The identifier is noted before the check, so a scene that is missing is recorded as well.
    // Returning null stands for a scene that cannot be loaded; other names go to the real
    // storyboard.
    std::unique_ptr<QWidget> instantiate(const QString& identifier) const override {
        instantiated.append(identifier);
        if (missing.contains(identifier))
            return nullptr;
        return NativeBridgeStoryboard::instantiate(identifier);
    }
    QSet<QString> missing;
    // Mutable because instantiate is const in the base class and still has to record its calls.
    mutable QStringList instantiated;
};

class RecordingTrigger : public NativeBridgeTriggerDelegate {
public:
    void didReceivedResponseWithDictionary(const QVariantMap& reply) override { replies.append(reply); }
    QList<QVariantMap> replies;
};

class CoordinatorTest : public ::testing::Test {
protected:
    // The configuration is put in the shared data here, but the bridge counts it as loaded only
    // after its own fetch succeeds. That is why the tests still call loadConfiguration.
    void SetUp() override {
        data().setNativeBridgeConfigurations(configuration());
        DiagnosticsViewController::setManagerFactory([](std::weak_ptr<NativeBridgeDelegate>) { return nullptr; });
    }
    // The bridge goes first, while the environment and storyboard it uses still exist. The factory
    // is static and would carry over into the next test. The last drain runs work still queued
    // before the fixture's members are destroyed.
    void TearDown() override {
        bridge.reset();
        DiagnosticsViewController::setManagerFactory(nullptr);
        testing_support::drainMainQueue();
    }
    NativeBridgeData& data() { return *environment.data; }

    void makeBridge() {
        NativeBridge::Dependencies dependencies;
        dependencies.storyboard = storyboard;
        // Answers within the call and reads fetchSucceeds each time, so a test can switch between
        // failure and success on the same bridge. The captured fixture outlives the bridge, which
        // TearDown resets.
        dependencies.fetchConfig = [this](const QString& id, std::function<void(bool)> completion) {
            fetchedIds.append(id);
            completion(fetchSucceeds);
        };
        bridge = NativeBridge::create(std::move(dependencies));
    }
    // The request's checks run on the main queue; a drain of the queue a
    // request releases runs its checks at the next.
    void settle() {
        ASSERT_TRUE(testing_support::drainMainQueue());
        ASSERT_TRUE(testing_support::drainMainQueue());
    }
    // Waits for the completion before settling, because the bridge may answer its caller later
    // than the fetch answers the bridge. The settle then lets queued requests be taken in. A test
    // that sets fetchSucceeds to false needs its own fetch call, as this one ignores the result.
    void loadConfiguration() {
        bool done = false;
        bridge->fetchConfig(QStringLiteral("12345"), [&done](bool) { done = true; });
        ASSERT_TRUE(testing_support::waitUntil([&] { return done; }));
        settle();
    }
    // Returns once the request has been handled or queued, so a test can look up windows straight
    // after it.
    void launch(const NBRequestPtr& request) {
        bridge->launchDiagnosticsUI(request);
        settle();
    }
    // Gathers the texts of the alerts shown since the test began. The list is not cleared between
    // launches, so tests compare its growing size.
    QList<QString> alertMessages() const {
        QList<QString> messages;
        for (const auto& shown : environment.alerts->shown())
            messages.append(shown.alert.messageText);
        return messages;
    }

    // Declared first and therefore destroyed last, after the storyboard and the bridge that work
    // with its shared objects.
    BridgeEnvironment environment;
    std::shared_ptr<ScriptedStoryboard> storyboard = std::make_shared<ScriptedStoryboard>();
    std::shared_ptr<NativeBridge> bridge;
    QStringList fetchedIds;
    bool fetchSucceeds = true;
};

} // namespace

// Covers the queue that holds requests until a configuration has arrived. The limit of one session
// makes the order visible: tab 7 takes the single place and tab 8 gets the alert. Were they taken
// in the other way round, the window would belong to tab 8.
TEST_F(CoordinatorTest, RequestsWaitForTheFirstConfigurationAndAreTakenInInArrivalOrder) {
    data().setNativeBridgeConfigurations(configuration(/*maxSessionCount=*/1));
    makeBridge();
    launch(request(QStringLiteral("7"), QStringLiteral("12")));
    launch(request(QStringLiteral("8"), QStringLiteral("23")));
    EXPECT_EQ(bridge->pendingRequestCount(), 2);
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
    EXPECT_TRUE(environment.log.contains(QStringLiteral("NativeBridge config not ready, request: 7 will be queued.")));

    // A failed fetch changes nothing: the requests keep waiting.
    fetchSucceeds = false;
    // Starts as true, so that a false afterwards proves that the completion ran and reported the
    // failure.
    bool answer = true;
    bridge->fetchConfig(QStringLiteral("12345"), [&answer](bool received) { answer = received; });
    settle();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(bridge->nativeBridgeConfigLoaded());
    EXPECT_EQ(bridge->pendingRequestCount(), 2);

    fetchSucceeds = true;
    loadConfiguration();
    EXPECT_EQ(bridge->pendingRequestCount(), 0);
    // With one session allowed, the first request's window opens and the
    // second meets the limit: the order of arrival held.
    EXPECT_TRUE(bridge->diagnosticsViewController(QStringLiteral("7"), QStringLiteral("12")));
    EXPECT_FALSE(bridge->diagnosticsViewController(QStringLiteral("8"), QStringLiteral("23")));
    EXPECT_EQ(alertMessages(), QList<QString>{environment.texts->alertMaximumReachedMsg()});
}

// The access check comes before the suite check. The first request names a suite that is not
// configured and the second names suite 12, which is, yet both lead to the same window and neither
// opens a window of another kind.
TEST_F(CoordinatorTest, WithoutAccessTheNotProvisionedWindowShowsOnceWhateverTheSuite) {
    makeBridge();
    loadConfiguration();
    // Access is taken away after the configuration is loaded, so the requests are not just waiting
    // in the queue when the window appears.
    data().setDiagnosticsAccess(false);
    launch(request(QStringLiteral("7"), QStringLiteral("unknown")));
    // The bridge keeps one such window, not one per tab, so no tab or suite is needed to find it.
    NBWindow* window = bridge->notProvisionedWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isResizable());
    auto* content = dynamic_cast<NotProvisionedViewController*>(window->contentViewController());
    ASSERT_TRUE(content);
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("notProvisionedLabel"))->text(), environment.texts->alertNotProvisionedInfo());
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("contactManagerLabel"))->text(),
              environment.texts->alertContactAdministratorInfo());

    launch(request(QStringLiteral("8"), QStringLiteral("12")));
    EXPECT_TRUE(environment.log.contains(QStringLiteral("notProvisionedWindowController.window already visible")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
    EXPECT_EQ(bridge->notEligibleWindowCount(), 0);
    // This window is not tied to a tab that closeDiagnosticsUI could name, so the test closes it
    // itself before the fixture is torn down.
    window->close();
}

// Suites and communication types are compared exactly: a12 does not match the configured A12, and
// chat does not match CHAT. Each case is launched twice, to show that the second request finds the
// first window.
TEST_F(CoordinatorTest, ARequestTheConfigurationDoesNotAllowGetsItsNotEligibleWindowOnce) {
    struct Case {
        const char* name;
        QString suiteId;
        QString communicationType;
    };
    const Case cases[] = {
        {"suite differing in letter case", QStringLiteral("a12"), QStringLiteral("CHAT")},
        {"suite not configured", QStringLiteral("99"), QStringLiteral("CHAT")},
        {"communication type differing in letter case", QStringLiteral("12"), QStringLiteral("chat")},
        {"communication type not configured", QStringLiteral("12"), QStringLiteral("VIDEO")},
    };
    makeBridge();
    loadConfiguration();
    int tab = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tab for each case, 1 to 4, keeps the keys apart even where two cases use suite
        // 12.
        const QString tabId = QString::number(tab++);
        launch(request(tabId, c.suiteId, c.communicationType));
        NotEligibleViewController* controller = bridge->notEligibleViewController(tabId, c.suiteId);
        ASSERT_TRUE(controller);
        ASSERT_TRUE(controller->parentWindow());
        EXPECT_TRUE(controller->parentWindow()->isVisible());
        EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
        // Windows of earlier cases stay open, so the count is compared with the one just before
        // the repeat and not with 1.
        const qsizetype open = bridge->notEligibleWindowCount();
        launch(request(tabId, c.suiteId, c.communicationType));
        EXPECT_EQ(bridge->notEligibleWindowCount(), open);
        // The same pointer shows that the controller was kept; an equal count alone would also fit
        // a window that was closed and built anew.
        EXPECT_EQ(bridge->notEligibleViewController(tabId, c.suiteId), controller);
    }
    EXPECT_TRUE(environment.log.contains(QStringLiteral("NotEligibleViewController Already visible, no need to re-open.")));
    // Not-eligible windows do not count towards the session limit.
    launch(request(QStringLiteral("50"), QStringLiteral("12")));
    launch(request(QStringLiteral("51"), QStringLiteral("12")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 2);
}

// Follows the count against a limit of 2. With one window open, a repeat of tab 1 passes the limit
// and is recognised as a duplicate. With two open, the same repeat is stopped by the limit and
// gets an alert, although it would not have opened another window.
TEST_F(CoordinatorTest, TheSessionLimitComesBeforeTheDuplicateCheck) {
    data().setNativeBridgeConfigurations(configuration(/*maxSessionCount=*/2));
    makeBridge();
    loadConfiguration();
    launch(request(QStringLiteral("1"), QStringLiteral("12")));
    DiagnosticsViewController* first = bridge->diagnosticsViewController(QStringLiteral("1"), QStringLiteral("12"));
    ASSERT_TRUE(first);
    // Below the limit a repeated request brings the open window forward.
    launch(request(QStringLiteral("1"), QStringLiteral("12")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 1);
    EXPECT_EQ(bridge->diagnosticsViewController(QStringLiteral("1"), QStringLiteral("12")), first);
    EXPECT_TRUE(environment.log.contains(QStringLiteral("Already visible, no need to re-open.")));
    EXPECT_TRUE(alertMessages().isEmpty());

    launch(request(QStringLiteral("2"), QStringLiteral("23")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 2);
    // At the limit, a third request and a repeated one both get the alert.
    launch(request(QStringLiteral("3"), QStringLiteral("3")));
    // Asserted, not just expected, because front() below needs at least one recorded alert.
    ASSERT_EQ(alertMessages().size(), 1);
    launch(request(QStringLiteral("1"), QStringLiteral("12")));
    EXPECT_EQ(alertMessages().size(), 2);
    const auto shown = environment.alerts->shown();
    EXPECT_EQ(shown.front().alert.alertStyle, platform::AlertStyle::Critical);
    EXPECT_EQ(shown.front().alert.informativeText, environment.texts->alertMaxSessionReachedInfo());
    EXPECT_EQ(shown.front().alert.buttonTitles, QStringList{environment.texts->alertOk()});
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 2);

    // The limit is changed on the running bridge and counts from the next request on. A limit of 0
    // lets nothing through, so tab 9 gets the third alert.
    data().setNativeBridgeConfigurations(configuration(/*maxSessionCount=*/0));
    launch(request(QStringLiteral("9"), QStringLiteral("12")));
    EXPECT_EQ(alertMessages().size(), 3);
}

// Tab and suite have to be compared as two values. Tab 1 with suite 23 and tab 12 with suite 3
// both read 123 when joined, so a joined key would mix them up. The limit of 5 leaves room for the
// three diagnostics windows.
TEST_F(CoordinatorTest, WindowsAreKeptAndClosedByTabAndSuiteApart) {
    data().setNativeBridgeConfigurations(configuration(/*maxSessionCount=*/5));
    makeBridge();
    loadConfiguration();
    launch(request(QStringLiteral("1"), QStringLiteral("23")));
    launch(request(QStringLiteral("12"), QStringLiteral("3")));
    launch(request(QStringLiteral("1"), QStringLiteral("12")));
    launch(request(QStringLiteral("1"), QStringLiteral("99")));  // not eligible
    ASSERT_EQ(bridge->diagnosticsWindowCount(), 3);
    ASSERT_EQ(bridge->notEligibleWindowCount(), 1);

    // Closes one of the pair that would share a joined key; the other one must stay, and so must
    // the second window of tab 1.
    bridge->closeDiagnosticsUI(QStringLiteral("1"), QStringLiteral("23"));
    settle();
    EXPECT_FALSE(bridge->diagnosticsViewController(QStringLiteral("1"), QStringLiteral("23")));
    EXPECT_TRUE(bridge->diagnosticsViewController(QStringLiteral("12"), QStringLiteral("3")));
    EXPECT_TRUE(bridge->diagnosticsViewController(QStringLiteral("1"), QStringLiteral("12")));

    // An empty suite closes every window of the tab, and only of that tab.
    bridge->closeDiagnosticsUI(QStringLiteral("1"), QString());
    settle();
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 1);
    EXPECT_EQ(bridge->notEligibleWindowCount(), 0);
    EXPECT_TRUE(bridge->diagnosticsViewController(QStringLiteral("12"), QStringLiteral("3")));
}

// Here the window is closed from its own side and not through closeDiagnosticsUI: one by closing
// the window, one through its button handler. In both cases the bridge has to drop its entry, or a
// later request for that key would find a closed window.
TEST_F(CoordinatorTest, ClosingAWindowByHandForgetsItAndStopsItsSession) {
    makeBridge();
    loadConfiguration();
    launch(request(QStringLiteral("1"), QStringLiteral("12")));
    launch(request(QStringLiteral("2"), QStringLiteral("99")));
    DiagnosticsViewController* diagnostics = bridge->diagnosticsViewController(QStringLiteral("1"), QStringLiteral("12"));
    NotEligibleViewController* notEligible = bridge->notEligibleViewController(QStringLiteral("2"), QStringLiteral("99"));
    ASSERT_TRUE(diagnostics && notEligible);
    diagnostics->parentWindow()->close();
    notEligible->onButtonCloseWindow();
    // Both pointers were taken from the bridge, which gives up the controllers on closing; they
    // are not used after this.
    settle();
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
    EXPECT_EQ(bridge->notEligibleWindowCount(), 0);
    EXPECT_TRUE(environment.log.contains(QStringLiteral("diagnosticsVC window will close called for tabId: 1")));
    EXPECT_TRUE(environment.log.contains(QStringLiteral("notEligibleVC window will close called for tabId: 2")));
}

// A scene that cannot be loaded must leave no entry behind, only a log line. Tab 1 misses the
// diagnostics scene, tab 2 the not-eligible scene, and tab 3, without access, the not-provisioned
// one.
TEST_F(CoordinatorTest, AMissingSceneDropsTheRequestAndTheBridgeStaysUsable) {
    storyboard->missing = {QStringLiteral("DiagnosticsViewController"), QStringLiteral("NotEligibleViewController"),
                           QStringLiteral("NotProvisionedWindowController")};
    makeBridge();
    loadConfiguration();
    launch(request(QStringLiteral("1"), QStringLiteral("12")));
    launch(request(QStringLiteral("2"), QStringLiteral("99")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 0);
    EXPECT_EQ(bridge->notEligibleWindowCount(), 0);
    EXPECT_TRUE(environment.log.contains(QStringLiteral("diagnosticsViewController is nil")));
    EXPECT_TRUE(environment.log.contains(QStringLiteral("NotEligibleViewController is nil")));
    data().setDiagnosticsAccess(false);
    launch(request(QStringLiteral("3"), QStringLiteral("12")));
    EXPECT_TRUE(environment.log.contains(QStringLiteral("notProvisionedWindowController is nil")));

    // Without a window scene the controller stays registered without a
    // window; a later request for its key only finds it.
    data().setDiagnosticsAccess(true);
    // This replaces the whole set, so the three scenes missing before can be loaded again and just
    // the window scene is absent.
    storyboard->missing = {QStringLiteral("MainWindowController")};
    launch(request(QStringLiteral("4"), QStringLiteral("12")));
    DiagnosticsViewController* windowless = bridge->diagnosticsViewController(QStringLiteral("4"), QStringLiteral("12"));
    ASSERT_TRUE(windowless);
    EXPECT_FALSE(windowless->parentWindow());
    launch(request(QStringLiteral("4"), QStringLiteral("12")));
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 1);
    bridge->closeDiagnosticsUI(QStringLiteral("4"), QStringLiteral("12"));
    settle();
    // The entry outlives the close request: it has no window whose closing would remove it.
    EXPECT_EQ(bridge->diagnosticsWindowCount(), 1);

    // One entry is left and the default limit is 2, so there is room for tab 5 even with the
    // windowless controller counted.
    storyboard->missing.clear();
    launch(request(QStringLiteral("5"), QStringLiteral("23")));
    EXPECT_TRUE(bridge->diagnosticsViewController(QStringLiteral("5"), QStringLiteral("23")));
}

// Needs no loaded configuration: replies do not wait in the queue that requests use. The first
// reply is lost and not kept for later, so the delegate ends up with one reply and not two.
TEST_F(CoordinatorTest, RepliesGoToTheTriggerDelegateUnchangedOrAreDropped) {
    makeBridge();
    const QVariantMap reply{{"MESSAGE_ID", 4004}, {"TAB_ID", "7"}};
    bridge->sendResponse(reply);  // no delegate yet: dropped
    const auto trigger = std::make_shared<RecordingTrigger>();
    bridge->setTriggerDelegate(trigger);
    bridge->sendResponse(reply);
    ASSERT_EQ(trigger->replies.size(), 1);
    EXPECT_EQ(trigger->replies.front(), reply);
}
