// The termination sequence: the application's answer decides whether and
// when the application quits.
#include "platform/Application.h"

#include "platform/Queue.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

using platform::Application;
using testing_support::waitUntil;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::setShouldTerminateHandler([this] {
            ++asked;
            return answer;
        });
        Application::setWillTerminateHandler([this] { ++willTerminate; });
    }
    void TearDown() override {
        Application::setShouldTerminateHandler(nullptr);
        Application::setWillTerminateHandler(nullptr);
    }

    Application::TerminateReply answer = Application::TerminateReply::Later;
    int asked = 0;
    int willTerminate = 0;
};

// One process: the sequence ends once, so the cases run in order.
TEST_F(ApplicationTest, LaterWaitsForTheReplyAndCancelKeepsRunning) {
    answer = Application::TerminateReply::Cancel;
    Application::terminate();
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));

    answer = Application::TerminateReply::Later;
    Application::terminate();
    ASSERT_TRUE(waitUntil([&] { return asked == 2; }));
    // While the answer waits, another request is not asked again.
    Application::terminate();
    Application::replyToApplicationShouldTerminate(false);
    Application::terminate();
    ASSERT_TRUE(waitUntil([&] { return asked == 3; }));
    EXPECT_EQ(willTerminate, 0);

    Application::replyToApplicationShouldTerminate(true);
    ASSERT_TRUE(waitUntil([&] { return willTerminate == 1; }));
    // A reply without a waiting answer, or a second request, ends nothing twice.
    Application::replyToApplicationShouldTerminate(true);
    Application::terminate();
    Application::terminate();
    bool drained = false;
    platform::Queue::main()->async([&] { drained = true; });
    ASSERT_TRUE(waitUntil([&] { return drained; }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(willTerminate, 1);
}

} // namespace
