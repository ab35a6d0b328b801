#pragma once

// The screen-sharing session view: shows a customer's screen and, in control
// mode, sends the advisor's pointer and keys to it. It stands in for the
// session view of the platform's private screen-sharing framework and offers
// the calls the screen-sharing session makes on it, under the same names:
//
//   connection     connectToURL(account, options), closeSession, isConnected (observable),
//                  isConnecting, sessionState
//   presentation   setDelegate, setHidden (QWidget's), setShouldScaleScreen, setControlMode,
//                  setFillsWindow, frame, window (QWidget's), subviews, setScreenQualityMode,
//                  windowWillEnterFullScreen, windowWillExitFullScreen,
//                  fullScreenUsableRectChanged
//   annotation     setAssistModeEnabled, setAssistModeWithMouseUp, setAssistPointerKind,
//                  supportsAssistModeColorChange, supportsAssistModeDirectionChange,
//                  propagateMouseDown, session() with setViewerApp, assistModeFlags,
//                  setAssistModeFlags, setAssistPointerColor, setReceivedFullScreen
//   displays       screens (with destinationFrame), selectedScreen, setSelectedScreen
//   pasteboard     sendLocalPasteboard, getRemotePasteboard
//   capabilities   supportsTextMessage, supportsAskToOpenURL, supportsAskToPutTextIntoClipboard,
//                  supportsViewerAskToResume, supportsViewerPause,
//                  ixsInviteAcceptedWithScreenSharingQRService
//   requests       requestSystemInfo(kind, args, senderToken), showMessageToUser,
//                  requestToOpenURL, requestToCopyTextToPasteboard,
//                  pauseScreenSharing, requestToResumeScreenSharing
//   frames         frameBufferView()->frameBuffer()->newCGImage()
//
// Everything it tells reaches its delegate (ScreenSharingViewDelegate.h) on the
// main queue. Nothing here blocks the main queue: connecting, reading and
// decoding run on the connection's own thread.
//
// How a connection goes: the account is invited through the identity
// messaging (platform::IdentityMessaging::shared()); the device that accepts
// gives its address and the session's one-time password; the view connects
// over RFB (libvncclient) and authenticates with that password, never without
// one. A connection beyond this machine is not encrypted, so the advisor is
// warned first (platform::AlertPresenter), unless they asked not to be.
//
// Requests that RFB has no message for travel as the screen-sharing extension
// message (ScreenSharingExtension.h), and only to a device that speaks it
// (then the capabilities are true); clipboard text also goes as RFB cut text.
//
// Failure reasons: connectDidFail: 5 when no device answers for the account or
// nothing serves its address, 9 when the address cannot be resolved, 3 for a
// broken or oversized handshake, 4 for a peer that does not speak RFB, 1
// otherwise; authenticationDidFail: 3 for a wrong password, 2 for a device that
// asks for none; a device that stops answering in the handshake fails with 1
// after the connection's read time-out. A device that goes away, sends a
// malformed or oversized message, or stops in the middle of one for the read
// time-out ends the connection: sessionDidDisconnect, sessionWillClose,
// sessionClosed, once, with the reason in lastError().

#include "platform/Error.h"
#include "platform/Observable.h"
#include "platform/screensharing/ScreenSharingFrameBuffer.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::screensharing {

class ScreenSharingViewDelegate;

// The default connection options (defaultOptions) with the caller's hints.
class ScreenSharingConnectionOptions {
public:
    static ScreenSharingConnectionOptions defaultOptions() { return {}; }

    void setHints(const QVariantMap& hints) { hints_ = hints; }
    const QVariantMap& hints() const { return hints_; }
    void setConnectingToIOSdevice(bool value) { connectingToIOSdevice_ = value; }
    bool connectingToIOSdevice() const { return connectingToIOSdevice_; }
    // How the account is invited (0, the default: the screen-sharing
    // invitation; 2: the shared-settings one).
    void setCorvanaIDInviteMethod(int method) { inviteMethod_ = method; }
    int corvanaIDInviteMethod() const { return inviteMethod_; }

private:
    QVariantMap hints_;
    bool connectingToIOSdevice_ = false;
    int inviteMethod_ = 0;
};

// A rectangle of the shared frame: where a display lies in the view of all
// displays.
struct ScreenSharingScaledFrame {
    qint64 x = 0;
    qint64 y = 0;
    quint64 width = 0;
    quint64 height = 0;

    friend bool operator==(const ScreenSharingScaledFrame&, const ScreenSharingScaledFrame&) = default;
};

// One of the customer's displays, or the entry that stands for all of them
// together (the last entry, when there are two or more displays).
struct ScreenSharingScreen {
    bool isGlobalScreen = false;
    QRectF frame;                          // in the customer's desktop
    ScreenSharingScaledFrame scaledFrame;  // in the frame of all displays
    int index = -1;                        // the device's number of the display; -1 for all
    QRectF destinationFrame;               // where it is drawn in the view; empty while not shown

    friend bool operator==(const ScreenSharingScreen&, const ScreenSharingScreen&) = default;
};

// The advisor's input as the delegate sees it.
struct ScreenSharingInputEvent {
    enum Kind { MouseButton, Mouse, Keyboard };
    enum Button { LeftButton = 0, RightButton = 1, OtherButton = 2 };
    enum State { Down = 0, Up = 1 };
    // Key codes of the platform's keyboard, for the keys that have a meaning
    // to the session; other keys carry UnknownKeyCode.
    enum KeyCode : quint16 {
        ReturnKeyCode = 36,
        TabKeyCode = 48,
        SpaceKeyCode = 49,
        DeleteKeyCode = 51,
        EscapeKeyCode = 53,
        LeftArrowKeyCode = 123,
        RightArrowKeyCode = 124,
        DownArrowKeyCode = 125,
        UpArrowKeyCode = 126,
        UnknownKeyCode = 0xffff,
    };

    Kind kind = Mouse;
    int button = LeftButton;  // mouse-button events
    std::int32_t state = Down;
    qint64 x = 0;  // coordinates in the shared frame
    qint64 y = 0;
    quint16 keyCode = UnknownKeyCode;  // keyboard events
    int keyState = Down;
};

// The platform session object behind the view. The assist values go to the
// device with the assist mode whenever one changes.
class ScreenSharingSession {
public:
    void setViewerApp(int viewerApp) { viewerApp_ = viewerApp; }
    int viewerApp() const { return viewerApp_; }
    // A flags word; bits 0x20000000 and 0x10000000 carry the pointer's direction.
    quint32 assistModeFlags() const { return assistModeFlags_; }
    void setAssistModeFlags(quint32 flags);
    // The pointer's colour as the device numbers it (0, 16, 32, 48, 64, 80).
    int assistPointerColor() const { return assistPointerColor_; }
    void setAssistPointerColor(int color);
    // The advisor's window shows the customer's screen in full screen.
    bool receivedFullScreen() const { return receivedFullScreen_; }
    void setReceivedFullScreen(bool fullScreen);

private:
    friend class ScreenSharingView;
    void changed();
    int viewerApp_ = 0;
    quint32 assistModeFlags_ = 0;
    int assistPointerColor_ = 0;
    bool receivedFullScreen_ = false;
    std::function<void()> changed_;
};

// The widget that draws the shared frame (the view's frameBufferView).
class ScreenSharingFrameBufferView : public QWidget {
public:
    explicit ScreenSharingFrameBufferView(class ScreenSharingView& owner);
    ScreenSharingFrameBuffer* frameBuffer() const;
    // The same frame buffer, to read from any thread for as long as it is held.
    std::shared_ptr<ScreenSharingFrameBuffer> sharedFrameBuffer() const;
    // Where the frame is drawn in this widget.
    QRectF targetRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    ScreenSharingView& owner_;
};

class ScreenSharingView : public QWidget {
public:
    // Control modes: 0 observes; any other mode sends the advisor's input.
    enum ControlMode : int { ObserveMode = 0, ControlModeShared = 1 };

    explicit ScreenSharingView(QWidget* parent = nullptr);
    ~ScreenSharingView() override;

    void setDelegate(std::weak_ptr<ScreenSharingViewDelegate> delegate);

    // Invites the account and connects to the device that accepts.
    void connectToURL(const QString& account, const ScreenSharingConnectionOptions& options);
    // Ends the invitation or connection: sessionWillClose and sessionClosed
    // follow when there was one.
    void closeSession();
    // Forgets the frame that the view keeps once its connection has ended,
    // so that it shows nothing until a new connection's first frame. A live
    // or coming connection keeps its frame.
    void clearFrame();
    bool isConnected() const;
    bool isConnecting() const;
    // Told of each change of isConnected, on the main thread, after it happened.
    ObserverToken addIsConnectedObserver(std::function<void(bool connected)> observer);
    void removeIsConnectedObserver(ObserverToken token);
    enum SessionState : int { SessionIdle = 0, SessionConnecting = 1, SessionConnected = 2 };
    // No session, inviting or connecting, or showing the customer's screen.
    int sessionState() const;
    // Why the last connection failed or ended; empty while none did.
    OptionalError lastError() const;

    void setShouldScaleScreen(bool scale);
    bool shouldScaleScreen() const;
    void setControlMode(int mode);
    int controlMode() const;
    // Fills its window, and follows it as it is resized; a view that its
    // parent's layout places keeps the layout's rectangle.
    void setFillsWindow(bool fills);
    bool fillsWindow() const;
    // The view's rectangle in its parent.
    QRectF frame() const;
    QList<QWidget*> subviews() const;
    // Quality: 1 black and white, 2 grey, 3 adaptive (lossy encodings from a
    // device beyond this machine), 4 full (the default); other values are ignored.
    enum ScreenQualityMode : int { QualityBlackAndWhite = 1, QualityGrey = 2, QualityAdaptive = 3, QualityFull = 4 };
    void setScreenQualityMode(int mode);
    int screenQualityMode() const;

    // The view follows its window into and out of full screen, filling it
    // while there, and lays itself out again when its usable area changes.
    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();
    void fullScreenUsableRectChanged();
    bool isInFullScreen() const;

    // Annotation on the customer's screen: the assist mode, whether a stroke
    // ends with the button's release, and the pointer's kind (0 off, 2 the
    // pointer, 3 drawing); the device takes colours and directions when it says so.
    enum AssistPointerKind : int { AssistPointerOff = 0, AssistPointerArrow = 2, AssistPointerDrawing = 3 };
    void setAssistModeEnabled(bool enabled);
    bool assistModeEnabled() const;
    void setAssistModeWithMouseUp(bool withMouseUp);
    bool assistModeWithMouseUp() const;
    void setAssistPointerKind(int kind);
    int assistPointerKind() const;
    bool supportsAssistModeColorChange() const;
    bool supportsAssistModeDirectionChange() const;
    // The advisor's click (its position in this view) while the pointer is
    // on: the device shows the pointer there, in its colour and direction.
    void propagateMouseDown(const QMouseEvent& event);
    ScreenSharingSession& session();

    QList<ScreenSharingScreen> screens() const;
    // Told of each change of the number of screens (old, new), on the main
    // thread, after it happened.
    ObserverToken addScreenCountObserver(std::function<void(int oldCount, int newCount)> observer);
    void removeScreenCountObserver(ObserverToken token);
    ScreenSharingScreen selectedScreen() const;
    void setSelectedScreen(const ScreenSharingScreen& screen);

    bool supportsTextMessage() const;
    bool supportsAskToOpenURL() const;
    bool supportsAskToPutTextIntoClipboard() const;
    bool supportsViewerAskToResume() const;
    bool supportsViewerPause() const;
    // There is no QR invitation service here.
    bool ixsInviteAcceptedWithScreenSharingQRService() const { return false; }

    // Answered through systemInfoRequestCompleted: with the sender token.
    void requestSystemInfo(int kind, const QVariant& args, int senderToken);
    void showMessageToUser(const QString& message);
    // Answered through sessionRequestToOpenURL:.
    void requestToOpenURL(const QString& url);
    // Answered through sessionRequestToAddTextToPasteboard:.
    void requestToCopyTextToPasteboard(const QString& text);
    // Answered through sessionPaused, and sessionRequestToResumeResult:.
    void pauseScreenSharing();
    void requestToResumeScreenSharing();

    // The advisor's clipboard text goes to the device's clipboard (RFB cut
    // text); the device's clipboard text, asked for, comes to the advisor's.
    // The sender is the control that asked, as the platform passes it.
    void sendLocalPasteboard(QObject* sender);
    void getRemotePasteboard(QObject* sender);

    ScreenSharingFrameBufferView* frameBufferView() const;

    // The answer a warning about an unencrypted connection gets once the
    // advisor asked not to be warned again (a user default).
    static inline const QString SuppressUnencryptedWarningKey =
        QStringLiteral("ScreenSharingSuppressUnencryptedConnectionWarning");

    // The framework's own log, for every view of the process: what the
    // remote-screen library says goes to the file (appended, created 0600),
    // lines up to the cut-off level (3 errors, 6 information, 7 everything),
    // with the time and thread of each line when extra information is on.
    // An empty path closes the file.
    static bool openLogFile(const QString& path);
    static void setLogCutOffLevel(int level);
    static void setLogExtraInformation(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ScreenSharingFrameBufferView;
    bool laidOut() const;
    void forwardMouse(QMouseEvent* event, bool press, bool release);
    void forwardWheel(QWheelEvent* event);
    void forwardKey(QKeyEvent* event, bool down);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::screensharing
