// The application as the advisor starts it from the desktop's launcher:
// started again while it runs, it comes to the front, and with no session
// window open it shows its idle window, which carries the main menu. Each
// window the menus open takes the keyboard, on a desktop without a window
// manager too: Escape or Ctrl+W closes it, not the window behind. Started
// while its agent is gone, it starts the agent again.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <csignal>

namespace {

using namespace acceptance;

class Shell : public AcceptanceTest {};

TEST_F(Shell, ASecondStartShowsTheIdleWindow_EachWindowOfItsMenusTakesTheKeysThatCloseIt) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application) << "the agent started no Tessera";
    const qint64 first = *application;

    // The launcher clicked again: that start hands over to the running one
    // and ends. A click before the sign-in has ended shows nothing: a
    // person clicks again.
    const QString title = suite.text(QStringLiteral("LOC_Idle_Window_Title"));
    std::optional<XWindow> idle;
    for (int attempt = 0; attempt < 5 && !idle; ++attempt) {
        ASSERT_TRUE(suite.startApplication());
        ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.application()->running(); }, Long)) << "the second start ended";
        idle = screen.waitForWindow(first, QStringLiteral("Ready for"), std::chrono::seconds(10));
    }
    ASSERT_TRUE(idle) << "no idle window after a second start (" << title.toStdString() << ")";
    EXPECT_EQ(suite.applicationProcess(), first) << "the running Tessera stays the one";

    // The window says where sessions start, and its menu bar is the main menu.
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*idle, [](const QImage& picture) {
        const QString text = AdvisorScreen::readText(picture);
        return text.contains(QStringLiteral("File")) && text.contains(QStringLiteral("Help")) && text.contains(QStringLiteral("session"));
    }, &shown)) << screen.keep(shown, QStringLiteral("idle-window-unread")).toStdString();
    screen.keep(shown, QStringLiteral("idle-window"));

    // Each window of the menus, as the menu leaves it: the advisor's next
    // key is the window's (no click into it first), and the idle window
    // behind stays.
    struct Opened {
        const char* menu;
        QString item;
        QString title;
        QString reads;
        const char* closingKey;
    };
    const Opened windows[] = {
        {"Help", QStringLiteral("About"), QStringLiteral("About"), QStringLiteral("Version"), "Escape"},
        // Edit holds Preferences alone: its one item is chosen from the keyboard.
        {"Edit", QString(), QStringLiteral("Preferences"), QString(), "ctrl+w"},
        {"Help", QStringLiteral("Keyboard Shortcuts"), QStringLiteral("Keyboard Shortcuts"), QString(), "Escape"},
        {"Help", QStringLiteral("Diagnostics"), suite.text(QStringLiteral("LOC_Testing")), QStringLiteral("Begin Test"), "ctrl+w"},
    };
    for (const Opened& each : windows) {
        SCOPED_TRACE(each.title.toStdString());
        const QString menu = QString::fromLatin1(each.menu);
        ASSERT_TRUE(each.item.isEmpty() ? chooseFirstOfMenu(*idle, menu) : chooseFromMenu(*idle, menu, each.item)) << "the menu offers it";
        const auto opened = screen.waitForWindow(first, each.title);
        ASSERT_TRUE(opened) << "the window opens";
        ASSERT_TRUE(screen.waitForPicture(*opened, [&](const QImage& picture) {
            return each.reads.isEmpty() || AdvisorScreen::readText(picture).contains(each.reads);
        }, &shown));
        screen.keep(shown, each.title.toLower().replace(u' ', u'-'));
        screen.key(QString::fromLatin1(each.closingKey));
        EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*opened); }, Long))
            << each.closingKey << " does not close it: the key went elsewhere";
        if (screen.refreshed(*opened))
            screen.keep(screen.grab(*opened), QStringLiteral("still-open"));
        ASSERT_TRUE(screen.refreshed(*idle)) << "the key closed the idle window behind";
    }
}

} // namespace

namespace {

using namespace acceptance;

class StandaloneShell : public AcceptanceTest {};

// A standalone advisor whose last window closes (Cancel on the training
// sheet closes the request window the sheet took the place of) has the
// request window again at once; a second start of Tessera shows it, and no
// second one.
TEST_F(StandaloneShell, AfterTheLastWindowClosesTheRequestWindowComesBackAndASecondStartShowsIt) {
    const auto request = startStandalone();
    ASSERT_TRUE(request);
    ASSERT_TRUE(chooseFromTheFileMenu(*request, QStringLiteral("Training")));
    const auto training = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_TrainingModeTitle")));
    ASSERT_TRUE(training) << "no training window";
    ASSERT_TRUE(screen.clickText(*training, suite.text(QStringLiteral("LOC_TSSCancelLabelTitle"))));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*training); }, Long)) << "the training window stays after Cancel";
    const auto back = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(back) << "no way back to Tessera after its last window closed";
    QImage shown;
    EXPECT_TRUE(screen.waitForPicture(*back, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown)) << screen.keep(shown, QStringLiteral("no-request-window-back")).toStdString();
    screen.keep(shown, QStringLiteral("request-window-back"));

    ASSERT_TRUE(suite.startApplication());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.application()->running(); }, Long)) << "the second start ended";
    const auto again = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(again) << "no window after a second start";
    EXPECT_EQ(screen.windows(*application).size(), 1) << "a second window";
    screen.keep(screen.grab(*again), QStringLiteral("request-window-again"));
    EXPECT_EQ(suite.applicationProcess(), application) << "the running Tessera stays the one";

    // Quitting (no session to ask about) closes the last window too: no
    // request window comes back on the way out.
    const QString reopened = QStringLiteral("the request window opens again");
    const qsizetype reopenedBefore = suite.logLinesWith(reopened).size();
    EXPECT_EQ(reopenedBefore, 1) << "the request window came back once, after Cancel";
    screen.focus(*again);
    screen.key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera does not quit";
    EXPECT_EQ(suite.logLinesWith(reopened).size(), reopenedBefore) << "a request window opened on the way out";
}

} // namespace

namespace {

using namespace acceptance;

class AgentRecovery : public AcceptanceTest {};

// The agent has died (killed with a signal) when the advisor starts Tessera
// again: Tessera starts the installed agent itself, tries the link again 5 s
// later, and signs in as if the agent had been there all along.
TEST_F(AgentRecovery, WithTheAgentGoneTesseraStartsTheInstalledAgentAndSignsIn) {
    ASSERT_TRUE(startStandalone());
    const QList<qint64> runsAgent = suite.agentProcesses();
    ASSERT_EQ(runsAgent.size(), 1) << "the run's agent";
    ::kill(pid_t(runsAgent.first()), SIGKILL);
    ASSERT_TRUE(testing_support::waitUntil([&] { return suite.agentProcesses().isEmpty(); }, Long));
    ::kill(pid_t(*application), SIGTERM);
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera quits on SIGTERM";

    ASSERT_TRUE(suite.startApplication());
    ASSERT_TRUE(application = suite.waitForApplication());
    const auto request = screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ScreenSharingRequest")));
    ASSERT_TRUE(request) << "Tessera signs in once the agent is back";
    QImage shown;
    EXPECT_TRUE(screen.waitForPicture(*request, [](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(QStringLiteral("verify"));
    }, &shown));
    screen.keep(shown, QStringLiteral("request-window-after-recovery"));

    const QList<qint64> restarted = suite.agentProcesses();
    ASSERT_EQ(restarted.size(), 1) << "Tessera started the installed agent";
    EXPECT_NE(restarted.first(), runsAgent.first());
    EXPECT_EQ(suite.logLinesWith(QStringLiteral("DistributedChannel error:")).size(), 1);
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("TaskLaunchError=")).isEmpty());
    EXPECT_TRUE(suite.logLinesWith(QStringLiteral("Quit Tessera")).isEmpty());
    EXPECT_FALSE(screen.waitForWindow(*application, suite.text(QStringLiteral("LOC_ApplicationErrorAgentTitle")), std::chrono::seconds(2)))
        << "no agent error alert";
}

} // namespace
