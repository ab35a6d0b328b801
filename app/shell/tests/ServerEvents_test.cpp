// The web service's pushed events as the main view controller routes them:
// device progress of a session, join invitations, and the progress and end of
// remote-support console sessions.

#include "app/channels/TSLintelChannel.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/tests/MainViewControllerTestSupport.h"
#include "platform/FakeApplicationLauncher.h"
#include "platform/NotificationCenter.h"
#include "testing/Waiting.h"

#include <thread>

namespace {

using namespace shell_testing;

class ServerEventsTest : public MainViewControllerTest {
protected:
    void post(const QVariantMap& event) {
        platform::NotificationCenter::defaultCenter().post(tessera::TSLintelChannel::NewLintelDataNotification, nullptr, event);
    }
    // A classic window showing a session of that id.
    std::shared_ptr<FakeWindow> classicWindowShowing(const QString& sessionId) {
        const auto window = open(AdvisorWindowKind::Classic);
        window->shown.push_back(makeSession({{SessionInfoKey::sessionId, sessionId}}));
        return window;
    }
    // A console window whose request holds one console session.
    std::shared_ptr<FakeWindow> consoleWindow(const QVariantMap& requestInfo, QVariantMap sessionInfo) {
        const auto window = open(AdvisorWindowKind::Console, requestInfo);
        sessionInfo.insert(QStringLiteral("ssType"), QStringLiteral("RA"));
        EXPECT_TRUE(window->requestSession()->addSessionWithInfo(sessionInfo));
        return window;
    }
    static std::shared_ptr<tessera::ScreenSharingSession> firstSession(const std::shared_ptr<FakeWindow>& window) {
        return window->requestSession()->sessions()->front();
    }
};

TEST_F(ServerEventsTest, DeviceProgressKeepsTheFoundCountAndNeverLowersTheValidatedOne) {
    const auto window = classicWindowShowing(QStringLiteral("7001"));
    const auto session = window->shown.front();
    const auto progress = [&](QVariantMap extra) {
        extra.insert(QStringLiteral("ssType"), QStringLiteral("ts"));
        extra.insert(QStringLiteral("eventId"), platform::number(qint64(2000)));
        post(extra);
        return session->userInfo();
    };
    EXPECT_EQ(progress({{"sessionId", "7001"}}).value("deviceCount"), platform::number(qint64(-1))) << "none found yet";
    EXPECT_EQ(progress({{"sessionId", "7001"}, {"deviceCount", 2}, {"count", 3}}).value("count"), 3);
    const QVariantMap later = progress({{"sessionId", "7001"}, {"count", 1}});
    EXPECT_EQ(later.value("deviceCount"), 2) << "kept when the event has none";
    EXPECT_EQ(later.value("count"), 3) << "the validated count never goes down";
    EXPECT_EQ(window->calls.count(QStringLiteral("device:7001")), 3);

    // Another session's event, or one without a session id, changes nothing.
    progress({{"sessionId", "9999"}, {"count", 8}});
    progress({{"count", 8}});
    EXPECT_EQ(session->userInfo().value("count"), 3);
    EXPECT_EQ(window->calls.count(QStringLiteral("device:7001")), 3);

    // From the server-event thread: the update runs on the main thread, and
    // the event's thread waits for neither the main thread nor a lock.
    std::thread events([&] { post({{"ssType", "TS"}, {"eventId", 2000}, {"sessionId", "7001"}, {"count", 5}}); });
    events.join();
    ASSERT_TRUE(testing_support::waitUntil([&] { return window->calls.count(QStringLiteral("device:7001")) == 4; }));
    EXPECT_EQ(session->userInfo().value("count"), 5);
}

TEST_F(ServerEventsTest, AJoinInvitationBecomesANotificationUnlessItsSessionIsHere) {
    const auto invitation = [](QVariantMap extra) {
        QVariantMap event{{"ssType", "TS"}, {"eventId", 3002}, {"txnId", "TX-1"}, {"mode", "CHAT"}, {"corvanaId", "c@example.com"}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            event.insert(it.key(), it.value());
        return event;
    };
    // Without a pending invitation for the interaction nothing happens.
    post(invitation({}));
    EXPECT_TRUE(joins->initiated.empty());

    joins->pendingInteractions = {QStringLiteral("TX-1"), QStringLiteral("CX-2")};
    post(invitation({{"command", "consult"}, {"consultIxnId", "CX-2"}, {"lsid", "LS-9"}}));
    ASSERT_EQ(joins->initiated.size(), 1u);
    const QVariantMap join = joins->initiated.front();
    EXPECT_EQ(join.value("INTERACTION_ID"), "CX-2");
    EXPECT_EQ(join.value("SWITCH_MODE"), "CONSULT");
    EXPECT_EQ(join.value("COMMUNICATION_TYPE"), "CHAT");
    EXPECT_EQ(join.value("CUSTOMER_CORVANA_ID"), "c@example.com");
    EXPECT_EQ(join.value("EVENT_TYPE"), "INTERACTION_NOTIFY");
    EXPECT_EQ(join.value("JOIN_SS_FLAG"), "YES");
    EXPECT_EQ(join.value("PLACE_STATION_ID"), "NA");
    EXPECT_EQ(join.value("SS_TYPE"), "TS");
    EXPECT_FALSE(join.contains("externalKey"));
    ASSERT_TRUE(main()->joinNotification());
    EXPECT_EQ(main()->joinNotification()->content.categoryIdentifier, "joinCategoryNotification");
    EXPECT_EQ(main()->joinNotification()->content.userInfo, join);
    EXPECT_EQ(main()->joinNotification()->content.sound.kind, platform::NotificationSound::Default);

    // Its lsid already shown in a window, or already joined: no notification.
    open(AdvisorWindowKind::Classic, {{"lsid", "LS-9"}});
    joins->knownLsids = {QStringLiteral("LS-7")};
    post(invitation({{"lsid", "LS-9"}}));
    post(invitation({{"lsid", "LS-7"}}));
    EXPECT_EQ(joins->initiated.size(), 1u);

    // A shared-settings invitation ("sstios" is one) with the sound muted.
    main()->appDelegate()->setPersonID(QStringLiteral("Z-1"));
    main()->appDelegate()->preferencesManager()->saveTSPreferencesModelWithObject(QVariantMap{
        {"preferences", QVariantList{QVariantMap{{"name", "systemNotificationMuted"}, {"value", "1"}}}}});
    post(invitation({{"ssType", "sstios"}, {"lsid", "LS-5"}, {"sessionId", "S-5"}}));
    ASSERT_EQ(joins->initiated.size(), 2u);
    EXPECT_EQ(joins->initiated.back().value("sstSessionId"), "S-5");
    EXPECT_EQ(main()->joinNotification()->content.categoryIdentifier, "viewCategoryNotification");
    EXPECT_EQ(main()->joinNotification()->content.sound.kind, platform::NotificationSound::None);
}

TEST_F(ServerEventsTest, ConsoleEventsFollowTheCustomerAndEndTheWindow) {
    main()->setIsNewQuillet(true);
    const auto window = consoleWindow({{"lsid", "LS-R"}, {"TRANSFER", "YES"}},
                                      {{"sessionId", "EXT-1"}, {"interactionId", "INT-R"}, {"outpostSessionKey", "KEY-1"}});
    const auto session = firstSession(window);
    const auto event = [&](qint64 id, QVariantMap extra = {}) {
        extra.insert(QStringLiteral("ssType"), QStringLiteral("RA"));
        extra.insert(QStringLiteral("sessionId"), QStringLiteral("EXT-1"));
        extra.insert(QStringLiteral("eventId"), platform::number(id));
        post(extra);
    };
    for (const qint64 id : {1000, 1001, 1003})
        event(id);
    event(3001, {{"name", "Sam"}});
    const QVariantMap info = session->userInfo();
    EXPECT_EQ(info.value("customerDownloadedState"), "Success");
    EXPECT_EQ(info.value("customerLaunchingState"), "Success");
    EXPECT_EQ(info.value("customerJoinedState"), "Success");
    EXPECT_EQ(info.value("customerName"), "Sam");

    // Success goes to a host of the newer protocol, and the request window of
    // a consult or transfer hears of it.
    QStringList linked;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        tessera::TSMainViewController::ConsultTransferOutpostViewUpdate, nullptr,
        [&linked](const platform::Notification& note) { linked.append(note.userInfo.value("sessionId").toString()); });
    event(1005);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(linked, QStringList{"EXT-1"});
    const auto messages = agent->hostMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front().value("MESSAGE_ID"), "2002");
    EXPECT_EQ(messages.front().value("EVENT_TYPE"), "SESSION_STATUS");
    EXPECT_EQ(messages.front().value("INTERACTION_ID"), "INT-R");
    EXPECT_EQ(messages.front().value("EVENT_PARAM").toList().value(0).toMap(),
              (QVariantMap{{"LSID", "LS-R"}, {"SS_TYPE", "RA"}, {"SESSION_KEY", "KEY-1"}}));

    // The end during a transfer: the transfer mark goes and the window with it.
    event(3003);
    EXPECT_EQ(session->userInfo().value("customerJoinedState"), "Failure");
    EXPECT_EQ(window->requestSession()->userInfo().value("stopSessionEventForConsultTransferScenario"), "YES");
    EXPECT_EQ(window->requestSession()->userInfo().value("TRANSFER"), "NO");
    EXPECT_TRUE(main()->advisorWindowControllerArray().empty());
}

class ConsoleQuitTest : public ServerEventsTest {
protected:
    void SetUp() override {
        ServerEventsTest::SetUp();
        previousLauncher = platform::ApplicationLauncher::setShared(launcher);
        signIn();
    }
    void TearDown() override {
        platform::ApplicationLauncher::setShared(previousLauncher);
        ServerEventsTest::TearDown();
    }
    void end(const char* sessionId) { post({{"ssType", "RA"}, {"eventId", 1007}, {"sessionId", QString::fromLatin1(sessionId)}}); }

    std::shared_ptr<platform::FakeApplicationLauncher> launcher = std::make_shared<platform::FakeApplicationLauncher>();
    std::shared_ptr<platform::ApplicationLauncher> previousLauncher;
};

TEST_F(ConsoleQuitTest, TheConsoleApplicationIsForceQuitOnceNoConsoleWindowNeedsIt) {
    loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), QStringLiteral("com.example.console")}});
    const platform::RunningApplication console{4321, QStringLiteral("com.example.console"), QStringLiteral("/Applications/Console.app")};
    launcher->setRunningApplications(QStringLiteral("com.example.console"), {console});
    consoleWindow({{"lsid", "LS-1"}}, {{"sessionId", "EXT-1"}});
    consoleWindow({{"lsid", "LS-2"}}, {{"sessionId", "EXT-2"}});
    end("EXT-1");
    EXPECT_EQ(main()->advisorWindowControllerArray().size(), 1u);
    EXPECT_TRUE(launcher->terminations().isEmpty()) << "one console window still needs it";
    end("EXT-2");
    EXPECT_EQ(launcher->terminations(), QList<platform::RunningApplication>{console});
}

// The identifier comes from the server: one that names the suite itself ends nothing.
TEST_F(ConsoleQuitTest, NeverTheSuitesOwnApplications) {
    loadConfiguration({{QStringLiteral("OUTPOST_BUNDLE_IDENTIFIER"), QStringLiteral("com.corvana.Halyard.app")}});
    launcher->setRunningApplications(QStringLiteral("com.corvana.Halyard.app"),
                                     {{1234, QStringLiteral("com.corvana.Halyard.app"), QStringLiteral("/Applications/Tessera.app")}});
    consoleWindow({{"lsid", "LS-1"}}, {{"sessionId", "EXT-1"}});
    end("EXT-1");
    EXPECT_TRUE(main()->advisorWindowControllerArray().empty());
    EXPECT_TRUE(launcher->terminations().isEmpty());
}

} // namespace
