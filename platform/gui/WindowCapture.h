#pragma once

// The windows of the session and their pictures, in place of the platform's
// window-list capture and its screen-capture service:
//  - the picture of one window at its own bounds (frame left out, nominal
//    resolution), with what its application lays over it;
//  - the windows that can be captured, each with the application that owns it;
//  - a stream of one window's pictures (CaptureStream.h), and one picture at a
//    chosen size.
//
// shared() is the process's implementation: the X server's (X11WindowCapture.h)
// when one answers at $DISPLAY, else Qt's screen grab (QtWindowCapture), unless
// a test installs another (FakeWindowCapture.h, SyntheticWindowCapture.h).

#include "platform/Error.h"
#include "platform/Queue.h"
#include "platform/gui/CaptureStream.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// The application that owns a window.
struct WindowOwner {
    qint64 processIdentifier = 0;
    QString bundleIdentifier;  // empty when the application has none
    QString applicationName;
};

struct ShareableWindow {
    quint32 windowID = 0;
    QRectF frame;  // in points, origin at the top left of the primary screen
    std::optional<WindowOwner> owningApplication;
    bool onScreen = false;
};

struct ShareableContent {
    QList<ShareableWindow> windows;
};

class WindowCapture : public std::enable_shared_from_this<WindowCapture> {
public:
    enum class ContentScope {
        CurrentProcess,   // the windows of this process, on screen or not
        OnScreenWindows,  // the windows of every application that are on screen
        AllWindows,       // every window of every application
    };

    virtual ~WindowCapture() = default;

    static std::shared_ptr<WindowCapture> shared();
    // Installs an implementation (tests); nullptr restores the default.
    static std::shared_ptr<WindowCapture> setShared(std::shared_ptr<WindowCapture> implementation);

    // One pixel per point; a null image when the window cannot be captured
    // (window number 0 names no window).
    virtual QImage captureWindow(quint32 windowNumber) = 0;

    // By default no windows.
    virtual Expected<ShareableContent> shareableContent(ContentScope scope);

    // A stream of the window's pictures, taken with streamPicture() on
    // streamQueue(); the stream holds this capture weakly.
    std::shared_ptr<CaptureStream> makeStream(const ShareableWindow& window,
                                              const CaptureStreamConfiguration& configuration,
                                              std::weak_ptr<CaptureStreamDelegate> delegate);

    // One picture of the window scaled to the configuration's size (its own
    // size where that is 0); an error when the window cannot be captured.
    virtual Expected<QImage> captureImage(const ShareableWindow& window, const CaptureStreamConfiguration& configuration);

    static inline const QString ErrorDomain = QStringLiteral("com.corvana.platform.WindowCapture");
    enum ErrorCode : int { CannotCapture = 1, NoDisplay = 2 };

protected:
    // One picture for a stream: an error when the window is gone (the stream
    // stops), a null image when there is none to take this time. By default
    // captureWindow(), which never ends a stream.
    virtual Expected<QImage> streamPicture(quint32 windowNumber);
    // Where streams take their pictures; nullptr (the default): a serial
    // queue of each stream's own.
    virtual QueuePtr streamQueue();
};

// Grabs the window through the primary screen; lists the application's own
// top-level windows. Call from the main thread; its streams take their
// pictures there.
class QtWindowCapture : public WindowCapture {
public:
    QImage captureWindow(quint32 windowNumber) override;
    Expected<ShareableContent> shareableContent(ContentScope scope) override;

protected:
    QueuePtr streamQueue() override;
};

} // namespace platform
