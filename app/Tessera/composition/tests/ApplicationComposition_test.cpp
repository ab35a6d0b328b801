// The libraries composed through the one composition, over a coordinator of
// the test's own: each is composed over that coordinator, its delegate and
// the same parts, and the coordinator keeps only what it was handed; the
// coordinator's session windows and its side of the sign-in, left behind
// once it has ended, keep it from nothing and act on nothing.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSOperation.h"
#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/shell/ApplicationComposition.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/ViewNeighbours.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tessera;

TEST(ApplicationCompositionTest, EveryLibraryIsComposedOverTheCoordinatorWithTheSameParts) {
    const auto coordinator = std::make_shared<TSMainViewController>();
    ApplicationParts handed;
    handed.joins = std::make_shared<JoinBookkeeping>();
    handed.customers = std::make_shared<ActiveWindowCustomers>();
    const ComposedApplication composed = composeApplication(coordinator, handed);

    const ApplicationParts& parts = composed.parts;
    ASSERT_TRUE(parts.windows && parts.actions && parts.joins && parts.training && parts.sharedSettings &&
                parts.liveMonitoring && parts.customers);
    EXPECT_EQ(parts.joins, handed.joins);
    EXPECT_EQ(parts.customers, handed.customers);
    EXPECT_EQ(composed.delegate, coordinator->appDelegate());
    // The delegate reaches this coordinator, not the application's.
    EXPECT_EQ(composed.delegate->coordinator(), coordinator);
    EXPECT_EQ(composed.advisor, TSUserSession::currentSession());
    // The coordinator keeps what it was handed, and none it was not.
    EXPECT_EQ(coordinator->joins(), handed.joins);
    EXPECT_FALSE(coordinator->training());
    EXPECT_FALSE(coordinator->sharedSettingsWindows());

    const SignInNeighbours signIn = SignInNeighbours::current();
    EXPECT_TRUE(signIn.mode == coordinator);
    EXPECT_TRUE(signIn.environment == composed.delegate);
    EXPECT_EQ(signIn.liveMonitoring, parts.liveMonitoring);
    // The sign-in's side of the shell keeps what it hears in this coordinator.
    signIn.shell->setHostApp(QStringLiteral("Lumenor"));
    EXPECT_EQ(coordinator->hostApp(), QStringLiteral("Lumenor"));

    const TSLiveMonitoringHandler::Neighbours liveMonitoring = TSLiveMonitoringHandler::neighbours();
    EXPECT_TRUE(liveMonitoring.mode == coordinator);
    EXPECT_EQ(liveMonitoring.windows, parts.windows);

    const FoundationNeighbours foundation = FoundationNeighbours::current();
    EXPECT_TRUE(foundation.environment == composed.delegate);
    EXPECT_TRUE(foundation.advisor == composed.advisor);
    EXPECT_EQ(foundation.customers, handed.customers);

    const ViewNeighbours views = ViewNeighbours::current();
    EXPECT_TRUE(views.mode == coordinator);
    EXPECT_EQ(views.windows, parts.windows);
    EXPECT_EQ(views.training, parts.training);
    EXPECT_EQ(views.liveMonitoring, parts.liveMonitoring);

    const std::optional<OperationNeighbours> operations = TSOperation::composeWith(std::nullopt);
    ASSERT_TRUE(operations);
    TSOperation::composeWith(operations);
    EXPECT_TRUE(operations->mode == coordinator);
    EXPECT_EQ(operations->windows, parts.windows);
    EXPECT_EQ(operations->application, parts.actions);
    EXPECT_EQ(operations->joins, handed.joins);
    EXPECT_EQ(operations->training, parts.training);
    EXPECT_EQ(operations->sharedSettings, parts.sharedSettings);

    // The sessions the caller's factory makes get the same ones.
    const TSScreenSharingSession::Neighbours sessions = composed.sessionNeighbours();
    EXPECT_TRUE(sessions.mode.lock() == coordinator);
    EXPECT_EQ(sessions.windows, parts.windows);
    EXPECT_EQ(sessions.application, parts.actions);
    EXPECT_EQ(sessions.training, parts.training);
}

TEST(ApplicationCompositionTest, ComposedAgainOverANewCoordinatorNoLibraryKeepsTheOldOne) {
    auto first = std::make_shared<TSMainViewController>();
    composeApplication(first);
    const std::weak_ptr<TSMainViewController> old = first;
    const auto second = std::make_shared<TSMainViewController>();
    composeApplication(second);
    first.reset();
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(SignInNeighbours::current().mode == second);
    EXPECT_TRUE(ViewNeighbours::current().mode == second);
    // A delegate the new coordinator takes belongs to it.
    const auto delegate = std::make_shared<TSSAppDelegate>();
    second->setAppDelegate(delegate);
    EXPECT_EQ(delegate->coordinator(), second);
}

TEST(ApplicationCompositionTest, TheWindowsAndSignInSideOfAnEndedCoordinatorActOnNothing) {
    auto coordinator = std::make_shared<TSMainViewController>();
    const std::shared_ptr<SessionWindows> windows = TSMainViewController::makeSessionWindows(coordinator);
    const std::shared_ptr<SignInShell> shell = TSMainViewController::makeSignInShell(coordinator);
    // While it runs, they reach it.
    shell->setHostApp(QStringLiteral("Lumenor"));
    ASSERT_EQ(coordinator->hostApp(), QStringLiteral("Lumenor"));
    const std::weak_ptr<TSMainViewController> ended = coordinator;
    coordinator.reset();
    // They do not keep it.
    ASSERT_TRUE(ended.expired());

    EXPECT_TRUE(windows->advisorWindowRequests().empty());
    EXPECT_FALSE(windows->screenSharingRequestWithID(QStringLiteral("LS-1")));
    EXPECT_FALSE(windows->isAnyActiveScreenSharingSessionGoingOn());
    EXPECT_EQ(windows->getActiveAdvisorWindowControllersCount(), 0);
    EXPECT_FALSE(windows->activeWindow());
    EXPECT_FALSE(windows->closeAllAdvisorWindowsAndQuitApp(false));
    windows->addScreenSharingRequestDictionary({{QStringLiteral("lsid"), QStringLiteral("LS-1")}});
    windows->createNewAdvisorWindow({{QStringLiteral("lsid"), QStringLiteral("LS-1")}});
    windows->updateMenuItemNewWindow();
    // The host's stop is answered: no window is left to ask.
    int answers = 0;
    QVariant answer = 1;
    windows->stopSessionFromQuillet(QStringLiteral("LS-1"), [&](const QVariant& result) {
        ++answers;
        answer = result;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(answer.isValid());

    shell->setHostApp(QStringLiteral("Bastion"));
    shell->setIsSAMLUser(false);
    shell->keepAdvisorIdentity({QStringLiteral("P-1"), QStringLiteral("I-1"), QStringLiteral("a@corvana.example"),
                                QStringLiteral("token")},
                               std::nullopt);
    EXPECT_FALSE(shell->isRequestSessionObjectExistsForAdvisorWindowController());
}

} // namespace
