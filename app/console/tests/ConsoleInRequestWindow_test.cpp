// The console request in the request window: installed as the window's
// console content, it loads with the host's details when the console
// segment first shows, and the case-id panel's Connect asks for a key.

#include "app/Tessera/composition/RequestWindowComposition.h"
#include "app/requestflow/tests/RequestFlowScreenTestSupport.h"

#include "app/console/BGScreenSharingSession.h"
#include "app/Tessera/composition/ConsoleComposition.h"
#include "app/console/OutpostConsoleContainer.h"
#include "app/console/TSSOutpostViewController.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/tests/FoundationTestSupport.h"
#include "app/requestflow/TSScreenSharingRequestWindowController.h"
#include "platform/FakeApplicationLauncher.h"

#include <QPushButton>

namespace {

using testing_support::waitUntil;

// Runs the console inside a real request window, from installation to the key request. SetUp puts
// the session factory, the console content and a fake launcher into process-wide places, and
// TearDown clears or restores them. The test hands the host's details to the window, provides an
// installed console and its configuration, switches to the console segment and clicks Connect. The
// request that reaches the fake web service then shows whether the details came through.
class ConsoleInRequestWindowTest : public requestflow_testing::RequestFlowScreenTest {
protected:
    void SetUp() override {
        RequestFlowScreenTest::SetUp();
        // Keeps the factory that was in place, so TearDown can put it back for tests that follow
        // in the same process.
        previousFactory = tessera::ScreenSharingSession::setFactory(nullptr);
        tessera::BGScreenSharingSession::installIntoFactory();
        tessera::TSConfigurationManager::resetForTesting();
        hostOfNewerProtocol();
        signIn({{"tesseraId", "4242"}, {"tesseraProfile", QVariantMap{{"autoLogin", 0}}}});
        tessera::OutpostConsoleContainer::install(
            tessera::composition::consoleApplication(tessera::TSMainViewController::sharedController(), windows, joins));
        platform::ApplicationLauncher::setShared(launcher);
    }
    void TearDown() override {
        tessera::ConsoleContainer::setMaker(nullptr);
        platform::ApplicationLauncher::setShared(nullptr);
        // The window is still null if the test stopped before making it. Otherwise it is closed
        // and the queue drained while the controller still exists, and only then released.
        if (window) {
            window->windowWidget()->close();
            drainMainQueue();
            window.reset();
        }
        tessera::TSConfigurationManager::resetForTesting();
        tessera::ScreenSharingSession::setFactory(previousFactory);
        RequestFlowScreenTest::TearDown();
    }
    // Drains on both sides of the queue's run, so work posted before it and work posted during it
    // are both carried out.
    void run() {
        drainMainQueue();
        mainQueue->runUntilIdle();
        drainMainQueue();
    }

    tessera::ScreenSharingSession::Factory previousFactory;
    std::shared_ptr<platform::FakeApplicationLauncher> launcher = std::make_shared<platform::FakeApplicationLauncher>();
    std::shared_ptr<tessera::TSScreenSharingRequestWindowController> window;
};

TEST_F(ConsoleInRequestWindowTest, TheConsoleSegmentLoadsWithTheHostsDetailsAndItsConnectAsksForAKey) {
    window = std::make_shared<tessera::TSScreenSharingRequestWindowController>(
        tessera::composition::requestFlowApplication(tessera::TSMainViewController::sharedController(), windows, joins));
    window->windowDidLoad();
    window->showWindow();
    // Given before the console segment is shown, because the console loads with these details; the
    // case id and interaction id come back in the key request below.
    window->createSessionForCustomerFromQuilletWithInfo(
        {{"INTERACTION_ID", "I-3"}, {"CASEID", "5550001"}, {"COMMUNICATION_TYPE", "CHAT"}, {"CUSTOMER_CORVANA_ID", "pat@example.com"}});
    run();
    // The expected console, installed.
    const QString bundle = platform::ApplicationLauncher::applicationsFolder() + QStringLiteral("/Rep Console.app");
    // The installed version 4.1.2 fits the expected 4.1 configured below, since extra trailing
    // components are accepted. The identifier has to be the same in the bundle, the launcher and
    // the configuration.
    foundation_testing::writeBundle(bundle, {{"CFBundleIdentifier", "com.outpost.RepConsole"}, {"CFBundleVersion", "4.1.2"}});
    launcher->setApplicationPaths("com.outpost.RepConsole", {bundle});
    tessera::TSConfigurationManager::validateConfiguration();
    webService->answerCode(0, {{"clientConfigs", QVariantList{QVariantMap{{"name", "OUTPOST_BUNDLE_IDENTIFIER"}, {"value", "com.outpost.RepConsole"}},
                                                             QVariantMap{{"name", "BRC_VERSION"}, {"value", "4.1"}}}}},
                           1052);

    // Switches to the console only once the bundle and configuration are in place; the run after
    // it lets loading finish before the view is examined.
    window->switchTesseraOrOutpost(1);
    run();
    QWidget* console = window->outpostViewController()->view();
    ASSERT_TRUE(console->isVisible());
    // A host's request: the case id is the host's, chat stays offered.
    auto* connect = console->findChild<QPushButton*>("connectButton");
    // findChild gives null for an unknown name, so this stops the test before the pointer is used.
    ASSERT_TRUE(connect);
    // isHidden reports the button's own hidden state, whatever the visibility of its parents.
    EXPECT_FALSE(console->findChild<QWidget*>("chatButton")->isHidden());
    EXPECT_TRUE(connect->isEnabled());

    // Connect: the key request with the host's case id.
    connect->click();
    // The key request need not follow the click at once, so each pass runs the queues again before
    // looking for it.
    EXPECT_TRUE(waitUntil([&] {
        run();
        return !webService->requestsOf(2001).empty();
    }));
    const QVariantMap sent = webService->requestsOf(2001).front().value("inputParams").toMap();
    EXPECT_EQ(sent.value("caseId"), "5550001");
    EXPECT_EQ(sent.value("interactionId"), "I-3");
}

} // namespace
