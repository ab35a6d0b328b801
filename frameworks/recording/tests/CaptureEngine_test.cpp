// The window capture engine over synthetic windows in virtual time, the time
// stamp, and the window screenshots.
#include "NarwhalLogger.h"
#include "NarwhalTypes.h"
#include "QSRScreenshotManager.h"
#include "ScreenCaptureEngine.h"

#include "NarwhalTestSupport.h"

#include "testing/Waiting.h"

#include <QRegularExpression>

using namespace narwhal_test;
using platform::CapturedFrame;
using platform::OptionalError;
using testing_support::Slot;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

class FrameCollector final : public ScreenCaptureDelegate {
public:
    void didOutputSampleBuffer(const CapturedFrame& frame) override {
        std::lock_guard lock(mutex);
        frames.append(frame);
    }
    void didOutputCGImage(const QImage& image) override {
        std::lock_guard lock(mutex);
        unstamped.append(image);
    }
    void captureEngineDidStop(const platform::Error& error) override {
        std::lock_guard lock(mutex);
        stops.append(error);
    }
    int frameCount() const {
        std::lock_guard lock(mutex);
        return frames.size();
    }
    mutable std::mutex mutex;
    QList<CapturedFrame> frames;
    QList<QImage> unstamped;
    QList<platform::Error> stops;
};

class CaptureEngineTest : public NarwhalTest {
protected:
    CaptureEngineTest() {
        windows->addWindow({8, QSize(100, 50), Qt::darkRed, std::nullopt});
        windows->addWindow({9, QSize(100, 50), Qt::darkRed,
                            platform::WindowOwner{1, QStringLiteral("com.example.other"), QStringLiteral("Other")}});
        engine->setLogger(logger);
    }
    // Frames still being stamped finish while the test's objects live.
    void TearDown() override { engine->videoSampleBufferQueue()->sync([] {}); }

    OptionalError run(const std::function<void(ScreenCaptureEngine::Completion)>& operation) {
        Slot<OptionalError> result;
        operation([&](const OptionalError& error) { result.put(error); });
        EXPECT_TRUE(settle([&] { return result.isSet(); }));
        return result.wait().value_or(OptionalError());
    }
    OptionalError start(quint32 window) {
        return run([&](auto completion) { engine->startWindowCapture(window, std::move(completion)); });
    }
    OptionalError stop() {
        return run([&](auto completion) { engine->stopWindowCapture(std::move(completion)); });
    }

    std::shared_ptr<NarwhalLogger> logger = std::make_shared<NarwhalLogger>(delegate, QStringLiteral("s-1"));
    std::shared_ptr<FrameCollector> collector = std::make_shared<FrameCollector>();
    std::shared_ptr<ScreenCaptureEngine> engine =
        ScreenCaptureEngine::init(ScreenCaptureEngineConfiguration{5, 5}, collector, runtime().clock);
};

} // namespace

TEST_F(CaptureEngineTest, FramesComeAtTwiceTheWindowsSizeStampedWithTheirCaptureTime) {
    ASSERT_EQ(start(7), std::nullopt);
    EXPECT_TRUE(engine->isCaptureEngineStarted());
    const auto configuration = engine->streamConfiguration();
    EXPECT_EQ(configuration.width, 320);
    EXPECT_EQ(configuration.height, 240);
    EXPECT_EQ(configuration.minimumFrameInterval, 200ms);
    EXPECT_EQ(configuration.queueDepth, 5);
    EXPECT_FALSE(configuration.includeChildWindows);
    EXPECT_TRUE(delegate->logged(QStringLiteral("Not including child window"), 1));

    for (int i = 1; i < 3; ++i)
        clock->advance(200ms);
    ASSERT_TRUE(waitUntil([&] { return collector->frameCount() == 3; }));
    std::lock_guard lock(collector->mutex);
    for (int i = 0; i < 3; ++i) {
        const CapturedFrame& frame = collector->frames[i];
        EXPECT_EQ(frame.image.size(), QSize(320, 240));
        EXPECT_EQ(frame.presentationTime - collector->frames[0].presentationTime, i * 200ms);
        // The stamp is dark where the picture was not.
        const QImage& before = collector->unstamped[i];
        const int y = 240 - 100 - 5;
        EXPECT_NE(frame.image.pixel(160, y), before.pixel(160, y));
        EXPECT_LT(qGray(frame.image.pixel(5, y)) - qGray(before.pixel(5, y)), 1);
    }
}

TEST_F(CaptureEngineTest, StartRulesWindowsOfOtherApplicationsAndTheFirstChoice) {
    // Another application's window is not ours: nothing is captured, and the
    // start still succeeds.
    EXPECT_EQ(start(9), std::nullopt);
    EXPECT_FALSE(engine->isCaptureEngineStarted());
    EXPECT_TRUE(delegate->logged(QStringLiteral("No window to capture."), 0));
    EXPECT_TRUE(delegate->logged(QStringLiteral("No window found to be captured with window id=9"), 0));
    EXPECT_EQ(engine->availableWindows().size(), 2);

    ASSERT_EQ(start(7), std::nullopt);
    const OptionalError again = start(7);
    ASSERT_TRUE(again);
    EXPECT_TRUE(NarwhalErrors::isCase(*again, NarwhalErrors::captureEngineError));
    EXPECT_EQ(NarwhalErrors::message(*again), QStringLiteral("Capture engine already started"));

    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_FALSE(engine->isCaptureEngineStarted());
    // The first window found stays the one captured.
    ASSERT_EQ(start(8), std::nullopt);
    EXPECT_EQ(engine->selectedWindow()->windowID, 7u);
    EXPECT_EQ(engine->streamConfiguration().width, 320);

    // A stop without a stream succeeds too.
    const auto idle = ScreenCaptureEngine::init(std::nullopt, collector);
    Slot<OptionalError> stopped;
    idle->stopWindowCapture([&](const OptionalError& error) { stopped.put(error); });
    EXPECT_EQ(stopped.wait(), std::optional<OptionalError>(OptionalError()));
}

TEST_F(CaptureEngineTest, AWindowClosedOnScreenStopsTheFramesAndTellsTheDelegate) {
    ASSERT_EQ(start(7), std::nullopt);
    windows->closeWindow(7);
    clock->advance(200ms);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(collector->mutex);
        return !collector->stops.isEmpty();
    }));
    EXPECT_TRUE(delegate->logged(QStringLiteral("Screen capture engine stopped with error=The window is gone"), 0));
    // Until a stop, the engine counts as started.
    EXPECT_TRUE(engine->isCaptureEngineStarted());
    EXPECT_EQ(stop(), std::nullopt);
    EXPECT_FALSE(engine->isCaptureEngineStarted());
}

TEST_F(CaptureEngineTest, FramesThatCannotBeUsedAreDroppedWithTheirLine) {
    struct Case {
        const char* what;
        CapturedFrame frame;
        const char* line;
    };
    CapturedFrame invalid{QImage(4, 4, QImage::Format_RGB32), 0ns, platform::FrameStatus::Complete, false};
    CapturedFrame bare{QImage(4, 4, QImage::Format_RGB32), 0ns, std::nullopt};
    CapturedFrame idle{QImage(4, 4, QImage::Format_RGB32), 0ns, platform::FrameStatus::Idle};
    CapturedFrame empty{QImage(), 0ns, platform::FrameStatus::Complete};
    const Case cases[] = {
        {"invalid", invalid, "stream(_:didOutputSampleBuffer:of:) Sample Buffer is invalid. Returning early."},
        {"without attachments", bare,
         "stream(_:didOutputSampleBuffer:of:) Array of metadata attachments could not be retrieved from the sample buffer. Returning early."},
        {"idle", idle, "stream(_:didOutputSampleBuffer:of:) Incomplete frame. Returning early."},
        {"without picture", empty,
         "stream(_:didOutputSampleBuffer:of:) The image buffer could not be retrieved from the sample buffer. Returning early."},
    };
    const auto stream = platform::CaptureStream::create([] { return QImage(); }, {}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine->streamDidOutputFrame(*stream, c.frame, platform::StreamOutputType::Screen);
        EXPECT_TRUE(delegate->logged(QLatin1String(c.line), 0));
    }
    EXPECT_EQ(collector->frameCount(), 0);
}

TEST(TimeStamp, TextAndPlace) {
    const QString text = ScreenCaptureEngine::timeStampText(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dGMT([+-]\\d\\d:\\d\\d)?$"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(ScreenCaptureEngine::timeStampPosition(QSize(1600, 1200), QSize(600, 60)), QPointF(500, 100));
    const QImage stamp = ScreenCaptureEngine::timeStampImage(text);
    ASSERT_FALSE(stamp.isNull());
    EXPECT_GE(stamp.height(), 60);  // the minimum line height, three times over
    EXPECT_EQ(qAlpha(stamp.pixel(0, 0)), 204);
}

TEST_F(CaptureEngineTest, ScreenshotsOfAWindowAndTheirFailures) {
    windows->addWindow({10, QSize(800, 600), Qt::darkGreen, std::nullopt});
    Slot<platform::Expected<QImage>> shot;
    QSRScreenshotManager::captureScreenshotOfWindow(10, [&](const auto& image) { shot.put(image); });
    const auto image = shot.wait();
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->size(), QSize(800, 600));

    Slot<platform::Expected<QImage>> missing;
    QSRScreenshotManager::captureScreenshotOfWindow(99, [&](const auto& image) { missing.put(image); });
    const auto failed = missing.wait();
    ASSERT_TRUE(failed && !*failed);
    EXPECT_TRUE(NarwhalErrors::isCase(failed->error(), NarwhalErrors::screenshotError));
    EXPECT_TRUE(NarwhalErrors::message(failed->error()).startsWith(QLatin1String("Error occurred while capturing screenshot,error=")));
    EXPECT_TRUE(NarwhalErrors::message(failed->error()).contains(QLatin1String("No shareable content found for image capture.")));

    struct Answer {
        QImage image;
        OptionalError error;
    };
    const auto handlerForm = [&](quint32 window) {
        Slot<Answer> answer;
        QSRScreenshotManager::captureScreenshot(window, [&](const QImage& image, const OptionalError& error) {
            answer.put({image, error});
        });
        return answer.wait().value();
    };
    EXPECT_EQ(handlerForm(10).image.size(), QSize(800, 600));
    EXPECT_EQ(NarwhalErrors::message(*handlerForm(99).error), QStringLiteral("No window found to capture screenshot."));
    windows->failNextContentRequest(platform::Error(QStringLiteral("content"), 1, QStringLiteral("no")));
    const Answer noContent = handlerForm(10);
    EXPECT_TRUE(noContent.image.isNull());
    EXPECT_EQ(NarwhalErrors::message(*noContent.error), QStringLiteral("No shareable content found for image capture."));
}
