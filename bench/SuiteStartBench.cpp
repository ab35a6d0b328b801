// The whole suite on an X server without a screen, as the end-to-end test runs
// it: the stand-ins, the simulated customer device, the real agent and
// application, and the Python host.
//
//   suite_start_bench [starts]   (20 by default)
//
// Prints, in one run:
//   - launch to signed in: the host's handshake (the agent starts the
//     application) to the application's authentication reply at the host;
//   - host START to the first customer frame in the advisor window (the
//     window captured from the X server until it shows the customer's
//     colour), p50 and p99 over the starts, each session stopped before the
//     next;
//   - next to them, the agent's bare round trip (agent_round_trip_bench, host
//     to agent to a stand-in application and back).

#include "platform/gui/X11WindowCapture.h"
#include "testing/BuildPaths.h"
#include "testing/SuiteProcesses.h"
#include "testing/TemporaryHome.h"
#include "testing/VirtualDisplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QString Customer = QStringLiteral("customer@corvana.example");

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::clamp(p * double(values.size() - 1) + 0.5, 0.0, double(values.size() - 1)));
    return values[index];
}

// The stand-ins' answers with a one-second count-down when the host stops a
// session, so that the starts follow each other quickly.
bool writeFixtures(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList({QStringLiteral("*.json")}, QDir::Files))
        if (!QFile::copy(from + u'/' + name, to + u'/' + name))
            return false;
    QFile configuration(to + QStringLiteral("/configuration.json"));
    if (!configuration.open(QIODevice::ReadOnly))
        return false;
    QJsonObject values = QJsonDocument::fromJson(configuration.readAll()).object();
    configuration.close();
    values.insert(QStringLiteral("CALL_CHAT_TIMER_ALERT_DURATION"), QStringLiteral("1"));
    if (!configuration.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    configuration.write(QJsonDocument(values).toJson());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    QApplication application(argc, argv);
    testing_support::TemporaryHome home;
    using testing_support::besideProgram;

    const QString fixtures = home.filePath(QStringLiteral("bench-fixtures"));
    if (!writeFixtures(besideProgram(QStringLiteral(TESSERA_STANDIN_FIXTURES)), fixtures)) {
        std::fprintf(stderr, "cannot write the stand-ins' answers\n");
        return 1;
    }
    testing_support::SuiteRun suite;
    const Clock::time_point launched = Clock::now();
    if (!suite.start({home.path(), besideProgram(QStringLiteral(TESSERA_TESTING_DIR)), besideProgram(QStringLiteral(TESSERA_BUILD_ROOT)),
                      besideProgram(QStringLiteral(TESSERA_STANDINS)), fixtures},
                     {QStringLiteral("--account"), Customer})) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.problem));
        return 1;
    }
    if (!suite.host.waitFor(QStringLiteral("connected; the agent starts the application"))) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.host.transcript()));
        return 1;
    }
    const Clock::time_point handshake = suite.host.foundAt();
    if (!suite.host.waitFor(QStringLiteral("\"MESSAGE_ID\": \"2001\""))) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.host.transcript()));
        return 1;
    }
    const double signedIn = milliseconds(suite.host.foundAt() - handshake);
    const double startedAll = milliseconds(suite.host.foundAt() - launched);
    const auto pid = testing_support::applicationProcess(suite.application);
    const auto capture = platform::X11WindowCapture::connect();
    if (!pid || !capture) {
        std::fprintf(stderr, "no application or no X server\n");
        return 1;
    }

    // Each start with a colour of its own, so that no earlier frame counts.
    std::vector<double> firstFrames;
    for (int start = 0; start < starts; ++start) {
        const QColor colour = QColor::fromHsv((start * 47) % 360, 200, 180);
        suite.device.command(QStringLiteral("fill ") + colour.name());
        const Clock::time_point sent = Clock::now();
        suite.host.write(QStringLiteral("start ") + Customer);
        const bool shown = testing_support::waitUntil(
            [&] {
                const auto content = capture->shareableContent(platform::WindowCapture::ContentScope::OnScreenWindows);
                if (!content)
                    return false;
                for (const platform::ShareableWindow& window : content->windows)
                    if (window.owningApplication && window.owningApplication->processIdentifier == *pid
                        && testing_support::shareOfColour(capture->captureWindow(window.windowID), colour) > 0.2)
                        return true;
                return false;
            },
            std::chrono::seconds(60));
        if (!shown) {
            std::fprintf(stderr, "start %d: no frame\n%s\n", start, qPrintable(suite.host.transcript()));
            return 1;
        }
        firstFrames.push_back(milliseconds(Clock::now() - sent));
        if (!suite.host.waitFor(QStringLiteral("SESSION_STATUS"))) {
            std::fprintf(stderr, "start %d: no session status\n", start);
            return 1;
        }
        suite.host.write(QStringLiteral("stop"));
        if (!suite.device.waitFor(QStringLiteral("invitation-ended"), std::chrono::seconds(60))) {
            std::fprintf(stderr, "start %d: the session did not end\n", start);
            return 1;
        }
    }
    suite.host.write(QStringLiteral("quit"));
    testing_support::waitUntil([&] { return !testing_support::applicationProcess(suite.application); }, std::chrono::seconds(30));

    std::printf("suite_start_bench: %d starts\n", starts);
    std::printf("  launch to signed in (host handshake to the authentication reply): %.0f ms (all processes started to signed in: %.0f ms)\n",
                signedIn, startedAll);
    std::printf("  host START to the first customer frame in the advisor window: p50 %.0f ms, p99 %.0f ms\n",
                percentile(firstFrames, 0.5), percentile(firstFrames, 0.99));
    std::fflush(stdout);

    // The reference, in the same run.
    QProcess roundTrip;
    roundTrip.setProcessChannelMode(QProcess::ForwardedChannels);
    roundTrip.start(besideProgram(QStringLiteral(AGENT_ROUND_TRIP_BENCH)), {QStringLiteral("2000")});
    roundTrip.waitForFinished(300000);
    return 0;
}
