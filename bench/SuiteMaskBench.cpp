// How long a card shown on the customer's device stays readable in the
// advisor window of the running suite (scripts/run's lay-out, the sandboxes
// on, Tessera started by the agent), seen from outside: the window grabbed
// from the X server until the mask's alert line shows under the toolbar.
//
//   suite_mask_bench [appearances]   (20 by default)
//
// Each appearance follows a stay of the plain desktop long enough for the
// mask to come down, for a time that puts the card anywhere in the window's
// one-second step. The flicker guard never stops the masking: twenty masks
// in a few minutes are what it is there to stop. Prints p50 and p99 from the device's command
// and from the moment the device has the card on its screen.

#include "bench/Figures.h"
#include "bench/SuiteSession.h"
#include "platform/Json.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using bench::DesktopCommand;
using bench::milliseconds;
using bench::percentile;
using bench::showsAlertLine;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

} // namespace

int main(int argc, char** argv) {
    const int appearances = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    QApplication application(argc, argv);

    const QString desktop = DesktopCommand;
    const QString card = QStringLiteral("load ")
                         + QDir(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR))).filePath(QStringLiteral("checkout.png"));
    acceptance::Suite suite;
    // The image-analysis configuration of the stand-ins, with a flicker guard
    // that never stops the mask. (The window takes the guard's switch when it
    // loads, before the session fetches the configuration; the count it stops
    // at is read each time.)
    QFile shipped(QDir(testing_support::besideProgram(QStringLiteral(STANDIN_FIXTURES_DIR))).filePath(QStringLiteral("kelvane.json")));
    QVariantMap kelvane = shipped.open(QIODevice::ReadOnly) ? platform::parseJson(shipped.readAll()).valueOr(QVariant()).toMap() : QVariantMap();
    kelvane.insert(QStringLiteral("maskingUnmaskingEventsCountThreshold"), platform::number(qint64(100000)));
    const QByteArray configuration = platform::writeJson(QVariantMap{{QStringLiteral("kelvaneConfiguration"), kelvane}}).valueOr(QByteArray());
    if (!suite.start({QStringLiteral("--stand-ins"), QStringLiteral("answer 1032 ") + QString::fromUtf8(configuration)})) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.problem()));
        return 1;
    }
    suite.device().command(desktop);
    const auto pid = suite.applicationProcess();
    acceptance::AdvisorScreen screen(QDir::temp().filePath(QStringLiteral("suite_mask_bench")));
    if (!pid || !screen.connected()) {
        std::fprintf(stderr, "no application or no X server\n");
        return 1;
    }
    const auto window = bench::startSessionShowingDesktop(suite, screen, *pid);
    if (!window)
        return 1;

    std::vector<double> fromCommand;
    std::vector<double> fromDevice;
    std::mt19937 random(42);
    std::uniform_int_distribution<int> phases(0, 999);
    for (int appearance = 0; appearance < appearances; ++appearance) {
        suite.device().command(desktop);
        if (!testing_support::waitUntil([&] { return !showsAlertLine(screen.grab(*window)); }, 60s)) {
            std::fprintf(stderr, "appearance %d: the mask never came down\n", appearance);
            return 1;
        }
        const Clock::time_point settle = Clock::now();
        const auto stay = 1500ms + std::chrono::milliseconds(phases(random));
        testing_support::waitUntil([&] { return Clock::now() - settle > stay; }, 5s);
        while (suite.device().waitFor(QStringLiteral("changed"), 0ms)) {
        }
        const Clock::time_point shown = Clock::now();
        suite.device().command(card);
        // Grabbed as often as the X server gives the picture.
        if (!testing_support::waitUntil([&] { return showsAlertLine(screen.grab(*window)); }, 60s)) {
            std::fprintf(stderr, "appearance %d: the card was never masked: %s\n", appearance,
                         qPrintable(screen.keep(screen.grab(*window), QStringLiteral("not-masked"))));
            for (const QString& log : suite.logFiles())
                QFile::copy(log, QDir::temp().filePath(QStringLiteral("suite_mask_bench/") + QFileInfo(log).fileName()));
            return 1;
        }
        const Clock::time_point masked = Clock::now();
        fromCommand.push_back(milliseconds(masked - shown));
        // The device says when the card is on its screen, on the same clock.
        if (const auto change = suite.device().waitFor(QStringLiteral("changed"), 1s)) {
            const Clock::time_point changed{std::chrono::nanoseconds(change->section(u' ', 1, 1).toLongLong())};
            fromDevice.push_back(milliseconds(masked - changed));
        }
    }
    std::printf("suite_mask_bench: %d appearances of a card in the running suite, seen from the X server\n", appearances);
    std::printf("  card command -> mask on screen: p50 %.0f ms, p99 %.0f ms (max %.0f)\n", percentile(fromCommand, 0.5),
                percentile(fromCommand, 0.99), *std::max_element(fromCommand.begin(), fromCommand.end()));
    std::printf("  card on the device's screen -> mask on screen, %d appearances: p50 %.0f ms, p99 %.0f ms\n", int(fromDevice.size()),
                percentile(fromDevice, 0.5), percentile(fromDevice, 0.99));
    std::fflush(stdout);
    suite.host().stop();
    suite.host().waitForEvent(QStringLiteral("SS_ENDED"));
    return 0;
}
