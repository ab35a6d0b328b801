// The minimised window's alert and count-down, and the bring-to-front timer,
// in virtual time over a window whose sheets are held until answered or
// ended, as the window's presenter holds them.

#include "app/window/AdvisorAttention.h"
#include "platform/ManualQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tessera::AdvisorAttention;

TEST(AdvisorAttention, ATickShowsWhatIsLeftUntilOneSecondUnlessTheAdvisorAnswered) {
    using Tick = AdvisorAttention::Tick;
    const struct {
        double elapsed;
        bool answered;
        AdvisorAttention::TickDecision decision;
    } rows[] = {
        {1.01, false, {Tick::Shows, 28}},
        {27.01, false, {Tick::Shows, 2}},
        {28.01, false, {Tick::EndsTheSession, 1}},
        // A tick so late that it passes 1 ends it all the same.
        {30.5, false, {Tick::EndsTheSession, 0}},
        {1.01, true, {Tick::Stops, 28}},
        {28.01, true, {Tick::Stops, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.elapsed);
        EXPECT_EQ(AdvisorAttention::onTick(row.elapsed, row.answered), row.decision);
    }
    using Answer = AdvisorAttention::Answer;
    EXPECT_EQ(AdvisorAttention::onAnswer(platform::AlertFirstButtonReturn), Answer::GoesOn);
    EXPECT_EQ(AdvisorAttention::onAnswer(platform::AlertSecondButtonReturn), Answer::EndsTheSession);
    EXPECT_EQ(AdvisorAttention::onAnswer(platform::AlertThirdButtonReturn), Answer::Nothing) << "ended by the count-down";
    EXPECT_EQ(AdvisorAttention::onAnswer(1), Answer::Nothing) << "ended as the window comes back";
}

// A window that records what it is asked; its sheet stays until answered or
// ended, and ending it answers it with the code.
struct Window {
    bool monitoring = true;
    std::vector<std::function<void(int)>> sheets;
    std::vector<QString> texts;
    std::map<std::string, int> calls;

    AdvisorAttention::Window callbacks() {
        AdvisorAttention::Window window;
        window.liveMonitoring = [this] { return monitoring; };
        window.beginSheet = [this](const platform::Alert&, std::function<void(int)> completion) { sheets.push_back(std::move(completion)); };
        window.hasAttachedSheet = [this] { return !sheets.empty(); };
        window.endSheet = [this](int code) {
            ++calls["endSheet"];
            answer(code);
        };
        window.setInformativeText = [this](const QString& text) { texts.push_back(text); };
        window.stopSession = [this] { ++calls["stopSession"]; };
        window.closeWindow = [this] { ++calls["closeWindow"]; };
        window.bringToFront = [this] { ++calls["bringToFront"]; };
        return window;
    }
    void answer(int response) {
        if (sheets.empty())
            return;
        const auto completion = std::move(sheets.back());
        sheets.pop_back();
        completion(response);
    }
};

class AdvisorAttentionTest : public ::testing::Test {
protected:
    std::shared_ptr<platform::ManualQueue> queue = platform::ManualQueue::create();
    // The test calls the part as its queue's work, as the window does on the
    // main queue (checked builds stop on any other).
    platform::ManualQueue::AsItsWork asWork{*queue};
    Window window;
    std::shared_ptr<AdvisorAttention> attention = std::make_shared<AdvisorAttention>(window.callbacks(), queue);
};

TEST_F(AdvisorAttentionTest, AMinimisedWindowAsksAfterFiveMinutesOfMonitoringAndEndsTheSessionOnceWithoutAnAnswer) {
    window.monitoring = false;
    attention->windowWillMiniaturize();
    EXPECT_TRUE(attention->isWindowMinimized());
    EXPECT_FALSE(attention->isAlertPending()) << "nothing is timed outside monitoring";
    attention->windowDidDeminiaturize();

    window.monitoring = true;
    attention->windowWillMiniaturize();
    queue->advance(299s);
    attention->windowDidDeminiaturize();
    queue->advance(10s);
    EXPECT_TRUE(window.sheets.empty()) << "restored in time";

    attention->windowWillMiniaturize();
    attention->windowWillMiniaturize();
    queue->advance(300s);
    ASSERT_EQ(window.sheets.size(), 1u) << "one alert for a window minimised twice";
    EXPECT_FALSE(attention->isAlertPending());
    ASSERT_TRUE(attention->minimizeAlert());
    EXPECT_EQ(attention->minimizeAlert()->informativeText, AdvisorAttention::countDownText(30));
    queue->advance(28s);
    EXPECT_EQ(window.texts.size(), 28u);
    EXPECT_EQ(attention->minimizeAlert()->informativeText, AdvisorAttention::countDownText(2));
    EXPECT_EQ(window.calls["closeWindow"], 0) << "not before one second is left";
    queue->advance(1s);
    EXPECT_EQ(window.calls["endSheet"], 1);
    EXPECT_TRUE(window.sheets.empty());
    EXPECT_EQ(window.calls["stopSession"], 1);
    EXPECT_EQ(window.calls["closeWindow"], 1);
    EXPECT_FALSE(attention->minimizeAlert());
    queue->advance(60s);
    EXPECT_EQ(window.calls["closeWindow"], 1) << "the count-down is over";
    EXPECT_EQ(queue->pendingCount(), 0u);
}

TEST_F(AdvisorAttentionTest, TheAdvisorsAnswerGoesOnOrEndsTheSession) {
    for (const int response : {platform::AlertFirstButtonReturn, platform::AlertSecondButtonReturn}) {
        SCOPED_TRACE(response);
        window = Window();
        attention = std::make_shared<AdvisorAttention>(window.callbacks(), queue);
        attention->windowWillMiniaturize();
        queue->advance(305s);
        window.answer(response);
        const int ends = response == platform::AlertSecondButtonReturn ? 1 : 0;
        EXPECT_EQ(window.calls["stopSession"], ends);
        EXPECT_EQ(window.calls["closeWindow"], ends);
        EXPECT_FALSE(attention->minimizeAlert());
        // Restoring after the alert came does not touch it; the count-down is over.
        attention->windowDidDeminiaturize();
        queue->advance(60s);
        EXPECT_EQ(window.calls["endSheet"], 0);
        EXPECT_EQ(window.calls["closeWindow"], ends);
        EXPECT_EQ(window.texts.size(), 5u);
    }
}

TEST_F(AdvisorAttentionTest, TheWindowComesToTheFrontOnlyAfterATimerWasStarted) {
    EXPECT_FALSE(attention->bringsToFront());
    attention->startTimerToBringWindowFront(5s);
    EXPECT_TRUE(attention->bringsToFront());
    queue->advance(4s);
    EXPECT_EQ(window.calls["bringToFront"], 0);
    queue->advance(1s);
    EXPECT_EQ(window.calls["bringToFront"], 1);
}

TEST_F(AdvisorAttentionTest, AGoneWindowHearsNothingMore) {
    attention->windowWillMiniaturize();
    queue->advance(300s);
    attention->startTimerToBringWindowFront(5s);
    attention.reset();
    queue->advance(60s);
    EXPECT_TRUE(window.texts.empty());
    EXPECT_EQ(window.calls["closeWindow"], 0);
    EXPECT_EQ(window.calls["bringToFront"], 0);
    window.answer(platform::AlertSecondButtonReturn);
    EXPECT_EQ(window.calls["stopSession"], 0);
}

} // namespace
