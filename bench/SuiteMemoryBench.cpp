// Tessera's resident memory in the running suite as sessions are started and
// ended one after another, recorded and not, beside one long session of the
// same time in a Tessera of its own:
//
//   suite_memory_bench [sessions]    (12 unless given; figures after 1, 3, 6 and 12)
//
// Each session is the host's START, its desktop in the advisor window, some
// seconds of a changing desktop, and the host's STOP, until the window closes.
// The long session's figures are taken at the times the others' were.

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
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

bool isFigure(int n, int sessions) {
    return n == 1 || n == 3 || n == 6 || n == 12 || n == sessions;
}

// A suite with the plain desktop and what the advisor sees of it; nothing
// when it does not start.
struct Run {
    acceptance::Suite suite;
    std::optional<qint64> pid;
    std::unique_ptr<acceptance::AdvisorScreen> screen;

    bool start(const QStringList& options) {
        if (!suite.start(options)) {
            std::fprintf(stderr, "%s\n", qPrintable(suite.problem()));
            return false;
        }
        suite.device().command(bench::DesktopCommand);
        pid = suite.applicationProcess();
        screen = std::make_unique<acceptance::AdvisorScreen>(QDir::temp().filePath(QStringLiteral("suite_memory_bench")));
        return pid && screen->connected();
    }
    double resident() const { return megabytes(testing_support::processMemory("VmRSS", *pid)); }
};

// Sessions started and ended one after another, with the figures after each
// count of them; the times of the figures, from the start of the first.
std::optional<std::vector<std::pair<int, qint64>>> runSessions(const QStringList& options, int sessions, const char* name) {
    Run run;
    if (!run.start(options))
        return std::nullopt;
    std::printf("%s: Tessera at the start %.0f MB\n", name, run.resident());
    std::vector<std::pair<int, qint64>> times;
    QElapsedTimer spent;
    spent.start();
    for (int n = 1; n <= sessions; ++n) {
        const auto window = bench::startSessionShowingDesktop(run.suite, *run.screen, *run.pid);
        if (!window)
            return std::nullopt;
        changeTheDesktop(run.suite, 5s);
        const qsizetype before = run.suite.host().messageCount();
        run.suite.host().stop();
        if (!run.suite.host().waitForEvent(QStringLiteral("SS_ENDED"), before)
            || !testing_support::waitUntil([&] { return !run.screen->refreshed(*window); }, 60s)) {
            std::fprintf(stderr, "session %d did not end\n", n);
            return std::nullopt;
        }
        // What the end gives back, once its work has settled.
        testing_support::waitUntil([] { return false; }, 3s);
        if (isFigure(n, sessions)) {
            std::printf("%s: after %d sessions started and ended: Tessera %.0f MB\n", name, n, run.resident());
            times.emplace_back(n, spent.elapsed());
        }
        std::fflush(stdout);
    }
    return times;
}

// One session in a Tessera of its own, as long as the others together, with
// its figures at their times.
bool runLongSession(const QStringList& options, const std::vector<std::pair<int, qint64>>& times, const char* name) {
    Run run;
    if (!run.start(options))
        return false;
    QElapsedTimer spent;
    spent.start();
    const auto window = bench::startSessionShowingDesktop(run.suite, *run.screen, *run.pid);
    if (!window)
        return false;
    for (const auto& [n, at] : times) {
        changeTheDesktop(run.suite, std::chrono::milliseconds(std::max<qint64>(0, at - spent.elapsed())));
        std::printf("%s: one long session, at the time of %d sessions (%lld s): Tessera %.0f MB\n", name, n,
                    static_cast<long long>(at / 1000), run.resident());
        std::fflush(stdout);
    }
    return true;
}

bool run(const QStringList& options, int sessions, const char* name) {
    const auto times = runSessions(options, sessions, name);
    return times && runLongSession(options, *times, name);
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
