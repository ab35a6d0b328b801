// What an open session costs while the customer's screen does not change:
// the processor time of Tessera in the running suite (scripts/run's lay-out,
// Tessera started by the agent) with one session on a still screen, beside an
// idle Qt window on the same X server over the same seconds; then the same
// screen with one row redrawn five times a second; then three sessions of the
// customer at once on the still screen.
//
//   suite_rest_bench [seconds]   (20 by default)
//
// Pin it and its load with taskset: the suite's programs run on the cores
// the bench may use.

#include "bench/Figures.h"
#include "bench/SuiteSession.h"
#include "testing/BuildPaths.h"
#include "testing/CpuTime.h"
#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The share of one core that each process used over `span`, measured together.
struct Shares {
    double application = 0;
    double reference = 0;
};

Shares measure(qint64 application, qint64 reference, std::chrono::seconds span, const std::function<void()>& during = {}) {
    const auto appBefore = testing_support::processCpuTime(application);
    const auto referenceBefore = testing_support::processCpuTime(reference);
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < span) {
        if (during)
            during();
        else
            QThread::msleep(100);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto appAfter = testing_support::processCpuTime(application);
    const auto referenceAfter = testing_support::processCpuTime(reference);
    if (!appBefore || !appAfter || !referenceBefore || !referenceAfter)
        return {-1, -1};
    const auto share = [seconds](std::chrono::nanoseconds used) {
        return 100.0 * std::chrono::duration<double>(used).count() / seconds;
    };
    return {share(*appAfter - *appBefore), share(*referenceAfter - *referenceBefore)};
}

int idleWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("idle"));
    window.resize(800, 600);
    window.show();
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--idle-window") == 0)
        return idleWindow(argc, argv);
    const auto span = std::chrono::seconds(argc > 1 ? std::max(5, std::atoi(argv[1])) : 20);
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    QApplication application(argc, argv);

    QProcess reference;
    reference.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--idle-window")});
    if (!reference.waitForStarted()) {
        std::fprintf(stderr, "the idle window did not start\n");
        return 1;
    }

    acceptance::Suite suite;
    if (!suite.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.problem()));
        return 1;
    }
    suite.device().command(bench::DesktopCommand);
    const auto pid = suite.applicationProcess();
    acceptance::AdvisorScreen screen(QDir::temp().filePath(QStringLiteral("suite_rest_bench")));
    if (!pid || !screen.connected()) {
        std::fprintf(stderr, "no application or no X server\n");
        return 1;
    }
    // Tessera before any session, once its start has settled.
    QThread::sleep(5);
    const Shares idle = measure(*pid, reference.processId(), span);
    std::printf("suite_rest_bench: %lld s each\n", static_cast<long long>(span.count()));
    std::printf("  no session: Tessera %.2f %% of a core, an idle Qt window on the same display %.2f %%\n", idle.application,
                idle.reference);
    std::fflush(stdout);

    if (!bench::startSessionShowingDesktop(suite, screen, *pid))
        return 1;
    // A screen of text without personal data, read once and then still.
    suite.device().command(QStringLiteral("load ")
                           + QDir(testing_support::besideProgram(QStringLiteral(KELVANE_FIXTURES_DIR)))
                                 .filePath(QStringLiteral("ledger.png")));
    suite.device().waitFor(QStringLiteral("changed"), 10s);
    QThread::sleep(10);
    std::printf("  (measuring the still screen)\n");
    std::fflush(stdout);
    const Shares still = measure(*pid, reference.processId(), span);
    std::printf("  one session, still screen: Tessera %.2f %% of a core, an idle Qt window on the same display %.2f %%\n",
                still.application, still.reference);
    std::fflush(stdout);

    // One row of the screen redrawn five times a second, in two colours.
    int row = 0;
    Clock::time_point next = Clock::now();
    const Shares changing = measure(*pid, reference.processId(), span, [&] {
        next += 200ms;
        suite.device().command(QStringLiteral("line %1 %2").arg(1000).arg(row++ % 2 ? QStringLiteral("#2a6f97") : QStringLiteral("#dddddd")));
        std::this_thread::sleep_until(next);
    });
    std::printf("  one session, one row changed 5 times a second: Tessera %.2f %% of a core, the idle Qt window %.2f %%\n",
                changing.application, changing.reference);
    std::fflush(stdout);

    // Two more sessions of the customer beside the first, as the host asks
    // for them, all three windows on the same still screen.
    for (int more = 0; more < 2; ++more)
        suite.host().start(acceptance::Customer);
    if (!testing_support::waitUntil([&] { return screen.windows(*pid).size() >= 3; }, 60s)) {
        std::fprintf(stderr, "three sessions never showed\n%s\n", qPrintable(suite.transcript()));
        return 1;
    }
    QThread::sleep(10);
    std::printf("  (measuring three sessions on the still screen)\n");
    std::fflush(stdout);
    const Shares three = measure(*pid, reference.processId(), span);
    std::printf("  three sessions, still screen: Tessera %.2f %% of a core, an idle Qt window on the same display %.2f %%\n",
                three.application, three.reference);
    std::fflush(stdout);

    for (int session = 0; session < 3; ++session) {
        const qsizetype from = suite.host().messageCount();
        suite.host().stop();
        suite.host().waitForEvent(QStringLiteral("SS_ENDED"), from);
    }
    reference.kill();
    reference.waitForFinished();
    return 0;
}
