// The adapters main hands the window libraries, over a coordinator of the
// test's own: the coordinator keeps what they are handed to, and the windows
// it lists, and still ends when its last owner lets it go; the adapters left
// behind then answer as a stopped application.

#include "app/Tessera/composition/ConsoleComposition.h"
#include "app/Tessera/composition/RequestWindowComposition.h"
#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/console/ConsoleApplication.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationMode.h"
#include "app/requestflow/RequestFlowApplication.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tessera;

class ShellAdaptersTest : public ::testing::Test {
protected:
    std::shared_ptr<TSMainViewController> coordinator = std::make_shared<TSMainViewController>();
    const std::shared_ptr<SessionWindows> windows = std::make_shared<SessionWindows>();
    const std::shared_ptr<JoinBookkeeping> joins = std::make_shared<JoinBookkeeping>();
};

TEST_F(ShellAdaptersTest, TheComposedCoordinatorEndsWithItsLastOwner) {
    composition::composeRequestWindow(coordinator, windows, joins);
    composition::composeSharedSettings(coordinator);
    // The console's windows come from a maker the coordinator keeps, as
    // composeConsole makes it.
    coordinator->setWindowMaker(AdvisorWindowKind::Console,
                                [application = composition::consoleApplication(coordinator, windows, joins)] {
        return std::shared_ptr<TSBaseAdvisorWindowController>();
    });
    const std::weak_ptr<TSMainViewController> composed = coordinator;
    coordinator.reset();
    EXPECT_TRUE(composed.expired());
}

TEST_F(ShellAdaptersTest, ARequestWindowItListsDoesNotKeepItAlive) {
    composition::composeRequestWindow(coordinator, windows, joins);
    // A standalone request: the coordinator makes the request window and
    // lists it.
    coordinator->setIsStandalone(true);
    const std::weak_ptr<TSBaseAdvisorWindowController> window =
        coordinator->createNewAdvisorWindow({{QStringLiteral("SHARE_TYPE"), QStringLiteral("SSR")}});
    ASSERT_FALSE(window.expired());
    ASSERT_EQ(coordinator->advisorWindowControllerArray().size(), 1u);
    const std::weak_ptr<TSMainViewController> composed = coordinator;
    coordinator.reset();
    EXPECT_TRUE(composed.expired());
    // An open window keeps itself until it is closed, then goes.
    ASSERT_FALSE(window.expired());
    window.lock()->performClose();
    ASSERT_TRUE(testing_support::drainMainQueue());
    EXPECT_TRUE(window.expired());
}

TEST_F(ShellAdaptersTest, OnceTheCoordinatorHasEndedTheyAnswerAsAStoppedApplication) {
    const auto request = composition::requestFlowApplication(coordinator, windows, joins);
    const auto console = composition::consoleApplication(coordinator, windows, joins);
    const auto settings = composition::sharedSettingsApplication(coordinator);
    coordinator->setIsStandalone(!ApplicationMode().isStandalone());
    coordinator->appDelegate()->setIsReachable(true);
    coordinator->appDelegate()->setAppEnvironment(ApplicationEnvironment::PROD);
    // While it runs, the coordinator and its delegate answer.
    ASSERT_EQ(request->mode()->isStandalone(), coordinator->isStandalone());
    ASSERT_TRUE(console->isReachable());
    ASSERT_EQ(settings->appEnvironment(), ApplicationEnvironment::PROD);

    coordinator.reset();

    const ApplicationMode fresh;
    for (const std::shared_ptr<const ApplicationMode>& mode : {request->mode(), console->mode(), settings->mode()}) {
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->isStandalone(), fresh.isStandalone());
    }
    EXPECT_FALSE(request->isAdvisorHasStandaloneAccess());
    EXPECT_FALSE(console->isAdvisorHasStandaloneAccess());
    EXPECT_EQ(request->activeWindowController(), nullptr);
    ASSERT_TRUE(request->environment());
    EXPECT_EQ(request->environment()->appEnvironment(), ApplicationEnvironment().appEnvironment());
    EXPECT_FALSE(console->isReachable());
    EXPECT_EQ(settings->appEnvironment(), std::nullopt);
    const ChannelNeighbours neighbours = settings->channelNeighbours();
    EXPECT_EQ(neighbours.environment->appEnvironment(), ApplicationEnvironment().appEnvironment());
    EXPECT_EQ(neighbours.mode->isStandalone(), fresh.isStandalone());
    // What would change the application does nothing.
    request->removeWindowController(nullptr);
    request->hideUnsupportedMenuItems();
    console->removeWindowController(nullptr);
    settings->launchPlexaOrWindlass();
}

} // namespace
