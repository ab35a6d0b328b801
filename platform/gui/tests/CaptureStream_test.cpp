// Capture streams over the synthetic windows, in virtual time.
#include "platform/ManualQueue.h"
#include "platform/gui/SyntheticWindowCapture.h"

#include <QList>

#include <gtest/gtest.h>

#include <mutex>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Output and delegate in one, so that a test finds frames and errors in one place. The mutex
// guards both lists during the callbacks.
class Receiver final : public CaptureStreamOutput, public CaptureStreamDelegate {
public:
    void streamDidOutputFrame(CaptureStream&, CapturedFrame frame, StreamOutputType) override {
        std::lock_guard lock(mutex);
        frames.append(frame);
    }
    void streamDidStopWithError(CaptureStream&, const Error& error) override {
        std::lock_guard lock(mutex);
        stops.append(error);
    }
    // Leaves the list empty, so each call gives only the frames since the last one.
    QList<CapturedFrame> takeFrames() {
        std::lock_guard lock(mutex);
        return std::exchange(frames, {});
    }

    std::mutex mutex;
    QList<CapturedFrame> frames;
    QList<Error> stops;
};

// One stream over the synthetic window 7, driven by two queues: captureQueue takes the pictures
// and outputs delivers them. A frame reaches the receiver only when the test runs outputs, which
// lets it play a slow consumer.
class CaptureStreamTest : public testing::Test {
protected:
    void SetUp() override {
        capture->addWindow({7, QSize(80, 60), Qt::darkCyan, std::nullopt});
        ASSERT_TRUE(stream->addStreamOutput(receiver, StreamOutputType::Screen, outputs));
    }

    // The start's outcome (the completion must have run).
    OptionalError start() {
        return finished([&](CaptureStream::Completion completion) { stream->startCapture(std::move(completion)); });
    }
    // Starts the operation, runs the capture queue until idle and returns what the completion was
    // given. The completion writes to locals by reference, so it must have run before this
    // returns.
    OptionalError finished(const std::function<void(CaptureStream::Completion)>& operation) {
        bool called = false;
        OptionalError result;
        operation([&](const OptionalError& error) {
            called = true;
            result = error;
        });
        captureQueue->runUntilIdle();
        EXPECT_TRUE(called);
        return result;
    }

    // Twice the window's 80x60 each way, so a frame's size tells whether the configured size or
    // the window's was used.
    CaptureStreamConfiguration configuration() const {
        CaptureStreamConfiguration result;
        result.width = 160;
        result.height = 120;
        result.minimumFrameInterval = 200ms;
        result.queueDepth = 2;
        return result;
    }

    // The order of these members matters: capture takes captureQueue, and stream is made from
    // capture and receiver.
    std::shared_ptr<ManualQueue> captureQueue = ManualQueue::create(QStringLiteral("capture"));
    std::shared_ptr<ManualQueue> outputs = ManualQueue::create(QStringLiteral("outputs"));
    std::shared_ptr<SyntheticWindowCapture> capture = std::make_shared<SyntheticWindowCapture>(captureQueue);
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    std::shared_ptr<CaptureStream> stream =
        capture->makeStream({7, QRectF(0, 0, 80, 60), std::nullopt, true}, configuration(), receiver);
};

} // namespace

TEST_F(CaptureStreamTest, FramesComeOncePerIntervalAtTheConfiguredSizeAndNeverMoreThanTheQueueDepthWait) {
    const auto origin = captureQueue->clock().monotonic();
    ASSERT_EQ(start(), std::nullopt);
    EXPECT_TRUE(stream->isCapturing());

    // Nobody takes the frames: after two waiting, pictures are no longer taken.
    captureQueue->advance(1s);
    // One second at 200 ms has room for pictures at 0, 200, 400 and so on, but the queue depth of
    // 2 stops it after two.
    EXPECT_EQ(capture->picturesTaken(7), 2);
    outputs->runUntilIdle();
    QList<CapturedFrame> frames = receiver->takeFrames();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0].presentationTime - origin, 0ms);
    EXPECT_EQ(frames[1].presentationTime - origin, 200ms);
    EXPECT_EQ(frames[0].image.size(), QSize(160, 120));
    EXPECT_EQ(frames[0].status, FrameStatus::Complete);
    EXPECT_NE(frames[0].image, frames[1].image);  // the bar moved

    // Taken as they come: one every 200 ms.
    for (int i = 0; i < 5; ++i) {
        // Running outputs after each step frees the place in the queue, so each of the five steps
        // yields one frame.
        captureQueue->advance(200ms);
        outputs->runUntilIdle();
    }
    frames = receiver->takeFrames();
    ASSERT_EQ(frames.size(), 5);
    for (int i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].presentationTime - frames[i - 1].presentationTime, 200ms);

    EXPECT_EQ(finished([&](auto completion) { stream->stopCapture(std::move(completion)); }), std::nullopt);
    EXPECT_FALSE(stream->isCapturing());
    // Time goes on after the stop, to show that no picture is still scheduled.
    captureQueue->advance(1s);
    outputs->runUntilIdle();
    EXPECT_TRUE(receiver->takeFrames().isEmpty());
}

TEST_F(CaptureStreamTest, AClosedWindowStopsTheStreamWithAnError) {
    ASSERT_EQ(start(), std::nullopt);
    captureQueue->advance(200ms);
    outputs->runUntilIdle();
    capture->closeWindow(7);
    // The closed window is noticed when the next picture is due, hence one more interval. The
    // error arrives although outputs is not run, so it does not wait behind the frames.
    captureQueue->advance(200ms);
    ASSERT_EQ(receiver->stops.size(), 1);
    EXPECT_EQ(receiver->stops[0].domain(), WindowCapture::ErrorDomain);
    EXPECT_FALSE(stream->isCapturing());
    // More time must not report the same error again.
    captureQueue->advance(1s);
    EXPECT_EQ(receiver->stops.size(), 1);

    // Stopping what stopped by itself succeeds.
    EXPECT_EQ(finished([&](auto completion) { stream->stopCapture(std::move(completion)); }), std::nullopt);
}

TEST_F(CaptureStreamTest, AStartIsRefusedWhileCapturingAndWithoutAnOutput) {
    ASSERT_EQ(start(), std::nullopt);
    const OptionalError again = start();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code(), CaptureStream::AlreadyStarted);

    // Made like the fixture's stream, but without addStreamOutput.
    const auto bare = capture->makeStream({7, QRectF(0, 0, 80, 60), std::nullopt, true}, configuration(), receiver);
    const OptionalError refused = finished([&](auto completion) { bare->startCapture(std::move(completion)); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), CaptureStream::NoOutput);
}

TEST_F(CaptureStreamTest, AFrameWaitingOnTheOutputsQueueKeepsNothingAliveOnceTheStreamIsGone) {
    ASSERT_EQ(start(), std::nullopt);
    ASSERT_EQ(outputs->pendingCount(), 1u);  // the first frame, not yet taken
    // A waiting frame sits in the outputs queue. If it kept the stream alive, and the stream the
    // queue, the three would hold each other; the weak pointer shows whether the queue is really
    // released.
    const std::weak_ptr<ManualQueue> outputQueue = outputs;
    outputs.reset();
    stream.reset();
    EXPECT_TRUE(outputQueue.expired());
}

TEST(SyntheticWindowCaptureTest, ContentScopesChooseTheWindows) {
    SyntheticWindowCapture capture;
    // Window 1 is shown and has no owner, which this capture counts as the current process; window
    // 2 is the same but off the screen; window 3 belongs to process 1.
    capture.addWindow({1, QSize(10, 10), Qt::red, std::nullopt});
    capture.addWindow({2, QSize(10, 10), Qt::red, std::nullopt, false});
    capture.addWindow({3, QSize(10, 10), Qt::red, WindowOwner{1, QStringLiteral("com.example.other"), {}}});
    const auto ids = [&](WindowCapture::ContentScope scope) {
        QList<quint32> result;
        const auto content = capture.shareableContent(scope);
        for (const ShareableWindow& window : content->windows)
            result.append(window.windowID);
        return result;
    };
    // Window 2 is listed here although it is off the screen, and is missing from the on-screen
    // list, which has window 3 instead.
    EXPECT_EQ(ids(WindowCapture::ContentScope::CurrentProcess), (QList<quint32>{1, 2}));
    EXPECT_EQ(ids(WindowCapture::ContentScope::OnScreenWindows), (QList<quint32>{1, 3}));
    EXPECT_EQ(ids(WindowCapture::ContentScope::AllWindows), (QList<quint32>{1, 2, 3}));
}
