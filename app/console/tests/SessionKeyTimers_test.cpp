// A console session key's lifetime and the window timer, in virtual time.

#include "app/console/SessionKeyTimers.h"
#include "platform/DateStyle.h"
#include "platform/ManualQueue.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using tessera::console::SessionKeyExpiry;
using tessera::console::SessionKeyWindowTimer;

TEST(SessionKeyTimers, AKeyExpiresAfterItsLifetimeAndANewKeyStartsAfresh) {
    auto queue = platform::ManualQueue::create(QStringLiteral("keys"));
    SessionKeyExpiry expiry(queue);
    int expirations = 0;
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(15, 4, 5));
    EXPECT_EQ(expiry.start(now, SessionKeyExpiry::DefaultLifetime, [&] { ++expirations; }), now.addSecs(600));
    EXPECT_EQ(SessionKeyExpiry::expiryText(now.addSecs(600)), platform::longDateMediumTimeText(now.addSecs(600)));

    // A refresh at minute 5: the key turns at minute 15, not 10.
    queue->advance(5min);
    expiry.start(now.addSecs(300), SessionKeyExpiry::DefaultLifetime, [&] { ++expirations; });
    queue->advance(5min);
    EXPECT_EQ(expirations, 0);
    EXPECT_FALSE(expiry.isExpired());
    queue->advance(5min);
    EXPECT_EQ(expirations, 1);
    EXPECT_TRUE(expiry.isExpired());

    // A lifetime of one minute; a new key clears the mark.
    expiry.start(now, 1min, [&] { ++expirations; });
    EXPECT_FALSE(expiry.isExpired());
    queue->advance(59s);
    EXPECT_EQ(expirations, 1);
    queue->advance(1s);
    EXPECT_EQ(expirations, 2);
    expiry.start(now, 1min, [&] { ++expirations; });
    expiry.cancel();
    queue->advance(2min);
    EXPECT_EQ(expirations, 2);
}

TEST(SessionKeyTimers, TheWindowComesBackUnlessTheConsoleRunsOrARefreshCancels) {
    auto queue = platform::ManualQueue::create(QStringLiteral("window"));
    SessionKeyWindowTimer timer(queue);
    int fronts = 0;
    EXPECT_FALSE(timer.arm(true, SessionKeyWindowTimer::DefaultDelay, [&] { ++fronts; }));
    EXPECT_FALSE(timer.isArmed());
    EXPECT_TRUE(timer.arm(false, SessionKeyWindowTimer::DefaultDelay, [&] { ++fronts; }));
    queue->advance(9s);
    EXPECT_EQ(fronts, 0);
    queue->advance(1s);
    EXPECT_EQ(fronts, 1);
    EXPECT_FALSE(timer.isArmed());
    timer.arm(false, 10s, [&] { ++fronts; });
    timer.cancel();
    queue->advance(20s);
    EXPECT_EQ(fronts, 1);
}

} // namespace
