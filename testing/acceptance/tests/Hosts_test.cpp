// Hosts of the agent one after another, a relaunch of Tessera under a host,
// and two suites of one user side by side.

#include "platform/Json.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace acceptance;
using testing_support::waitUntil;

QString eventOf(const QVariantMap& message) {
    return message.value(QStringLiteral("EVENT_TYPE")).toString();
}

QString responseOf(const QVariantMap& message) {
    return message.value(QStringLiteral("RESPONSE_CODE")).toString();
}

// The reply to a host's STOP (message 1001).
bool isStopAnswer(const QVariantMap& message) {
    return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1001" && message.contains(QStringLiteral("RESPONSE_CODE"));
}

// The session of the host's START opens: its status reaches the host and the device is connected.
void expectSessionOpens(Suite& suite, HostProcess& host, qsizetype fromMessage) {
    host.start(Customer);
    const auto status = host.waitForEvent(QStringLiteral("SESSION_STATUS"), fromMessage);
    ASSERT_TRUE(status) << host.program().transcript().toStdString();
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "the customer's device is connected";
}

TEST(Hosts, OneAfterAnotherAndAfterAKilledTesseraEachIsAnsweredAndHearsOnlyItsOwnSessions) {
    Suite suite;
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, suite.host(), 0));

    // The first host leaves: Tessera, which the agent started for it, closes.
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera closes with its host";

    // A second host gets a new Tessera; it is killed during the session, and
    // the host's next START has the agent start it again.
    HostProcess second(QStringLiteral("second host"));
    ASSERT_TRUE(second.start(Suite::testingFolder(), suite.home(), suite.environment()));
    const auto secondAnswer = second.waitForAuthentication();
    ASSERT_TRUE(secondAnswer) << suite.transcript().toStdString();
    EXPECT_EQ(responseOf(*secondAnswer), u"0");
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, second, 0));
    const auto killed = suite.applicationProcess();
    ASSERT_TRUE(killed);
    ::kill(pid_t(*killed), SIGKILL);
    // Once the device has lost its viewer, Tessera is gone for the agent too.
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("client-gone"), Long));
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, second, second.messageCount()));
    const auto relaunched = suite.applicationProcess();
    ASSERT_TRUE(relaunched && relaunched != killed) << "the agent started Tessera again";

    // The second host leaves: the relaunched Tessera closes too, and a third
    // host that comes at once (while it quits) is answered well before the
    // agent's own 30 s time-out, and hears nothing of the second host's session.
    second.quit();
    HostProcess third(QStringLiteral("third host"));
    QElapsedTimer answeredIn;
    answeredIn.start();
    ASSERT_TRUE(third.start(Suite::testingFolder(), suite.home(), suite.environment()));
    const auto thirdAnswer = third.waitForAuthentication();
    ASSERT_TRUE(thirdAnswer) << suite.transcript().toStdString();
    EXPECT_EQ(responseOf(*thirdAnswer), u"0") << "answered after " << answeredIn.elapsed() << " ms";
    EXPECT_LT(answeredIn.elapsed(), 20000);
    EXPECT_TRUE(waitUntil([&] { return suite.applicationProcess() != relaunched; }, Long))
        << "the relaunched Tessera closed with the second host";
    for (const QVariantMap& message : third.messages())
        EXPECT_NE(eventOf(message), u"SS_ENDED") << "the third host hears of no earlier session";
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, third, third.messageCount()));
    EXPECT_EQ(suite.logProblems().toStdString(), std::string());
}

// A host that quits right after its handshake, in the millisecond the agent
// launches Tessera for it (as `scripts/run < /dev/null` does): what was
// launched for it ends, and the next host is answered at once and served.
TEST(Hosts, AHostThatQuitsWhileTesseraLaunchesLeavesNoTesseraBehind) {
    Suite suite;
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera closes with the run's host";

    HostProcess quitter(QStringLiteral("host that quits at once"));
    ASSERT_TRUE(quitter.start(Suite::testingFolder(), suite.home(), suite.environment()));
    quitter.quit();
    ASSERT_TRUE(waitUntil([&] { return !quitter.connected(); }, Long));
    ASSERT_TRUE(quitter.program().waitFor(QStringLiteral("host: connected"), 0, 1s)) << "the host shook hands before it quit";

    HostProcess next(QStringLiteral("next host"));
    QElapsedTimer answeredIn;
    answeredIn.start();
    ASSERT_TRUE(next.start(Suite::testingFolder(), suite.home(), suite.environment()));
    const auto answer = next.waitForAuthentication();
    ASSERT_TRUE(answer) << suite.transcript().toStdString();
    const qint64 milliseconds = answeredIn.elapsed();
    std::fprintf(stderr, "the next host heard %s after %lld ms\n", qPrintable(responseOf(*answer)), milliseconds);
    EXPECT_EQ(responseOf(*answer), u"0");
    EXPECT_LT(milliseconds, 15000) << "answered before the agent's own 30 s";
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, next, next.messageCount()));
    EXPECT_EQ(suite.applicationProcesses().size(), 1) << "no Tessera was left behind by the host that quit";
    EXPECT_EQ(suite.logProblems().toStdString(), std::string());
}

// The authentication reply a host heard, and how long after `since` it came.
std::optional<std::pair<QVariantMap, double>> authenticationOf(HostProcess& host, std::chrono::steady_clock::time_point since) {
    const auto heard = host.waitToHear([](const QVariantMap& message) {
        return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"2001";
    });
    if (!heard)
        return std::nullopt;
    return std::pair{heard->message, std::chrono::duration<double>(heard->at - since).count()};
}

// One host at a time, but one that does not use its connection keeps nobody
// out: a host that never shakes hands, and one that stops reading while the
// agent writes to it, each give way to the next host with a handshake; a
// host that comes while the connected one is served hears why it is refused.
TEST(Hosts, AHostThatDoesNotUseItsConnectionKeepsNoHostOutAndAHostRefusedHearsWhy) {
    Suite suite;
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera closes with the run's host";
    const auto accepted = [&] { return suite.logLinesWith(QStringLiteral("Accepted new socket")).size(); };

    // A host that connects and says nothing.
    const qsizetype before = accepted();
    HostProcess silent(QStringLiteral("silent host"));
    ASSERT_TRUE(silent.start(Suite::testingFolder(), suite.home(), suite.environment(), {QStringLiteral("--silent")}));
    ASSERT_TRUE(waitUntil([&] { return accepted() > before; }, Long)) << "the agent took the silent host";
    HostProcess second(QStringLiteral("second host"));
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(second.start(Suite::testingFolder(), suite.home(), suite.environment()));
    auto answer = authenticationOf(second, since);
    ASSERT_TRUE(answer) << "the second host is not answered: " << second.program().transcript(10).toStdString();
    std::fprintf(stderr, "beside a silent host: code %s after %.2f s\n", qPrintable(responseOf(answer->first)), answer->second);
    EXPECT_EQ(responseOf(answer->first), u"0");
    EXPECT_LT(answer->second, 10.0);
    EXPECT_TRUE(waitUntil([&] { return !silent.connected(); }, 5s)) << "the silent host made way";
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, second, second.messageCount()));

    // The second host stops reading while the agent writes to it: each START's
    // refusal echoes its 64 KB interaction, until the agent holds it back.
    QVariantMap flood{{QStringLiteral("MESSAGE_ID"), 1000}, {QStringLiteral("TXN_GUID"), QStringLiteral("TXN-FLOOD")},
                      {QStringLiteral("INTERACTION_ID"), QString(65536, u'x')}, {QStringLiteral("SS_ORIGIN"), QStringLiteral("QUILLET")},
                      {QStringLiteral("CUSTOMER_CORVANA_ID"), Customer}, {QStringLiteral("CASEID"), QStringLiteral("1234567")}};
    second.command(QStringLiteral("stop-reading"));
    second.command(QStringLiteral("repeat 400 ") + QString::fromUtf8(platform::writeJson(flood).valueOr(QByteArray())));
    ASSERT_TRUE(waitUntil([&] { return !suite.logLinesWith(QStringLiteral("the host is not read until")).isEmpty(); }, Long))
        << "the agent's writes to the second host never piled up";
    HostProcess third(QStringLiteral("third host"));
    since = std::chrono::steady_clock::now();
    ASSERT_TRUE(third.start(Suite::testingFolder(), suite.home(), suite.environment()));
    answer = authenticationOf(third, since);
    ASSERT_TRUE(answer) << "the third host is not answered: " << third.program().transcript(10).toStdString();
    std::fprintf(stderr, "beside a host that reads nothing: code %s after %.2f s\n", qPrintable(responseOf(answer->first)),
                 answer->second);
    EXPECT_EQ(responseOf(answer->first), u"0");
    EXPECT_LT(answer->second, 15.0) << "not kept out for the 30 s of a write";

    // A host that comes while the third is served is told why, and closed.
    HostProcess fourth(QStringLiteral("fourth host"));
    since = std::chrono::steady_clock::now();
    ASSERT_TRUE(fourth.start(Suite::testingFolder(), suite.home(), suite.environment()));
    answer = authenticationOf(fourth, since);
    ASSERT_TRUE(answer) << "the refused host hears nothing: " << fourth.program().transcript(10).toStdString();
    std::fprintf(stderr, "beside a host that is served: code %s after %.2f s: %s\n", qPrintable(responseOf(answer->first)),
                 answer->second, qPrintable(answer->first.value(QStringLiteral("MESSAGE")).toString()));
    EXPECT_EQ(responseOf(answer->first), u"8");
    EXPECT_TRUE(answer->first.value(QStringLiteral("MESSAGE")).toString().contains(QStringLiteral("Try again once")));
    EXPECT_LT(answer->second, 2.0);
    EXPECT_TRUE(waitUntil([&] { return !fourth.connected(); }, 5s)) << "the refused host is closed";
    EXPECT_TRUE(third.connected());
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(suite, third, third.messageCount()));
    EXPECT_EQ(suite.logProblems().toStdString(), std::string());
}

// The resident memory of a process, in MB.
qint64 residentMegabytes(qint64 process) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

// A host floods the agent (messages of 64 KB as fast as it takes them) and
// leaves: the next host is answered at once, the agent gives back what the
// flood took, and no log passes its bound or loses the start of its run.
TEST(Hosts, AHostAfterAFloodIsAnsweredAtOnceAndTheLogsKeepTheirBoundsAndTheirStart) {
    Suite suite;
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera closes with the run's host";
    const QList<qint64> agents = suite.agentProcesses();
    ASSERT_EQ(agents.size(), 1);
    const qint64 before = residentMegabytes(agents.front());

    HostProcess flood(QStringLiteral("flooding host"));
    ASSERT_TRUE(flood.start(Suite::testingFolder(), suite.home(), suite.environment()));
    ASSERT_TRUE(flood.waitForAuthentication()) << flood.program().transcript(10).toStdString();
    const QVariantMap message{{QStringLiteral("MESSAGE_ID"), 2002}, {QStringLiteral("TXN_GUID"), QStringLiteral("TXN-FLOOD")},
                              {QStringLiteral("EVENT_TYPE"), QStringLiteral("FLOOD")}, {QStringLiteral("PAYLOAD"), QString(65536, u'x')}};
    flood.command(QStringLiteral("repeat 10000 ") + QString::fromUtf8(platform::writeJson(message).valueOr(QByteArray())));
    ASSERT_TRUE(flood.program().waitFor(QStringLiteral("host: sent 10000 messages"), 0, 3 * Long)) << "the flood did not go out";
    const qint64 peak = residentMegabytes(agents.front());
    flood.quit();
    ASSERT_TRUE(waitUntil([&] { return !flood.connected(); }, Long));

    HostProcess next(QStringLiteral("next host"));
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(next.start(Suite::testingFolder(), suite.home(), suite.environment()));
    const auto answer = authenticationOf(next, since);
    ASSERT_TRUE(answer) << next.program().transcript(10).toStdString();
    std::fprintf(stderr, "after the flood: code %s after %.2f s\n", qPrintable(responseOf(answer->first)), answer->second);
    EXPECT_EQ(responseOf(answer->first), u"0");
    // The flooding host's Tessera takes its second's pause before it quits,
    // and the next host's starts after it: 1.4 to 2 s in all.
    EXPECT_LT(answer->second, 3.0);

    // The agent gives back what the flood took: it comes back within a few
    // megabytes of where it was (2 to 8 on a busy machine), where its log
    // queue once kept some 27 MB for good.
    EXPECT_TRUE(waitUntil([&] { return residentMegabytes(agents.front()) <= before + 12; }, 20s))
        << "the agent used " << before << " MB before the flood, " << peak << " MB during it and "
        << residentMegabytes(agents.front()) << " MB after";
    std::fprintf(stderr, "the agent: %lld MB before the flood, %lld MB during it, %lld MB after\n", qlonglong(before),
                 qlonglong(peak), qlonglong(residentMegabytes(agents.front())));

    // Each log (the files of one writer, "<name><date>[-<n>].log"): files of
    // at most 10 MB, at most six besides the current one; the start lines of
    // the agent and Tessera are still there.
    static const QRegularExpression dated(QStringLiteral("^(.*\\D)\\d{8}(-\\d+)?\\.log$"));
    QMap<QString, QStringList> writers;
    for (const QString& file : suite.logFiles()) {
        const QRegularExpressionMatch match = dated.match(QFileInfo(file).fileName());
        writers[QFileInfo(file).path() + u'/' + (match.hasMatch() ? match.captured(1) : QFileInfo(file).fileName())].append(file);
    }
    for (auto writer = writers.cbegin(); writer != writers.cend(); ++writer) {
        qint64 total = 0;
        for (const QString& file : writer.value()) {
            EXPECT_LE(QFileInfo(file).size(), 10'000'000) << file.toStdString();
            total += QFileInfo(file).size();
        }
        EXPECT_LE(writer.value().size(), 7) << writer.key().toStdString();
        std::fprintf(stderr, "%s: %lld files, %lld bytes\n", qPrintable(writer.key()), qlonglong(writer.value().size()), qlonglong(total));
    }
    EXPECT_FALSE(suite.logLinesWith(QStringLiteral("Application is starting with version number")).isEmpty()) << "the agent's start";
    EXPECT_FALSE(suite.logLinesWith(QStringLiteral("applicationDidFinishLaunching:START")).isEmpty()) << "Tessera's start";
}

TEST(Hosts, TwoSuitesOfOneUserRunSideBySideEachWithItsOwnTessera) {
    Suite first;
    Suite second;
    // Both start at once: neither takes the other's Tessera for its own.
    ASSERT_TRUE(first.start()) << first.problem().toStdString();
    ASSERT_TRUE(second.start()) << second.problem().toStdString();
    const auto firstApplication = first.applicationProcess();
    const auto secondApplication = second.applicationProcess();
    ASSERT_TRUE(firstApplication && secondApplication);
    EXPECT_NE(*firstApplication, *secondApplication);
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(first, first.host(), 0));
    ASSERT_NO_FATAL_FAILURE(expectSessionOpens(second, second.host(), 0));
    AdvisorScreen screen{screensFolder()};
    EXPECT_TRUE(screen.waitForWindow(*firstApplication, MaskedCustomer));
    EXPECT_TRUE(screen.waitForWindow(*secondApplication, MaskedCustomer));
    for (const Suite* suite : {&first, &second})
        EXPECT_EQ(suite->logProblems().toStdString(), std::string()) << "in the logs of " << suite->home().toStdString();
}

} // namespace

namespace {

using namespace acceptance;

// How many requests of that operation code the stand-ins received.
qsizetype requestsOf(const Suite& suite, const QString& api) {
    return suite.webServiceRequests().filter(QStringLiteral("(%1)").arg(api)).size();
}

class Quit : public AcceptanceTest {};

// Ctrl+Q with a live session: the session's end reaches the web service and
// the host before Tessera is gone, and the advisor is signed out once.
TEST_F(Quit, QuittingWithALiveSessionReportsItsEndBeforeTesseraEnds) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    const qsizetype from = suite.host().messageCount();
    screen.focus(*window);
    screen.key(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera does not quit";
    const auto ended = suite.host().waitForEvent(QStringLiteral("SS_ENDED"), from, 5s);
    EXPECT_TRUE(ended) << "the host never heard of the session's end: " << suite.host().program().transcript(10).toStdString();
    EXPECT_TRUE(suite.waitForRequest(QStringLiteral("1111"), 0, 5s)) << "the web service never heard of the end";
    EXPECT_EQ(requestsOf(suite, QStringLiteral("501")), 1) << "signed out once";
}

// A host that ends while a session is open: Tessera closes with it and signs
// the advisor out once.
TEST_F(Quit, AHostThatEndsDuringASessionSignsTheAdvisorOutOnce) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera does not close with its host";
    EXPECT_EQ(requestsOf(suite, QStringLiteral("501")), 1) << "signed out once";
}

} // namespace

namespace {

using namespace acceptance;

using LostApplication = AcceptanceTest;

// Tessera killed during a session: the agent tells the host that the session
// ended with it, and the host's STOP of the lost session is answered.
TEST_F(LostApplication, AKilledTesserasSessionEndsForTheHostAndItsStopIsAnswered) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    HostProcess& host = suite.host();
    const auto status = host.waitForEvent(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status);
    const QString lsid = status->value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap().value(QStringLiteral("LSID")).toString();
    ASSERT_FALSE(lsid.isEmpty());

    const qsizetype from = host.messageCount();
    ::kill(pid_t(*application), SIGKILL);
    const auto ended = host.waitForEvent(QStringLiteral("SS_ENDED"), from, 20s);
    ASSERT_TRUE(ended) << "the host never heard that the session went with Tessera";
    const QVariantMap parameter = ended->value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap();
    EXPECT_EQ(parameter.value(QStringLiteral("LSID")).toString(), lsid);
    EXPECT_EQ(parameter.value(QStringLiteral("REASON_TEXT")).toString(), QStringLiteral("Tessera Crash"));

    // The host's STOP of the lost session: the agent starts Tessera again, which answers it.
    host.stop(lsid);
    const auto answered = host.waitForMessage([](const QVariantMap& message) {
        return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1001" && message.contains(QStringLiteral("RESPONSE_CODE"));
    }, from);
    ASSERT_TRUE(answered) << "the STOP of the lost session is not answered";
    EXPECT_EQ(answered->value(QStringLiteral("RESPONSE_CODE")).toString(), u"0");
    // The agent's end message and the STOP both found Tessera gone: it was started once.
    EXPECT_EQ(suite.applicationProcesses().size(), 1);
}

// Tessera frozen (SIGSTOP) while the customer's device loses the connection:
// once thawed, the advisor is told the connection was lost, not that the
// customer ended the session; and a STOP the host sent during a freeze is
// answered once, at once after the thaw, with no question about a device
// that is gone.
TEST_F(LostApplication, AFrozenTesseraTellsTheTruthAndAnswersTheStopSentMeanwhileOnce) {
    const auto window = startSession();
    ASSERT_TRUE(window);
    HostProcess& host = suite.host();
    const auto status = host.waitForEvent(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status);
    const QString lsid = status->value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap().value(QStringLiteral("LSID")).toString();
    // Thawed however the test ends.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> thawAtTheEnd(
        new pid_t(pid_t(*application)), [](const pid_t* frozen) {
            ::kill(*frozen, SIGCONT);
            delete frozen;
        });
    // While Tessera is frozen, the customer's device loses the connection
    // (as it gives up a viewer that takes nothing of what it writes).
    const auto loseTheDevice = [&] {
        suite.device().command(QStringLiteral("disconnect"));
        return suite.device().waitFor(QStringLiteral("client-gone"), Long).has_value();
    };
    const QString reconnect = suite.text(QStringLiteral("LOC_TSReConnect"));

    ::kill(pid_t(*application), SIGSTOP);
    ASSERT_TRUE(loseTheDevice()) << "the device kept the frozen viewer";
    ::kill(pid_t(*application), SIGCONT);
    QImage shown;
    ASSERT_TRUE(screen.waitForPicture(*window, [&](const QImage& picture) {
        return AdvisorScreen::readText(picture).contains(reconnect);
    }, &shown)) << screen.keep(shown, QStringLiteral("not-told")).toStdString();
    screen.keep(shown, QStringLiteral("after-the-freeze"));
    const QString told = AdvisorScreen::readText(shown).simplified();
    EXPECT_TRUE(told.contains(suite.text(QStringLiteral("LOC_TSConnectionToCustomerLost")).section(u' ', 0, 3))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("customer ended"), Qt::CaseInsensitive)) << told.toStdString();

    // Reconnected; frozen again, and the host's STOP comes meanwhile.
    ASSERT_TRUE(screen.clickText(*window, reconnect));
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << "the session reconnects";
    suite.device().command(DesktopFill);
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }, &shown))
        << "the customer's desktop does not show again: " << screen.keep(shown, QStringLiteral("not-reconnected")).toStdString();
    const qsizetype from = host.messageCount();
    const qsizetype timedOut = suite.logLinesWith(QStringLiteral("has not answered in time")).size();
    ::kill(pid_t(*application), SIGSTOP);
    host.stop(lsid);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return suite.logLinesWith(QStringLiteral("has not answered in time")).size() > timedOut;
    }, Long)) << "the agent's forward of the STOP never ran out of time";
    ASSERT_TRUE(loseTheDevice()) << "the device kept the frozen viewer";
    const auto thawed = std::chrono::steady_clock::now();
    ::kill(pid_t(*application), SIGCONT);
    const auto answered = host.waitToHear(isStopAnswer, from);
    ASSERT_TRUE(answered) << "the STOP is not answered";
    const double seconds = std::chrono::duration<double>(answered->at - thawed).count();
    std::fprintf(stderr, "the STOP sent during the freeze: code %s %.2f s after the thaw\n",
                 qPrintable(answered->message.value(QStringLiteral("RESPONSE_CODE")).toString()), seconds);
    EXPECT_LT(seconds, 10.0) << "answered at once after the thaw (its reply waits 4 s)";
    EXPECT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "the advisor window closes";
    const auto count = [&](const std::function<bool(const QVariantMap&)>& matches) {
        int n = 0;
        for (const QVariantMap& message : host.messages().mid(from))
            n += matches(message);
        return n;
    };
    EXPECT_EQ(count(isStopAnswer), 1) << "one STOP, one answer";
    EXPECT_EQ(count([](const QVariantMap& m) { return eventOf(m) == u"SS_ENDED"; }), 1);
}

} // namespace

namespace {

using namespace acceptance;

using HostLeaving = AcceptanceTest;

// A host that leaves right after its START: Tessera ends the session and
// closes with the host, and nothing of the session goes on after its
// terminate: no recording token, no masking configuration, no invitation.
TEST_F(HostLeaving, AHostThatLeavesRightAfterItsStartHasNothingOfTheSessionGoOnAfterItsEnd) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    suite.device().command(DesktopFill);
    const qsizetype from = suite.standIns().lineCount();
    suite.host().start(Customer);
    suite.host().quit();
    ASSERT_TRUE(suite.waitForApplicationToEnd()) << "Tessera does not close with its host";
    // Every request the stand-ins had, in the order they came: their last
    // lines may be read a moment after Tessera has gone.
    const auto isTerminate = [](const QString& line) { return line.endsWith(QStringLiteral("(1111)")); };
    QStringList requests;
    testing_support::waitUntil([&] {
        requests = suite.webServiceRequests(from);
        return std::any_of(requests.begin(), requests.end(), isTerminate);
    }, std::chrono::seconds(10));
    const auto terminate = std::find_if(requests.begin(), requests.end(), isTerminate);
    ASSERT_NE(terminate, requests.end()) << "the session was not terminated: " << requests.join(u'\n').toStdString();
    for (auto after = terminate + 1; after != requests.end(); ++after)
        for (const char* api : {"(999)", "(1032)", "(1001)", "(1008)"})
            EXPECT_FALSE(after->endsWith(QLatin1String(api))) << "after the terminate: " << after->toStdString();
    EXPECT_EQ(requestsOf(suite, QStringLiteral("501")), 1) << "signed out once";
    // The customer's device is never left in a session with nobody. The host's
    // leaving can reach Tessera after the session has reached the device (on a
    // busy machine it did): that session ends with it.
    const qsizetype connected = suite.device().lines().lastIndexOf(QStringLiteral("connected"));
    if (connected >= 0) {
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return suite.device().lines().indexOf(QStringLiteral("client-gone"), connected) > connected; }, Long))
            << "the device was left connected";
    }
}

} // namespace
