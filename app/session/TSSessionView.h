#pragma once

// What a screen-sharing session calls on the view that shows its customer's
// screen, as one interface: PlatformSessionView puts it over the platform's
// screen-sharing view, and tests record the calls. The session is the view's
// delegate (platform::screensharing::ScreenSharingViewDelegate); the view
// tells it on the main queue, and the session calls it there.

#include "platform/screensharing/ScreenSharingView.h"

#include <QImage>

#include <functional>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace tessera {

class TSSessionView {
public:
    using Screen = platform::screensharing::ScreenSharingScreen;
    using ConnectionOptions = platform::screensharing::ScreenSharingConnectionOptions;

    virtual ~TSSessionView();

    // Connection.
    virtual void setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate) = 0;
    virtual void connectToURL(const QString& account, const ConnectionOptions& options) = 0;
    virtual void closeSession() = 0;
    virtual bool isConnected() const = 0;
    virtual bool isConnecting() const { return false; }

    // Presentation.
    virtual void setHidden(bool hidden) = 0;
    virtual void setShouldScaleScreen(bool scale) = 0;
    virtual void setControlMode(int mode) = 0;
    virtual void setFillsWindow(bool fills) = 0;
    virtual QRectF frame() const = 0;
    // The frame of the view's window; none while the view has no window.
    virtual std::optional<QRectF> windowFrame() const = 0;
    virtual void setWindowMovableByBackground(bool movable) = 0;
    // The title of the view's window; empty without one.
    virtual QString windowTitle() const = 0;
    virtual bool isWindowFullScreen() const = 0;
    virtual void toggleWindowFullScreen() = 0;
    virtual void setAssistModeEnabled(bool enabled) = 0;
    virtual bool assistModeEnabled() const = 0;
    // The platform session object behind the view.
    virtual void setViewerApp(int viewerApp) = 0;
    virtual quint32 assistModeFlags() const = 0;
    virtual void setAssistModeFlags(quint32 flags) = 0;

    // Displays.
    virtual QList<Screen> screens() const = 0;
    virtual Screen selectedScreen() const = 0;
    virtual void setSelectedScreen(const Screen& screen) = 0;

    // What the customer's device takes.
    virtual bool supportsTextMessage() const = 0;
    virtual bool supportsAskToOpenURL() const = 0;
    virtual bool supportsAskToPutTextIntoClipboard() const = 0;
    virtual bool supportsViewerAskToResume() const = 0;
    virtual bool supportsViewerPause() const = 0;
    virtual bool ixsInviteAcceptedWithScreenSharingQRService() const = 0;

    // Requests to the customer.
    virtual void requestSystemInfo(int kind, const QVariant& args, int senderToken) = 0;
    virtual void showMessageToUser(const QString& message) = 0;
    virtual void requestToOpenURL(const QString& url) = 0;
    virtual void requestToCopyTextToPasteboard(const QString& text) = 0;

    // Frames. Copies the customer's screen as last received into `into`,
    // reusing its pixels when the size is unchanged; from any thread, also
    // once the view is gone. False before the first frame.
    virtual bool copyFrame(QImage& into) const = 0;
    // Called on any thread after the frame that copyFrame() copies changed;
    // an empty handler unsets it. A view that cannot tell calls nothing.
    virtual void setFrameChangeHandler(std::function<void()> handler) { (void)handler; }
    // What the advisor's window shows of the view (main thread); a null image
    // without a window.
    virtual QImage grabWindowContent() const = 0;
};

// The platform's screen-sharing view. The view belongs to its window; once it
// is gone every call does nothing and every question answers no.
class PlatformSessionView : public TSSessionView {
public:
    explicit PlatformSessionView(platform::screensharing::ScreenSharingView* view);
    ~PlatformSessionView() override;

    platform::screensharing::ScreenSharingView* view() const { return view_; }

    void setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate) override;
    void connectToURL(const QString& account, const ConnectionOptions& options) override;
    void closeSession() override;
    bool isConnected() const override;
    bool isConnecting() const override;
    void setHidden(bool hidden) override;
    void setShouldScaleScreen(bool scale) override;
    void setControlMode(int mode) override;
    void setFillsWindow(bool fills) override;
    QRectF frame() const override;
    std::optional<QRectF> windowFrame() const override;
    void setWindowMovableByBackground(bool movable) override;
    QString windowTitle() const override;
    bool isWindowFullScreen() const override;
    void toggleWindowFullScreen() override;
    void setAssistModeEnabled(bool enabled) override;
    bool assistModeEnabled() const override;
    void setViewerApp(int viewerApp) override;
    quint32 assistModeFlags() const override;
    void setAssistModeFlags(quint32 flags) override;
    QList<Screen> screens() const override;
    Screen selectedScreen() const override;
    void setSelectedScreen(const Screen& screen) override;
    bool supportsTextMessage() const override;
    bool supportsAskToOpenURL() const override;
    bool supportsAskToPutTextIntoClipboard() const override;
    bool supportsViewerAskToResume() const override;
    bool supportsViewerPause() const override;
    bool ixsInviteAcceptedWithScreenSharingQRService() const override;
    void requestSystemInfo(int kind, const QVariant& args, int senderToken) override;
    void showMessageToUser(const QString& message) override;
    void requestToOpenURL(const QString& url) override;
    void requestToCopyTextToPasteboard(const QString& text) override;
    bool copyFrame(QImage& into) const override;
    void setFrameChangeHandler(std::function<void()> handler) override;
    QImage grabWindowContent() const override;

private:
    QPointer<platform::screensharing::ScreenSharingView> view_;
    // Held apart from the view, so that frames can be read on other threads.
    std::shared_ptr<platform::screensharing::ScreenSharingFrameBuffer> frameBuffer_;
};

} // namespace tessera
