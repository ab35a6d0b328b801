// The advisor window as a window: full screen, the style that lets it be
// resized only while the selected session is connected, the privacy overlay
// following a resize, the advisor's clicks on the shared screen, and the
// light and dark look of the pointer and message controls.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/ui/Icons.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QMouseEvent>
#include <QPainter>

namespace tessera {

namespace {

constexpr int InitialStyleMask =
    MaskPresenter::Titled | MaskPresenter::Closable | MaskPresenter::Miniaturizable | MaskPresenter::Resizable;

} // namespace

int TSSAdvisorWindowController::styleMaskForSession(int savedMask, bool connected, bool fullScreen) {
    return AdvisorPresentation::styleMask(savedMask, connected, fullScreen);
}

void TSSAdvisorWindowController::setWindowStyleMaskForSessionIsConnected(bool connected, bool fullScreen) {
    maskPresenter()->setStyleMask(styleMaskForSession(InitialStyleMask, connected, fullScreen));
}

int TSSAdvisorWindowController::windowStyleMask() const {
    return maskPresenter()->styleMask();
}

bool TSSAdvisorWindowController::windowFullScreen() const {
    return d_->presentation.isFullScreen();
}

void TSSAdvisorWindowController::toggleFullScreen() {
    QWidget* shown = window();
    shown->isFullScreen() ? shown->showNormal() : shown->showFullScreen();
}

QString TSSAdvisorWindowController::fullScreenMenuTitle() const {
    return d_->presentation.fullScreenMenuTitle();
}

// --- full screen --------------------------------------------------------------------------------

void TSSAdvisorWindowController::windowWillEnterFullScreen() {
    Impl& d = ui();
    d.presentation.setFullScreen(true);
    QWidget* drawer = d.summaryViewController->view();
    if (AdvisorPresentation::turn(true, drawer->isVisible()).hidesDrawer)
        drawer->hide();
    flipProductIcon();
    toggleFullScreenMenuOption(true);
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (view)
        view->windowWillEnterFullScreen();
    setWindowStyleMaskForSessionIsConnected(view && view->isConnected(), d.presentation.isFullScreen());
    const QRect frame = d.window->geometry();
    qDebug("Enter Full screen frame x=%f, y=%f, width=%f, height=%f", double(frame.x()), double(frame.y()),
           double(frame.width()), double(frame.height()));
}

void TSSAdvisorWindowController::windowWillExitFullScreen() {
    Impl& d = ui();
    d.presentation.setFullScreen(false);
    flipProductIcon();
    toggleFullScreenMenuOption(false);
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (view)
        view->windowWillExitFullScreen();
    setWindowStyleMaskForSessionIsConnected(view && view->isConnected(), d.presentation.isFullScreen());
    const QRect frame = d.window->geometry();
    qDebug("Exit Full screen frame x=%f, y=%f, width=%f, height=%f", double(frame.x()), double(frame.y()),
           double(frame.width()), double(frame.height()));
}

void TSSAdvisorWindowController::windowDidChangeFullScreen(bool entered) {
    if (platform::screensharing::ScreenSharingView* view = activeSessionView()) {
        view->fullScreenUsableRectChanged();
        view->session().setReceivedFullScreen(entered);
    }
}

void TSSAdvisorWindowController::flipProductIcon() {
    AdvisorApplicationSettings& settings = *d_->application.settings;
    settings.setEnableProductIconOnMainWindow(!settings.enableProductIconOnMainWindow());
    if (d_->navigationInfoButton)
        d_->navigationInfoButton->setEnabled(settings.enableProductIconOnMainWindow());
}

void TSSAdvisorWindowController::toggleFullScreenMenuOption(bool entering) {
    const AdvisorPresentation::Turn turn = AdvisorPresentation::turn(entering, false);
    if (turn.updatesPointerMenuItem)
        updateArrowPointerMenuItem();
    d_->presentation.setFullScreenMenuTitle(localizedText(turn.menuTitleKey));
}

void TSSAdvisorWindowController::windowDidEndLiveResize() {
    TS_LOG_INFO_IN("-[TSSAdvisorWindowController windowDidEndLiveResize:]", "-[TSSAdvisorWindowController windowDidEndLiveResize:]");
    maskPresenter()->followWindow();
}

// --- the advisor's clicks on the shared screen --------------------------------------------------

bool TSSAdvisorWindowController::mouseDown(const QMouseEvent& event) {
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    if (view && view->isConnected() && d_->toolbarState.pointerSelected)
        view->propagateMouseDown(event);
    return true;
}

void TSSAdvisorWindowController::mouseDoubleClicked(const QPointF& inView) {
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    if (!view)
        return;
    const QList<Screen> screens = view->screens();
    const int last = d_->displaysControl ? d_->displaysControl->segmentCount() - 1 : -1;
    if (screens.size() < 2 || last < 0 || !d_->displaysControl->isSelected(last))
        return;
    const QPointF point(float(inView.x()), float(inView.y()));
    int index = -1;
    for (int i = 0; i < screens.size(); ++i) {
        if (screens[i].isGlobalScreen || !screens[i].destinationFrame.contains(point))
            continue;
        TS_LOG_DEBUG_IN("-[TSSAdvisorWindowController mouseUp:]", "***** Inside screen %d", i);
        view->setSelectedScreen(screens[i]);
        index = i;
        break;
    }
    updateDisplaysControls(screens, index);
    static const char* const messages[] = {nullptr, "View customer's first display", "View customer's second display",
                                           "View customer's third display"};
    if (index >= 1 && index <= 3) {
        const auto session = getActiveSession();
        TSEventManager::logEventWithIdentifier(
            2058 + index, platform::number(session ? platform::integerValue(session->userInfo().value(SessionInfoKey::sessionId)) : 0),
            QString::fromLatin1(messages[index]));
    }
}

// --- appearance ---------------------------------------------------------------------------------

bool TSSAdvisorWindowController::isDarkMode() const {
    const QVariant style = platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("CorvanaInterfaceStyle"));
    return platform::isString(style) && style.toString().compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0;
}

void TSSAdvisorWindowController::themeChanged() {
    changeArrowColor();
    setComposeButtonColor();
}

void TSSAdvisorWindowController::setComposeButtonColor() {
    Impl& d = ui();
    const QColor colour = isDarkMode() ? QColor(Qt::white) : QColor(115, 115, 115);
    QPixmap pixmap = platform::ui::icon(QStringLiteral("square.and.pencil")).pixmap(24, 24);
    if (pixmap.isNull()) {
        pixmap = QPixmap(24, 24);
        pixmap.fill(Qt::transparent);
        QPainter pen(&pixmap);
        pen.setPen(QPen(Qt::black, 2));
        pen.drawRect(3, 5, 14, 16);
        pen.drawLine(10, 14, 21, 3);
    }
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    painter.end();
    d.composeBtn->setIcon(QIcon(pixmap));
    d.composeBtn->setProperty("tintColor", colour);
}

void TSSAdvisorWindowController::observeTheme() {
    d_->notificationObservations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("CorvanaInterfaceThemeChangedNotification"), nullptr, [weak = weak_from_this()](const platform::Notification&) {
            platform::Queue::main()->async([weak] {
                if (const auto self = weak.lock())
                    self->themeChanged();
            });
        }));
    changeArrowColor();
    setComposeButtonColor();
}

} // namespace tessera
