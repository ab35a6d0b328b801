// How long the first card of a session stays readable in the advisor window
// of the running suite (scripts/run's lay-out, Tessera started by the agent),
// seen from outside, beside a card later in the same session: each session is
// new, its desktop shows for a few seconds, then the card is its first changed
// frame; once that mask is down again, a second card follows. The two cards
// are two screens that take their turns, so that neither is read before in
// its session and both figures are of the same screens.
//
//   suite_first_card_bench [sessions] [--debug-logs]   (20 by default)
//
// With --debug-logs the programs write their debug lines too (Kelvane's
// times of each frame among them), and the logs are kept beside the pictures
// in <temporary folder>/suite_first_card_bench.
// Prints p50 and p99, from the device's command and from the moment the
// device has the card on its screen, for the first cards and the later ones.

#include "bench/Figures.h"
#include "bench/SuiteSession.h"
#include "platform/Json.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using bench::milliseconds;
using bench::percentile;
using bench::showsAlertLine;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Figures {
    std::vector<double> fromCommand;
    std::vector<double> fromDevice;

    void print(const char* what) const {
        if (fromCommand.empty())
            return;
        std::printf("  %s: card command -> mask on screen p50 %.0f ms, p99 %.0f ms (max %.0f); from the device's screen p50 %.0f ms, "
                    "p99 %.0f ms (%d cards)\n",
                    what, percentile(fromCommand, 0.5), percentile(fromCommand, 0.99),
                    *std::max_element(fromCommand.begin(), fromCommand.end()), percentile(fromDevice, 0.5),
                    percentile(fromDevice, 0.99), int(fromCommand.size()));
    }
};

// With the debug logs, each mask's time on the wall clock, to be found in them.
bool verbose = false;

// Shows the card and waits for its mask; false when it never comes.
bool maskOfCard(acceptance::Suite& suite, const acceptance::AdvisorScreen& screen, const acceptance::XWindow& window,
                const QString& card, Figures& figures) {
    while (suite.device().waitFor(QStringLiteral("changed"), 0ms)) {
    }
    const Clock::time_point shown = Clock::now();
    suite.device().command(card);
    // Grabbed as often as the X server gives the picture.
    if (!testing_support::waitUntil([&] { return showsAlertLine(screen.grab(window)); }, 60s)) {
        std::fprintf(stderr, "the card was never masked: %s\n", qPrintable(screen.keep(screen.grab(window), QStringLiteral("not-masked"))));
        return false;
    }
    const Clock::time_point masked = Clock::now();
    if (verbose)
        std::printf("    masked at %s, %.0f ms after the command\n",
                    qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"))), milliseconds(masked - shown));
    figures.fromCommand.push_back(milliseconds(masked - shown));
    // The device says when the card is on its screen, on the same clock.
    if (const auto change = suite.device().waitFor(QStringLiteral("changed"), 1s)) {
        const Clock::time_point changed{std::chrono::nanoseconds(change->section(u' ', 1, 1).toLongLong())};
        figures.fromDevice.push_back(milliseconds(masked - changed));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const bool debugLogs = argc > 2 && QByteArray(argv[2]) == "--debug-logs";
    verbose = debugLogs;
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    QApplication application(argc, argv);

    const QDir fixtures(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)));
    const QString cards[] = {QStringLiteral("load ") + fixtures.filePath(QStringLiteral("checkout.png")),
                             QStringLiteral("load ") + fixtures.filePath(QStringLiteral("fields.png"))};
    acceptance::Suite suite;
    // The stand-ins' image-analysis configuration, with a flicker guard that
    // never stops the mask.
    QFile shipped(QDir(testing_support::besideProgram(QStringLiteral(STANDIN_FIXTURES_DIR))).filePath(QStringLiteral("kelvane.json")));
    QVariantMap kelvane = shipped.open(QIODevice::ReadOnly) ? platform::parseJson(shipped.readAll()).valueOr(QVariant()).toMap() : QVariantMap();
    kelvane.insert(QStringLiteral("maskingUnmaskingEventsCountThreshold"), platform::number(qint64(100000)));
    const QByteArray configuration = platform::writeJson(QVariantMap{{QStringLiteral("kelvaneConfiguration"), kelvane}}).valueOr(QByteArray());
    QStringList options{QStringLiteral("--stand-ins"), QStringLiteral("answer 1032 ") + QString::fromUtf8(configuration)};
    if (debugLogs)
        options << QStringLiteral("--debug-logs");
    if (!suite.start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.problem()));
        return 1;
    }
    const auto pid = suite.applicationProcess();
    acceptance::AdvisorScreen screen(QDir::temp().filePath(QStringLiteral("suite_first_card_bench")));
    if (!pid || !screen.connected()) {
        std::fprintf(stderr, "no application or no X server\n");
        return 1;
    }

    Figures first;
    Figures later;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> phases(0, 999);
    for (int session = 0; session < sessions; ++session) {
        suite.device().command(bench::DesktopCommand);
        const qsizetype from = suite.host().messageCount();
        const auto window = bench::startSessionShowingDesktop(suite, screen, *pid);
        if (!window)
            return 1;
        // A few seconds of the desktop, then the card as the first change.
        const Clock::time_point desktop = Clock::now();
        const auto stay = 2500ms + std::chrono::milliseconds(phases(random));
        testing_support::waitUntil([&] { return Clock::now() - desktop > stay; }, 10s);
        if (!maskOfCard(suite, screen, *window, cards[session % 2], first))
            return 1;
        // A card later in the session, once the mask of the first is down.
        suite.device().command(bench::DesktopCommand);
        if (!testing_support::waitUntil([&] { return !showsAlertLine(screen.grab(*window)); }, 60s)) {
            std::fprintf(stderr, "session %d: the mask never came down\n", session);
            return 1;
        }
        const Clock::time_point settle = Clock::now();
        const auto wait = 1500ms + std::chrono::milliseconds(phases(random));
        testing_support::waitUntil([&] { return Clock::now() - settle > wait; }, 5s);
        if (!maskOfCard(suite, screen, *window, cards[(session + 1) % 2], later))
            return 1;
        suite.host().stop();
        if (!suite.host().waitForEvent(QStringLiteral("SS_ENDED"), from)) {
            std::fprintf(stderr, "session %d never ended\n", session);
            return 1;
        }
        testing_support::waitUntil([&] { return !screen.refreshed(*window); }, 30s);
    }
    std::printf("suite_first_card_bench: %d new sessions, each with a first card and a later one, seen from the X server\n", sessions);
    first.print("first card of a session");
    later.print("a later card of the session");
    std::fflush(stdout);
    if (debugLogs) {
        const QDir kept(QDir::temp().filePath(QStringLiteral("suite_first_card_bench")));
        kept.mkpath(QStringLiteral("."));
        for (const QString& log : suite.logFiles()) {
            // A log of an earlier run by the same name gives way: copy keeps what is there.
            const QString target = kept.filePath(QFileInfo(log).fileName());
            QFile::remove(target);
            QFile::copy(log, target);
        }
        std::printf("  the logs are in %s\n", qPrintable(kept.path()));
    }
    return 0;
}
