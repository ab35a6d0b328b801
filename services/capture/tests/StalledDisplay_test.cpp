// The capture service on an X server of its own, which stalls (stopped as a
// frozen display is) while a window of it is recorded.
#include "LTScreenRecorderHelper.h"
#include "LTScreenRecorderHelperDelegate.h"
#include "LTScreenRecorderProcessor.h"

#include "platform/Paths.h"
#include "platform/Value.h"
#include "platform/ipc/ServiceRegistry.h"
#include "testing/BuildPaths.h"
#include "testing/MediaProbe.h"
#include "testing/TemporaryHome.h"
#include "testing/VirtualDisplay.h"
#include "testing/Waiting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <mutex>

using testing_support::Slot;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

class Caller final : public LTScreenRecorderHelperDelegate {
public:
    void recordingStatusNotification(bool recording) override {
        std::lock_guard lock(mutex);
        status = recording;
    }
    void updateUserEvent(const QVariantMap&, const platform::OptionalError&) override {}
    std::optional<bool> lastStatus() const {
        std::lock_guard lock(mutex);
        return status;
    }
    mutable std::mutex mutex;
    std::optional<bool> status;
};

// A plain window of the display, painted one colour at a time.
class PaintedWindow {
public:
    explicit PaintedWindow(const QString& display) {
        connection_ = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection_, window_);
        paint(0xc03020);
    }
    ~PaintedWindow() { xcb_disconnect(connection_); }
    void paint(quint32 rgb) {
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
        // The round trip makes the paint reach the server before the answer.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    quint32 id() const { return window_; }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
};

QImage colour(quint32 rgb) {
    QImage image(16, 12, QImage::Format_RGB888);
    image.fill(QColor(QRgb(rgb)));
    return image;
}

} // namespace

// The display stalls for some seconds: the picture the service was taking
// waits for it, and the movie holds the frame before the stall for as long as
// it lasted, so that it keeps the real time of the recording.
TEST(StalledDisplay, TheMovieHoldsTheFrameBeforeTheStallForAsLongAsItLasted) {
    testing_support::TemporaryHome home;
    const testing_support::VirtualDisplay display(QSize(640, 480));
    ASSERT_TRUE(display.isRunning()) << display.problem().toStdString();
    // The service started on demand takes this process's display.
    const QByteArray previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.name().toLocal8Bit());
    platform::ipc::ServiceRegistry::shared().registerService(
        LTScreenRecorder::ServiceName, testing_support::besideProgram(QStringLiteral(LTSCREENRECORDER_EXECUTABLE)));
    PaintedWindow window(display.name());
    const QString folder = platform::Paths::userLibrary() + QStringLiteral("/Application Support/Tessera/Metadata");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString partial = QDir(folder).filePath(QStringLiteral("stalled.MOV.part"));

    const auto caller = std::make_shared<Caller>();
    const auto helper = LTScreenRecorderHelper::init();
    helper->registerDelegate(caller);
    auto reply = std::make_shared<Slot<platform::OptionalError>>();
    helper->startRecording(window.id(),
                           {{QStringLiteral("ScreenRecordingPath"), folder},
                            {QStringLiteral("ScreenRecordingFilename"), QStringLiteral("stalled")},
                            {QStringLiteral("AVVideoCodecKey"), QStringLiteral("JPEG")},
                            {QStringLiteral("AVVideoCleanApertureWidthKey"), platform::number(qint64(320))},
                            {QStringLiteral("AVVideoCleanApertureHeightKey"), platform::number(qint64(240))},
                            {QStringLiteral("Rec_MinspaceRequired"), platform::number(qint64(1))}},
                           [reply](const platform::OptionalError& error) { reply->put(error); });
    const auto answer = reply->wait(30s);
    ASSERT_TRUE(answer) << "no answer";
    ASSERT_FALSE(*answer) << (*answer)->domain().toStdString();
    QElapsedTimer recorded;
    recorded.start();
    ASSERT_TRUE(waitUntil([&] { return testing_support::completeFragments(partial) >= 5; }, 30s));
    window.paint(0x30a040);
    const int beforeStall = testing_support::completeFragments(partial);
    ASSERT_TRUE(waitUntil([&] { return testing_support::completeFragments(partial) >= beforeStall + 5; }, 30s));

    // The display stalls: its clients wait for it, and so does the service.
    constexpr auto Stall = 6s;
    ASSERT_EQ(::kill(pid_t(display.processId()), SIGSTOP), 0);
    QElapsedTimer stalled;
    stalled.start();
    waitUntil([&] { return stalled.elapsed() >= qint64(std::chrono::milliseconds(Stall).count()); }, 2 * Stall);
    ::kill(pid_t(display.processId()), SIGCONT);
    const double stallSeconds = double(stalled.elapsed()) / 1000.0;
    window.paint(0x2a6f97);
    // The window after the stall reaches the movie, which a busy machine may
    // take a while to show: five more fragments, the last showing it.
    const int afterStall = testing_support::completeFragments(partial);
    QString seen;
    const auto showsTheWindowAfterTheStall = [&] {
        const int fragments = testing_support::completeFragments(partial);
        if (fragments < afterStall + 5)
            return false;
        QString problem;
        const auto sofar = testing_support::decodeFrames(partial, QSize(16, 12), &problem);
        seen = QStringLiteral("%1 fragments (%2 at the stall's end), ").arg(fragments).arg(afterStall);
        if (!sofar || sofar->isEmpty()) {
            seen += QStringLiteral("no frames: ") + problem;
            return false;
        }
        seen += QStringLiteral("%1 frames, the last %2 from the blue, %3 from the green")
                    .arg(sofar->size())
                    .arg(testing_support::pictureDistance(sofar->last().picture, colour(0x2a6f97)))
                    .arg(testing_support::pictureDistance(sofar->last().picture, colour(0x30a040)));
        return testing_support::pictureDistance(sofar->last().picture, colour(0x2a6f97)) < 10;
    };
    ASSERT_TRUE(waitUntil(showsTheWindowAfterTheStall, 30s))
        << "the window after the stall is not recorded: " << seen.toStdString();
    helper->stopRecording();
    const double span = double(recorded.elapsed()) / 1000.0;
    ASSERT_TRUE(waitUntil([&] { return caller->lastStatus() == false; }, 30s));
    platform::ipc::ServiceRegistry::shared().unregisterService(LTScreenRecorder::ServiceName);
    qputenv("DISPLAY", previousDisplay);

    QString problem;
    const auto frames = testing_support::decodeFrames(QDir(folder).filePath(QStringLiteral("stalled.MOV")), QSize(16, 12), &problem);
    ASSERT_TRUE(frames) << problem.toStdString();
    // The movie lasts as long as the recording (from the start's answer to the stop).
    EXPECT_NEAR(double(frames->size()) * 0.2, span, 1.0) << frames->size() << " frames";
    // The green of the last frame before the stall is held through it, up to the blue after it.
    qsizetype green = 0;
    qsizetype longestGreen = 0;
    for (const auto& frame : *frames) {
        if (testing_support::pictureDistance(frame.picture, colour(0x30a040)) < 10)
            longestGreen = std::max(longestGreen, ++green);
        else
            green = 0;
    }
    EXPECT_GE(double(longestGreen) * 0.2, stallSeconds) << "the frame before the stall is held through it";
    EXPECT_LT(testing_support::pictureDistance(frames->last().picture, colour(0x2a6f97)), 10) << "the window after the stall";
}
