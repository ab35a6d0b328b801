// The RFB connection against loopback servers that stop talking (the
// connection gives up after its read time-out instead of waiting for ever),
// that give a screen it cannot show, or that go away while it writes.
#include "platform/LocalIdentityMessaging.h"
#include "platform/screensharing/RfbConnection.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"
#include "testing/device/DeviceProcess.h"

#include <QByteArray>

#include <mutex>
#include <optional>
#include <tuple>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform::screensharing;

namespace {

// A loopback listener that accepts only when told: the kernel completes
// connections into its backlog, and nothing is said on them unless told.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }

    quint16 port() const { return port_; }
    // Accepts the connection waiting in the backlog and writes to it.
    void acceptAndSay(const QByteArray& bytes) {
        accepted_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted_, 0);
        ASSERT_EQ(::write(accepted_, bytes.constData(), bytes.size()), bytes.size());
    }
    void closeAccepted() {
        if (accepted_ >= 0)
            ::close(std::exchange(accepted_, -1));
    }
    // Closes the accepted connection with a reset, as a device that went away does.
    void resetAccepted() {
        const linger abort{1, 0};
        ::setsockopt(accepted_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        closeAccepted();
    }
    // Reads exactly `count` bytes the client sent; fewer when it sends no more
    // within a few seconds.
    QByteArray read(int count) {
        QByteArray bytes;
        while (bytes.size() < count) {
            pollfd ready{accepted_, POLLIN, 0};
            if (::poll(&ready, 1, 5000) <= 0)
                break;
            char chunk[256];
            const ssize_t got = ::read(accepted_, chunk, std::min<std::size_t>(sizeof chunk, std::size_t(count - bytes.size())));
            if (got <= 0)
                break;
            bytes.append(chunk, got);
        }
        return bytes;
    }
    void say(const QByteArray& bytes) { ASSERT_EQ(::write(accepted_, bytes.constData(), bytes.size()), bytes.size()); }
    // The bytes the client sent that were not read.
    int unreadBytes() const {
        int count = 0;
        ::ioctl(accepted_, FIONREAD, &count);
        return count;
    }

private:
    int fd_ = -1;
    int accepted_ = -1;
    quint16 port_ = 0;
};

// A server's pixel format as RFB sends it: 32 bits, 24 of depth, little-endian,
// true colour, 8 bits a colour, red in the third byte.
const QByteArray OrdinaryPixelFormat = QByteArray::fromHex("20180001" "00ff00ff00ff" "100800" "000000");

// Everything a server says up to its first message, at once: RFB 3.8, the
// password challenge (any answer passes), and a screen of the given size.
QByteArray handshakeFor(quint16 width, quint16 height, const QByteArray& pixelFormat = OrdinaryPixelFormat) {
    QByteArray bytes("RFB 003.008\n");
    bytes += QByteArray::fromHex("0102");           // one security type: the password's
    bytes += QByteArray(16, 'c');                     // the challenge
    bytes += QByteArray::fromHex("00000000");       // passed
    bytes += char(width >> 8);
    bytes += char(width & 0xff);
    bytes += char(height >> 8);
    bytes += char(height & 0xff);
    bytes += pixelFormat;
    bytes += QByteArray::fromHex("00000004") + "fake";
    return bytes;
}

// Collects the connection's events on its thread.
struct Events {
    std::mutex mutex;
    QList<RfbEvent> all;
    void add(const RfbEvent& event) {
        std::lock_guard lock(mutex);
        all.append(event);
    }
    std::optional<RfbEvent> waitFor(RfbEvent::Kind kind) {
        std::optional<RfbEvent> found;
        testing_support::waitUntil([&] {
            std::lock_guard lock(mutex);
            for (const RfbEvent& event : all)
                if (event.kind == kind)
                    found = event;
            return found.has_value();
        });
        return found;
    }
};

TEST(RfbConnectionScreen, AScreenThatCannotBeShownFailsTheConnectionWithItsOwnReason) {
    const struct {
        quint16 width, height;
        const char* error;
    } cases[] = {
        {0, 0, "screen of 0 by 0 pixels is empty"},
        {640, 0, "screen of 640 by 0 pixels is empty"},
        {20000, 10, "screen of 20000 by 10 pixels is larger than allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SilentListener server;
        Events events;
        RfbConnection connection(std::make_shared<ScreenSharingFrameBuffer>(),
                                 [&](const RfbEvent& event) { events.add(event); });
        connection.connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("secret12"));
        server.acceptAndSay(handshakeFor(c.width, c.height));
        const auto failed = events.waitFor(RfbEvent::ConnectFailed);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->reason, ServerProtocolError);
        EXPECT_TRUE(failed->error.contains(QLatin1String(c.error))) << qPrintable(failed->error);
        connection.close();
        server.closeAccepted();
    }
}

TEST(RfbConnectionScreen, ADeviceThatGoesAwayWhileItIsWrittenToEndsTheConnectionAsBrokenInSending) {
    SilentListener server;
    Events events;
    RfbConnection connection(std::make_shared<ScreenSharingFrameBuffer>(),
                             [&](const RfbEvent& event) { events.add(event); });
    connection.connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("secret12"));
    server.acceptAndSay(handshakeFor(4, 4));
    ASSERT_TRUE(events.waitFor(RfbEvent::Connected));

    // More text than the sockets' buffers hold: the connection is still writing
    // it when the device goes away, and nothing is read in between.
    connection.sendCutText(QString(16 * 1024 * 1024, u'x'));
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.unreadBytes() > 64 * 1024; }));
    server.resetAccepted();

    const auto ended = events.waitFor(RfbEvent::Disconnected);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->error.startsWith(QLatin1String("The connection broke while sending to the device")))
        << qPrintable(ended->error);
}

// A device whose screen is in 32-bit pixels of 8-bit colours is asked for its
// own format, so that it sends its pixels unconverted; the frame still gets
// each colour right. Other devices are asked for the frame's own format.
TEST(RfbConnectionScreen, ADeviceSendsItsOwnPixelsWhenTheFrameCanTakeThemAndTheColoursComeOutRight) {
    const struct {
        const char* name;
        QByteArray device;  // its pixel format
        int red, green, blue;  // the shifts it is asked for
    } cases[] = {
        {"red in the third byte, as the frame", OrdinaryPixelFormat, 16, 8, 0},
        {"red in the first byte, 32 bits of depth", QByteArray::fromHex("20200001" "00ff00ff00ff" "000810" "000000"), 0, 8, 16},
        {"red in the last byte", QByteArray::fromHex("20180001" "00ff00ff00ff" "181008" "000000"), 24, 16, 8},
        {"16 bits", QByteArray::fromHex("10100001" "001f003f001f" "0b0500" "000000"), 16, 8, 0},
        {"big-endian", QByteArray::fromHex("20180101" "00ff00ff00ff" "100800" "000000"), 16, 8, 0},
        {"6 bits a colour", QByteArray::fromHex("20120001" "003f003f003f" "100800" "000000"), 16, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentListener server;
        Events events;
        auto frame = std::make_shared<ScreenSharingFrameBuffer>();
        RfbConnection connection(frame, [&](const RfbEvent& event) { events.add(event); });
        connection.connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("secret12"));
        server.acceptAndSay(handshakeFor(2, 1, c.device));
        // Its version, the security type, the password's answer and the shared flag.
        ASSERT_EQ(server.read(12 + 1 + 16 + 1).size(), 30);
        const QByteArray setPixelFormat = server.read(20);
        ASSERT_EQ(setPixelFormat.size(), 20);
        ASSERT_EQ(setPixelFormat[0], 0) << "SetPixelFormat comes first";
        const QByteArray asked = setPixelFormat.mid(4);
        EXPECT_EQ(asked[0], 32) << "bits per pixel";
        EXPECT_EQ(asked[2], 0) << "little-endian";
        EXPECT_EQ(std::make_tuple(int(asked[10]), int(asked[11]), int(asked[12])), std::make_tuple(c.red, c.green, c.blue));

        // One update of two pixels in the format asked for: a colour whose
        // bytes all differ, and one with the unused byte set.
        const auto pixel = [&](quint32 red, quint32 green, quint32 blue, quint32 unused) {
            const int unusedShift = 48 - c.red - c.green - c.blue;
            const quint32 value = red << c.red | green << c.green | blue << c.blue | unused << unusedShift;
            return QByteArray(reinterpret_cast<const char*>(&value), 4);
        };
        server.say(QByteArray::fromHex("00000001" "0000" "0000" "0002" "0001" "00000000") + pixel(0x12, 0x34, 0x56, 0)
                   + pixel(0xff, 0x00, 0x80, 0x7f));
        ASSERT_TRUE(testing_support::waitUntil([&] {
            const QImage shown = frame->newCGImage();
            return !shown.isNull() && shown.pixel(1, 0) != qRgb(0, 0, 0);
        }));
        const QImage shown = frame->newCGImage();
        EXPECT_EQ(shown.pixel(0, 0), qRgb(0x12, 0x34, 0x56));
        EXPECT_EQ(shown.pixel(1, 0), qRgb(0xff, 0x00, 0x80));
        connection.close();
        server.closeAccepted();
    }
}

struct SilentServerCase {
    const char* name;
    QByteArray said;  // before the server falls silent
};

class RfbConnectionTimeoutTest : public ::testing::TestWithParam<SilentServerCase> {};

TEST_P(RfbConnectionTimeoutTest, AServerThatFallsSilentInTheHandshakeFailsTheConnection) {
    SilentListener server;
    ASSERT_NE(server.port(), 0);
    testing_support::Slot<RfbEvent> failed;
    auto frameBuffer = std::make_shared<ScreenSharingFrameBuffer>();
    {
        RfbConnection connection(frameBuffer, [&](const RfbEvent& event) { failed.put(event); });
        connection.setReadTimeout(std::chrono::seconds(1));
        connection.connectTo(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("secret12"));
        if (!GetParam().said.isEmpty())
            server.acceptAndSay(GetParam().said);
        const auto event = failed.wait();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind, RfbEvent::ConnectFailed);
        EXPECT_EQ(event->reason, UnexpectedConnectionFailure);
        EXPECT_TRUE(event->error.contains(QLatin1String("did not answer within 1 s"))) << qPrintable(event->error);
    }
    server.closeAccepted();
}

INSTANTIATE_TEST_SUITE_P(Servers, RfbConnectionTimeoutTest,
                         ::testing::Values(SilentServerCase{"SaysNothing", {}}, SilentServerCase{"StopsInItsGreeting", "RFB 003"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RfbConnectionTimeout, ADeviceThatStopsInTheMiddleOfAMessageEndsTheConnection) {
    testing_support::TemporaryHome home;
    const QString account = QStringLiteral("stalling@customers.example");
    testing_support::DeviceProcess device;
    ASSERT_TRUE(device.start({QStringLiteral("--account"), account}));
    platform::LocalIdentityMessaging identity(home.filePath(QStringLiteral("identity.plist")));
    testing_support::Slot<platform::InvitationNotice> accepted;
    auto invitation = identity.inviteToScreenSharing(
        account, {}, [&](const platform::InvitationNotice& notice) { accepted.put(notice); }, nullptr);
    const auto notice = accepted.wait();
    ASSERT_TRUE(notice && notice->kind == platform::InvitationNotice::Accepted);

    testing_support::Slot<bool> wholeScreen;
    testing_support::Slot<RfbEvent> ended;
    RfbConnection connection(std::make_shared<ScreenSharingFrameBuffer>(), [&](const RfbEvent& event) {
        if (event.kind == RfbEvent::FrameUpdated && event.entireScreen)
            wholeScreen.put(true);
        else if (event.kind != RfbEvent::FrameUpdated && event.kind != RfbEvent::Connected
                 && event.kind != RfbEvent::ExtensionMessage)
            ended.put(event);
    });
    // Long enough that a loaded machine does not stall the handshake for it.
    connection.setReadTimeout(std::chrono::seconds(3));
    connection.connectTo(notice->device.host, notice->device.port, notice->device.password);
    ASSERT_TRUE(wholeScreen.wait());

    device.command(QStringLiteral("garbage 00"));  // the first byte of a screen update, and no more
    ASSERT_TRUE(testing_support::waitUntil([&] { return ended.isSet(); }));
    const auto event = ended.wait();
    EXPECT_EQ(event->kind, RfbEvent::Disconnected);
    EXPECT_TRUE(event->error.contains(QLatin1String("stopped in the middle of a message"))) << qPrintable(event->error);
    invitation->end();
}

} // namespace
