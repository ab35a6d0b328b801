// The application's launch over the real sign-in: the machine's checks and
// the single-copy rule, each sign-in failure with its alert, the set-up after
// a successful sign-in, and a launch configuration that comes during a
// sign-in.

#include "app/channels/operations/TSOperation.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSValidation.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/signin/TSApplicationInstance.h"
#include "app/signin/tests/SignInTestSupport.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/Workspace.h"
#include "platform/http/Updater.h"
#include "platform/ui/UrlOpener.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QWidget>

namespace {

using namespace signin_testing;
using tessera::TSMainViewController;

class LaunchTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        writeTable(QStringLiteral("Info"), QVariantMap{{"ApiVersion", "3.1"},
                                                       {"CFBundleIdentifier", "com.corvana.Halyard.app"},
                                                       {"CFBundleShortVersionString", "5.2.1"},
                                                       {"CFBundleVersion", "521"}});
        platform::Bundle::setMainForTesting(bundlePath());
        machine->setSerialNumber(QStringLiteral("C02-TEST"));
        previousMachine = platform::MachineIdentity::setShared(machine);
        platform::Workspace::setShared(workspace);
        tessera::TSSAppDelegate::setTimerQueueForTesting(timers);
        controller()->setApplicationState(TSMainViewController::Launching);
        // The operations a launch makes ask the coordinator, its delegate,
        // its windows and the delegate's actions, as main composes them; a
        // launch reaches no join, training or shared-settings window.
        tessera::TSOperation::composeWith(tessera::OperationNeighbours(
            controller(), appDelegate(), TSMainViewController::makeSessionWindows(controller()),
            tessera::TSSAppDelegate::makeApplicationActions(appDelegate()), std::make_shared<tessera::JoinBookkeeping>(),
            std::make_shared<tessera::TrainingCoordinator>(), std::make_shared<tessera::SharedSettingsWindows>()));
    }
    void TearDown() override {
        tessera::TSOperation::composeWith(std::nullopt);
        tessera::TSSAppDelegate::setTimerQueueForTesting(nullptr);
        platform::Workspace::setShared(nullptr);
        platform::MachineIdentity::setShared(previousMachine);
        tessera::TSEnvironmentTable::setCurrent({});
        SignInTest::TearDown();
    }

    void freshSession() {
        tessera::TSUserSession::resetCurrentSessionForTesting();
        passwell->setDelegate(session());
    }

    static std::shared_ptr<TSMainViewController> controller() { return TSMainViewController::sharedController(); }

    // The agent installed beside the application, with its version.
    void installAgent(const QString& version) {
        const QString agent = tessera::TSValidation::agentBundlePath();
        ASSERT_TRUE(QDir().mkpath(agent + QStringLiteral("/Contents")));
        ASSERT_TRUE(platform::writePropertyListFile(agent + QStringLiteral("/Contents/Info.plist"),
                                                    QVariantMap{{"CFBundleVersion", version}}, platform::PlistFormat::Xml));
    }

    // Runs the main queue's work queued so far, and what that queues.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            auto drained = std::make_shared<testing_support::Event>();
            platform::Queue::main()->async([drained] { drained->set(); });
            ASSERT_TRUE(waitUntil([&] { return drained->isSet(); }));
        }
    }

    QStringList alertMessages() const {
        QStringList texts;
        for (const auto& shown : alerts->shown())
            texts.append(shown.alert.messageText);
        return texts;
    }

    // The sign-in refuses this version (1012), the feed beside the download
    // page offers an update, and the updater's answers take it.
    bool signInRefusedWithAnUpdateInTheFeed(const char* feed) {
        server.route("GET", "/updates/feed.json", HttpServer::Reply::text(200, feed));
        tessera::TSEnvironmentValues values;
        values.downloadURL = server.url(QStringLiteral("/api/v1/tessera/facade/download"));
        tessera::TSEnvironmentTable::setCurrent(values);
        answerApi("500", QVariantMap{{"responseCode", number(1012)}, {"responseMessage", "old version"}});
        appDelegate()->createApplicationSession();
        return waitUntil([&] { return appDelegate()->appcastItem().has_value() && !appDelegate()->isAppStoreAlertShouldBeShown(); });
    }

    std::shared_ptr<platform::FakeMachineIdentity> machine = std::make_shared<platform::FakeMachineIdentity>();
    std::shared_ptr<platform::MachineIdentity> previousMachine;
    QList<platform::RunningApplication> running;
    std::shared_ptr<platform::Workspace> workspace = platform::Workspace::create(
        platform::ManualQueue::create(QStringLiteral("workspace")), platform::Workspace::DefaultPollInterval, [this] { return running; });
    std::shared_ptr<platform::ManualQueue> timers = platform::ManualQueue::create(QStringLiteral("timers"));
};

TEST_F(LaunchTest, AFailedMachineCheckOrASecondCopyQuitsBeforeAnythingStarts) {
    controller()->setApplicationState(TSMainViewController::Online);
    machine->setSerialNumber(std::nullopt);
    appDelegate()->applicationDidFinishLaunching();
    settle();
    ASSERT_EQ(alerts->shown().size(), 1u) << "the launch-error alert";
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(link->sent().size(), 0) << "no channel opened";
    EXPECT_NE(controller()->applicationState(), TSMainViewController::Launching) << "the state was never set to launching";

    // Another copy of the application runs: this one quits without a word.
    machine->setSerialNumber(QStringLiteral("C02-TEST"));
    alerts->clear();
    terminations = 0;
    controller()->setApplicationState(TSMainViewController::Online);
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    ASSERT_FALSE(identifier.isEmpty());
    running = {{100, identifier, bundlePath()}, {200, identifier, bundlePath()}};
    appDelegate()->applicationDidFinishLaunching();
    settle();
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(controller()->applicationState(), TSMainViewController::Online);
}

// Two copies started together: the one started last quits, the other goes on
// (here this process, beside a copy started after it).
TEST_F(LaunchTest, OfTwoCopiesTheOneStartedLastQuits) {
    machine->setSerialNumber(QStringLiteral("C02-TEST"));
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    ASSERT_FALSE(identifier.isEmpty());
    QProcess younger;
    younger.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(younger.waitForStarted());
    running = {{QCoreApplication::applicationPid(), identifier, bundlePath()}, {younger.processId(), identifier, bundlePath()}};
    appDelegate()->applicationDidFinishLaunching();
    settle();
    EXPECT_EQ(terminations, 0) << "the copy that ran first stays";
    younger.kill();
    younger.waitForFinished();
}

// The copy that holds the launch link stays whatever else runs: of two
// started together, the other handed its link over and is ending (or quits
// by the rule above), even when it started first.
TEST_F(LaunchTest, TheCopyThatHoldsTheLaunchLinkStays) {
    const auto instance = tessera::TSApplicationInstance::startOrForward({}, [](const QString&) {}, [] {});
    ASSERT_TRUE(instance && *instance) << "this process holds the link";
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    // The system's first process: a copy that started before this one.
    running = {{1, identifier, bundlePath()}, {QCoreApplication::applicationPid(), identifier, bundlePath()}};
    appDelegate()->applicationDidFinishLaunching();
    settle();
    EXPECT_EQ(terminations, 0) << "the holder of the link quit for a copy that is ending";
}

// Each refused sign-in shows its own alert and ends the launch; the account
// alert's Retry signs in again.
TEST_F(LaunchTest, EachSignInFailureShowsItsAlert) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
        QString informative;
        int finalState;
    };
    const Case cases[] = {
        {"not allowed (1008)", [this] { answerApi("500", QVariantMap{{"responseCode", number(1008)}, {"responseMessage", "not allowed"}}); },
         "LOC_TSSApplicationLaunchErrorTitle", QString(), TSMainViewController::Offline},
        {"account not set up (1077)", [this] { answerApi("500", QVariantMap{{"responseCode", number(1077)}, {"responseMessage", "no account"}}); },
         "LOC_ApplicationErrorTitle", "LOC_TSCorvanaIDNotConfigNimbra", TSMainViewController::Launching},
        {"unsupported version, pilot (1012)",
         [this] {
             appDelegate()->setEnableBrisaneEnv(true);
             answerApi("500", QVariantMap{{"responseCode", number(1012)}, {"responseMessage", "old version"}});
         },
         "LOC_UnsupportedVersionTitle", "LOC_ContactAdministratorMessage", TSMainViewController::Offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshSession();
        alerts->clear();
        terminations = 0;
        controller()->setApplicationState(TSMainViewController::Launching);
        appDelegate()->setEnableBrisaneEnv(false);
        c.arrange();
        appDelegate()->createApplicationSession();
        ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
        settle();
        ASSERT_EQ(alerts->shown().size(), 1u) << alertMessages().join(u',').toStdString();
        if (c.message != QLatin1String("LOC_TSSApplicationLaunchErrorTitle")) {
            EXPECT_EQ(alerts->shown().front().alert.messageText, c.message);
        }
        if (!c.informative.isEmpty()) {
            EXPECT_EQ(alerts->shown().front().alert.informativeText, c.informative);
        }
        EXPECT_EQ(controller()->applicationState(), c.finalState);
        EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->stringForKey("launchToken"), "") << "the token is spent";
    }
}

TEST_F(LaunchTest, TheAccountAlertsRetryOrQuit) {
    const platform::Error notSignedIn(QStringLiteral("com.corvana.Halyard"), 100, QStringLiteral("No account is signed in."));
    framework->scriptAuthentication(platform::FakePasswellFramework::failure(notSignedIn));
    framework->scriptAuthentication(platform::FakePasswellFramework::failure(notSignedIn));
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; })) << "Retry, then Quit";
    settle();
    ASSERT_EQ(alerts->shown().size(), 2u) << alertMessages().join(u',').toStdString();
    for (const auto& shown : alerts->shown()) {
        EXPECT_EQ(shown.alert.messageText, "LOC_NimbraNotLoggedAlertTitle");
        EXPECT_EQ(shown.alert.informativeText, "No account is signed in.");
        EXPECT_EQ(shown.alert.buttonTitles, (QStringList{"LOC_TSSRetryAppTitle", "LOC_TSSQuitAppTitle"}));
    }
    EXPECT_EQ(framework->authentications().size(), 2u);

    // Damaged account data: one button, and the quit.
    freshSession();
    alerts->clear();
    terminations = 0;
    framework->scriptAuthentication(platform::FakePasswellFramework::failure(
        platform::Error(QStringLiteral("com.corvana.Halyard"), 101, QStringLiteral("The account data is damaged."))));
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    settle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, "LOC_NimbraCorruptAlertTitle");
    EXPECT_EQ(alerts->shown().front().alert.buttonTitles, QStringList{"LOC_TSSQuitAppTitle"});
}

// An unsupported version outside the pilot waits for the update check, which
// finds nothing here: the version alert follows once, and the quit. Its
// Update button opens the download page.
TEST_F(LaunchTest, AnUnsupportedVersionEndsWithTheVersionAlertOnce) {
    tessera::TSEnvironmentValues values;
    values.downloadURL = server.url(QStringLiteral("/api/v1/tessera/facade/download"));
    tessera::TSEnvironmentTable::setCurrent(values);
    platform::ui::UrlOpener::startRecording();
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    answerApi("500", QVariantMap{{"responseCode", number(1012)}, {"responseMessage", "old version"}});
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    settle();
    const std::vector<QUrl> opened = platform::ui::UrlOpener::recorded();
    platform::ui::UrlOpener::stopRecording();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(values.downloadURL)}) << "Update";
    ASSERT_EQ(alerts->shown().size(), 1u) << alertMessages().join(u',').toStdString();
    EXPECT_FALSE(appDelegate()->isAppStoreAlertShouldBeShown());
    ASSERT_TRUE(appDelegate()->appStoreError());
    EXPECT_EQ(appDelegate()->appStoreError()->code(), 1012);
}

// The feed's first item is offered when its version is any other than the
// running one (5.2.1), a lower one too; the running version is not. Either
// way this updater installs nothing: the version alert names what the feed
// offers, or else what the service asked for, and Tessera quits after it.
TEST_F(LaunchTest, TheFeedsFirstItemIsOfferedWhenItsVersionIsAnyOtherThanTheRunningOne) {
    const struct {
        const char* name;
        const char* feed;
        const char* first;
        const char* named;
    } cases[] = {
        {"a lower version", R"({"items":[{"version":"4.0"},{"version":"9.0"}]})", "4.0", "4.0"},
        {"the running version", R"({"items":[{"version":"5.2.1"},{"version":"9.0"}]})", "5.2.1", "6.0"},
        {"a higher version", R"({"items":[{"version":"9.0","title":"Tessera 9.0"},{"version":"10.0"}]})", "9.0", "9.0"},
    };
    tessera::TSEnvironmentValues values;
    values.downloadURL = server.url(QStringLiteral("/api/v1/tessera/facade/download"));
    tessera::TSEnvironmentTable::setCurrent(values);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts->clear();
        loggedMessages();
        terminations = 0;
        freshSession();
        controller()->setApplicationState(TSMainViewController::Launching);
        server.route("GET", "/updates/feed.json", HttpServer::Reply::text(200, c.feed));
        answerApi("500", QVariantMap{{"responseCode", number(1012)},
                                     {"responseMessage", "old version"},
                                     {"returnParams", QVariantMap{{"currentTesseraVer", "5.2.1"}, {"newTesseraVer", "6.0"}}}});
        appDelegate()->createApplicationSession();
        ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
        settle();
        ASSERT_TRUE(appDelegate()->appcastItem());
        EXPECT_EQ(appDelegate()->appcastItem()->versionString, c.first) << "the feed's first item";
        ASSERT_EQ(alerts->shown().size(), 1u) << alertMessages().join(u',').toStdString();
        const platform::Alert shown = alerts->shown().front().alert;
        EXPECT_EQ(shown.messageText, tessera::localizedText(QStringLiteral("LOC_TSSAppStoreMessageText")));
        // The alert's versions are those of the error it shows.
        const QStringList shownErrors = loggedMessages().filter(QStringLiteral("Application launch error:"));
        ASSERT_EQ(shownErrors.size(), 1);
        EXPECT_TRUE(shownErrors.front().contains(QStringLiteral("newTesseraVer=%1}").arg(QLatin1String(c.named))))
            << shownErrors.front().toStdString();
        EXPECT_FALSE(appDelegate()->isAppStoreAlertShouldBeShown());
    }
}

// The update found brings Tessera to the front; after the install only a
// standalone Tessera is relaunched, and one a host started tells the advisor
// that its host starts it again.
TEST_F(LaunchTest, AnUpdateFoundComesToTheFrontAndOnlyAStandaloneTesseraIsRelaunched) {
    // The window that had the keyboard goes away, and the keyboard with it
    // (to another application): Tessera's other window is left behind.
    QWidget behind;
    behind.show();
    {
        QWidget gone;
        gone.show();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &gone; }));
    }
    QApplication::processEvents();
    ASSERT_NE(QApplication::activeWindow(), &behind) << "another application is in front";
    ASSERT_TRUE(signInRefusedWithAnUpdateInTheFeed(R"({"items":[{"version":"9.0"}]})"));
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &behind; })) << "Tessera comes to the front";
    settle();

    const std::shared_ptr<platform::UpdaterDelegate> answers = platform::Updater::shared()->delegate();
    ASSERT_TRUE(answers);
    struct Case {
        const char* name;
        bool standalone;
        bool newQuillet;
        bool pilot;
        bool relaunched;
        bool hostAlert;
    };
    const Case cases[] = {
        {"standalone", true, false, false, true, false},
        {"standalone, started by the new host", true, true, false, false, false},
        {"started by the host", false, false, false, false, true},
        {"pilot, started by the host", false, false, true, false, false},
    };
    controller()->setHostApp(QStringLiteral("Lumenor"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts->clear();
        controller()->setIsStandalone(c.standalone);
        controller()->setIsNewQuillet(c.newQuillet);
        appDelegate()->setEnableBrisaneEnv(c.pilot);
        EXPECT_EQ(answers->updaterShouldRelaunchApplication(), c.relaunched);
        ASSERT_EQ(alerts->shown().size(), c.hostAlert ? 1u : 0u) << alertMessages().join(u',').toStdString();
        if (c.hostAlert) {
            const platform::Alert shown = alerts->shown().front().alert;
            EXPECT_EQ(shown.messageText, tessera::localizedFormat(QStringLiteral("LOC_TSSFennickMessageTitle"), QStringLiteral("Lumenor")));
            EXPECT_EQ(shown.informativeText,
                      tessera::localizedFormat(QStringLiteral("LOC_TSSFennickUpdateMessage"), QStringLiteral("Lumenor")));
            EXPECT_EQ(shown.buttonTitles, QStringList{"LOC_TSSOKTitle"});
        }
    }
    appDelegate()->setEnableBrisaneEnv(false);
}

TEST_F(LaunchTest, AfterSignInTheApplicationComesOnlineAndFillsOnlyMissingDefaults) {
    installAgent(QStringLiteral("521"));
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->setObject(false, QStringLiteral("ShowClipBoardControls")));
    ASSERT_TRUE(defaults->setObject(QStringLiteral("token-from-the-agent"), QStringLiteral("launchToken")));
    answerConfiguration({{"DEFAULT_ENABLE_REMOTE_SCREENSHOT", "true"},
                         {"DEFAULT_ALLOW_MULTIPLE_SESSIONS_PER_REQUEST", "false"},
                         {"DEFAULT_SHOW_CLIPBOARD_CONTENTS", "true"}});
    answerApi("500", sessionReply(advisor()));
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return controller()->applicationState() == TSMainViewController::Online; }));
    ASSERT_TRUE(waitUntil([&] { return defaults->objectForKey("EnableRemoteScreenShot").isValid(); }));
    settle();
    EXPECT_TRUE(alerts->shown().empty()) << alertMessages().join(u',').toStdString();
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(defaults->stringForKey("launchToken"), "");
    EXPECT_TRUE(defaults->boolForKey("EnableRemoteScreenShot"));
    ASSERT_TRUE(waitUntil([&] { return defaults->objectForKey("TSAllowMultipleSessionsPerRequest").isValid(); }));
    EXPECT_FALSE(defaults->boolForKey("TSAllowMultipleSessionsPerRequest"));
    EXPECT_FALSE(defaults->boolForKey("ShowClipBoardControls")) << "the advisor's own value stays";
}

TEST_F(LaunchTest, AnAgentOfAnotherVersionEndsTheLaunchAfterSignIn) {
    installAgent(QStringLiteral("520"));
    answerApi("500", sessionReply(advisor()));
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    settle();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.buttonTitles.size(), 2) << "Quit and the agent's download page";
    EXPECT_EQ(controller()->applicationState(), TSMainViewController::Offline);
}

// The agent may push its configuration again while the advisor signs in:
// the set-up waits for that sign-in instead of starting a second beside it.
TEST_F(LaunchTest, AConfigurationDuringASignInSetsUpAfterIt) {
    installAgent(QStringLiteral("521"));
    controller()->setIsStandalone(true);
    framework->setHolding(true);
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return framework->authentications().size() == 1; }));
    appDelegate()->startInitialization();
    settle();
    EXPECT_TRUE(tessera::TSEnvironmentTable::current().environmentName.isEmpty()) << "nothing set up beside the sign-in";
    EXPECT_EQ(framework->authentications().size(), 1u);

    framework->setHolding(false);
    ASSERT_TRUE(framework->answerHeld(platform::FakePasswellFramework::ticket("advisor", "ticket-1")));
    ASSERT_TRUE(waitUntil([&] { return !tessera::TSEnvironmentTable::current().environmentName.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return framework->authentications().size() == 2; })) << "the set-up's own sign-in";
}

// A supervisor's launch link that waits for the sign-in ends with a refused
// sign-in, so that a new launch is accepted.
TEST_F(LaunchTest, ALiveMonitoringLaunchThatWaitsEndsWithARefusedSignIn) {
    const auto monitoring = tessera::TSLiveMonitoringHandler::getInstance();
    monitoring->initiateScreenSharing(QStringLiteral("LM-TOKEN"), nullptr);
    ASSERT_TRUE(monitoring->isLiveMonitoringInProgress()) << "it waits for the sign-in";
    answerApi("500", QVariantMap{{"responseCode", number(1008)}, {"responseMessage", "not allowed"}});
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return terminations == 1; }));
    EXPECT_FALSE(monitoring->isLiveMonitoringInProgress());
}

// A lost storage host clears its flag at once and takes the application
// offline only when the next check confirms it; offline stays.
TEST_F(LaunchTest, ALossOfReachabilityConfirmedTakesTheApplicationOfflineForGood) {
    using platform::Reachability;
    installAgent(QStringLiteral("521"));
    tessera::TSEnvironmentValues values;
    values.storageHostName = QStringLiteral("storage.test");
    tessera::TSEnvironmentTable::setCurrent(values);
    Reachability::setInjectedFlags(values.storageHostName, 0);
    answerApi("500", sessionReply(advisor()));
    appDelegate()->createApplicationSession();
    ASSERT_TRUE(waitUntil([&] { return appDelegate()->ostReach() && !appDelegate()->isOstromReachable(); }));
    EXPECT_EQ(controller()->applicationState(), TSMainViewController::Online) << "one failed check is not yet a loss";

    // The host came back before the next check: nothing happens.
    Reachability::setInjectedFlags(values.storageHostName, Reachability::Reachable);
    ASSERT_TRUE(waitUntil([&] { return appDelegate()->isOstromReachable(); }));
    timers->advance(Reachability::CheckInterval + std::chrono::seconds(1));
    EXPECT_EQ(controller()->applicationState(), TSMainViewController::Online);

    // Lost, and still lost at the next check.
    Reachability::setInjectedFlags(values.storageHostName, 0);
    ASSERT_TRUE(waitUntil([&] { return !appDelegate()->isOstromReachable(); }));
    timers->advance(Reachability::CheckInterval + std::chrono::seconds(1));
    EXPECT_EQ(controller()->applicationState(), TSMainViewController::Offline);
    Reachability::setInjectedFlags(values.storageHostName, Reachability::Reachable);
    ASSERT_TRUE(waitUntil([&] { return appDelegate()->isOstromReachable(); }));
    EXPECT_EQ(controller()->applicationState(), TSMainViewController::Offline) << "offline stays";
    Reachability::clearInjectedFlags();
}

TEST_F(LaunchTest, TheTerminationDecision) {
    using Reply = platform::Application::TerminateReply;
    const QString report = platform::Paths::temporary() + QStringLiteral("/customer.spx");
    ASSERT_TRUE(QDir().mkpath(platform::Paths::temporary()));
    const auto writeReport = [&] {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };

    // Offline without a request, or with the single-sign-on client failed: now.
    controller()->setApplicationState(TSMainViewController::Offline);
    EXPECT_EQ(appDelegate()->applicationShouldTerminate(), Reply::Now);
    controller()->setApplicationState(TSMainViewController::Online);
    session()->setInfoValue("passwellError", "YES");
    EXPECT_EQ(appDelegate()->applicationShouldTerminate(), Reply::Now);
    session()->setInfoValue("passwellError", "NO");

    // Otherwise later: the clean-up follows once the preferences and the
    // shutdown event went out, or after the patience, and only once.
    writeReport();
    controller()->setIsStandalone(true);
    EXPECT_EQ(appDelegate()->applicationShouldTerminate(), Reply::Later);
    EXPECT_TRUE(QFile::exists(report));
    timers->runUntilIdle();
    EXPECT_FALSE(QFile::exists(report)) << "the clean-up ran";
    writeReport();
    timers->advance(tessera::TSSAppDelegate::TerminationPatience);
    EXPECT_TRUE(QFile::exists(report)) << "the patience's clean-up finds the reply given";
}

} // namespace
