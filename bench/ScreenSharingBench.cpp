// The screen-sharing view against the simulated customer device on loopback:
// from a change on the device to the changed pixels in the view's frame
// buffer (p50, p99) for a one-line change and a full 1080p change, full-screen
// updates per second, and the connection's CPU time per full-screen update;
// then the whole view: from a full 1080p change to the window drawn with it
// (p50, p99), the drawing alone, and the CPU time per update drawn. The
// waits run the event loop, blocking in it, as the application's does.
// One run, printed as text: build/bench/screen_sharing_bench [rounds]
#include "platform/IdentityMessaging.h"
#include "platform/LocalIdentityMessaging.h"
#include "platform/screensharing/RfbConnection.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <sys/resource.h>

using namespace platform::screensharing;
using Clock = std::chrono::steady_clock;

namespace {

const QString Account = QStringLiteral("bench@customers.example");

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The frame updates the connection has delivered into the frame buffer.
struct Updates {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Clock::time_point, QRect>> seen;

    void add(const QRect& rect) {
        std::lock_guard lock(mutex);
        seen.emplace_back(Clock::now(), rect);
        changed.notify_all();
    }

    // When an update covering `rect` arrived after `since`.
    std::optional<Clock::time_point> waitFor(const QRect& rect, Clock::time_point since) {
        std::unique_lock lock(mutex);
        std::optional<Clock::time_point> found;
        changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& [time, updated] : seen)
                if (time >= since && updated.contains(rect)) {
                    found = time;
                    return true;
                }
            return false;
        });
        return found;
    }
};

// Runs the event loop, waiting in it for events, until the condition holds;
// false when it did not in time.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    bool late = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { late = true; });
    timer.start(timeout);
    while (!condition()) {
        if (late)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// When the device changed its screen for the command (its clock is this one).
std::optional<Clock::time_point> changedOnDevice(testing_support::DeviceProcess& device, const QString& command) {
    const qsizetype lines = device.lines().size();
    device.command(command);
    std::optional<Clock::time_point> changed;
    runUntil([&] {
        const QStringList all = device.lines();
        for (qsizetype at = lines; at < all.size() && !changed; ++at)
            if (all[at].startsWith(QStringLiteral("changed ")))
                changed = Clock::time_point(std::chrono::nanoseconds(all[at].section(QLatin1Char(' '), 1, 1).toLongLong()));
        return changed.has_value();
    });
    return changed;
}

void report(const char* name, std::vector<double> milliseconds) {
    if (milliseconds.empty()) {
        std::printf("%-28s no samples\n", name);
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const auto at = [&](double q) { return milliseconds[std::min(milliseconds.size() - 1, size_t(q * milliseconds.size()))]; };
    std::printf("%-28s p50 %7.2f ms   p99 %7.2f ms   max %7.2f ms   (%zu samples)\n", name, at(0.5), at(0.99),
                milliseconds.back(), milliseconds.size());
}

// The device's answer; the invitation must live as long as the connection.
platform::ScreenSharingDevice acceptedDevice(std::shared_ptr<platform::ScreenSharingInvitation>& invitation) {
    testing_support::Slot<platform::InvitationNotice> notice;
    invitation = platform::IdentityMessaging::shared()->inviteToScreenSharing(
        Account, {}, [&](const platform::InvitationNotice& n) { notice.put(n); }, nullptr);
    const auto got = notice.wait();
    if (!got || got->kind != platform::InvitationNotice::Accepted) {
        std::fprintf(stderr, "the device did not accept the invitation\n");
        std::exit(1);
    }
    return got->device;
}

// Times the view's drawing: each update request of the window (the frame
// buffer view painted, the window flushed) is handled here, so that its end
// is known, with the colour of the frame it drew at one pixel.
class DrawTimes : public QObject {
public:
    explicit DrawTimes(const ScreenSharingFrameBuffer& frame) : frame_(frame) {}

    struct Draw {
        Clock::time_point end;
        double milliseconds;
        QRgb colour;
    };
    std::vector<Draw> drawn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::eventFilter(watched, event);
        const auto start = Clock::now();
        watched->removeEventFilter(this);
        watched->event(event);
        watched->installEventFilter(this);
        const auto end = Clock::now();
        drawn.push_back({end, std::chrono::duration<double, std::milli>(end - start).count(), colourAt(QPoint(5, 5))});
        return true;
    }

private:
    // One pixel of the frame as the view has it, without copying the frame.
    QRgb colourAt(QPoint point) const {
        QImage pixel(1, 1, QImage::Format_RGB32);
        QPainter painter(&pixel);
        frame_.draw(painter, QRectF(0, 0, 1, 1), QRectF(point, QSizeF(1, 1)));
        painter.end();
        return pixel.pixel(0, 0);
    }

    const ScreenSharingFrameBuffer& frame_;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    QTemporaryDir home;
    qputenv("TESSERA_HOME", home.path().toUtf8());
    platform::IdentityMessaging::setShared(std::make_shared<platform::LocalIdentityMessaging>());

    testing_support::DeviceProcess device;
    if (!device.start({QStringLiteral("--account"), Account, QStringLiteral("--size"), QStringLiteral("1920x1080")})) {
        std::fprintf(stderr, "the simulated device did not start\n");
        return 1;
    }

    // The view's connection alone: when pixels reach the frame buffer.
    {
        Updates updates;
        auto frameBuffer = std::make_shared<ScreenSharingFrameBuffer>();
        RfbConnection connection(frameBuffer, [&](const RfbEvent& event) {
            if (event.kind == RfbEvent::FrameUpdated)
                updates.add(event.rect);
        });
        std::shared_ptr<platform::ScreenSharingInvitation> invitation;
        const auto accepted = acceptedDevice(invitation);
        const auto started = Clock::now();
        connection.connectTo(accepted.host, accepted.port, accepted.password);
        if (!updates.waitFor(QRect(0, 0, 1920, 1080), started)) {
            std::fprintf(stderr, "no first frame\n");
            return 1;
        }

        std::vector<double> line;
        for (int i = 0; i < rounds; ++i) {
            const int y = 100 + (i * 7) % 900;
            const auto changed = changedOnDevice(device, QStringLiteral("line %1 #%2").arg(y).arg(0x102030 + i * 97, 6, 16, QLatin1Char('0')));
            const auto seen = changed ? updates.waitFor(QRect(0, y, 1920, 1), *changed) : std::nullopt;
            if (seen)
                line.push_back(std::chrono::duration<double, std::milli>(*seen - *changed).count());
        }
        std::vector<double> full;
        const double cpuBefore = cpuSeconds();
        const auto fullStart = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            const auto changed = changedOnDevice(device, QStringLiteral("fill #%1").arg(0x204060 + i * 131, 6, 16, QLatin1Char('0')));
            const auto seen = changed ? updates.waitFor(QRect(0, 0, 1920, 1080), *changed) : std::nullopt;
            if (seen)
                full.push_back(std::chrono::duration<double, std::milli>(*seen - *changed).count());
        }
        const double fullSeconds = std::chrono::duration<double>(Clock::now() - fullStart).count();
        const double cpu = cpuSeconds() - cpuBefore;
        std::printf("Frame buffer of %dx%d on loopback, %d rounds each\n", 1920, 1080, rounds);
        report("one-line change", line);
        report("full 1080p change", full);
        std::printf("%-28s %7.1f per second (one change at a time, device included)\n", "full-screen updates",
                    full.size() / fullSeconds);
        std::printf("%-28s %7.2f ms CPU per full-screen update (connection, this process)\n", "decoding", 1000 * cpu / rounds);
        connection.close();
        invitation->end();
    }

    // The whole view, drawing each update scaled into an 960x540 widget.
    {
        ScreenSharingView view;
        view.resize(960, 540);
        view.setShouldScaleScreen(true);
        view.show();
        view.connectToURL(Account, ScreenSharingConnectionOptions::defaultOptions());
        if (!testing_support::waitUntil([&] { return view.isConnected() && view.frameBufferView()->frameBuffer()->size() == QSize(1920, 1080); })) {
            std::fprintf(stderr, "the view did not connect\n");
            return 1;
        }
        DrawTimes draws(*view.frameBufferView()->frameBuffer());
        view.installEventFilter(&draws);
        const double cpuBefore = cpuSeconds();
        std::vector<double> latency;
        std::vector<double> drawing;
        QRgb color = 0;
        for (int i = 0; i < rounds; ++i) {
            color = qRgb(i % 256, (i * 3) % 256, 200);
            const std::size_t before = draws.drawn.size();
            const auto changed = changedOnDevice(device, QStringLiteral("fill #%1").arg(color & 0xffffff, 6, 16, QLatin1Char('0')));
            const auto shown = [&] {
                return std::find_if(draws.drawn.begin() + std::ptrdiff_t(before), draws.drawn.end(),
                                    [&](const DrawTimes::Draw& draw) { return draw.colour == color; });
            };
            if (!changed || !runUntil([&] { return shown() != draws.drawn.end(); }))
                continue;
            latency.push_back(std::chrono::duration<double, std::milli>(shown()->end - *changed).count());
            drawing.push_back(shown()->milliseconds);
        }
        const double cpu = cpuSeconds() - cpuBefore;
        const bool last = testing_support::waitUntil(
            [&] { return view.frameBufferView()->frameBuffer()->newCGImage().pixel(1919, 1079) == color; });
        std::printf("The whole view, each update drawn scaled into %dx%d (%s)\n", view.width(), view.height(),
                    qPrintable(QGuiApplication::platformName()));
        report("full 1080p change drawn", latency);
        report("drawing (paint and flush)", drawing);
        std::printf("%-28s %7.2f ms CPU per full-screen update (%zu updates drawn; last frame %s)\n",
                    "view (decode and draw)", 1000 * cpu / double(std::max<std::size_t>(1, latency.size())), latency.size(),
                    last ? "correct" : "WRONG");
        view.closeSession();
    }
    platform::IdentityMessaging::setShared(nullptr);
    return 0;
}
