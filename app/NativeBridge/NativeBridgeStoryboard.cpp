/*
 * Builds the diagnostics scenes by identifier and gives their window its behaviour. The storyboard
 * hands out parentless widgets that the caller owns; a view put into a window belongs to that
 * window, which deletes it when it is replaced. Closing tells the handler and then only hides the
 * window, so its owner decides when to delete it.
 */
#include "app/NativeBridge/NativeBridgeStoryboard.h"

#include "app/NativeBridge/Extensions.h"
#include "app/NativeBridge/NativeBridgeViewController.h"
#include "app/NativeBridge/NotEligibleViewController.h"

#include "platform/SharedInstance.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tessera {

NBWindow::NBWindow() {
    mainQueue_.check("a diagnostics window");
    // The storyboard hands the window out in a unique_ptr, so Qt deleting it on close would free
    // it twice.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    nblooks::applyScreenPalette(this);
}

NBWindow::~NBWindow() = default;

void NBWindow::setContentViewController(QWidget* view) {
    mainQueue_.check("a diagnostics window");
    // Setting the same view again has to stop here, or the delete below would destroy the view
    // about to be installed.
    if (content_ == view)
        return;
    delete content_;
    content_ = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
    }
}

void NBWindow::setTitle(const QString& title) {
    mainQueue_.check("a diagnostics window");
    title_ = title;
    updateWindowTitle();
}

void NBWindow::setSubtitle(const QString& subtitle) {
    mainQueue_.check("a diagnostics window");
    subtitle_ = subtitle;
    updateWindowTitle();
}

void NBWindow::updateWindowTitle() {
    // Title "Suite" with subtitle "23" gives "Suite — 23"; without a subtitle there is no dash.
    setWindowTitle(subtitle_.isEmpty() ? title_ : title_ + QStringLiteral(" \u2014 ") + subtitle_);
}

void NBWindow::setResizable(bool resizable) {
    mainQueue_.check("a diagnostics window");
    resizable_ = resizable;
    if (!resizable) {
        // Pins the present size, so size the window first; the other branch lifts both limits,
        // including a minimum set earlier.
        setFixedSize(size());
    } else {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void NBWindow::center() {
    mainQueue_.check("a diagnostics window");
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Frame and move() both count the title bar. On an available area of 1920 by 1040 at 0,0 the
    // centre is 959,519, so an 800 by 600 frame goes to 560,220.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void NBWindow::makeKeyAndOrderFront() {
    mainQueue_.check("a diagnostics window");
    show();
    raise();
    activateWindow();
}

void NBWindow::performClose() {
    mainQueue_.check("a diagnostics window");
    close();
}

// The handler runs while the window is still visible and must not destroy it, because the running
// handler is itself a member of the window.
void NBWindow::closeEvent(QCloseEvent* event) {
    // Only a shown window closes; closing a closed one tells nobody again.
    if (isVisible() && willClose_)
        willClose_(this);
    event->accept();
}

namespace {

platform::SharedInstance<NativeBridgeStoryboard>& mainStoryboard() {
    static platform::SharedInstance<NativeBridgeStoryboard> storyboard(
        [] { return std::make_shared<NativeBridgeStoryboard>(); });
    return storyboard;
}

} // namespace

std::shared_ptr<NativeBridgeStoryboard> NativeBridgeStoryboard::main() {
    return mainStoryboard().get();
}

std::shared_ptr<NativeBridgeStoryboard> NativeBridgeStoryboard::setMain(std::shared_ptr<NativeBridgeStoryboard> storyboard) {
    return mainStoryboard().set(std::move(storyboard));
}

std::unique_ptr<QWidget> NativeBridgeStoryboard::instantiate(const QString& identifier) const {
    mainQueue_.check("the diagnostics scenes");
    if (identifier == QLatin1String("NotProvisionedViewController"))
        return std::make_unique<NotProvisionedViewController>();
    if (identifier == QLatin1String("NotProvisionedWindowController") || identifier == QLatin1String("MainWindowController"))
        return std::make_unique<NBWindow>();
    if (identifier == QLatin1String("DiagnosticsViewController"))
        return std::make_unique<DiagnosticsViewController>();
    if (identifier == QLatin1String("NotEligibleViewController"))
        return std::make_unique<NotEligibleViewController>();
    // Identifiers match exactly, case included; anything else ends here.
    return nullptr;
}

} // namespace tessera
