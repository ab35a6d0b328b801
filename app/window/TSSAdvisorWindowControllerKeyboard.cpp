// What keeps the advisor's attention on the window: the keyboard shortcuts
// with the session switcher's strip, the alert of a window minimised during
// live monitoring with its count-down, and the window brought to the front
// for a host's request.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/window/AdvisorKeyboard.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/ui/ReturnKey.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <functional>
#include <vector>

namespace tessera {

using namespace std::chrono_literals;

namespace {

// The switcher's items are this size; the highlight leaves this much of
// either side of its item.
constexpr QSizeF SwitcherItemSize(200, 120);
constexpr int SwitcherHighlightInset = 22;

// An item's title within the highlight's width: an identifier too long for
// it goes on two lines at its "@", each shortened in its middle if need be.
QString switcherTitle(const QString& title, const QFontMetrics& metrics) {
    const int room = int(SwitcherItemSize.width()) - 2 * SwitcherHighlightInset;
    const qsizetype at = title.indexOf(u'@');
    const bool fits = metrics.elidedText(title, Qt::ElideMiddle, room) == title;
    const QStringList lines = fits || at <= 0 ? QStringList{title} : QStringList{title.left(at), title.mid(at)};
    QStringList fitted;
    for (const QString& line : lines)
        fitted.append(metrics.elidedText(line, Qt::ElideMiddle, room));
    return fitted.join(u'\n');
}

} // namespace

// The window's events before its widgets see them: its state, size and
// theme, its keys, clicks on the shared screen, and any window of the
// application moving to another screen.
class TSSAdvisorWindowController::KeyboardFilter final : public QObject {
public:
    explicit KeyboardFilter(TSSAdvisorWindowController& window) : window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_.window()) {
            switch (event->type()) {
            case QEvent::WindowStateChange: {
                const bool minimized = window_.window()->isMinimized();
                if (minimized && !window_.isWindowMinimized())
                    window_.windowWillMiniaturize();
                else if (!minimized && window_.isWindowMinimized())
                    window_.windowDidDeminiaturize();
                const bool fullScreen = window_.window()->isFullScreen();
                if (fullScreen != window_.windowFullScreen()) {
                    fullScreen ? window_.windowWillEnterFullScreen() : window_.windowWillExitFullScreen();
                    window_.windowDidChangeFullScreen(fullScreen);
                }
                return false;
            }
            case QEvent::Resize:
                window_.windowDidEndLiveResize();
                return false;
            case QEvent::ThemeChange:
                window_.themeChanged();
                return false;
            case QEvent::WindowDeactivate:
                // The keys that hold the switcher up are let go elsewhere.
                window_.hideOverlayWindow();
                return false;
            default:
                break;
            }
        }
        // Any window of the application moving to another screen.
        if (event->type() == QEvent::ScreenChangeInternal && qobject_cast<QWidget*>(watched) &&
            static_cast<QWidget*>(watched)->isWindow()) {
            window_.keyWindow();
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return mouse(watched, static_cast<QMouseEvent*>(event));
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_.window())
            return false;
        if (keys_.passedOn(event, widget))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Return presses the button that has the keyboard, as everywhere in
        // the application, and never reaches the customer from it.
        if (platform::ui::pressWithReturn(widget, *key))
            return true;
        if (betweenPanes(*key))
            return true;
        const bool modifierKey = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt;
        if (modifierKey) {
            window_.flagsChanged(key->nativeScanCode(), AdvisorKeyboardInput::flagsAfterModifierKey(
                                                            key->key(), event->type() == QEvent::KeyPress, key->modifiers()));
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            if (const auto code = keyboard::keyCodeForQtKey(key->key()))
                return window_.keyDown(*code, keyboard::modifierFlags(key->modifiers()), key->isAutoRepeat());
        }
        return false;
    }

private:
    // F6 and Shift+F6 are the advisor's, never the customer's: they move the
    // keyboard between the customer's screen and the toolbar. Tab goes along
    // the toolbar and round, so that the keyboard stays in it until F6.
    // True when the key was taken.
    bool betweenPanes(const QKeyEvent& key) {
        const bool chord = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (key.key() == Qt::Key_F6) {
            if (key.type() == QEvent::KeyPress && !chord)
                window_.moveKeyboardToNextPane(!(key.modifiers() & Qt::ShiftModifier));
            return true;
        }
        const TSSToolbar* toolbar = window_.windowToolbar();
        QWidget* focus = QApplication::focusWidget();
        const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
        if (!tab || chord || key.type() != QEvent::KeyPress || !window_.overlaySession()->isHidden())
            return false;
        const bool forward = key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier);
        return toolbar && toolbar->moveKeyboard(focus, forward);
    }

    // Clicks on the selected tab's shared screen.
    bool mouse(QObject* watched, QMouseEvent* event) {
        auto* widget = qobject_cast<QWidget*>(watched);
        platform::screensharing::ScreenSharingView* view = window_.activeSessionView();
        if (!widget || !view || (widget != view && !view->isAncestorOf(widget)))
            return false;
        if (clicks_.passedOn(event, widget))
            return false;
        if (event->type() == QEvent::MouseButtonDblClick) {
            window_.mouseDoubleClicked(widget->mapTo(view, event->position().toPoint()));
            return false;
        }
        // Only while the pointer is on: otherwise the view handles its clicks.
        if (!window_.isPointerSegmentSelected() || !view->isConnected())
            return false;
        const QMouseEvent inView(event->type(), widget->mapTo(view, event->position()), event->globalPosition(), event->button(),
                                 event->buttons(), event->modifiers());
        return window_.mouseDown(inView);
    }

    // An event a child left goes on to its parent: it is taken once. (Two
    // events one after another may share an address; only the same event
    // going up to an ancestor is passed on.)
    struct Delivery {
        const QEvent* event = nullptr;
        QPointer<QWidget> receiver;
        bool passedOn(const QEvent* next, QWidget* to) {
            const bool up = next == event && receiver && to != receiver && to->isAncestorOf(receiver);
            event = next;
            receiver = to;
            return up;
        }
    };

    TSSAdvisorWindowController& window_;
    Delivery keys_;
    Delivery clicks_;
};

void TSSAdvisorWindowController::setUpKeyboardAndSwitcher() {
    Impl& d = ui();
    d.keyboard.filterApplicationEvents(std::make_unique<KeyboardFilter>(*this));

    // The switcher's strip, centred over the session area when shown. It is
    // the window's: the session area gives its children back when a tab goes.
    d.overlaySession = new QFrame(d.window.get());
    d.overlaySession->setObjectName(QStringLiteral("overlaySession"));
    d.overlaySession->hide();
    d.overlayHighlightSession = new QWidget(d.overlaySession);
    d.overlayHighlightSession->setObjectName(QStringLiteral("overlayHighlightSession"));
    d.overlayHighlightSession->setGeometry(SwitcherHighlightInset, 0, int(SwitcherItemSize.width()) - 2 * SwitcherHighlightInset,
                                           int(SwitcherItemSize.height()));
    d.overlayItemsView = new QWidget(d.overlaySession);
    d.overlayItemsView->setObjectName(QStringLiteral("overlayScrollView"));
    new QHBoxLayout(d.overlayItemsView);
    d.overlayItemsView->layout()->setContentsMargins(0, 0, 0, 0);
    d.overlayItemsView->layout()->setSpacing(0);
}

void TSSAdvisorWindowController::tearDownKeyboard() {
    d_->keyboard.stopFiltering();
}

// --- the session switcher -----------------------------------------------------------------------

QWidget* TSSAdvisorWindowController::overlaySession() const {
    return ui().overlaySession;
}

QWidget* TSSAdvisorWindowController::overlayHighlightSession() const {
    return ui().overlayHighlightSession;
}

void TSSAdvisorWindowController::setUpOverlayView() {
    Impl& d = ui();
    d.overlaySession->show();
    d.overlaySession->raise();
    d.tabState.setOverlayHidden(false);
    const auto& items = d.tabs.overlayItems();
    const int count = int(items.size());
    const auto selected = d.tabs.overlaySelection();
    const int next = keyboard::nextSwitcherIndex(selected ? std::optional<int>(int(*selected)) : std::nullopt, count);
    qDebug("nextIndex %ld", long(next));
    // One item per session, titled with its customer.
    QLayout* row = d.overlayItemsView->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AdvisorTabModel::OverlayItem& item : items) {
        auto* label = new QLabel(d.overlayItemsView);
        label->setTextFormat(Qt::PlainText);
        label->setText(switcherTitle(item.sessionTitle, label->fontMetrics()));
        label->setAlignment(Qt::AlignCenter);
        label->setFixedSize(SwitcherItemSize.toSize());
        row->addWidget(label);
    }
    const keyboard::SwitcherGeometry geometry =
        keyboard::switcherGeometry(next, SwitcherItemSize, count, d.contentView ? QSizeF(d.contentView->size()) : QSizeF());
    QRect highlight = d.overlayHighlightSession->geometry();
    highlight.moveLeft(int(geometry.highlightX));
    d.overlayHighlightSession->setGeometry(highlight);
    // Each strip is styled once: the highlight's colour and the rounding.
    if (!d.keyboard.isSwitcherStyled()) {
        d.overlaySession->setStyleSheet(
            QStringLiteral("#overlaySession { background: rgb(40, 40, 40); border-radius: 18px; }"
                           "#overlayHighlightSession { background: rgba(153, 153, 153, 128); border-radius: 8px; }"
                           "#overlaySession QLabel { color: #ffffff; }"));
        d.keyboard.setSwitcherStyled();
    }
    qDebug("newX: %f, newY: %f, count %ld, totalWidth: %f, height: %f", geometry.strip.x(), geometry.strip.y(), long(count),
           geometry.strip.width(), geometry.strip.height());
    const QPoint area = d.contentView ? d.contentView->mapTo(d.window.get(), QPoint(0, 0)) : QPoint();
    d.overlaySession->setGeometry(geometry.strip.toRect().translated(area));
    d.overlayItemsView->setGeometry(0, 0, int(geometry.strip.width()), int(geometry.strip.height()));
    d.overlayHighlightSession->raise();
}

void TSSAdvisorWindowController::hideOverlayWindow() {
    Impl& d = ui();
    if (!d.overlaySession->isHidden())
        d.overlaySession->hide();
    d.tabState.setOverlayHidden(true);
}

// --- keys ---------------------------------------------------------------------------------------

void TSSAdvisorWindowController::flagsChanged(int keyCode, quint64 flags) {
    TSLogger::logDebug(QStringLiteral("flagsChanged **** %1 ****").arg(keyCode));
    Impl& d = ui();
    // The window takes the keyboard, but not from a control of its own (a
    // pane's): Shift+F6 and Shift+Tab move it on from there.
    const QWidget* focus = QApplication::focusWidget();
    const bool keepsIt = focus && d.window->isAncestorOf(focus);
    if (!keepsIt)
        d.window->setFocus();
    // Letting go of Ctrl, which holds the switcher up, commits its choice.
    if (d.keyboard.modifiersChanged(flags) && !d.overlaySession->isHidden()) {
        hideOverlayWindow();
        selectionDidChange(true);
    }
}

bool TSSAdvisorWindowController::keyDown(int keyCode, quint64 flags, bool autoRepeat) {
    TSLogger::logDebug(QStringLiteral("KEY down **** %1 ****").arg(QString::number(keyCode, 16).toUpper()));
    Impl& d = ui();
    keyboard::WindowState state;
    state.fullScreen = windowFullScreen();
    state.switcherShown = !d.overlaySession->isHidden();
    state.displaysVisible = d.displaysControl && !d.displaysControl->isHidden() && !TSSToolbar::isViewHidden(d.toolBarMultipleDisplays) &&
                            d.toolBarMultipleDisplays && d.toolBarMultipleDisplays->parentWidget() != d.window.get();
    state.sessionViewActive = activeSessionView() != nullptr;
    const QWidget* focus = QApplication::focusWidget();
    state.editingText = qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
                        qobject_cast<const QPlainTextEdit*>(focus);
    bool taken = false;
    for (const keyboard::Action& action : d.keyboard.reactionsToKeyDown(keyCode, flags, state)) {
        switch (action.reaction) {
        case keyboard::Reaction::CloseSwitcher:
            hideOverlayWindow();
            taken = true;
            break;
        case keyboard::Reaction::LeaveFullScreen:
            toggleFullScreen();
            break;
        case keyboard::Reaction::ToggleFullScreen:
            // Once per press: a held key repeats.
            if (!autoRepeat)
                toggleFullScreen();
            break;
        case keyboard::Reaction::CommandShiftT:
            TSLogger::logDebug(QStringLiteral("Cmd + Shft + T pressed"));
            break;
        case keyboard::Reaction::AdvanceSwitcher:
            selectionDidChange(false);
            setUpOverlayView();
            break;
        case keyboard::Reaction::ShowSwitcher:
            setUpOverlayView();
            break;
        case keyboard::Reaction::RequestSystemReport:
            requestSystemReport();
            break;
        case keyboard::Reaction::SelectDisplay:
            selectDisplayByShortcut(action.display);
            break;
        case keyboard::Reaction::ToggleScaling:
            scaling();
            break;
        case keyboard::Reaction::TogglePointer:
            handleAnnotationWithImage(true);
            break;
        }
    }
    return taken;
}

void TSSAdvisorWindowController::moveKeyboardToNextPane(bool forward) {
    Impl& d = ui();
    const TSSToolbar* toolbar = windowToolbar();
    const platform::screensharing::ScreenSharingView* view = activeSessionView();
    QWidget* screen = view && view->isVisible() ? view->frameBufferView() : nullptr;
    // The first control of an area that Tab reaches, in the window's order.
    const auto firstControlIn = [&d](const QWidget* area) -> QWidget* {
        if (!area || !area->isVisible())
            return nullptr;
        QWidget* start = d.window.get();
        for (QWidget* each = start->nextInFocusChain(); each && each != start; each = each->nextInFocusChain())
            if (area->isAncestorOf(each) && (each->focusPolicy() & Qt::TabFocus) && each->isVisible() && each->isEnabled())
                return each;
        return nullptr;
    };
    // The panes in reading order: the toolbar, the mask's bar while it
    // shows, the customer's screen (or what the session shows in its
    // place) and the side panel. Each is entered at its first control.
    struct Pane {
        std::function<bool(const QWidget*)> holds;
        QWidget* entry = nullptr;
    };
    std::vector<Pane> panes;
    if (toolbar && toolbar->isVisible()) {
        const QList<QWidget*> controls = toolbar->keyboardControls();
        panes.push_back({[toolbar](const QWidget* focus) { return toolbar->isAncestorOf(focus); },
                         controls.isEmpty() ? nullptr : controls.first()});
    }
    if (d.titlebarAccessories)
        for (int i = 0; i < d.titlebarAccessories->count(); ++i)
            if (QWidget* bar = d.titlebarAccessories->itemAt(i)->widget())
                panes.push_back({[bar](const QWidget* focus) { return bar->isAncestorOf(focus); }, firstControlIn(bar)});
    QWidget* content = d.contentView;
    panes.push_back({[content](const QWidget* focus) { return content && (content == focus || content->isAncestorOf(focus)); },
                     screen ? screen : firstControlIn(content)});
    QWidget* side = d.summaryViewController ? d.summaryViewController->view() : nullptr;
    panes.push_back({[side](const QWidget* focus) { return side && side->isAncestorOf(focus); }, firstControlIn(side)});
    std::erase_if(panes, [](const Pane& pane) { return !pane.entry; });
    if (panes.empty())
        return;
    const QWidget* focus = QApplication::focusWidget();
    const auto here = std::find_if(panes.begin(), panes.end(), [focus](const Pane& pane) { return focus && pane.holds(focus); });
    const qsizetype count = qsizetype(panes.size());
    // From outside every pane, F6 goes to the first and Shift+F6 to the last.
    const qsizetype at = here == panes.end() ? (forward ? count - 1 : 0) : qsizetype(here - panes.begin());
    QWidget* next = panes[std::size_t((at + (forward ? 1 : count - 1)) % count)].entry;
    // As Tab gives it, so that the control draws its focus (a backward Tab
    // would send a segmented control's focus on to the widget before it).
    next->setFocus(next == screen ? Qt::OtherFocusReason : Qt::TabFocusReason);
}

void TSSAdvisorWindowController::selectDisplayByShortcut(int index) {
    TSLogger::logDebug(QString::number(d_->displaysControl ? 1 : 0));
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    const QList<Screen> screens = view ? view->screens() : QList<Screen>();
    // A display the customer does not have selects nothing.
    if (index < 0 || index >= screens.size())
        return;
    if (const auto session = tab->session())
        session->setDefaultSelectedScreen(quint64(index));
    updateDisplaysControls(screens, index);
}

// --- the minimised window during live monitoring ----------------------------------------------

void TSSAdvisorWindowController::setAttentionQueueForTesting(platform::QueuePtr queue) {
    d_->attention = makeAttention(std::move(queue));
}

bool TSSAdvisorWindowController::isWindowMinimized() const {
    return d_->attention->isWindowMinimized();
}

bool TSSAdvisorWindowController::isMinimizeAlertPending() const {
    return d_->attention->isAlertPending();
}

void TSSAdvisorWindowController::windowWillMiniaturize() {
    const QRect frame = ui().window->geometry();
    qDebug("Minimize screen frame x=%f, y=%f, width=%f, height=%f", double(frame.x()), double(frame.y()), double(frame.width()),
           double(frame.height()));
    d_->attention->windowWillMiniaturize();
}

void TSSAdvisorWindowController::windowDidDeminiaturize() {
    const QRect frame = ui().window->geometry();
    qDebug("Maximize screen frame x=%f, y=%f, width=%f, height=%f", double(frame.x()), double(frame.y()), double(frame.width()),
           double(frame.height()));
    d_->attention->windowDidDeminiaturize();
}

void TSSAdvisorWindowController::showMinimizeAlert() {
    d_->attention->showMinimizeAlert();
}

std::optional<platform::Alert> TSSAdvisorWindowController::minimizeAlert() const {
    return d_->attention->minimizeAlert();
}

std::shared_ptr<AdvisorAttention> TSSAdvisorWindowController::makeAttention(platform::QueuePtr queue) {
    AdvisorAttention::Window window;
    window.liveMonitoring = [] {
        const auto monitoring = TSLiveMonitoringHandler::getInstance();
        return monitoring && monitoring->isLiveMonitoringInProgress();
    };
    window.beginSheet = [this](const platform::Alert& alert, std::function<void(int)> completion) {
        beginSheet(alert, std::move(completion));
    };
    window.hasAttachedSheet = [this] { return hasAttachedSheet(); };
    window.endSheet = [this](int code) { platform::AlertPresenter::shared()->endSheet(d_->window.get(), code); };
    window.setInformativeText = [this](const QString& text) {
        platform::AlertPresenter::shared()->setInformativeText(d_->window.get(), text);
    };
    window.stopSession = [this] {
        if (const auto active = activeScreenSharingSession())
            active->stopWithError(std::nullopt, [](const QVariant&, const platform::OptionalError&) {});
    };
    window.closeWindow = [this] { closeWindow(); };
    window.bringToFront = [this] { bringTesseraWindowToFront(); };
    return std::make_shared<AdvisorAttention>(std::move(window), std::move(queue));
}

// --- bringing the window to the front -----------------------------------------------------------

void TSSAdvisorWindowController::startTimerToBringWindowFront() {
    TSConfigurationManager::configurationForName(
        QStringLiteral("QUILLETCONNECTINGSTATE_TIMER"), [weak = weak_from_this()](const QVariant& value, const platform::OptionalError&) {
            platform::Queue::main()->async([weak, value] {
                const auto self = weak.lock();
                if (!self)
                    return;
                const qint64 delay = std::clamp<qint64>(platform::integerValue(value), 0, 24 * 3600);
                TS_LOG_INFO_IN("-[TSSAdvisorWindowController startTimerToBringWindowFront]",
                               "Start timer to bring Tessera window to front %d", int(delay));
                self->d_->attention->startTimerToBringWindowFront(std::chrono::seconds(delay));
            });
        });
}

void TSSAdvisorWindowController::bringTesseraWindowToFront() {
    TS_LOG_INFO_IN("-[TSSAdvisorWindowController bringTesseraWindowToFront]", "Bring Tessera window to front");
    if (!d_->attention->bringsToFront())
        return;
    QWidget* window = ui().window.get();
    window->show();
    window->raise();
    window->activateWindow();
}

// --- a window moved to another screen -----------------------------------------------------------

void TSSAdvisorWindowController::keyWindow() {
    platform::Queue::main()->async([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->switchMessage();
    });
    ui().window->setFocus();
}

void TSSAdvisorWindowController::switchMessage() {
    d_->application.menu->updateMenuItemNewWindow(false);
    updateMenuItem();
}

} // namespace tessera
