// The whole suite as the acceptance tests run it (scripts/run's lay-out, the
// sandboxes on, Tessera started by the agent), on an X server of its own.
//
//   suite_start_bench [starts]   (20 by default)
//
// Prints, in one run:
//   - launch to signed in: the host's handshake to the application's
//     authentication reply at the host;
//   - host START to the customer's desktop in the advisor window, seen from
//     outside (the window grabbed from the X server until it shows the
//     start's colour), p50 and p99 over the starts, each session stopped
//     before the next;
//   - beside each start, the bare connection of the same device: a plain
//     screen-sharing view in this process, from its invitation to the
//     desktop in its frame buffer.

#include "bench/Figures.h"
#include "platform/IdentityMessaging.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using bench::percentile;
using bench::milliseconds;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    QApplication application(argc, argv);

    acceptance::Suite suite;
    const Clock::time_point launched = Clock::now();
    // A one-second count-down when the host stops a session, so that the starts follow each other quickly.
    if (!suite.start({QStringLiteral("--stand-ins"), QStringLiteral("config CALL_CHAT_TIMER_ALERT_DURATION 1")})) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.problem()));
        return 1;
    }
    const double startedAll = milliseconds(Clock::now() - launched);
    const auto pid = suite.applicationProcess();
    acceptance::AdvisorScreen screen;
    if (!pid || !screen.connected()) {
        std::fprintf(stderr, "no application or no X server\n");
        return 1;
    }
    // The bare view invites the device from this process, in the suite's home.
    qputenv("TESSERA_HOME", suite.home().toLocal8Bit());
    platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>());

    std::vector<double> firstFrames;
    std::vector<double> bareFrames;
    for (int start = 0; start < starts; ++start) {
        // Each start with a colour of its own, so that no earlier frame counts.
        const QColor colour = QColor::fromHsv((start * 47) % 360, 200, 180);
        suite.device().command(QStringLiteral("fill ") + colour.name());

        {
            platform::screensharing::ScreenSharingView bare;
            bare.resize(1400, 820);
            bare.show();
            const Clock::time_point connect = Clock::now();
            bare.connectToURL(acceptance::Customer, platform::screensharing::ScreenSharingConnectionOptions::defaultOptions());
            const bool shown = testing_support::waitUntil(
                [&] { return acceptance::shareOfColour(bare.frameBufferView()->grab().toImage(), colour) > 0.2; }, 60s);
            if (!shown) {
                std::fprintf(stderr, "start %d: the bare view never showed the desktop\n", start);
                return 1;
            }
            bareFrames.push_back(milliseconds(Clock::now() - connect));
            bare.closeSession();
            if (!suite.device().waitFor(QStringLiteral("invitation-ended"), 30s)) {
                std::fprintf(stderr, "start %d: the device did not see the bare view go\n", start);
                return 1;
            }
        }

        const qsizetype from = suite.host().messageCount();
        const Clock::time_point sent = Clock::now();
        suite.host().start(acceptance::Customer);
        const bool shown = testing_support::waitUntil(
            [&] {
                for (const acceptance::XWindow& window : screen.windows(*pid))
                    if (acceptance::shareOfColour(screen.grab(window), colour) > 0.2)
                        return true;
                return false;
            },
            60s);
        if (!shown) {
            std::fprintf(stderr, "start %d: no frame\n%s\n", start, qPrintable(suite.transcript()));
            return 1;
        }
        firstFrames.push_back(milliseconds(Clock::now() - sent));
        if (!suite.host().waitForEvent(QStringLiteral("SESSION_STATUS"), from)) {
            std::fprintf(stderr, "start %d: no session status\n", start);
            return 1;
        }
        // The session ends on the device and its window closes before the next start.
        suite.host().stop();
        if (!suite.device().waitFor(QStringLiteral("invitation-ended"), 60s)
            || !testing_support::waitUntil([&] { return screen.windows(*pid).isEmpty(); }, 60s)) {
            std::fprintf(stderr, "start %d: the session did not end\n", start);
            return 1;
        }
    }

    std::printf("suite_start_bench: %d starts\n", starts);
    std::printf("  all processes started and the host signed in: %.0f ms\n", startedAll);
    std::printf("  host START to the customer's desktop in the advisor window (X grab): p50 %.0f ms, p99 %.0f ms\n",
                percentile(firstFrames, 0.5), percentile(firstFrames, 0.99));
    std::printf("  bare connection of the same device (invitation to desktop in the view): p50 %.0f ms, p99 %.0f ms\n",
                percentile(bareFrames, 0.5), percentile(bareFrames, 0.99));
    std::fflush(stdout);
    platform::IdentityMessaging::setShared(nullptr);
    return 0;
}
