/*
 * Runs an RFB client session with a device on a thread of its own, on top of LibVNCClient. The
 * thread connects, shakes hands, then alternates between sending queued commands and reading
 * messages; the library's callbacks copy pixels to the shared frame buffer and turn what arrives
 * into events for the handler. Other threads do not touch the library's client: they queue
 * commands and wake the thread through an eventfd. A mutex guards the queue, the socket number and
 * the closing flag. Library log lines are kept per thread to explain failures, and may also go to
 * one process-wide log file.
 */
#include "platform/screensharing/RfbConnection.h"

#include "platform/AppendingFile.h"
#include "platform/screensharing/ScreenSharingExtension.h"
#include "platform/Mutex.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegion>

#include <rfb/rfbclient.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

// By default the category lets through warnings and worse, so the library's own lines, logged
// below as debug and info, show up only when the category is turned up.
Q_LOGGING_CATEGORY(rfbLog, "com.corvana.screensharing.rfb", QtWarningMsg)

namespace platform::screensharing {

namespace {

constexpr std::chrono::seconds ConnectTimeout{15};
// What the library says when a read ran out of its time-out.
const QLatin1String TimedOutLine("Connection timed out");

// What the library said on this thread: its error lines carry the only detail
// of why a handshake or a message failed.
thread_local QString libraryTranscript;
// The newest line alone, cleared before a message is read, whereas the transcript gathers lines
// from the start of the handshake on.
thread_local QString lastLibraryError;

// Lines longer than 511 bytes are cut off. Trimming removes the line break that the library puts
// at the end of its messages, as callers add their own.
QString formatted(const char* format, va_list arguments) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    return QString::fromLocal8Bit(buffer).trimmed();
}

// The framework's log file, when one is open.
struct LibraryLogFile {
    // Connections log from their own threads while the functions at the end of the file change the
    // settings, so all three fields need the lock.
    platform::Mutex mutex;
    std::unique_ptr<AppendingFile> file TESSERA_GUARDED_BY(mutex);
    int cutOffLevel TESSERA_GUARDED_BY(mutex) = 7;
    bool extraInformation TESSERA_GUARDED_BY(mutex) = false;
};

// Built at the first call, which the language makes thread-safe, so it exists whichever thread
// logs first.
LibraryLogFile& libraryLogFile() {
    static LibraryLogFile log;
    return log;
}

// Lower numbers are more severe. A line is written when its level is not above the cut-off: 7
// passes both kinds, 3 passes errors alone, 2 passes neither.
constexpr int ErrorLevel = 3;
constexpr int InformationLevel = 6;

void writeLibraryLogFile(int level, const QString& line) {
    LibraryLogFile& log = libraryLogFile();
    platform::MutexLock lock(log.mutex);
    if (!log.file || level > log.cutOffLevel)
        return;
    QString entry;
    // Puts local time with milliseconds and the thread's id in hexadecimal before the line, which
    // tells apart connections that log at the same time.
    if (log.extraInformation)
        entry = QDateTime::currentDateTime().toString(Qt::ISODateWithMs)
                + QStringLiteral(" [%1] ").arg(quint64(::pthread_self()), 0, 16);
    entry += line + QLatin1Char('\n');
    log.file->write(entry.toUtf8());
}

// Both keep errno as the library left it, so that the failure it logs can be told.
void libraryLog(const char* format, ...) {
    const int error = errno;
    va_list arguments;
    va_start(arguments, format);
    const QString line = formatted(format, arguments);
    va_end(arguments);
    lastLibraryError = line;  // the library also gives some of its errors this way
    // Keeps the transcript from growing through a long connection. The size is tested before the
    // line is added, so the end may lie one line past 4096.
    if (libraryTranscript.size() < 4096)
        libraryTranscript += line + QLatin1Char('\n');
    qCDebug(rfbLog, "%s", qPrintable(line));
    writeLibraryLogFile(InformationLevel, line);
    errno = error;
}

// Does the same as libraryLog() but at the error level, which a lower cut-off still lets into the
// file.
void libraryError(const char* format, ...) {
    const int error = errno;
    va_list arguments;
    va_start(arguments, format);
    const QString line = formatted(format, arguments);
    va_end(arguments);
    lastLibraryError = line;
    if (libraryTranscript.size() < 4096)
        libraryTranscript += line + QLatin1Char('\n');
    qCInfo(rfbLog, "%s", qPrintable(line));
    writeLibraryLogFile(ErrorLevel, line);
    errno = error;
}

int clientDataTag;  // its address tags our state in the library's client

// Encodings are listed in order of preference. Over loopback, bytes cost little and compression
// would only take time on both ends, so pixels go raw; the other two lists begin with a compressed
// encoding and keep raw as the last resort.
const char* const LoopbackEncodings = "raw copyrect";
const char* const LosslessEncodings = "zrle copyrect hextile raw";
const char* const LossyEncodings = "tight zrle copyrect hextile raw";

rfbBool handleExtensionMessage(rfbClient* client, rfbServerToClientMsg* message);

// The zero ends the list for the library.
int extensionEncodings[] = {ExtensionPseudoEncoding, 0};
rfbClientProtocolExtension screenSharingExtension = {extensionEncodings, nullptr, handleExtensionMessage,
                                                     nullptr, nullptr, nullptr};

// The log hooks and the list of extensions are global to the library. Registering the same static
// extension again would link it into that list twice, and call_once also makes a second connection
// wait until the first has finished the set-up.
void setUpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        rfbClientLog = libraryLog;
        rfbClientErr = libraryError;
        rfbClientRegisterExtension(&screenSharingExtension);
    });
}

bool isLoopbackPeer(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a)
               || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    return false;
}

// The state of one connection in the library's client; lives on the
// connection's thread.
struct Protocol {
    // Owned: the destructor frees it together with its socket and frame buffer.
    rfbClient* client = nullptr;
    QString password;
    // Tells a refused password from a handshake that failed before the password was wanted.
    bool passwordAsked = false;
    std::shared_ptr<ScreenSharingFrameBuffer> frameBuffer;
    // Keeps its default unless takeDevicePixelFormat() accepts the device's format. It has to
    // match client->format, or colours are swapped in the copy.
    PixelLayout layout;  // of the pixels the device sends
    std::function<void(const RfbEvent&)> report;
    QRegion pending;   // changed by the message being read
    QRegion received;  // arrived since the connection or the last change of size
    // Set again by each new frame buffer, and cleared once updates have covered all of it.
    bool awaitingEntireScreen = true;
    QString failure;   // why our side broke the connection off
    bool loopback = false;
    std::chrono::seconds readTimeout = RfbConnection::DefaultReadTimeout;

    // The library's callbacks are plain functions; this leads them back to the object that
    // handshake() attached to the client.
    static Protocol* of(rfbClient* client) {
        return static_cast<Protocol*>(rfbClientGetClientData(client, &clientDataTag));
    }

    // The library takes over the returned string and frees it with free(), hence strdup() and not
    // a pointer into the temporary byte array.
    static char* getPassword(rfbClient* client) {
        Protocol* self = of(client);
        self->passwordAsked = true;
        return ::strdup(self->password.toUtf8().constData());
    }

    // Called by handshake() for the first screen, and by the library when the device changes its
    // size. On FALSE the reason is left in failure, from where the handshake's error or
    // disconnectReason() takes it.
    static rfbBool allocateFrameBuffer(rfbClient* client) {
        Protocol* self = of(client);
        const int width = client->width;
        const int height = client->height;
        if (width <= 0 || height <= 0) {
            self->failure = QStringLiteral("The device's screen of %1 by %2 pixels is empty.").arg(width).arg(height);
            return FALSE;
        }
        // The size comes from the device, so it is bounded before memory is taken. The product is
        // formed in 64 bits, since two large sides could overflow an int.
        if (width > MaxScreenSide || height > MaxScreenSide || qint64(width) * height > MaxScreenPixels) {
            self->failure = QStringLiteral("The device's screen of %1 by %2 pixels is larger than allowed.")
                                .arg(width)
                                .arg(height);
            return FALSE;
        }
        std::free(client->frameBuffer);
        // Four bytes per pixel, as asked of rfbGetClient(). Zeroed memory keeps leftovers of the
        // heap out of parts the device has not sent yet. If this fails the pointer is null, which
        // the destructor can free.
        client->frameBuffer = static_cast<uint8_t*>(std::calloc(std::size_t(width) * height, 4));
        if (!client->frameBuffer) {
            self->failure = QStringLiteral("No memory for a screen of %1 by %2 pixels.").arg(width).arg(height);
            return FALSE;
        }
        // The library requests updates for this rectangle, so it has to follow the new size.
        client->updateRect = {0, 0, width, height};
        self->frameBuffer->reset(QSize(width, height));
        // Regions gathered so far are in the old screen's coordinates and say nothing about the
        // new, empty buffer.
        self->pending = QRegion();
        self->received = QRegion();
        self->awaitingEntireScreen = true;
        return TRUE;
    }

    static void gotUpdate(rfbClient* client, int x, int y, int w, int h) {
        // Clipping keeps finishedUpdate() from reading outside the library's buffer, and keeps
        // areas off the screen out of the event's rectangle.
        of(client)->pending += QRect(x, y, w, h).intersected(QRect(0, 0, client->width, client->height));
    }

    // Ends one update message: the rectangles that gotUpdate() collected are copied to the shared
    // buffer, then reported as a single event, so the handler finds the pixels in place.
    static void finishedUpdate(rfbClient* client) {
        Protocol* self = of(client);
        if (self->pending.isEmpty())
            return;
        // A QRegion iterates over rectangles that do not overlap, so pixels covered by two updates
        // of the message are copied once.
        for (const QRect& rect : self->pending)
            self->frameBuffer->update(client->frameBuffer, client->width * 4, rect, self->layout);
        RfbEvent event;
        event.kind = RfbEvent::FrameUpdated;
        // May cover more than what changed: 10×10 squares at (0, 0) and (90, 90) give a rectangle
        // of 100×100.
        event.rect = self->pending.boundingRect();
        if (self->awaitingEntireScreen) {
            self->received += self->pending;
            // Whole when nothing of the screen is left after subtraction. On a 100×100 screen, a
            // message with the top 50 rows leaves the lower half, and a later one with the bottom
            // 50 rows sets entireScreen.
            if (QRegion(0, 0, client->width, client->height).subtracted(self->received).isEmpty()) {
                self->awaitingEntireScreen = false;
                self->received = QRegion();
                event.entireScreen = true;
            }
        }
        self->pending = QRegion();
        self->report(event);
    }

    static void gotCutText(rfbClient* client, const char* text, int length) {
        // The length comes from the device. Text outside the limit costs just this event; the
        // connection goes on.
        if (length < 0 || length > MaxCutTextLength) {
            qCInfo(rfbLog, "The device's clipboard text of %d bytes was dropped", length);
            return;
        }
        RfbEvent event;
        event.kind = RfbEvent::CutText;
        // RFB's cut text is Latin-1.
        event.text = QString::fromLatin1(text, length);
        of(client)->report(event);
    }

    // Sets the client up on a connected socket and runs the handshake; reports
    // a failure and answers false.
    bool handshake(int socket) {
        // Comes before the client is made, so that the library's first lines already reach the
        // transcript.
        setUpLibrary();
        // Both are per thread and may hold lines of an earlier connection run on the same thread,
        // which would mislead the choice of error below.
        libraryTranscript.clear();
        lastLibraryError.clear();
        // Eight bits per colour, three colours, four bytes per pixel. From here on the client is
        // freed by the destructor, and the socket with it once assigned; before that, a failure
        // must close the socket here.
        client = rfbGetClient(8, 3, 4);
        if (!client) {
            ::close(socket);
            fail(RfbEvent::ConnectFailed, UnexpectedConnectionFailure, QStringLiteral("No memory for a connection."));
            return false;
        }
        // The callbacks find this object through the tag, so it is attached before the library can
        // call them.
        rfbClientSetClientData(client, &clientDataTag, this);
        // 0xffRRGGBB in memory order of this machine, the frame buffer's
        // format, unless the device's own is taken (takeDevicePixelFormat).
        client->format.redShift = 16;
        client->format.greenShift = 8;
        client->format.blueShift = 0;
        client->appData.shareDesktop = TRUE;
        client->appData.useRemoteCursor = FALSE;
        // Lets the device announce a new screen size, upon which the library calls
        // allocateFrameBuffer() again.
        client->canHandleNewFBSize = TRUE;
        loopback = isLoopbackPeer(socket);
        client->appData.encodingsString = loopback ? LoopbackEncodings : LosslessEncodings;
        client->GetPassword = getPassword;
        client->MallocFrameBuffer = allocateFrameBuffer;
        client->GotFrameBufferUpdate = gotUpdate;
        client->FinishedFrameBufferUpdate = finishedUpdate;
        client->GotXCutText = gotCutText;
        // Without it, a device that stops in the middle of the handshake or of
        // a message would hold the connection for ever.
        client->readTimeout = unsigned(readTimeout.count());
        // The one-time password is the only way in: no server without one.
        const uint32_t schemes[] = {rfbVncAuth, 0};
        // A size of -1 makes the library count the schemes up to the zero.
        SetClientAuthSchemes(client, schemes, -1);
        client->sock = socket;
        // Reads must return when no data is there, or the read time-out could not take effect. A
        // socket given to runOnSocket() may still be a blocking one.
        SetNonBlocking(socket);

        // The library answers just false, so the cause is read from its log lines, in order of
        // certainty. The time-out comes first because it can also strike after the password was
        // asked for, where it would otherwise pass for a refused password.
        if (!InitialiseRFBConnection(client)) {
            if (libraryTranscript.contains(TimedOutLine))
                fail(RfbEvent::ConnectFailed, UnexpectedConnectionFailure,
                     QStringLiteral("The device did not answer within %1 s.").arg(readTimeout.count()));
            else if (lastLibraryError.contains(QLatin1String("Not a valid VNC server"))
                || libraryTranscript.contains(QLatin1String("Not a valid VNC server")))
                fail(RfbEvent::ConnectFailed, ServerIncompatible, describe(QStringLiteral("The device does not speak RFB.")));
            else if (passwordAsked && !libraryTranscript.contains(QLatin1String("authentication succeeded")))
                fail(RfbEvent::AuthenticationFailed, InvalidCredentials,
                     describe(QStringLiteral("The device refused the session password.")));
            else if (!passwordAsked && libraryTranscript.contains(QLatin1String("authentication"), Qt::CaseInsensitive))
                fail(RfbEvent::AuthenticationFailed, UnexpectedAuthenticationFailure,
                     describe(QStringLiteral("The device asks for no session password or for an unknown kind of "
                                             "authentication.")));
            else
                fail(RfbEvent::ConnectFailed, ServerProtocolError,
                     describe(QStringLiteral("The device broke off the handshake.")));
            return false;
        }
        // allocateFrameBuffer() reads the size from these two fields, so they are filled before it
        // is called.
        client->width = client->si.framebufferWidth;
        client->height = client->si.framebufferHeight;
        // Must precede SetFormatAndEncodings(), which sends client->format to the device.
        takeDevicePixelFormat();
        if (!client->MallocFrameBuffer(client)) {
            fail(RfbEvent::ConnectFailed, ServerProtocolError, failure);
            return false;
        }
        // The final FALSE asks for a full update, not an incremental one: the buffer is still
        // empty, so the device has to send its whole screen even if nothing on it changes.
        if (!SetFormatAndEncodings(client)
            || !SendFramebufferUpdateRequest(client, 0, 0, client->width, client->height, FALSE)) {
            fail(RfbEvent::ConnectFailed, UnexpectedConnectionFailure,
                 describe(QStringLiteral("The device closed the connection.")));
            return false;
        }
        // Reported before the first message is read, so the handler learns the screen's size ahead
        // of any frame.
        RfbEvent event;
        event.kind = RfbEvent::Connected;
        event.rect = QRect(0, 0, client->width, client->height);
        report(event);
        return true;
    }

    // A device that keeps its screen in 32-bit pixels of 8-bit colours in
    // whole bytes, in this machine's byte order, is asked for its own format:
    // it then sends its pixels as they are, and the frame buffer puts each
    // byte in place as it copies the pixel, instead of the device converting
    // every pixel before sending it. Any other device converts to the frame's.
    void takeDevicePixelFormat() {
        const rfbPixelFormat& device = client->si.format;
        // Accepts 0, 8, 16 and 24, the shifts at which a colour fills exactly one byte of the
        // pixel.
        const auto byteShift = [](int shift) { return shift >= 0 && shift <= 24 && shift % 8 == 0; };
        // Equal shifts would make two colours share a byte, so the three must differ. When any
        // condition fails, client->format and layout keep their values and the device converts.
        if (device.bitsPerPixel != 32 || (device.depth != 24 && device.depth != 32) || !device.trueColour
            || device.bigEndian != client->format.bigEndian
            || device.redMax != 255 || device.greenMax != 255 || device.blueMax != 255 || !byteShift(device.redShift)
            || !byteShift(device.greenShift) || !byteShift(device.blueShift) || device.redShift == device.greenShift
            || device.redShift == device.blueShift || device.greenShift == device.blueShift)
            return;
        // The device converts nothing only for a format the same in every field.
        client->format.depth = device.depth;
        client->format.redShift = device.redShift;
        client->format.greenShift = device.greenShift;
        client->format.blueShift = device.blueShift;
        // Tells the frame buffer where the colours lie. A device with red at 0, green at 8 and
        // blue at 16 gives {0, 8, 16}, the reverse of the 16, 8, 0 set in handshake().
        layout = {device.redShift, device.greenShift, device.blueShift};
    }

    // Reads and handles one message; false when the connection has ended.
    bool handleMessage() {
        // What remains after a failure then belongs to this message, which is what
        // disconnectReason() relies on.
        lastLibraryError.clear();
        // Blocks until the message is complete or the read time-out ends it. The callbacks above
        // run inside this call, on this thread.
        return HandleRFBServerMessage(client);
    }

    // Our own reason goes first: when this side cuts the stream, the library logs a read error
    // too, which is merely the consequence.
    QString disconnectReason() const {
        if (!failure.isEmpty())
            return failure;
        if (lastLibraryError.contains(TimedOutLine))
            return QStringLiteral("The device stopped in the middle of a message for %1 s.").arg(readTimeout.count());
        // A closed connection or a failed read() says that the stream ended. Other lines mean that
        // the bytes arrived but made no sense to the library.
        if (!lastLibraryError.isEmpty() && !lastLibraryError.contains(QLatin1String("closed connection"))
            && !lastLibraryError.startsWith(QLatin1String("read (")))
            return QStringLiteral("The device sent a message that cannot be read: %1").arg(lastLibraryError);
        return QStringLiteral("The device closed the connection.");
    }

    void fail(RfbEvent::Kind kind, int reason, const QString& error) {
        RfbEvent event;
        event.kind = kind;
        event.reason = reason;
        event.error = error;
        report(event);
    }

    // Adds the library's last line in brackets when there is one, as detail behind the plain text.
    static QString describe(const QString& text) {
        return lastLibraryError.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, lastLibraryError);
    }

    ~Protocol() {
        if (client) {
            // The library leaves the frame buffer to whoever allocated it.
            std::free(client->frameBuffer);
            client->frameBuffer = nullptr;
            rfbClientCleanup(client);  // closes the socket
        }
    }
};

// The library hands over the messages it does not know. When one cannot be
// followed, the stream is cut, so that the library's attempt to skip it ends at
// once instead of waiting for more bytes.
rfbBool handleExtensionMessage(rfbClient* client, rfbServerToClientMsg* message) {
    // Runs within handleMessage(), on the connection's thread.
    Protocol* self = Protocol::of(client);
    if (!self)
        return FALSE;
    if (message->type != ExtensionMessageType) {
        self->failure = QStringLiteral("The device sent a message of unknown type %1.").arg(message->type);
        ::shutdown(client->sock, SHUT_RD);
        return FALSE;
    }
    // The library has already consumed the type byte. The rest is drawn through its own reader,
    // since part of the message may lie in its buffer and not in the socket.
    const auto body = readExtensionMessageBody([client](char* buffer, std::size_t length) {
        return ReadFromRFBServer(client, buffer, unsigned(length)) != FALSE;
    });
    if (!body) {
        // The stream cannot be followed past it: the connection ends.
        self->failure = QStringLiteral("The device sent an extension message that cannot be read: %1")
                            .arg(body.error().localizedDescription());
        ::shutdown(client->sock, SHUT_RD);
        return FALSE;
    }
    RfbEvent event;
    event.kind = RfbEvent::ExtensionMessage;
    event.message = *body;
    self->report(event);
    // TRUE tells the library that the message was dealt with.
    return TRUE;
}

void blockBrokenPipeSignals() {
    // The library writes with write(): a device that went away must give
    // EPIPE on this thread, not end the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // The mask belongs to the calling thread; other threads of the process keep theirs.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

} // namespace

struct RfbConnection::Impl {
    std::shared_ptr<ScreenSharingFrameBuffer> frameBuffer;
    EventHandler handler;
    // Readable once something was queued or closing began, which ends the poll() calls below.
    // Non-blocking, so that neither side can hang on the counter.
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    platform::Mutex mutex;  // guards the fields below
    // Filled by callers' threads and run on the connection's thread, in order. Commands queued
    // before the handshake is over wait here until it succeeds.
    std::deque<std::function<bool(rfbClient*)>> commands TESSERA_GUARDED_BY(mutex);
    // A copy of the number, -1 when there is none, through which close() can interrupt the thread.
    // It must be reset before the descriptor is closed.
    int socket TESSERA_GUARDED_BY(mutex) = -1;
    bool closing TESSERA_GUARDED_BY(mutex) = false;
    std::thread thread;
    std::chrono::seconds readTimeout = RfbConnection::DefaultReadTimeout;  // set before the thread starts

    ~Impl() { ::close(wake); }

    bool isClosing() {
        platform::MutexLock lock(mutex);
        return closing;
    }

    // The handler runs on the connection's thread and without the lock, so it may call close() or
    // the send methods. Once closing is set, later events are swallowed; one that has already
    // passed the test is still delivered.
    void report(const RfbEvent& event) {
        if (!isClosing())
            handler(event);
    }

    void setSocket(int fd) {
        platform::MutexLock lock(mutex);
        socket = fd;
    }

    void queue(std::function<bool(rfbClient*)> command) {
        {
            platform::MutexLock lock(mutex);
            if (closing)
                return;
            commands.push_back(std::move(command));
        }
        // An eventfd adds up what is written, so several commands may lead to a single wake-up,
        // which then runs them all.
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    // A connected socket, or a failure reported (or nothing, when closing).
    int connectSocket(const QString& host, quint16 port) {
        addrinfo hints{};
        // Takes both IPv4 and IPv6 addresses. Naming the stream type keeps getaddrinfo() from
        // listing an address once per socket type.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const QByteArray service = QByteArray::number(port);
        if (int status = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found); status != 0) {
            fail(RfbEvent::ConnectFailed, AddressResolutionError,
                 QStringLiteral("The device's address %1 cannot be resolved: %2").arg(host, ::gai_strerror(status)));
            return -1;
        }
        bool refused = false;
        QString lastError;
        // One deadline serves all addresses, counted from the end of name resolution. If the first
        // address uses up 10 of the 15 seconds, the second has 5 left.
        const auto deadline = std::chrono::steady_clock::now() + ConnectTimeout;
        int connected = -1;
        for (addrinfo* a = found; a && connected < 0 && !isClosing(); a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0)
                continue;
            // Published before connecting, so that close() can shut the socket down during the
            // attempt.
            setSocket(fd);
            int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
            if (error == EINPROGRESS) {
                // May be negative when earlier addresses used up the time. It is raised to 0
                // below, because poll() takes a negative time-out as waiting without end.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                pollfd fds[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
                int ready;
                do
                    ready = ::poll(fds, 2, int(std::max<qint64>(0, left.count())));
                while (ready < 0 && errno == EINTR);
                socklen_t length = sizeof error;
                // Nothing ready means the time is over. An event on the socket means the attempt
                // has ended, and SO_ERROR holds its result, 0 for success. Otherwise the wake-up
                // ended the wait, and the attempt is given up.
                if (ready == 0)
                    error = ETIMEDOUT;
                else if (fds[0].revents != 0)
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                else
                    error = ECANCELED;
            }
            // The socket stays published, so close() also reaches it during the handshake.
            if (error == 0) {
                connected = fd;
                break;
            }
            // One refusal among the addresses decides the error: if IPv6 is refused and IPv4 times
            // out, ServerNotFound is reported, as a host did answer but had nothing on that port.
            refused = refused || error == ECONNREFUSED;
            lastError = QString::fromLocal8Bit(std::strerror(error));
            // Forgotten before it is closed: the system may hand the same number to another
            // descriptor at once, and close() would then shut down a stranger.
            setSocket(-1);
            ::close(fd);
        }
        ::freeaddrinfo(found);
        // When the loop ended because of closing, the failure goes through report(), which drops
        // it.
        if (connected < 0) {
            if (refused)
                fail(RfbEvent::ConnectFailed, ServerNotFound,
                     QStringLiteral("No screen is served at %1 port %2.").arg(host).arg(port));
            else
                fail(RfbEvent::ConnectFailed, UnexpectedConnectionFailure,
                     QStringLiteral("The device at %1 port %2 cannot be reached: %3").arg(host).arg(port).arg(lastError));
            return -1;
        }
        // Pointer and key messages are a few bytes long; without this, TCP could hold them back to
        // gather more data.
        const int on = 1;
        ::setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return connected;
    }

    void fail(RfbEvent::Kind kind, int reason, const QString& error) {
        RfbEvent event;
        event.kind = kind;
        event.reason = reason;
        event.error = error;
        report(event);
    }

    // Runs queued writes; false, with the reason in the protocol's failure, when one failed.
    bool runCommands(Protocol& protocol) {
        std::deque<std::function<bool(rfbClient*)>> taken;
        {
            platform::MutexLock lock(mutex);
            // Takes the whole queue in one step, so that sending, which can be slow, happens
            // without the lock and callers can go on queueing.
            taken.swap(commands);
        }
        for (auto& command : taken) {
            // A command may fail without setting errno; an old value would then be reported as the
            // cause.
            errno = 0;
            if (!command(protocol.client)) {
                const int error = errno;
                protocol.failure = error != 0 ? QStringLiteral("The connection broke while sending to the device: %1")
                                                    .arg(QString::fromLocal8Bit(std::strerror(error)))
                                              : QStringLiteral("The connection broke while sending to the device.");
                // The remaining commands are dropped with the local queue, since the connection is
                // over.
                return false;
            }
        }
        return true;
    }

    // The body of the connection's thread. Failures up to the end of the handshake have been
    // reported by the step that met them, so there it simply returns.
    void run(const QString& host, quint16 port, const QString& password) {
        blockBrokenPipeSignals();
        const int fd = connectSocket(host, port);
        if (fd < 0)
            return;
        // Its destructor closes the socket on every way out after a handshake was begun.
        Protocol protocol;
        protocol.password = password;
        protocol.frameBuffer = frameBuffer;
        protocol.readTimeout = readTimeout;
        protocol.report = [this](const RfbEvent& event) { report(event); };
        if (!protocol.handshake(fd)) {
            // Comes before the return, and so before the destructor closes the descriptor.
            setSocket(-1);
            return;
        }
        rfbClient* client = protocol.client;
        for (;;) {
            // Commands go first in each turn, so those queued during the handshake are sent before
            // the thread waits for the device.
            if (!runCommands(protocol) || isClosing())
                break;
            // The library reads ahead into its own buffer. With a message already in there, the
            // socket may stay silent, and poll() would wait although there is work.
            if (client->buffered == 0) {
                pollfd fds[2] = {{client->sock, POLLIN, 0}, {wake, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                    break;
                if (fds[1].revents & POLLIN) {
                    // Reading resets the counter to 0. As the queue is emptied after this, a
                    // command added in between is either taken in the coming turn or wakes the
                    // next poll().
                    uint64_t count;
                    (void)!::read(wake, &count, sizeof count);
                }
                // After a mere wake-up or a signal the loop turns to the commands. A hang-up or an
                // error goes on to handleMessage(), whose read fails and so ends the loop.
                if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
            }
            if (!protocol.handleMessage())
                break;
        }
        // After close() the report is swallowed, so the handler hears of a disconnection that this
        // side did not ask for.
        RfbEvent event;
        event.kind = RfbEvent::Disconnected;
        event.error = protocol.disconnectReason();
        report(event);
        // Declared after protocol and therefore destroyed before it: the number is reset and the
        // lock released by the time the socket is closed.
        platform::MutexLock lock(mutex);
        socket = -1;  // the library's cleanup closes it
    }
};

RfbConnection::RfbConnection(std::shared_ptr<ScreenSharingFrameBuffer> frameBuffer, EventHandler handler)
    : impl_(std::make_shared<Impl>()) {
    impl_->frameBuffer = std::move(frameBuffer);
    impl_->handler = std::move(handler);
}

// Waits for the thread, so no event arrives after destruction. For the same reason it must not run
// inside the handler: the thread would have to join itself.
RfbConnection::~RfbConnection() {
    close();
    if (impl_->thread.joinable())
        impl_->thread.join();
}

// At least one second, because the library takes 0 as no time-out. The thread reads the value
// without the lock, so it must be set before connectTo().
void RfbConnection::setReadTimeout(std::chrono::seconds timeout) {
    impl_->readTimeout = std::max(timeout, std::chrono::seconds(1));
}

// The thread holds its own reference to the Impl. To be called once per object: assigning to a
// std::thread that is still joinable ends the process.
void RfbConnection::connectTo(const QString& host, quint16 port, const QString& password) {
    impl_->thread = std::thread([impl = impl_, host, port, password] { impl->run(host, port, password); });
}

// Returns without waiting for the thread, and a second call does nothing. The socket is shut down
// but not closed, since the thread still uses its number; this ends a blocked read, and the
// eventfd ends a poll(). Holding the lock keeps the thread from resetting and closing the socket
// in between.
void RfbConnection::close() {
    platform::MutexLock lock(impl_->mutex);
    if (impl_->closing)
        return;
    impl_->closing = true;
    impl_->commands.clear();
    if (impl_->socket >= 0)
        ::shutdown(impl_->socket, SHUT_RDWR);
    const uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
}

void RfbConnection::sendPointer(int x, int y, int buttonMask) {
    impl_->queue([x, y, buttonMask](rfbClient* client) { return SendPointerEvent(client, x, y, buttonMask) != FALSE; });
}

void RfbConnection::sendKey(quint32 keysym, bool down) {
    impl_->queue([keysym, down](rfbClient* client) { return SendKeyEvent(client, keysym, down) != FALSE; });
}

void RfbConnection::sendCutText(const QString& text) {
    // RFB's cut text is Latin-1.
    impl_->queue([latin1 = text.toLatin1()](rfbClient* client) mutable {
        // The library wants a pointer to non-const characters, hence the mutable lambda with its
        // own copy. Characters outside Latin-1 do not survive the conversion.
        return SendClientCutText(client, latin1.data(), int(latin1.size())) != FALSE;
    });
}

void RfbConnection::setLossyEncodings(bool lossy) {
    impl_->queue([lossy](rfbClient* client) {
        // Tested when the command runs, since the peer is not known before the handshake. Loopback
        // keeps its raw encodings whatever is asked, and that counts as success.
        if (Protocol::of(client)->loopback)
            return true;
        client->appData.encodingsString = lossy ? LossyEncodings : LosslessEncodings;
        client->appData.enableJPEG = lossy ? TRUE : FALSE;
        client->appData.qualityLevel = 5;
        // Sends the settings to the device again; a change to the fields alone would have no
        // effect on a running connection.
        return SetFormatAndEncodings(client) != FALSE;
    });
}

void RfbConnection::sendExtensionMessage(const QVariantMap& message) {
    // Encoded on the caller's thread, so a message that cannot be encoded is dropped here and does
    // not reach the connection.
    const QByteArray bytes = encodeExtensionMessage(message);
    if (bytes.isEmpty()) {
        qCWarning(rfbLog, "An extension message that property lists cannot hold was dropped");
        return;
    }
    impl_->queue([bytes](rfbClient* client) {
        return WriteToRFBServer(client, bytes.constData(), unsigned(bytes.size())) != FALSE;
    });
}

// Runs a whole session on the calling thread and returns when it has ended or the handshake
// failed. It takes over the socket and closes it at the end. There is no queue and no way to close
// from here, and SIGPIPE stays blocked on the caller's thread afterwards.
void RfbConnection::runOnSocket(int socket, const QString& password,
                                std::shared_ptr<ScreenSharingFrameBuffer> frameBuffer, EventHandler handler) {
    blockBrokenPipeSignals();
    Protocol protocol;
    protocol.password = password;
    protocol.frameBuffer = std::move(frameBuffer);
    protocol.report = handler;
    if (!protocol.handshake(socket))
        return;
    while (protocol.handleMessage()) {
    }
    RfbEvent event;
    event.kind = RfbEvent::Disconnected;
    event.error = protocol.disconnectReason();
    handler(event);
}

bool openLibraryLogFile(const QString& path) {
    LibraryLogFile& log = libraryLogFile();
    platform::MutexLock lock(log.mutex);
    // The old file is let go first, so after a failure to open the new one nothing is logged to a
    // file. An empty path just ends the logging.
    log.file.reset();
    if (path.isEmpty())
        return true;
    auto file = std::make_unique<AppendingFile>(path, false);
    if (file->error())
        return false;
    log.file = std::move(file);
    return true;
}

// Concerns the file alone; what reaches Qt's logging is ruled by the category.
void setLibraryLogCutOffLevel(int level) {
    LibraryLogFile& log = libraryLogFile();
    platform::MutexLock lock(log.mutex);
    log.cutOffLevel = level;
}

void setLibraryLogExtraInformation(bool enabled) {
    LibraryLogFile& log = libraryLogFile();
    platform::MutexLock lock(log.mutex);
    log.extraInformation = enabled;
}

} // namespace platform::screensharing
