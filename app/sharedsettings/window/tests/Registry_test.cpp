// The registry of shared-settings windows: look-ups by the host's session
// identifiers, the host's stop request, standalone windows and duplicates.

#include "app/sharedsettings/window/SharedSettingsMainViewController.h"

#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "libs/logging/TAVLogger.h"
#include "platform/ManualQueue.h"
#include "testing/RecordingLogger.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

class FakeWindow : public SharedSettingsRegisteredWindow {
public:
    explicit FakeWindow(bool standalone = false) : standalone_(standalone) {}

    // A window whose active session has the host's details and, optionally,
    // the shared-settings service's lsid.
    static std::shared_ptr<FakeWindow> withSession(const QVariantMap& info, const std::optional<QString>& serviceLsid = {}) {
        auto window = std::make_shared<FakeWindow>();
        window->session = std::make_shared<TSBaseShareSessionModel>(nullptr, info);
        if (serviceLsid) {
            SessionDetails details;
            details.lsid = serviceLsid;
            details.sstId = QStringLiteral("sst-1");
            window->session->setSessionInitiationDetails(SessionInfo{details});
        }
        return window;
    }

    bool isStandalone() const override { return standalone_; }
    std::shared_ptr<TSBaseShareSessionModel> activeSession() const override { return session; }
    void close() override { ++closes; }
    void handleCloseRequestFromQuillet(CloseCompletion completion) override {
        ++hostCloses;
        hostCompletion = std::move(completion);
    }
    void performClose() override { ++performedCloses; }

    std::shared_ptr<TSBaseShareSessionModel> session;
    int closes = 0;
    int hostCloses = 0;
    int performedCloses = 0;
    CloseCompletion hostCompletion;

private:
    bool standalone_;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::TAVLogger::setLogLevel(6);
        tav::LogRegistry::shared().addLogger(log);
    }
    void TearDown() override {
        tav::LogRegistry::shared().removeAllLoggers();
        tav::TAVLogger::resetForTesting();
    }
    // Whether a line logged so far holds the text.
    bool logged(const QString& text) {
        lines += log->takeTexts();
        return std::any_of(lines.cbegin(), lines.cend(), [&text](const QString& line) { return line.contains(text); });
    }

    std::shared_ptr<platform::ManualQueue> mainQueue = platform::ManualQueue::create(QStringLiteral("main"));
    SharedSettingsMainViewController registry{mainQueue};
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
    QStringList lines;
};

TEST_F(RegistryTest, LooksWindowsUpByEachOfTheHostsIdentifiersInOrder) {
    const auto byLsid = FakeWindow::withSession({{"lsid", "L-1"}, {"interactionId", "I-9"}});
    const auto byInteraction = FakeWindow::withSession({{"lsid", "other"}, {"interactionId", "I-2"}});
    const auto byUpperInteraction = FakeWindow::withSession({{"INTERACTION_ID", "I-3"}});
    const auto byServiceLsid = FakeWindow::withSession({}, QStringLiteral("S-4"));
    const auto notText = FakeWindow::withSession({{"lsid", 5}, {"interactionId", QVariant()}});
    for (const auto& window : {byLsid, byInteraction, byUpperInteraction, byServiceLsid, notText})
        registry.addWindowController(window);

    struct Case {
        std::optional<QString> identifier;
        QList<SharedSettingsMainViewController::WindowPtr> expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("L-1"), {byLsid}},
        {QStringLiteral("I-9"), {byLsid}},
        {QStringLiteral("I-2"), {byInteraction}},
        {QStringLiteral("I-3"), {byUpperInteraction}},
        {QStringLiteral("S-4"), {byServiceLsid}},
        {QStringLiteral("5"), {}},
        {QStringLiteral(""), {}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.getSharedSettingsWindowControllerforID(c.identifier), c.expected) << c.identifier.value_or("(none)").toStdString();
    EXPECT_TRUE(logged(QStringLiteral("getSharedSettingsWindowControllerforID(_:)ID: L-1")));
    EXPECT_TRUE(logged(QStringLiteral("LSID: S-4")));
}

TEST_F(RegistryTest, AWindowWithoutASessionIsPassedOverNotTheEndOfTheLookUp) {
    const auto halfBuilt = std::make_shared<FakeWindow>();
    const auto found = FakeWindow::withSession({{"lsid", "L-1"}});
    registry.addWindowController(halfBuilt);
    registry.addWindowController(found);

    EXPECT_EQ(registry.getSharedSettingsWindowControllerforID(QStringLiteral("L-1")), QList<SharedSettingsMainViewController::WindowPtr>{found});
    EXPECT_TRUE(logged(QStringLiteral("getSharedSettingsWindowControllerforID(_:)active session not found.")));

    // The host's stop reaches the window after the half-built one too.
    registry.stopSessionFromQuillet(QStringLiteral("L-1"), {});
    mainQueue->runUntilIdle();
    EXPECT_EQ(found->hostCloses, 1);
    EXPECT_EQ(found->performedCloses, 1);
    EXPECT_EQ(halfBuilt->performedCloses, 0);
}

TEST_F(RegistryTest, StopAnswersAtOnceThenClosesTheHostsWindowsOnTheMainQueue) {
    const auto hostWindow = FakeWindow::withSession({{"lsid", "L-1"}, {"isStandAloneSesionFromQuillet", false}});
    const auto advisorsOwn = FakeWindow::withSession({{"interactionId", "L-1"}, {"isStandAloneSesionFromQuillet", true}});
    const auto otherSession = FakeWindow::withSession({{"lsid", "L-2"}});
    for (const auto& window : {hostWindow, advisorsOwn, otherSession})
        registry.addWindowController(window);

    QVariantList answers;
    registry.stopSessionFromQuillet(QStringLiteral("L-1"), [&answers](const QVariant& result) { answers.append(result); });
    // The handler has run, nothing has been touched yet.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(answers.first().isValid());
    EXPECT_EQ(hostWindow->hostCloses, 0);

    mainQueue->runUntilIdle();
    EXPECT_EQ(hostWindow->hostCloses, 1);
    EXPECT_EQ(hostWindow->performedCloses, 1);
    EXPECT_EQ(advisorsOwn->hostCloses, 0);
    EXPECT_EQ(advisorsOwn->performedCloses, 0);
    EXPECT_EQ(otherSession->performedCloses, 0);

    // Each answer of the window's engine reaches the handler.
    hostWindow->hostCompletion(QVariantMap{{"responseCode", 0}});
    hostWindow->hostCompletion(std::nullopt);
    ASSERT_EQ(answers.size(), 3);
    EXPECT_EQ(answers[1].toMap().value("responseCode").toInt(), 0);
    EXPECT_FALSE(answers[2].isValid());
    EXPECT_TRUE(logged(QStringLiteral("stopSessionFromQuillet for Interaction ID/LS ID Optional(\"L-1\") with Advisorobjects:")));
}

TEST_F(RegistryTest, StopOfAnUnknownIdentifierOnlyAnswers) {
    const auto window = FakeWindow::withSession({{"lsid", "L-1"}});
    registry.addWindowController(window);
    int answers = 0;
    registry.stopSessionFromQuillet(std::nullopt, [&answers](const QVariant&) { ++answers; });
    mainQueue->runUntilIdle();
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(window->performedCloses, 0);
}

TEST_F(RegistryTest, ClosesOnlyStandaloneWindowsAndDuplicatesLeaveTogether) {
    const auto standalone = std::make_shared<FakeWindow>(true);
    const auto host = FakeWindow::withSession({{"lsid", "L-1"}});
    registry.addWindowController(host);
    registry.closeAllStandaloneWindows();
    EXPECT_EQ(registry.windowControllers().size(), 1);
    EXPECT_EQ(host->closes, 0);

    registry.addWindowController(standalone);
    registry.addWindowController(host);
    EXPECT_EQ(registry.windowControllers().size(), 3);
    registry.closeAllStandaloneWindows();
    EXPECT_EQ(standalone->closes, 1);
    EXPECT_EQ(registry.windowControllers(), (QList<SharedSettingsMainViewController::WindowPtr>{host, host}));
    // One look-up names a window once, however often it is registered.
    EXPECT_EQ(registry.getSharedSettingsWindowControllerforID(QStringLiteral("L-1")).size(), 1);

    registry.removeSharedSharedSettingsWindowController(host);
    EXPECT_TRUE(registry.windowControllers().isEmpty());
    registry.removeSharedSharedSettingsWindowController(standalone);  // not registered: nothing changes
    EXPECT_TRUE(registry.windowControllers().isEmpty());
}

TEST(SharedSettingsWindowsOfTheRegistry, TheHostsHandlersReachTheRegistry) {
    const auto windows = SharedSettingsMainViewController::makeSharedSettingsWindows();
    const auto window = FakeWindow::withSession({{"lsid", "L-7"}, {"iOSSession", "YES"}}, QStringLiteral("L-7"));
    const auto registry = SharedSettingsMainViewController::shared();
    registry->addWindowController(window);

    const auto lookup = windows->windowsForID(QStringLiteral("L-7"));
    EXPECT_TRUE(lookup.hasWindow);
    ASSERT_TRUE(lookup.activeSessionDetails.has_value());
    EXPECT_EQ(lookup.activeSessionDetails->value("iOSSession").toString(), "YES");
    EXPECT_EQ(lookup.activeSessionDetails->value("sstId").toString(), "sst-1");
    EXPECT_FALSE(windows->windowsForID(QStringLiteral("L-8")).hasWindow);

    registry->removeSharedSharedSettingsWindowController(window);
}

} // namespace
} // namespace tessera
