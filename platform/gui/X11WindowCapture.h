#pragma once

// Window capture from an X server, over its own connection (XCB), with no need
// for a Qt window system: the window list of the root (the window manager's
// client list where one runs), each window's owner from the process number
// that its application set on it (_NET_WM_PID), and pictures read from the
// server (24- and 32-bit colour). A window that is not mapped gives no picture;
// a window that no longer exists ends the streams of it with an error.
//
// A window's picture is its own, as the platform's window capture gives it,
// also where another window covers it: the connection has the server keep
// each window it captures apart from the screen (the Composite extension's
// automatic redirection, which changes nothing on the screen), since a server
// without a compositor holds nothing for what nobody sees. The windows that
// its application keeps over it (transient for it: an overlay laid on its
// content, a dialog) are part of it as it shows, and are painted over it
// where they lie, as they are stacked. A connection made AsShown reads what
// the screen shows instead, the window in front included.

#include "platform/gui/WindowCapture.h"

namespace platform {

class X11WindowCapture : public WindowCapture {
public:
    enum class CoveredWindows { OwnPicture, AsShown };

    // The server at `display` ($DISPLAY when empty); nullptr when none answers.
    static std::shared_ptr<X11WindowCapture> connect(const QString& display = QString(),
                                                     CoveredWindows covered = CoveredWindows::OwnPicture);
    ~X11WindowCapture() override;

    // Brings the shown and the minimised top-level windows of a process
    // forward: maps a minimised one again, asks the window manager to
    // activate each (_NET_ACTIVE_WINDOW, as a pager would, which passes over
    // focus-stealing rules), raises them, and gives the last of them the
    // keyboard, for a desktop without a window manager. A window its process
    // hid stays hidden. False when the process shows no window.
    bool activateWindowsOfProcess(qint64 processIdentifier);

    QImage captureWindow(quint32 windowNumber) override;
    Expected<ShareableContent> shareableContent(ContentScope scope) override;

protected:
    // An error when the window no longer exists, a null image when it has
    // none to give (not mapped).
    Expected<QImage> streamPicture(quint32 windowNumber) override;

private:
    struct Impl;
    explicit X11WindowCapture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
