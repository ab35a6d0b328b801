// Tessera's resident memory in the running suite as sessions are started and
// ended one after another, recorded and not, beside one long session of the
// same time:
//
//   suite_memory_bench [sessions]    (12 unless given; figures after 1, 3, 6 and 12)
//
// Each session is the host's START, its desktop in the advisor window, some
// seconds of a changing desktop, and the host's STOP, until the window closes.

#include "bench/SuiteSession.h"
#include "testing/ProcessMemory.h"
#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

double megabytes(qint64 bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

// The desktop changes every half second for that long.
void changeTheDesktop(acceptance::Suite& suite, std::chrono::milliseconds span) {
    static const char* const colours[] = {"#c03020", "#30a040", "#8040c0", "#2a6f97"};
    QElapsedTimer clock;
    clock.start();
    int i = 0;
    while (clock.elapsed() < span.count()) {
        suite.device().command(QStringLiteral("fill ") + QLatin1String(colours[i++ % 4]));
        testing_support::waitUntil([&] { return clock.elapsed() >= qint64(i) * 500; }, 2s);
    }
    // The plain desktop again, which the next session waits for.
    suite.device().command(bench::DesktopCommand);
}

// One suite: the figures after each count of sessions started and ended, then
// one session as long as all of them.
bool run(const QStringList& options, int sessions, const char* name) {
    acceptance::Suite suite;
    if (!suite.start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(suite.problem()));
        return false;
    }
    suite.device().command(bench::DesktopCommand);
    const auto pid = suite.applicationProcess();
    acceptance::AdvisorScreen screen(QDir::temp().filePath(QStringLiteral("suite_memory_bench")));
    if (!pid || !screen.connected())
        return false;
    std::printf("%s: Tessera at the start %.0f MB\n", name, megabytes(testing_support::processMemory("VmRSS", *pid)));
    QElapsedTimer spent;
    spent.start();
    for (int n = 1; n <= sessions; ++n) {
        const auto window = bench::startSessionShowingDesktop(suite, screen, *pid);
        if (!window)
            return false;
        changeTheDesktop(suite, 5s);
        const qsizetype before = suite.host().messageCount();
        suite.host().stop();
        if (!suite.host().waitForEvent(QStringLiteral("SS_ENDED"), before)
            || !testing_support::waitUntil([&] { return !screen.refreshed(*window); }, 60s)) {
            std::fprintf(stderr, "session %d did not end\n", n);
            return false;
        }
        // What the end gives back, once its work has settled.
        testing_support::waitUntil([] { return false; }, 3s);
        if (n == 1 || n == 3 || n == 6 || n == 12 || n == sessions)
            std::printf("%s: after %d sessions started and ended: Tessera %.0f MB\n", name, n,
                        megabytes(testing_support::processMemory("VmRSS", *pid)));
        std::fflush(stdout);
    }
    const auto span = std::chrono::milliseconds(spent.elapsed());
    const auto window = bench::startSessionShowingDesktop(suite, screen, *pid);
    if (!window)
        return false;
    changeTheDesktop(suite, span);
    std::printf("%s: one session as long (%lld s): Tessera %.0f MB while it runs\n", name,
                static_cast<long long>(span.count() / 1000), megabytes(testing_support::processMemory("VmRSS", *pid)));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int sessions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    const testing_support::VirtualDisplay display(QSize(1600, 1000));
    if (!display.useForThisProcess())
        return 1;
    QApplication application(argc, argv);
    if (!run({}, sessions, "not recorded"))
        return 1;
    if (!run({QStringLiteral("--record")}, sessions, "recorded"))
        return 1;
    return 0;
}
