// The diagnostics window as the advisor opens it from the Help menu, against
// a stand-in of the local diagnostics agent that this machine's service
// discovery finds for the run's home: the sign-in, the self-tests, a log
// collection whose system diagnostic the real collector gathers, and the
// resources and feedback pages; without an agent, the one alert that says so.

#include "platform/Json.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

using namespace acceptance;

class Diagnostics : public AcceptanceTest {
protected:
    // The requests that the run's diagnostics agent has read: "request <type> <JSON>".
    QList<std::pair<qint64, QVariantMap>> requests() const {
        QList<std::pair<qint64, QVariantMap>> all;
        static const QRegularExpression request(QStringLiteral("^request (\\d+) (.*)$"));
        for (const QString& line : suite.diagnosticsAgent().lines())
            if (const auto match = request.match(line); match.hasMatch())
                all.append({match.captured(1).toLongLong(), platform::parseJson(match.captured(2).toUtf8()).valueOr(QVariant()).toMap()});
        return all;
    }
    QList<qint64> requestTypes() const {
        QList<qint64> types;
        for (const auto& [type, request] : requests())
            types.append(type);
        return types;
    }
    // The last request of that type.
    QVariantMap lastRequest(qint64 type) const {
        const auto all = requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->first == type)
                return it->second;
        return {};
    }
    // Waits until the agent has heard `times` requests of that type.
    bool heard(qint64 type, qsizetype times = 1) {
        return testing_support::waitUntil([&] { return requestTypes().count(type) >= times; }, Long);
    }
    // From now on the agent answers only what the test has it reply.
    bool hold() {
        const qsizetype before = suite.diagnosticsAgent().lineCount();
        suite.diagnosticsAgent().write(QStringLiteral("hold"));
        return suite.diagnosticsAgent().waitFor(QStringLiteral("mode hold"), before).has_value();
    }
    // Has the agent write the reply; true once it says it did.
    bool reply(qint64 type, const QVariantMap& data) {
        const qsizetype before = suite.diagnosticsAgent().lineCount();
        suite.diagnosticsAgent().write(
            QStringLiteral("reply %1 %2").arg(type).arg(QString::fromUtf8(platform::writeJson(data).valueOr(QByteArray()))));
        return suite.diagnosticsAgent().waitFor(QStringLiteral("replied %1 ").arg(type), before).has_value();
    }
    // The replies the application has read, from its log.
    qsizetype repliesRead() const { return suite.logLinesWith(QStringLiteral("Incoming event from Plexa Agent={")).size(); }
    // Replies once the application has read the reply before: writes in a
    // row could reach it as one read, which it takes for one message.
    bool replyInTurn(qint64 type, const QVariantMap& data) {
        const qsizetype before = repliesRead();
        return reply(type, data) && testing_support::waitUntil([&] { return repliesRead() > before; }, Long);
    }
    bool windowReads(const QString& text, const char* picture) {
        QImage shown;
        const bool read = screen.waitForPicture(*window, [&](const QImage& p) { return AdvisorScreen::readText(p).contains(text); },
                                                &shown);
        screen.keep(shown, QString::fromLatin1(read ? picture : "unread"));
        return read;
    }

    // Help > Diagnostics from the idle window that a second start shows.
    void openFromTheHelpMenu() {
        application = suite.applicationProcess();
        ASSERT_TRUE(application);
        for (int attempt = 0; attempt < 5 && !idle; ++attempt) {
            ASSERT_TRUE(suite.startApplication());
            ASSERT_TRUE(testing_support::waitUntil([&] { return !suite.application()->running(); }, Long));
            idle = screen.waitForWindow(*application, QStringLiteral("Ready for"), std::chrono::seconds(10));
        }
        ASSERT_TRUE(idle);
        ASSERT_TRUE(screen.clickText(*idle, QStringLiteral("Help"), QRect(0, 0, 300, 24)));
        menu = screen.waitForOtherWindow(*application, {idle->id}, QStringLiteral("Diagnostics"));
        ASSERT_TRUE(menu) << "the Help menu opens";
        screen.keep(screen.grab(*menu), QStringLiteral("help-menu"));
        ASSERT_TRUE(screen.clickText(*menu, QStringLiteral("Diagnostics")));
        window = screen.waitForOtherWindow(*application, {idle->id, menu->id}, QStringLiteral("Begin Test"));
        ASSERT_TRUE(window) << "the diagnostics window opens";
    }

    std::optional<XWindow> idle;
    std::optional<XWindow> menu;
    std::optional<XWindow> window;
};

TEST_F(Diagnostics, WithoutTheAgentTheWindowSaysItIsNotConnected) {
    ASSERT_TRUE(suite.start({QStringLiteral("--without-diagnostics-agent")})) << suite.problem().toStdString();
    ASSERT_NO_FATAL_FAILURE(openFromTheHelpMenu());
    const auto alert = screen.waitForOtherWindow(*application, {idle->id, menu->id, window->id}, QStringLiteral("not connected"));
    ASSERT_TRUE(alert) << "the window's first request finds no agent";
    screen.keep(screen.grab(*alert), QStringLiteral("no-agent"));

    // OK to each alert there (every page's first request found no agent),
    // then the window closed: no alert comes again for a window that is
    // gone. (One would be in front before the next menu could open.) The
    // alerts stand one over another, and only the one in front, the last
    // shown, takes the keyboard: the others wait for it.
    const QList<quint32> known{idle->id, menu->id, window->id};
    const auto alertInFront = [&]() -> std::optional<XWindow> {
        std::optional<XWindow> front;
        for (const XWindow& each : screen.windows(*application))  // from the bottom of the stack up
            if (!known.contains(each.id) && each.frame.width() >= 40 && each.frame.height() >= 20 &&
                AdvisorScreen::readText(screen.grab(each)).contains(QStringLiteral("not connected")))
                front = each;
        return front;
    };
    std::optional<XWindow> next = alertInFront();
    for (int dismissed = 0; next && dismissed < 10; ++dismissed) {
        screen.focus(*next);
        screen.key(QStringLiteral("Return"));
        ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*next); }, Long)) << "OK leaves the alert";
        next = alertInFront();
    }
    ASSERT_FALSE(next) << "the alerts keep coming";
    screen.focus(*window);
    screen.key(QStringLiteral("ctrl+w"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "Ctrl+W closes the window";
    ASSERT_TRUE(chooseFromMenu(*idle, QStringLiteral("Help"), QStringLiteral("About"))) << "the menu does not open";
    const auto about = screen.waitForWindow(*application, QStringLiteral("About"), std::chrono::seconds(20));
    EXPECT_TRUE(about) << "no About window";
    for (const XWindow& each : screen.windows(*application)) {
        const QImage picture = screen.grab(each);
        EXPECT_FALSE(AdvisorScreen::readText(picture).contains(QStringLiteral("not connected")))
            << "an alert without its window: " << screen.keep(picture, QStringLiteral("orphaned-alert")).toStdString();
    }
}

TEST_F(Diagnostics, FromTheHelpMenuTheAdvisorRunsTheSelfTestsCollectsLogsAndReadsTheResources) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    // The run's diagnostics agent answers by itself; here each reply is the test's, in turn.
    ASSERT_TRUE(hold());
    ASSERT_NO_FATAL_FAILURE(openFromTheHelpMenu());
    const qint64 first = *application;

    // The first page's request waits for the sign-in; the agent signs the advisor in.
    ASSERT_TRUE(heard(512)) << "the window signs in to the agent";
    const QVariantMap signIn = lastRequest(512);
    EXPECT_EQ(signIn.value(QStringLiteral("AppName")), QVariant(QStringLiteral("Tessera")));
    EXPECT_EQ(signIn.value(QStringLiteral("tesseraId")), QVariant(QStringLiteral("4242")));
    ASSERT_TRUE(replyInTurn(512, QVariantMap{{QStringLiteral("status"), QStringLiteral("success")}}));
    ASSERT_TRUE(heard(64));
    ASSERT_TRUE(replyInTurn(64, QVariantMap{{QStringLiteral("helpLink"), QStringLiteral("https://help.example/testing")},
                                             {QStringLiteral("submitLink"), QStringLiteral("https://issues.example/new")}}));
    for (const qint64 type : {32, 16}) {
        ASSERT_TRUE(heard(type));
        ASSERT_TRUE(replyInTurn(type, QVariantMap{{QStringLiteral("helpLink"), QStringLiteral("https://help.example/logs")},
                                           {QStringLiteral("articleConfig"),
                                            QVariantList{QVariantMap{{QStringLiteral("configTitle"), QStringLiteral("Report Issue")},
                                                                     {QStringLiteral("configLink"), QStringLiteral("https://tickets.example/")}}}}}));
    }
    ASSERT_TRUE(windowReads(QStringLiteral("Dana Advisor"), "testing-page"));

    // Begin Test: each status the agent reports shows; one service is unreachable.
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Begin Test")));
    ASSERT_TRUE(heard(2)) << "the self-tests start";
    // One status at a time: the agent writes each once the last has shown.
    const auto report = [&](qint64 type, QVariantMap data, const QString& shows) {
        QImage shown;
        const bool read = reply(type, data) && screen.waitForPicture(*window, [&](const QImage& picture) {
            return AdvisorScreen::readText(picture).contains(shows);
        }, &shown);
        if (!read)
            ADD_FAILURE() << "not read: " << shows.toStdString() << " in " << screen.keep(shown, "status-unread").toStdString()
                          << ": " << AdvisorScreen::readText(shown).toStdString();
        return read;
    };
    ASSERT_TRUE(report(2, {{QStringLiteral("status"), 41}}, QStringLiteral("OK")));
    ASSERT_TRUE(report(2,
                       {{QStringLiteral("status"), 45},
                        {QStringLiteral("testResult"),
                         QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Gateway")},
                                                  {QStringLiteral("statusMessage"), QStringLiteral("Failure")},
                                                  {QStringLiteral("values"), QStringLiteral("gw.example")}}}}},
                       QStringLiteral("cannot be reached")));
    ASSERT_TRUE(report(2, {{QStringLiteral("status"), 47}, {QStringLiteral("download"), 10240}, {QStringLiteral("upload"), 5120}},
                       QStringLiteral("Mbps")));
    ASSERT_TRUE(reply(2, QVariantMap{{QStringLiteral("status"), 49}}));
    ASSERT_TRUE(windowReads(QStringLiteral("Test complete"), "self-tests-done"));

    // Logs: the advisor agrees to send them; the agent collects Tessera's,
    // and the application runs the collector for the system diagnostic.
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Logs")));
    ASSERT_TRUE(windowReads(QStringLiteral("Collect Logs"), "logs-page"));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Collect Logs")));
    const auto agreement = screen.waitForOtherWindow(first, {idle->id, menu->id, window->id}, QStringLiteral("support"));
    ASSERT_TRUE(agreement) << "the privacy agreement is asked";
    screen.keep(screen.grab(*agreement), QStringLiteral("privacy-agreement"));
    // Agree is the default button (whose framed title the reader misses): Return presses it.
    screen.focus(*agreement);
    screen.key(QStringLiteral("Return"));
    ASSERT_TRUE(heard(2048));
    EXPECT_EQ(lastRequest(2048).value(QStringLiteral("Status")), QVariant(true));
    ASSERT_TRUE(heard(1)) << "the log collection starts";
    ASSERT_TRUE(report(1, {{QStringLiteral("status"), 21}}, QStringLiteral("Installed")));
    ASSERT_TRUE(reply(1, QVariantMap{{QStringLiteral("status"), 24}, {QStringLiteral("fileSize"), 2500000}}));
    ASSERT_TRUE(heard(1024)) << "the collector's outcome is reported to the agent";
    const QVariantMap outcome = lastRequest(1024);
    EXPECT_EQ(outcome.value(QStringLiteral("Status")), QVariant(true)) << "the sandboxed collector gathered the system diagnostic";
    ASSERT_TRUE(windowReads(QStringLiteral("Collection complete"), "logs-collected"));
    const QStringList archives = QDir(suite.home() + QStringLiteral("/var/tmp")).entryList({QStringLiteral("sysdiagnose_*.zip")});
    ASSERT_EQ(archives.size(), 1);
    EXPECT_EQ(QFileInfo(suite.home() + QStringLiteral("/var/tmp/") + archives.first()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFileDevice::Permissions());

    // Resources and Feedback.
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Resources")));
    ASSERT_TRUE(heard(8));
    ASSERT_TRUE(reply(8, QVariantMap{{QStringLiteral("helpLink"), QStringLiteral("https://help.example/resources")},
                                            {QStringLiteral("articleConfig"),
                                             QVariantList{QVariantMap{{QStringLiteral("configTitle"), QStringLiteral("Getting started")},
                                                                      {QStringLiteral("configLink"), QStringLiteral("https://kb.example/1")}}}}}));
    ASSERT_TRUE(windowReads(QStringLiteral("Getting started"), "resources-page"));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Feedback")));
    ASSERT_TRUE(windowReads(QStringLiteral("Report"), "feedback-page"));

    // Closing the window stops what the agent runs.
    const qsizetype before = requests().size();
    screen.focus(*window);
    screen.key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "Ctrl+W closes the window";
    EXPECT_TRUE(testing_support::waitUntil([&] { return requests().size() >= before + 2; }, Long));
    EXPECT_EQ(requestTypes().mid(before), (QList<qint64>{256, 128}));
}

} // namespace
