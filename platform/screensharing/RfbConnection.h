#pragma once

// One RFB connection to a customer's device over libvncclient, on a thread of
// its own: connecting, the handshake with the one-time password, reading and
// decoding all run there, and every write to the device is queued to it.
// Decoded frames go into the shared frame buffer; everything else reaches the
// event handler, on the connection's thread, in the order it happened.

#include "platform/screensharing/ScreenSharingFrameBuffer.h"

#include <QRect>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

namespace platform::screensharing {

struct RfbEvent {
    enum Kind {
        Connected,             // the handshake is done; `rect` is the frame's size
        FrameUpdated,          // `rect` changed; `entireScreen` when the whole frame has arrived since
                               // the connection or the last change of size
        ExtensionMessage,      // `message`
        ConnectFailed,         // `reason` of connectDidFail:, `error`
        AuthenticationFailed,  // `reason` of authenticationDidFail:, `error`
        Disconnected,          // the device went away or broke the protocol: `error`
        CutText,               // the device's clipboard text: `text`
    };
    Kind kind = Disconnected;
    QRect rect;
    bool entireScreen = false;
    QVariantMap message;
    int reason = 0;
    QString error;
    QString text;
};

// Reasons of connectDidFail: and authenticationDidFail: that the connection gives.
enum ConnectFailure : int {
    UnexpectedConnectionFailure = 1,
    ServerProtocolError = 3,
    ServerIncompatible = 4,
    ServerNotFound = 5,
    AddressResolutionError = 9,
};
enum AuthenticationResult : int {
    UnexpectedAuthenticationFailure = 2,
    InvalidCredentials = 3,
};

// The largest screen taken from a device; a larger one ends the connection.
inline constexpr int MaxScreenSide = 16384;
inline constexpr qint64 MaxScreenPixels = qint64(8192) * 8192;
// The longest clipboard text taken from a device; a longer one is dropped.
inline constexpr int MaxCutTextLength = 1 << 20;

class RfbConnection {
public:
    using EventHandler = std::function<void(const RfbEvent& event)>;

    RfbConnection(std::shared_ptr<ScreenSharingFrameBuffer> frameBuffer, EventHandler handler);
    // Closes and waits for the thread, which never waits for anyone else.
    ~RfbConnection();
    RfbConnection(const RfbConnection&) = delete;
    RfbConnection& operator=(const RfbConnection&) = delete;

    // A device that stops in the middle of the handshake or of a message for
    // this long ends the connection. Set before connectTo().
    static constexpr std::chrono::seconds DefaultReadTimeout{15};
    void setReadTimeout(std::chrono::seconds timeout);

    void connectTo(const QString& host, quint16 port, const QString& password);
    // Ends the connection; no event follows.
    void close();

    // Queued to the device in order; dropped once the connection has ended.
    void sendPointer(int x, int y, int buttonMask);
    void sendKey(quint32 keysym, bool down);
    void sendCutText(const QString& text);
    void sendExtensionMessage(const QVariantMap& message);
    // Asks a device beyond this machine for lossy (JPEG) encodings, or for
    // lossless ones again; a device on this machine is always sent raw frames.
    void setLossyEncodings(bool lossy);

    // The protocol on a connected socket, for the fuzz target: the handshake
    // and then every message, until the stream ends or breaks. Takes the socket.
    static void runOnSocket(int socket, const QString& password,
                            std::shared_ptr<ScreenSharingFrameBuffer> frameBuffer, EventHandler handler);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The library's lines also go to this log file (see ScreenSharingView::openLogFile).
bool openLibraryLogFile(const QString& path);
void setLibraryLogCutOffLevel(int level);
void setLibraryLogExtraInformation(bool enabled);

} // namespace platform::screensharing
