// Confirmation of strings across frames, and the region of a finding's box.

#include "pii/StringTracker.h"
#include "KelvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvane;

TEST(StringTracker, ConfirmsAStringSeenInEnoughFrames) {
    StringTracker tracker;
    tracker.confidenceFrameCount = 3;
    const QStringList number{QStringLiteral("123-45-6789")};
    tracker.trackFrame(number);
    tracker.trackFrame(number);
    EXPECT_FALSE(tracker.confirmedString());
    tracker.trackFrame(number);
    EXPECT_EQ(tracker.confirmedString(), number.front());
}

TEST(StringTracker, ForgetsStringsUnseenForMoreThanSixFrames) {
    StringTracker tracker;
    tracker.trackFrame({QStringLiteral("a")});  // frame 0
    for (int frame = 1; frame <= 6; ++frame)
        tracker.trackFrame({});
    EXPECT_EQ(tracker.seenStrings().count(QStringLiteral("a")), 1u);  // after frame 6
    tracker.trackFrame({});                                          // frame 7
    EXPECT_EQ(tracker.seenStrings().count(QStringLiteral("a")), 0u);
    // The best string outlives its eviction until a reset.
    EXPECT_EQ(tracker.confirmedString(), QStringLiteral("a"));
    tracker.reset(QStringLiteral("not tracked"));
    EXPECT_FALSE(tracker.confirmedString());
    EXPECT_EQ(tracker.bestString, QString());
}

TEST(StringTracker, CountsRepeatsAndKeepsTheFirstBestOnTies) {
    StringTracker tracker;
    tracker.trackFrame({QStringLiteral("b"), QStringLiteral("b")});
    EXPECT_EQ(tracker.bestCount, 2);
    tracker.reset(QStringLiteral("b"));

    tracker.trackFrame({QStringLiteral("y"), QStringLiteral("x")});
    const QString first = tracker.bestString;
    EXPECT_EQ(tracker.bestCount, 1);
    tracker.trackFrame({QStringLiteral("y"), QStringLiteral("x")});
    EXPECT_EQ(tracker.bestString, first);  // equal counts never replace the best
    tracker.trackFrame({first == QStringLiteral("x") ? QStringLiteral("y") : QStringLiteral("x")});
    EXPECT_NE(tracker.bestString, first);
    EXPECT_EQ(tracker.bestCount, 3);
}

TEST(StringTracker, ZeroThresholdConfirmsTheEmptyBestString) {
    StringTracker tracker;
    tracker.confidenceFrameCount = 0;
    EXPECT_EQ(tracker.confirmedString(), QString());
}

TEST(StringTracker, SightingsAreLoggedWithoutTheNumber) {
    auto log = std::make_shared<test::RecordingDelegate>();
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(log);
    StringTracker tracker;
    tracker.isVisionLogsEnabled = true;
    tracker.trackFrame({QStringLiteral("4111 1111 1111 1111")});
    KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr);
    ASSERT_EQ(log->messages().size(), 1);
    EXPECT_FALSE(log->messages().front().contains(QStringLiteral("4111")));
    EXPECT_TRUE(log->messages().front().startsWith(QStringLiteral("Seen ")));
    EXPECT_TRUE(log->messages().front().endsWith(QStringLiteral(" 1 times")));
}

TEST(QuadrantDetection, MapsTheBoxCornersByTheirHalves) {
    struct Case {
        QPointF bottomLeft, topRight;
        PIIQuadrant expected;
    };
    const std::vector<Case> cases{
        {{0.6, 0.6}, {0.9, 0.9}, PIIQuadrant::TopRight},
        {{0.6, 0.6}, {0.1, 0.1}, PIIQuadrant::TopRight},  // top right corner not read
        {{0.6, 0.2}, {0.9, 0.7}, PIIQuadrant::RightHalf},
        {{0.6, 0.2}, {0.9, 0.4}, PIIQuadrant::BottomRight},
        {{0.2, 0.6}, {0.7, 0.9}, PIIQuadrant::TopHalf},
        {{0.2, 0.6}, {0.4, 0.9}, PIIQuadrant::TopLeft},
        {{0.1, 0.1}, {0.9, 0.9}, PIIQuadrant::FullScreen},
        {{0.5, 0.2}, {0.9, 0.4}, PIIQuadrant::BottomHalf},  // exactly 0.5 counts as left
        {{0.1, 0.1}, {0.4, 0.9}, PIIQuadrant::LeftHalf},
        {{0.1, 0.1}, {0.4, 0.5}, PIIQuadrant::BottomLeft},  // exactly 0.5 counts as bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(piiQuadrantDetection(c.bottomLeft, c.topRight), c.expected)
            << c.bottomLeft.x() << "," << c.bottomLeft.y() << " " << c.topRight.x() << "," << c.topRight.y();
    }
}
