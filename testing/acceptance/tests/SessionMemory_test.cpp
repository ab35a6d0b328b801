// Tessera's memory as sessions are started and ended one after another, as an
// advisor's day goes: what an ended session held goes back to the system, so
// that the resident size after the first sessions no longer climbs.

#include "testing/ProcessMemory.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace acceptance;
using namespace std::chrono_literals;

qint64 residentMegabytes(qint64 pid) {
    return testing_support::processMemory("VmRSS", pid) / (1024 * 1024);
}

class SessionMemory : public AcceptanceTest {
protected:
    // The desktop changes every half second for a few seconds, so that the
    // session's frames are read and masked as in use, then shows the plain
    // desktop again, which the next session waits for.
    void changeTheDesktop() {
        static const char* const colours[] = {"fill #c03020", "fill #30a040", "fill #8040c0"};
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 8; ++i) {
            suite.device().command(QLatin1String(colours[i % 3]));
            testing_support::waitUntil([&] { return clock.elapsed() >= qint64(i + 1) * 500; }, 2s);
        }
        suite.device().command(DesktopFill);
    }

    // The host's STOP, until the session's window has closed.
    bool endSession(const XWindow& window) {
        const qsizetype before = suite.host().messageCount();
        suite.host().stop();
        return suite.host().waitForEvent(QStringLiteral("SS_ENDED"), before)
               && testing_support::waitUntil([&] { return !screen.refreshed(window); }, Long);
    }

    // A further session of the customer, until its window shows the desktop.
    std::optional<XWindow> nextSession() {
        suite.host().start(Customer);
        const auto window = screen.waitForWindow(*application, MaskedCustomer);
        if (!window || !screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }))
            return std::nullopt;
        return window;
    }

    // Sessions started and ended one after another: after the first two,
    // whose one-time costs stay (libraries' first use, caches of fonts and
    // of the X connection), each further ended session leaves Tessera within
    // a few megabytes of where the second left it. The frames and models
    // that the allocator kept after their release added 13-25 MB a session
    // up to the sixth, past the bound by the fourth or fifth; recorded
    // sessions, whose frames the allocator took from the heaps of their
    // threads once frames had been freed, 12-45 MB a session with no level.
    void sessionsGiveTheirMemoryBack(const QStringList& options) {
        constexpr int Sessions = 7;
        constexpr qint64 Bound = 30;  // MB
        auto window = startSession(options);
        ASSERT_TRUE(window);
        std::vector<qint64> figures;
        qint64 reference = 0;
        for (int n = 1; n <= Sessions; ++n) {
            if (n > 1) {
                window = nextSession();
                ASSERT_TRUE(window) << "session " << n << " did not show the desktop";
            }
            changeTheDesktop();
            if (n == Sessions) {
                // The last session still shows the customer's desktop as the first did.
                QImage shown;
                EXPECT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }, &shown))
                    << screen.keep(shown, QStringLiteral("no-desktop-last-session")).toStdString();
                screen.keep(shown, QStringLiteral("last-session"));
            }
            ASSERT_TRUE(endSession(*window)) << "session " << n << " did not end";
            qint64 resident = residentMegabytes(*application);
            if (n == 2)
                reference = resident;
            else if (n > 2)
                // The memory goes back shortly after the window closes.
                testing_support::waitUntil([&] { return (resident = residentMegabytes(*application)) <= reference + Bound; }, 10s);
            figures.push_back(resident);
            std::string shown;
            for (const qint64 figure : figures)
                shown += std::to_string(figure) + " ";
            if (n > 2) {
                ASSERT_LE(resident, reference + Bound) << "Tessera's resident MB after each ended session: " << shown;
            }
            if (n == Sessions)
                std::printf("Tessera's resident MB after each ended session: %s\n", shown.c_str());
        }
    }
};

TEST_F(SessionMemory, SessionsEndedOneAfterAnotherGiveTheirMemoryBack) {
    sessionsGiveTheirMemoryBack({});
}

TEST_F(SessionMemory, RecordedSessionsEndedOneAfterAnotherGiveTheirMemoryBack) {
    sessionsGiveTheirMemoryBack({QStringLiteral("--record")});
}

} // namespace
