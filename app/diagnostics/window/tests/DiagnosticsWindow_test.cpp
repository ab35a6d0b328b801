// The diagnostics window against a stand-in agent on a real loopback socket,
// found through this machine's service discovery, one archive per write: the
// pages' requests and replies, the issue sheet, the log collection with a
// scripted diagnostics tool and once with the real one, and bad input.

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSPlexaXPCChannel.h"
#include "app/diagnostics/TSPXAuthenticator.h"
#include "app/diagnostics/TSPXCommunicationHandler.h"
#include "app/diagnostics/window/ArticlesViewControllers.h"
#include "app/diagnostics/window/LogsViewController.h"
#include "app/diagnostics/window/PXIssueDetailsWindowController.h"
#include "app/diagnostics/window/PXLandingPage.h"
#include "app/diagnostics/window/PXStepRow.h"
#include "app/diagnostics/window/TestingViewController.h"
#include "app/foundation/LocalizedText.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/TAVLogger.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/ManualQueue.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "platform/session/FakeDistributedNotificationCenter.h"
#include "platform/session/FakePasswellFramework.h"
#include "platform/ui/UrlOpener.h"
#include "testing/BuildPaths.h"
#include "testing/DiagnosticsAgentStandIn.h"
#include "testing/FoundationComposition.h"
#include "testing/RecordingLogger.h"
#include "platform/LogRedaction.h"
#include "testing/ApplicationTexts.h"
#include "testing/Screenshots.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace {

using namespace tessera;
using namespace std::chrono_literals;

const QString Serial = QStringLiteral("C02DIAG0001");

class DiagnosticsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Texts come back as their keys, so the tests compare keys and don't depend on wording.
        // The two formats are exceptions because their placeholders get filled: "Gateway" in the
        // first gives "Gateway cannot be reached", which the details sheet test looks for.
        setLocalizedTextLookupForTesting([](const QString& key) {
            // The formats as the table has them; every other text is its key.
            if (key == QLatin1String("LOC_ServiceNotAvailable"))
                return QStringLiteral("%@ cannot be reached");
            if (key == QLatin1String("LOC_CompletedProgress"))
                return QStringLiteral("%ld%% complete");
            return key;
        });
        tav::TAVLogger::setLogLevel(6);
        // The recorder behind logged(). It stays registered until TearDown removes all loggers.
        tav::LogRegistry::shared().addLogger(log);
        platform::ui::UrlOpener::startRecording();
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs,
        // so TearDown has to cope with a setup that stopped halfway, for example with no channel
        // made yet.
        ASSERT_TRUE(QDir().mkpath(bundle()));
        platform::Bundle::setMainForTesting(bundle());
        identity->setSerialNumber(Serial);
        // The space in the site name is deliberate test data: links that take the site must carry
        // it encoded, as Cork%20City. The first and last names are what the window joins to "Ada
        // Byrne".
        TSUserSession::currentSession()->setInfo({{"tesseraId", "4242"},
                                                   {"advisorSiteName", "Cork City"},
                                                   {"advisorBusinessUnit", "AC"},
                                                   {"advisorFirstName", "Ada"},
                                                   {"advisorLastName", "Byrne"}});
        // The foundation asks the advisor's session.
        testing_support::composeFoundation(nullptr, TSUserSession::currentSession());
        TSPXAuthenticator::setAppEnvironmentForTesting(4);
        // The ticket has to be in place before a window shows, since showing the window starts the
        // sign-in.
        sso->setDefaultAuthentication(platform::FakePasswellFramework::ticket(QStringLiteral("ada"), QStringLiteral("TICKET")));
        TSPlexaXPCChannel::Environment environment;
        // The search runs on the main queue, the one the tests drain while they wait, and the
        // short poll interval below keeps finding the agent quick.
        environment.searchQueue = platform::Queue::main();
        environment.browsePollInterval = 20ms;
        // The lambda holds its own reference to the lines, so a channel that outlives the
        // fixture's member can still write. Writer and reader both take the mutex.
        environment.systemLog = [lines = systemLines](const QString& line) {
            std::lock_guard lock(lines->mutex);
            lines->texts.append(line);
        };
        channel = std::make_shared<TSPlexaXPCChannel>(environment);
        // The channel is registered before the handler is created, and TearDown undoes the two in
        // the opposite order, so the handler is never the installed one while the slot is empty.
        TSCommunicationChannel::setChannelForTesting(3, channel);
        TSPXCommunicationHandler::setInstanceForTesting(TSPXCommunicationHandler::create(TSPXAuthenticator::create(sso, center)));
        agent->start();
        channel->startWithBlock(nullptr);
        // Replies go over this connection, so no test body starts before the agent reports it.
        ASSERT_TRUE(waitFor([this] { return agent->isConnected(); }));
    }
    void TearDown() override {
        // The window goes first, while the handler and the channel it talks through are still
        // installed. Draining the main queue next lets work it left behind run before those two
        // are taken away.
        window.reset();
        testing_support::drainMainQueue();
        TSPXCommunicationHandler::setInstanceForTesting(nullptr);
        TSCommunicationChannel::setChannelForTesting(3, nullptr);
        channel.reset();
        agent->stop();
        // From here on the process-wide settings are put back, because the next test in the same
        // process would otherwise start with this one's environment, bundle, loggers and texts.
        TSPXAuthenticator::setAppEnvironmentForTesting(std::nullopt);
        platform::Bundle::setMainForTesting(QString());
        platform::ui::UrlOpener::stopRecording();
        tav::LogRegistry::shared().removeAllLoggers();
        tav::TAVLogger::resetForTesting();
        setLocalizedTextLookupForTesting(nullptr);
    }

    QString bundle() const { return home.filePath(QStringLiteral("Tessera.app")); }
    // Sign-in work sits on a manual queue until someone runs it, so each poll runs that queue
    // before asking the condition. A plain waitUntil would wait in vain for anything that depends
    // on the sign-in.
    bool waitFor(const std::function<bool()>& condition) {
        return testing_support::waitUntil([&] {
            ssoQueue->runUntilIdle();
            return condition();
        });
    }
    // Counts the requests since the agent was started, not since the last call. A request heard
    // earlier satisfies it at once, so a test expecting a second one of the same type passes 2, or
    // an earlier count plus 1.
    bool agentHeard(qint64 type, qsizetype times = 1) {
        return waitFor([&] { return agent->requestTypes().count(type) >= times; });
    }
    // Opens the window and answers the sign-in and the three pages' first requests.
    void openWindow() {
        // Each step waits for a request, answers it, and waits until the page has taken the
        // answer: 512 for the sign-in, then 64 for testing, 32 for logs and 16 for feedback. Type
        // 8, the resources page's, is left to the tests that select that page.
        window = std::make_unique<PXLandingPage>([this](PXLandingPage*) { ++closedCount; });
        window->show();
        ASSERT_TRUE(agentHeard(512));
        ASSERT_TRUE(agent->reply(512, QVariantMap{{"status", "success"}}));
        ASSERT_TRUE(agentHeard(64));
        // The submit link carries px_site_name, which the page replaces with the advisor's site.
        // The first test checks the result.
        ASSERT_TRUE(agent->reply(64, QVariantMap{{"helpLink", "https://help.example/testing"},
                                                 {"submitLink", "https://issues.example/new?site=px_site_name"}}));
        ASSERT_TRUE(waitFor([this] { return window->testingController()->isConfigurationReceived(); }));
        ASSERT_TRUE(agentHeard(32));
        ASSERT_TRUE(agent->reply(32, QVariantMap{{"helpLink", "https://help.example/logs"}, {"submitLink", "https://logs.example/submit"}}));
        ASSERT_TRUE(waitFor([this] { return window->logsViewController()->isLogConfigurationReceived(); }));
        ASSERT_TRUE(agentHeard(16));
        ASSERT_TRUE(agent->reply(16, QVariantMap{{"articleConfig", QVariantList{QVariantMap{{"configTitle", "Report Issue - Submit a Deskwise Ticket"},
                                                                                            {"configLink", "https://tickets.example/?site=px_site_name"}}}}}));
        ASSERT_TRUE(waitFor([this] { return window->feedbackViewController()->resources().size() == 1; }));
    }
    // Sends one status of the start request of that type and waits until the page shows it.
    void status(qint64 type, const QVariantMap& data, const std::function<bool()>& shown) {
        // The condition should become true only through this status. One that already holds ends
        // the wait at once, possibly before the message has been read. On a timeout the data sent
        // is printed, to tell apart the many calls in one test.
        ASSERT_TRUE(agent->reply(type, data));
        ASSERT_TRUE(waitFor(shown)) << platform::description(data).toStdString();
    }
    // Finds a child by its Qt object name and type. The result is null if there is none, and the
    // tests use it without a check, so a renamed view in a page has to be renamed here too.
    QLabel* label(QWidget* page, const char* name) { return page->findChild<QLabel*>(QLatin1String(name)); }
    QPushButton* button(QWidget* page, const char* name) { return page->findChild<QPushButton*>(QLatin1String(name)); }
    // Asks isHidden, not isVisible: a view counts as shown by its own state even when its page
    // isn't the one selected. A name that isn't found counts as not shown.
    bool shown(QWidget* page, const char* name) {
        const auto* view = page->findChild<QWidget*>(QLatin1String(name));
        return view && !view->isHidden();
    }
    // Puts a shell script where the logs page looks for its tool, replacing the one of an earlier
    // case.
    void writeTool(const QByteArray& script) {
        const QString path = LogsViewController::diagnosticsToolPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + script);
        // Closed before it is started: this flushes the script, and a system may refuse to execute
        // a file that is still open for writing.
        file.close();
        // Without the execute permission the script would be a plain file that can't be started.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Agrees to the privacy agreement and lets the agent install the profile.
    void startCollection() {
        LogsViewController* logs = window->logsViewController();
        window->selectPage(1);
        // A test may collect more than once, so the counts are taken before the click. With one
        // earlier collection, the waits below ask for the second 2048 and the second 1, not for
        // those already heard.
        const QList<qint64> before = agent->requestTypes();
        button(logs, "collectLogs")->click();
        ASSERT_TRUE(agentHeard(2048, before.count(2048) + 1));
        ASSERT_TRUE(agentHeard(1, before.count(1) + 1));
        // Requests and their types share indexes, so the last 2048 in the type list finds the
        // answer just sent. Its Status of true means that the agreement was accepted; no answer
        // was scripted for the alert here.
        const QVariantMap answer = agent->requests().at(agent->requestTypes().lastIndexOf(2048));
        EXPECT_EQ(answer.value("Status"), QVariant(true)) << platform::description(answer).toStdString();
        status(1, QVariantMap{{"status", 21}}, [&] { return statusImageName(label(logs, "loggingProfileStatusIcon")) == "pxChecked"; });
    }

    // Declared first, so it is created before the other members and destroyed after them: the
    // directory outlasts whatever still uses files in it.
    testing_support::TemporaryHome home;
    std::shared_ptr<testing_support::RecordingLogger> log = std::make_shared<testing_support::RecordingLogger>();
    std::shared_ptr<platform::FakeMachineIdentity> identity = std::make_shared<platform::FakeMachineIdentity>();
    // Members are initialized in declaration order, so each override has to stand below the object
    // it installs. The same holds for ssoQueue and the fake sign-in framework built on it.
    platform::ScopedOverride<platform::MachineIdentity> identityOverride{&platform::MachineIdentity::setShared, identity};
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    platform::ScopedOverride<platform::AlertPresenter> alertsOverride{&platform::AlertPresenter::setShared, alerts};
    std::shared_ptr<platform::ManualQueue> ssoQueue = platform::ManualQueue::create(QStringLiteral("sso"));
    std::shared_ptr<platform::FakePasswellFramework> sso = std::make_shared<platform::FakePasswellFramework>(ssoQueue);
    std::shared_ptr<platform::FakeDistributedNotificationCenter> center = std::make_shared<platform::FakeDistributedNotificationCenter>();
    std::shared_ptr<testing_support::DiagnosticsAgentStandIn> agent = std::make_shared<testing_support::DiagnosticsAgentStandIn>(Serial);
    std::shared_ptr<TSPlexaXPCChannel> channel;
    std::unique_ptr<PXLandingPage> window;
    // Raised by the callback given to the window, so a test can tell that closing reported exactly
    // once.
    int closedCount = 0;
    // Keeps the channel's system log lines together with the mutex that guards them. It is held by
    // a shared pointer because the channel's callback keeps a reference as well.
    struct Lines {
        std::mutex mutex;
        QStringList texts;
    };
    std::shared_ptr<Lines> systemLines = std::make_shared<Lines>();
    QStringList logLines;
    // Whether an application log line (so far) contains the text.
    bool logged(const QString& text) {
        // Each poll moves the recorder's new lines into logLines and searches all of them. A line
        // taken while waiting for one text is therefore still found when a later call asks for
        // another, and a line logged before the call counts too.
        return waitFor([&] {
            logLines += log->takeTexts();
            for (const QString& line : logLines)
                if (line.contains(text))
                    return true;
            return false;
        });
    }
};

} // namespace

// Progress made on the testing page must survive a visit to another page, and closing the window
// must send the stop requests of both the testing and the logs page.
TEST_F(DiagnosticsWindowTest, OpensOnTestingKeepsEachPagesStateAndClosingStopsBoth) {
    // The texts a person reads: the window is pictured.
    setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    openWindow();
    EXPECT_EQ(window->currentPage(), window->testingController());
    EXPECT_EQ(window->windowTitle(), localizedText("LOC_Testing") + " - " + localizedText("LOC_DiagnosticsWindowTitle"));
    EXPECT_EQ(window->outLineView()->currentRow(), 0);
    EXPECT_EQ(window->outLineView()->item(0)->font().weight(), QFont::Medium);
    EXPECT_EQ(window->loginNameView()->text(), QStringLiteral("Ada Byrne"));
    // The issue link took the advisor's site.
    EXPECT_EQ(window->testingController()->submitLink(), QStringLiteral("https://issues.example/new?site=Cork%20City"));

    TestingViewController* testing = window->testingController();
    button(testing, "beginTestButton")->click();
    ASSERT_TRUE(agentHeard(2));
    status(2, {{"status", 40}}, [&] { return label(testing, "installationStatusLabel")->text() == localizedText("LOC_VerifyingProgress"); });
    // One finished row of three gives 33 percent. The value is checked again after the page
    // switch, so it also serves as the mark of kept state.
    status(2, {{"status", 41}}, [&] { return testing->percentage() == 33; });

    window->selectPage(3);
    ResourcesViewController* resources = window->resourcesViewController();
    EXPECT_EQ(window->currentPage(), resources);
    EXPECT_EQ(window->windowTitle(), localizedText("LOC_Resources") + " - " + localizedText("LOC_DiagnosticsWindowTitle"))
        << "the title names the page shown";
    // Selecting the page is what brings this request; openWindow did not answer one of this type.
    ASSERT_TRUE(agentHeard(8));
    platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral("Bastion T"), QStringLiteral("HOST_APPLICATION"));
    ASSERT_TRUE(agent->reply(8, QVariantMap{{"articleConfig", QVariantList{QVariantMap{{"configTitle", "First"}, {"configLink", "https://kb.example/1"}},
                                                                         QVariantMap{{"configTitle", "Second"}, {"configLink", "https://kb.example/2"}}}}}));
    ASSERT_TRUE(waitFor([&] { return resources->tableView()->count() == 2; }));

    window->selectPage(0);
    EXPECT_EQ(window->currentPage(), testing);
    EXPECT_EQ(testing->percentage(), 33);
    EXPECT_EQ(statusImageName(label(testing, "installationStatusIcon")), QStringLiteral("pxChecked"));
    EXPECT_TRUE(testing_support::saveScreenshot(window.get(), QStringLiteral("diagnostics-window/testing")));

    // Taken just before the close, so that only what the close itself sends is compared below.
    const qsizetype before = agent->requests().size();
    window->close();
    EXPECT_EQ(closedCount, 1);
    ASSERT_TRUE(waitFor([&] { return agent->requests().size() >= before + 2; }));
    const QList<qint64> types = agent->requestTypes();
    // The list runs from the close to the end, so it checks the order, 256 before 128, and also
    // that nothing else had arrived by then.
    EXPECT_EQ(types.mid(before), (QList<qint64>{256, 128}));
}

// With the sign-in refused there is nothing to stop, so the close must neither send stop requests
// nor begin another sign-in to be able to send them.
TEST_F(DiagnosticsWindowTest, AWindowClosedWithoutASignInAsksTheAgentNothingMore) {
    window = std::make_unique<PXLandingPage>([this](PXLandingPage*) { ++closedCount; });
    window->show();
    ASSERT_TRUE(agentHeard(512));
    ASSERT_TRUE(agent->reply(512, QVariantMap{{"status", "failure"}, {"statusCode", 401}}));
    const auto handler = TSPXCommunicationHandler::getInstance();
    ASSERT_TRUE(waitFor([&] { return handler->authenticationStatus() == TSPXCommunicationHandler::AuthenticationStatus::NotAuthenticated; }));
    ASSERT_TRUE(waitFor([&] { return alerts->shown().size() == 1; })) << "the refused sign-in is told";
    window->close();
    EXPECT_EQ(closedCount, 1);
    // Absence can't be waited for. Both queues are run until nothing is left, so that a sign-in or
    // alert caused by the close would have happened before the checks.
    ssoQueue->runUntilIdle();
    testing_support::drainMainQueue();
    EXPECT_EQ(handler->authenticationStatus(), TSPXCommunicationHandler::AuthenticationStatus::NotAuthenticated)
        << "the close signed in anew";
    EXPECT_EQ(handler->queuedRequestCount(), 0);
    EXPECT_EQ(agent->requestTypes().count(512), 1);
    EXPECT_EQ(alerts->shown().size(), 1u) << "an alert with no window";
}

// One self test from start to report, then a second one that is stopped. The progress moves by
// rows: 33 after installation, 66 after services and 100 after connectivity.
TEST_F(DiagnosticsWindowTest, SelfTestWithFailedServicesTheDetailsSheetAndStop) {
    openWindow();
    TestingViewController* testing = window->testingController();
    button(testing, "beginTestButton")->click();
    ASSERT_TRUE(agentHeard(2));
    status(2, {{"status", 0}}, [&] { return shown(testing, "progressView"); });
    status(2, {{"status", 41}}, [&] { return testing->percentage() == 33; });
    // One of the two services fails, so the row names 1 issue and the details button appears. The
    // progress still moves on to 66: a failed service finishes its row like a good one.
    status(2,
           {{"status", 45},
            {"testResult", QVariantList{QVariantMap{{"title", "Gateway"}, {"statusMessage", "Failure"}, {"values", "gw.example"}},
                                        QVariantMap{{"title", "Store"}, {"statusMessage", "Success"}, {"values", "st.example"}}}}},
           [&] { return testing->percentage() == 66; });
    EXPECT_EQ(label(testing, "servicesStatusLabel")->text(), QStringLiteral("LOC_ACLIssueDetected 1\nLOC_ContactITMessage"));
    EXPECT_TRUE(button(testing, "reportIssue")->isEnabled());
    EXPECT_TRUE(testing->didShowIssueDetailButton());
    status(2, {{"status", 47}, {"download", 10240}, {"upload", 5120}}, [&] { return testing->percentage() == 100; });
    // The speeds are divided by 1024 and shown with two decimals: 10240 gives 10.00 and 5120 gives
    // 5.00.
    EXPECT_EQ(label(testing, "connectivityStatusLabel")->text(),
              QStringLiteral("LOC_TSSOKTitle\nLOC_DownloadSpeed 10.00 Mbps \nLOC_UploadSpeed 5.00 Mbps"));
    status(2, {{"status", 49}}, [&] { return shown(testing, "bottomView"); });

    button(testing, "issueDetailButton")->click();
    ASSERT_TRUE(testing->issueDetailsWindowController());
    // Only failed services belong in the sheet: Gateway is listed, Store with its Success is not.
    const QString details = testing->issueDetailsWindowController()->plainText();
    EXPECT_TRUE(details.contains(QStringLiteral("-Gateway cannot be reached")));
    EXPECT_FALSE(details.contains(QStringLiteral("Store")));
    testing->issueDetailsWindowController()->dismissSheet();
    button(testing, "reportIssue")->click();
    ASSERT_EQ(platform::ui::UrlOpener::recorded().size(), 1u);

    // A new test, stopped: the stop shows as pending until the agent answers.
    button(testing, "beginTestButton")->click();
    // The first run already sent one request of type 2, so the new run is the second.
    ASSERT_TRUE(agentHeard(2, 2));
    button(testing, "stopTestButton")->click();
    // Checked straight after the click with no wait: the pending state comes from the page itself,
    // not from a reply.
    EXPECT_TRUE(shown(testing, "canceRequest"));
    ASSERT_TRUE(agentHeard(256));
    status(256, {{"status", "stopped"}}, [&] { return shown(testing, "beginTestButton") && shown(testing, "canceledLabel"); });
    EXPECT_EQ(label(testing, "canceledLabel")->text(), QStringLiteral("LOC_TestWasCanceled"));
}

// Runs the same collection with four tools in one window, so each case also shows that the page
// starts afresh after the one before.
TEST_F(DiagnosticsWindowTest, ALogCollectionWithTheScriptedTool) {
    // What one run expects: whether a request of type 1024 goes out, the Status it carries, which
    // also decides the row's text, and the key that ends the row when the tool gave a known
    // reason, or null.
    struct Case {
        const char* name;
        std::optional<QByteArray> tool;  // none: no tool to start
        bool eventSent;
        bool collected;
        const char* fourthError;
    };
    const QString archive = home.filePath(QStringLiteral("var/tmp/sysdiagnose_1.zip"));
    // The first script really writes an archive of 5,900,000 bytes and then prints its path, and
    // echo adds the line break that the page has to strip. The second writes to standard error, so
    // its case also covers that the page reads that stream.
    const Case cases[] = {
        {"the marker with a trailing line break",
         "mkdir -p \"$(dirname '" + archive.toUtf8() + "')\"; head -c 5900000 /dev/zero > '" + archive.toUtf8() +
             "'\necho 'Sysdiagnose Collection:Start'\necho 'sysdiagnose Collected Successfully: File: " + archive.toUtf8() + "'\n",
         true, true, nullptr},
        {"already in flight", QByteArray("echo 'sysdiagnose already in flight' >&2\n"), true, false, "LOC_SysdiagnoseInProgress"},
        {"nothing printed", QByteArray("exit 0\n"), true, false, nullptr},
        {"no tool to start", std::nullopt, false, false, nullptr},
    };
    openWindow();
    LogsViewController* logs = window->logsViewController();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++run;
        // The previous case's script would otherwise still be there, and the case without a tool
        // would start it.
        QFile::remove(LogsViewController::diagnosticsToolPath());
        if (c.tool)
            writeTool(*c.tool);
        const qsizetype events = agent->requestTypes().count(1024);
        // A fatal assertion in a helper only leaves the helper. The macro ends this test as well,
        // so the steps below don't run on a collection that never started.
        ASSERT_NO_FATAL_FAILURE(startCollection());
        status(1, {{"status", 24}, {"fileSize", 2500000}}, [&] { return logs->isTSLogCollected(); });
        // This size counts a megabyte as 1,000,000 bytes: 2,500,000 gives 2.50, where 1,048,576
        // would give 2.38.
        EXPECT_EQ(label(logs, "tesseraLogsStatusLabel")->text(), QStringLiteral("LOC_Collected\nLOC_TesseraLogSize 2.50 MB"));
        ASSERT_TRUE(waitFor([&] { return !label(logs, "sysDiagnoseStatusIcon")->isHidden(); }));
        const QString row = label(logs, "sysDiagnoseStatusLabel")->text();
        if (c.collected) {
            // The archive's size is cut to whole megabytes: 5,900,000 bytes show as 5 MB, where
            // rounding would give 6.
            EXPECT_EQ(row, QStringLiteral("LOC_Collected\nLOC_SysDiagnoseLogSize 5 MB"));
        } else {
            EXPECT_TRUE(row.startsWith(QStringLiteral("LOC_IssueDetected LOC_UnableToGatherSysDLogs LOC_ClickLearnMoreAdd"))) << row.toStdString();
            if (c.fourthError) {
                EXPECT_TRUE(row.endsWith(QLatin1String(c.fourthError)));
            }
        }
        if (c.eventSent) {
            ASSERT_TRUE(agentHeard(1024, events + 1));
            // The last 1024 belongs to this case, as the wait above asked for one more than were
            // there before it.
            const QVariantMap event = agent->requests().at(agent->requestTypes().lastIndexOf(1024));
            EXPECT_EQ(event.value("Status"), QVariant(c.collected));
            ASSERT_TRUE(waitFor([&] { return logs->isSysLogCollected(); }));
            EXPECT_TRUE(shown(logs, "completedLabel"));
            EXPECT_TRUE(shown(logs, "submitLogsButton"));
        } else {
            // Nothing announces a request that is not sent, so the main queue is drained first and
            // the count compared after.
            ASSERT_TRUE(testing_support::drainMainQueue());
            EXPECT_EQ(agent->requestTypes().count(1024), events);
            EXPECT_FALSE(logs->isSysLogCollected());
            EXPECT_FALSE(shown(logs, "completedLabel"));
        }
        // Reads as (event sent or no tool) ? 100 : 66. The case without a tool reaches 100 through
        // the second half, although it shows no completed label.
        EXPECT_EQ(logs->percentage(), c.eventSent || !c.tool ? 100 : 66);
    }
    EXPECT_EQ(run, 4);
}

// A declined agreement is still reported to the agent but starts no collection. Stopping a running
// one ends the tool and reports it as not collected.
TEST_F(DiagnosticsWindowTest, StopEndsTheToolAndDeclineSendsOnlyTheAnswer) {
    openWindow();
    LogsViewController* logs = window->logsViewController();
    window->selectPage(1);
    // Scripted before the click because the alert is answered during it. The second button is the
    // refusal.
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    button(logs, "collectLogs")->click();
    ASSERT_TRUE(agentHeard(2048));
    // Lets work queued by the refusal run, so that a wrongly started collection would show up in
    // the count of type 1.
    ASSERT_TRUE(testing_support::drainMainQueue());
    EXPECT_EQ(agent->requestTypes().count(1), 0);
    EXPECT_TRUE(shown(logs, "collectLogs"));

    // With exec the shell becomes the sleep itself, so ending the started process ends it all.
    // Without it, a child sleep could live on after its shell.
    writeTool("exec sleep 60\n");
    ASSERT_NO_FATAL_FAILURE(startCollection());
    // The stop must meet a running tool; clicking earlier would test a different path.
    ASSERT_TRUE(waitFor([&] { return logs->isDiagnosticRunning(); }));
    button(logs, "stopCollectingButton")->click();
    ASSERT_TRUE(agentHeard(128));
    ASSERT_TRUE(waitFor([&] { return !logs->isDiagnosticRunning(); }));
    status(128, {{"status", "stopped"}}, [&] { return shown(logs, "canceledLabel"); });
    ASSERT_TRUE(agentHeard(1024));
    // A stopped tool still produces its closing event, with Status false.
    EXPECT_EQ(agent->requests().at(agent->requestTypes().lastIndexOf(1024)).value("Status"), QVariant(false));
}

// Three kinds of bad message in turn: a payload that isn't a map, an unknown request type and an
// unknown status. Each must leave a log line and change nothing on the page.
TEST_F(DiagnosticsWindowTest, BadInputIsIgnoredAndTheWindowStaysUsable) {
    openWindow();
    TestingViewController* testing = window->testingController();
    button(testing, "beginTestButton")->click();
    ASSERT_TRUE(agentHeard(2));
    // Each message goes once the last has been read: writes in a row could
    // arrive as one read.
    ASSERT_TRUE(agent->send(QVariantList{1, 2, 3}));
    // This line comes through the channel's system log callback, not the application log, so
    // logged() would not find it. The list's contains compares whole lines.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(systemLines->mutex);
        return systemLines->texts.contains(QStringLiteral("payload is nil"));
    }));
    // The status inside is a valid 41. Were the type ignored, the page would go to 33 percent,
    // which the check for 0 below would reveal.
    ASSERT_TRUE(agent->send(QVariantMap{{"requestType", 4096}, {"data", QVariantMap{{"status", 41}}}}));
    ASSERT_TRUE(logged(QStringLiteral("unknown requestType")));
    ASSERT_TRUE(agent->reply(2, QVariantMap{{"status", 50}}));
    ASSERT_TRUE(logged(QStringLiteral("the page knows no such status")));
    EXPECT_EQ(testing->percentage(), 0);
    // The same status under the right type now counts, so the connection and the page have both
    // survived.
    status(2, {{"status", 41}}, [&] { return testing->percentage() == 33; });
}

TEST_F(DiagnosticsWindowTest, AResourceOpensInTheHostsLaneAndFeedbackWithTheAdvisorsDetails) {
    // Set before the window opens; the page takes the lane "T" from the end of this value.
    platform::UserDefaults::standardUserDefaults()->setObject(QStringLiteral("Bastion T"), QStringLiteral("HOST_APPLICATION"));
    openWindow();
    window->selectPage(3);
    ResourcesViewController* resources = window->resourcesViewController();
    ASSERT_TRUE(agentHeard(8));
    EXPECT_EQ(resources->bastionLane(), QStringLiteral("T"));
    ASSERT_TRUE(agent->reply(8, QVariantMap{{"articleConfig", QVariantList{QVariantMap{{"configTitle", "First"}, {"configLink", "https://kb.example/1"}},
                                                                         QVariantMap{{"configTitle", "Second"}, {"configLink", "https://kb.example/2"}},
                                                                         QVariantMap{{"configTitle", "tessera/outpost cantor"}, {"configLink", "https://kb.example/3"}}}}}));
    ASSERT_TRUE(waitFor([&] { return resources->tableView()->count() == 3; }));
    // The third title is one the page knows and replaces with a localized text; other titles show
    // as sent.
    EXPECT_EQ(resources->tableView()->item(2)->text(), QStringLiteral("LOC_TesseraOutpostCantor"));
    // Without a help link the page asks again when it shows next.
    window->selectPage(0);
    window->selectPage(3);
    ASSERT_TRUE(agentHeard(8, 2));
    ASSERT_TRUE(agent->reply(8, QVariantMap{{"articleConfig", QVariantList{QVariantMap{{"configTitle", "First"}, {"configLink", "file:///etc/passwd"}},
                                                                         QVariantMap{{"configTitle", "Second"}, {"configLink", "https://kb.example/2"}}}}}));
    // The new list is shorter than the old one, 2 rows after 3, so the count proves that the
    // second reply has been shown.
    ASSERT_TRUE(waitFor([&] { return resources->tableView()->count() == 2; }));
    // The first row opens as it comes: a local file does not open.
    resources->tableView()->setCurrentRow(0);
    // Selecting a row is what opens it. Both rows are selected, but only one link may be recorded,
    // and the path /2 shows that it is the second.
    resources->tableView()->setCurrentRow(1);
    const auto opened = platform::ui::UrlOpener::recorded();
    ASSERT_EQ(opened.size(), 1u);
    // The https link is handed over under the host's own scheme, while its path stays the same.
    EXPECT_EQ(opened.at(0).scheme(), QStringLiteral("quillett"));
    EXPECT_EQ(opened.at(0).path(), QStringLiteral("/2"));

    window->selectPage(2);
    FeedbackViewController* feedback = window->feedbackViewController();
    // The feedback row is a button set into the list item, so the test clicks the button instead
    // of selecting the row. A null cast ends the test before it is used.
    auto* cell = qobject_cast<QPushButton*>(feedback->tableView()->itemWidget(feedback->tableView()->item(0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), QStringLiteral("LOC_ReportIsuse"));
    cell->click();
    ASSERT_EQ(platform::ui::UrlOpener::recorded().size(), 2u);
    // The site replaces px_site_name in encoded form here too, so the space arrives as %20.
    EXPECT_EQ(platform::ui::UrlOpener::recorded().back(), QUrl(QStringLiteral("https://tickets.example/?site=Cork%20City")));
}

TEST_F(DiagnosticsWindowTest, AnAgentsLongReplyGivesLogLinesOfABoundedLength) {
    openWindow();
    TestingViewController* testing = window->testingController();
    button(testing, "beginTestButton")->click();
    ASSERT_TRUE(agentHeard(2));
    // The page handles the status as usual; only what is logged about the reply has to be cut
    // short.
    status(2, {{"status", 41}, {"detail", QString(20000, u'd')}}, [&] { return testing->percentage() == 33; });
    // Waits for the line about the reply and, in doing so, fills logLines, which the loop below
    // measures.
    ASSERT_TRUE(logged(QStringLiteral("Plexa--->")));
    qsizetype longest = 0;
    for (const QString& line : logLines)
        longest = std::max(longest, line.size());
    // The limit applies to the logged content; the 200 leave room for what else stands in the
    // line.
    EXPECT_LE(longest, platform::MaximumLoggedCharacters + 200) << "a peer's reply went whole into a log line";
}

TEST_F(DiagnosticsWindowTest, ALogCollectionWithTheRealToolInTheTemporaryHome) {
    // This bundle and the texts below replace those from SetUp, and they do so before openWindow,
    // so the window is built with them.
    platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_BUNDLE)));
    setLocalizedTextLookupForTesting(testing_support::applicationTexts(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES))));
    // Checked first, so a tool that was not built fails here with a clear cause and not later as a
    // timeout.
    ASSERT_TRUE(QFileInfo(LogsViewController::diagnosticsToolPath()).isExecutable());
    openWindow();
    LogsViewController* logs = window->logsViewController();
    ASSERT_NO_FATAL_FAILURE(startCollection());
    status(1, {{"status", 23}}, [&] { return label(logs, "tesseraLogsStatusLabel")->text() == localizedText("LOC_CollectingProgress"); });
    // This status carries no file size, unlike the scripted test's 24, and still completes the
    // row.
    status(1, {{"status", 25}}, [&] { return logs->isTSLogCollected(); });
    ASSERT_TRUE(agentHeard(1024));
    ASSERT_TRUE(waitFor([&] { return logs->isSysLogCollected(); }));
    EXPECT_EQ(statusImageName(label(logs, "sysDiagnoseStatusIcon")), QStringLiteral("pxChecked"));
    // The real archive's size differs from machine to machine, so only the text up to the number
    // is compared.
    EXPECT_TRUE(label(logs, "sysDiagnoseStatusLabel")->text().startsWith(localizedText("LOC_Collected") + "\n" + localizedText("LOC_SysDiagnoseLogSize") + " "));
    EXPECT_TRUE(shown(logs, "completedLabel"));
    // The archive is the temporary home's.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("var/tmp"))).entryList({QStringLiteral("sysdiagnose_*.zip")}).isEmpty());
    EXPECT_TRUE(testing_support::saveScreenshot(window.get(), QStringLiteral("diagnostics-window/logs")));
}
