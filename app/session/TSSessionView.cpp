/*
 * Forwards what a session asks of its view to the platform's widget, checking before each call
 * that the widget still exists. The widget is held through a QPointer, which turns null when the
 * window deletes it, so later commands do nothing and queries return false, zero or an empty
 * value. Frames take another path: the shared buffer is fetched once at construction and owned
 * jointly, so copying frames and setting the change handler do not touch the widget. Everything
 * else reaches a QWidget and belongs on the main thread.
 */
#include "app/session/TSSessionView.h"

namespace tessera {

using platform::screensharing::ScreenSharingView;

TSSessionView::~TSSessionView() = default;

// Accepts a null view, and a view without a frame buffer view; either leaves frameBuffer_ null for
// good, since it is not fetched again later. A view therefore needs its frame buffer view before
// it is wrapped here.
PlatformSessionView::PlatformSessionView(ScreenSharingView* view)
    : view_(view),
      frameBuffer_(view && view->frameBufferView() ? view->frameBufferView()->sharedFrameBuffer() : nullptr) {}

PlatformSessionView::~PlatformSessionView() = default;

void PlatformSessionView::setDelegate(std::weak_ptr<platform::screensharing::ScreenSharingViewDelegate> delegate) {
    if (view_)
        view_->setDelegate(std::move(delegate));
}

void PlatformSessionView::connectToURL(const QString& account, const ConnectionOptions& options) {
    if (view_)
        view_->connectToURL(account, options);
}

void PlatformSessionView::closeSession() {
    if (view_)
        view_->closeSession();
}

// False means either not connected or the widget is gone; callers cannot tell the two apart from
// this answer.
bool PlatformSessionView::isConnected() const {
    return view_ && view_->isConnected();
}

bool PlatformSessionView::isConnecting() const {
    return view_ && view_->isConnecting();
}

void PlatformSessionView::setHidden(bool hidden) {
    if (view_)
        view_->setHidden(hidden);
}

void PlatformSessionView::setShouldScaleScreen(bool scale) {
    if (view_)
        view_->setShouldScaleScreen(scale);
}

void PlatformSessionView::setControlMode(int mode) {
    if (view_)
        view_->setControlMode(mode);
}

void PlatformSessionView::setFillsWindow(bool fills) {
    if (view_)
        view_->setFillsWindow(fills);
}

QRectF PlatformSessionView::frame() const {
    return view_ ? view_->frame() : QRectF();
}

std::optional<QRectF> PlatformSessionView::windowFrame() const {
    // QWidget::window() returns the widget itself when it has no parent window, so a view that is
    // its own top level counts as having no window.
    if (!view_ || !view_->window() || view_->window() == view_)
        return std::nullopt;
    // frameGeometry() includes the title bar and borders and is in screen coordinates, unlike
    // geometry(), which leaves the decoration out.
    return QRectF(view_->window()->frameGeometry());
}

void PlatformSessionView::setWindowMovableByBackground(bool) {
    // A window here is moved by its title bar only: there is nothing to switch.
}

QString PlatformSessionView::windowTitle() const {
    return view_ && view_->window() ? view_->window()->windowTitle() : QString();
}

bool PlatformSessionView::isWindowFullScreen() const {
    return view_ && view_->window() && view_->window()->isFullScreen();
}

void PlatformSessionView::toggleWindowFullScreen() {
    if (!view_ || !view_->window())
        return;
    QWidget* window = view_->window();
    // The exclusive or flips the full-screen bit alone, so a maximized window stays marked as
    // such: maximized (2) becomes 2 ^ 4 = 6 on entering, and 6 ^ 4 = 2 on leaving.
    window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
}

void PlatformSessionView::setAssistModeEnabled(bool enabled) {
    if (view_)
        view_->setAssistModeEnabled(enabled);
}

bool PlatformSessionView::assistModeEnabled() const {
    return view_ && view_->assistModeEnabled();
}

void PlatformSessionView::setViewerApp(int viewerApp) {
    if (view_)
        view_->session().setViewerApp(viewerApp);
}

// Zero stands both for no flags set and for a view that is gone. Code that reads the flags,
// changes one bit and writes them back does no harm in the second case, as the setter then does
// nothing.
quint32 PlatformSessionView::assistModeFlags() const {
    return view_ ? view_->session().assistModeFlags() : 0;
}

void PlatformSessionView::setAssistModeFlags(quint32 flags) {
    if (view_)
        view_->session().setAssistModeFlags(flags);
}

QList<PlatformSessionView::Screen> PlatformSessionView::screens() const {
    return view_ ? view_->screens() : QList<Screen>();
}

// Returns a default-constructed Screen when the widget is gone, so the result need not be one of
// screens(), which is empty then.
PlatformSessionView::Screen PlatformSessionView::selectedScreen() const {
    return view_ ? view_->selectedScreen() : Screen();
}

void PlatformSessionView::setSelectedScreen(const Screen& screen) {
    if (view_)
        view_->setSelectedScreen(screen);
}

bool PlatformSessionView::supportsTextMessage() const {
    return view_ && view_->supportsTextMessage();
}

bool PlatformSessionView::supportsAskToOpenURL() const {
    return view_ && view_->supportsAskToOpenURL();
}

bool PlatformSessionView::supportsAskToPutTextIntoClipboard() const {
    return view_ && view_->supportsAskToPutTextIntoClipboard();
}

bool PlatformSessionView::supportsViewerAskToResume() const {
    return view_ && view_->supportsViewerAskToResume();
}

bool PlatformSessionView::supportsViewerPause() const {
    return view_ && view_->supportsViewerPause();
}

bool PlatformSessionView::ixsInviteAcceptedWithScreenSharingQRService() const {
    return view_ && view_->ixsInviteAcceptedWithScreenSharingQRService();
}

void PlatformSessionView::requestSystemInfo(int kind, const QVariant& args, int senderToken) {
    if (view_)
        view_->requestSystemInfo(kind, args, senderToken);
}

void PlatformSessionView::showMessageToUser(const QString& message) {
    if (view_)
        view_->showMessageToUser(message);
}

void PlatformSessionView::requestToOpenURL(const QString& url) {
    if (view_)
        view_->requestToOpenURL(url);
}

void PlatformSessionView::requestToCopyTextToPasteboard(const QString& text) {
    if (view_)
        view_->requestToCopyTextToPasteboard(text);
}

// Goes through the buffer and not view_, because a QPointer check on another thread could race
// with the main thread deleting the widget.
bool PlatformSessionView::copyFrame(QImage& into) const {
    return frameBuffer_ && frameBuffer_->copyInto(into);
}

// The handler is stored in the shared buffer, which can outlive the widget. Whatever the handler
// captures must stay valid until an empty handler replaces it.
void PlatformSessionView::setFrameChangeHandler(std::function<void()> handler) {
    if (frameBuffer_)
        frameBuffer_->setChangeHandler(std::move(handler));
}

// Renders the entire window with its child widgets, not just the view's area. QWidget::grab()
// works on a QPixmap, hence the main thread.
QImage PlatformSessionView::grabWindowContent() const {
    if (!view_ || !view_->window())
        return {};
    return view_->window()->grab().toImage();
}

} // namespace tessera
