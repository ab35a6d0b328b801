// The advisor's screens described for the log: one, two and three screens,
// the arrangement of two, and the coordinates alone.

#include "app/foundation/TSDisplayDetails.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/gui/FakeScreens.h"

#include <gtest/gtest.h>

using namespace tessera;
using platform::Screen;

namespace {

const QString Prefix = QStringLiteral("Anonymous Display Setting modelIdentfier=");

class DisplayDetailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine->setHardwareModel(QStringLiteral("MacBookPro18,3"));
        platform::MachineIdentity::setShared(machine);
        platform::Screens::setShared(screens);
        TSDisplayDetails::resetDisplayDetailsForTesting();
    }
    void TearDown() override {
        TSDisplayDetails::resetDisplayDetailsForTesting();
        platform::Screens::setShared(nullptr);
        platform::MachineIdentity::setShared(nullptr);
    }

    static std::shared_ptr<TSDisplayDetails> details() { return TSDisplayDetails::displayDetails(); }

    std::shared_ptr<platform::FakeMachineIdentity> machine = std::make_shared<platform::FakeMachineIdentity>();
    std::shared_ptr<platform::FakeScreens> screens = std::make_shared<platform::FakeScreens>();
};

Screen screen(const char* name, qreal x, qreal y, qreal width, qreal height, const char* product = "") {
    return {QString::fromUtf8(name), QRectF(x, y, width, height), QString::fromUtf8(product)};
}

} // namespace

TEST_F(DisplayDetailsTest, OneScreen) {
    const Screen only = screen("eDP-1", 0, 0, 1440, 900);
    screens->setScreens({only});
    EXPECT_EQ(details()->advisorDisplayDetails(only),
              Prefix + QStringLiteral("MacBookPro183 totalScreens=1 coordinates=0_0_1440_900"));
    EXPECT_EQ(details()->advisorScreenCoordinates(only), QStringLiteral("0_0_1440_900"));
    EXPECT_EQ(details()->advisorScreenCoordinates(std::nullopt), QStringLiteral("Not Available"));
    EXPECT_EQ(details()->screenIndexForScreen(only), 0);
}

TEST_F(DisplayDetailsTest, TwoScreensNeedTheirArrangement) {
    const Screen first = screen("eDP-1", 0, 0, 1440, 900);
    const Screen second = screen("DP-1", 1440, 0, 1440, 900, "Studio Display");
    screens->setScreens({first, second});
    EXPECT_EQ(details()->screenAlignment(), TSScreenAlignment::Unknown);
    EXPECT_EQ(details()->advisorDisplayDetails(first), std::nullopt);
    EXPECT_EQ(details()->advisorScreenCoordinates(first), QString());

    EXPECT_EQ(details()->screenIndexForScreen(second), 2);
    EXPECT_EQ(details()->screenAlignment(), TSScreenAlignment::SecondOnRight);
    EXPECT_EQ(details()->screenIndexForScreen(first), 1);
    EXPECT_EQ(details()->advisorDisplayDetails(first),
              Prefix + QStringLiteral("MacBookPro183_StudioDisplay totalScreens=2 arrangement=right "
                                      "coordinates=0_0_1440_900X1440_0_1440_900 "
                                      "x1=0 y1=0 w1=1440 h1=900 x2=1440 y2=0 w2=1440 h2=900"));
    EXPECT_EQ(details()->advisorScreenCoordinates(second), QStringLiteral("0_0_1440_900X1440_0_1440_900"));
    EXPECT_EQ(details()->advisorDisplayDetails(screen("HDMI-1", 0, 0, 800, 600)), std::nullopt);  // neither
    EXPECT_EQ(details()->advisorDisplayDetails(std::nullopt), std::nullopt);
}

// Where the second screen lies decides the arrangement, which screen is
// described first, and each screen's position.
TEST_F(DisplayDetailsTest, Arrangements) {
    struct Row {
        const char* name;
        Screen second;
        TSScreenAlignment alignment;
        int firstIndex;
        int secondIndex;
        const char* coordinates;
    } rows[] = {
        {"right", screen("DP-1", 1440, 0, 1920, 1080), TSScreenAlignment::SecondOnRight, 1, 2,
         "0_0_1440_900X1440_0_1920_1080"},
        {"left", screen("DP-1", -1920, 0, 1920, 1080), TSScreenAlignment::SecondOnLeft, 2, 1,
         "-1920_0_1920_1080X0_0_1440_900"},
        {"below", screen("DP-1", 0, -1080, 1920, 1080), TSScreenAlignment::SecondBelow, 1, 2,
         "0_0_1440_900X0_-1080_1920_1080"},
        {"above", screen("DP-1", 100, 900, 1920, 1080), TSScreenAlignment::SecondAbove, 1, 2,
         "100_900_1920_1080X0_0_1440_900"},
        {"apart", screen("DP-1", 3000, 500, 1920, 1080), TSScreenAlignment::Unknown, 0, 0, ""},
    };
    const Screen first = screen("eDP-1", 0, 0, 1440, 900);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        screens->setScreens({first, row.second});
        EXPECT_EQ(details()->screenIndexForScreen(row.second), row.secondIndex);
        EXPECT_EQ(details()->screenAlignment(), row.alignment);
        EXPECT_EQ(details()->screenIndexForScreen(first), row.firstIndex);
        EXPECT_EQ(details()->advisorScreenCoordinates(first), QString::fromUtf8(row.coordinates));
    }
    screens->setScreens({first, rows[1].second});
    details()->screenIndexForScreen(first);
    const std::optional<QString> left = details()->advisorDisplayDetails(first);
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->contains(QStringLiteral(" arrangement=right ")));
    EXPECT_TRUE(left->endsWith(QStringLiteral("x1=-1920 y1=0 w1=1920 h1=1080 x2=0 y2=0 w2=1440 h2=900")));
    screens->setScreens({first, rows[3].second});
    details()->screenIndexForScreen(first);
    EXPECT_TRUE(details()->advisorDisplayDetails(first)->contains(QStringLiteral(" arrangement=top ")));
}

TEST_F(DisplayDetailsTest, ThreeScreens) {
    const Screen a = screen("eDP-1", 0, 0, 1440, 900);
    const Screen b = screen("DP-1", 1440, 0, 1920, 1080);
    const Screen c = screen("DP-2", -1920, 0, 1920, 1080);
    screens->setScreens({a, b, c});
    EXPECT_EQ(details()->screenIndexForScreen(b), 0);
    EXPECT_EQ(details()->advisorDisplayDetails(a),
              Prefix + QStringLiteral("MacBookPro183_MacBookPro183_MacBookPro183 totalScreens=3 "
                                      "coordinates=0_0_1440_900X1440_0_1920_1080X-1920_0_1920_1080"));
    EXPECT_EQ(details()->advisorScreenCoordinates(c), QStringLiteral("0_0_1440_900X1440_0_1920_1080X-1920_0_1920_1080"));
}

TEST(ScreenAlignment, RawValues) {
    for (int raw = 0; raw <= 4; ++raw)
        EXPECT_EQ(screenAlignmentFromRawValue(raw), static_cast<TSScreenAlignment>(raw));
    EXPECT_EQ(screenAlignmentFromRawValue(5), std::nullopt);
    EXPECT_EQ(screenAlignmentFromRawValue(-1), std::nullopt);
}
