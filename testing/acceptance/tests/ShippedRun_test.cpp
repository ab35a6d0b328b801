// The run exactly as scripts/run starts it, with none of its options (and
// with --standalone): every menu item is there, and the roads that rest on the
// run's own stand-ins (the training queue, the console and its key, the
// diagnostics agent, whose self-test reaches every service of the run, the
// event collection service) go to their end with nobody's help but the
// advisor's.

#include "platform/ProcessTable.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QRegularExpression>

namespace {

using namespace acceptance;

class ShippedRun : public AcceptanceTest {
protected:
    // Opens the menu of the window's menu bar and keeps its picture; the
    // menu's window, once it shows the item.
    std::optional<XWindow> openMenu(const XWindow& window, const QString& menu, const QString& item) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!screen.clickText(window, menu, QRect(0, 0, 300, 24)))
                return std::nullopt;
            if (const auto opened = screen.waitForOtherWindow(*application, {window.id}, item, 10s)) {
                screen.keep(screen.grab(*opened), menu.toLower() + QStringLiteral("-menu"));
                return opened;
            }
        }
        return std::nullopt;
    }
};

TEST_F(ShippedRun, StandaloneTheMenusHoldEveryWindowAndTheTrainingQueueGivesAnAccount) {
    const auto request = startStandalone();
    ASSERT_TRUE(request);

    // File: the training session and the shared-settings window, which need the advisor's rights.
    const auto file = openMenu(*request, QStringLiteral("File"), QStringLiteral("Training"));
    ASSERT_TRUE(file) << "File > Training Session";
    EXPECT_TRUE(AdvisorScreen::readText(screen.grab(*file)).contains(QStringLiteral("Shared"))) << "File > New Shared Settings Window";

    // Training: the queue gives the advisor a place, then the training account, whose Mac connects.
    ASSERT_TRUE(screen.clickText(*file, QStringLiteral("Training")));
    const auto training = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_TrainingModeTitle")));
    ASSERT_TRUE(training) << "no training window";
    ASSERT_TRUE(screen.clickText(*training, suite.text(QStringLiteral("LOC_TSSConnectTitle"))));
    ASSERT_TRUE(suite.waitForRequest(QStringLiteral("1065"))) << "the training queue is asked";
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "the training account's Mac was not reached: "
                                                                             << screen.keep(screen.grab(*training), QStringLiteral("training-stuck")).toStdString();
    QImage shown;
    ASSERT_TRUE(waitForWindowShowingTheDesktop(&shown)) << "no window shows the training account's desktop";
    screen.keep(shown, QStringLiteral("training-session"));

}

TEST_F(ShippedRun, StandaloneTheConsoleIsInstalledAndItsKeyComes) {
    const auto request = startStandalone();
    ASSERT_TRUE(request);
    QImage shown;
    screen.focus(*request);
    ASSERT_TRUE(screen.clickText(*request, QStringLiteral("Outpost")));
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Enter the case"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-console")).toStdString();
    screen.keep(shown, QStringLiteral("console"));
    const auto label = AdvisorScreen::find(AdvisorScreen::read(shown), QStringLiteral("Case ID"));
    ASSERT_TRUE(label);
    screen.click(*request, label->center() + QPoint(0, 22));
    screen.type(QStringLiteral("1234567"));
    ASSERT_TRUE(screen.clickText(*request, QStringLiteral("Connect")));
    ASSERT_TRUE(suite.waitForRequest(QStringLiteral("2001"))) << "the session key is asked for";
    ASSERT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        static const QRegularExpression key(QStringLiteral("\\b\\d{3} ?\\d{3} ?\\d{3}\\b"));
        return key.match(AdvisorScreen::readText(picture)).hasMatch();
    }, &shown)) << "no key: " << screen.keep(shown, QStringLiteral("no-key")).toStdString();
    screen.keep(shown, QStringLiteral("console-key"));
}

TEST_F(ShippedRun, UnderAHostTheDiagnosticsAgentAnswersTheSelfTestsAndTheEventsReachTheirService) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);

    // A start with a word that is no launch link says so and starts nothing.
    ASSERT_TRUE(suite.startApplication({QStringLiteral("notalink")}));
    ASSERT_TRUE(suite.application()->waitForEnd(Long));
    EXPECT_EQ(suite.application()->exitCode(), 64);
    EXPECT_TRUE(suite.application()->waitFor(QStringLiteral("\"notalink\" is not a launch link"), 0, 0s))
        << suite.application()->transcript().toStdString();

    // A second start of Tessera shows the idle window, whose Help menu opens the diagnostics.
    std::optional<XWindow> idle;
    for (int attempt = 0; attempt < 5 && !idle; ++attempt) {
        ASSERT_TRUE(suite.startApplication());
        ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.application()->running(); }, Long));
        idle = screen.waitForWindow(*application, QStringLiteral("Ready for"), 10s);
    }
    ASSERT_TRUE(idle);
    const auto help = openMenu(*idle, QStringLiteral("Help"), QStringLiteral("Diagnostics"));
    ASSERT_TRUE(help);
    ASSERT_TRUE(screen.clickText(*help, QStringLiteral("Diagnostics")));
    const auto window = screen.waitForOtherWindow(*application, {idle->id, help->id}, QStringLiteral("Begin Test"));
    ASSERT_TRUE(window) << "the diagnostics window opens";
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Dana Advisor"));
    }, &shown)) << "the agent signs the advisor in: " << screen.keep(shown, QStringLiteral("not-signed-in")).toStdString();
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Begin Test")));
    EXPECT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("Test complete"));
    }, &shown)) << screen.keep(shown, QStringLiteral("self-tests-unfinished")).toStdString();
    screen.keep(shown, QStringLiteral("self-tests-done"));
    // Every service the self-test reaches is the run's own, and there: the
    // services check passes (44), none is named unreachable.
    EXPECT_FALSE(AdvisorScreen::readText(shown).contains(QStringLiteral("cannot be reached")));
    EXPECT_TRUE(suite.diagnosticsAgent().lines().contains(QStringLiteral("replied 2 44")))
        << suite.diagnosticsAgent().lines().join(u'\n').toStdString();

    // What the advisor did reached the run's event collection service.
    EXPECT_TRUE(suite.standIns().waitFor(QStringLiteral("events: batch"), 0, Long)) << suite.transcript().toStdString();
}

// A run killed with -9 ends none of its programs: the next run of its home
// ends them before it starts its own, and its host is answered by its own
// agent, which ends with it.
TEST_F(ShippedRun, TheNextRunOfAKilledRunsHomeEndsWhatTheKilledOneLeftRunning) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    const QList<qint64> firstAgents = suite.agentProcesses();
    ASSERT_EQ(firstAgents.size(), 1);
    const auto firstTessera = suite.applicationProcess();
    ASSERT_TRUE(firstTessera);
    const auto firstStandIns = suite.processOf(QStringLiteral("stand-ins"));
    ASSERT_TRUE(firstStandIns);
    const auto lives = [](qint64 pid) {
        const auto status = platform::readProcessStatus(pid);
        return status && !status->hasEnded();
    };
    const qsizetype before = suite.run().lineCount();
    ASSERT_TRUE(suite.killRun());
    ASSERT_TRUE(lives(firstAgents.front()) && lives(*firstTessera) && lives(*firstStandIns)) << "a killed run ends nothing";

    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    EXPECT_TRUE(suite.run().waitFor(QStringLiteral("was killed and left its programs running"), before, 0s))
        << suite.transcript().toStdString();
    for (const qint64 pid : {firstAgents.front(), *firstTessera, *firstStandIns})
        EXPECT_FALSE(lives(pid)) << "process " << pid << " of the killed run still runs";
    const QList<qint64> agents = suite.agentProcesses();
    ASSERT_EQ(agents.size(), 1);
    EXPECT_NE(agents.front(), firstAgents.front());
}

} // namespace
