// The main menu's items that act on the advisor window: their validation
// (enabled, title, check mark) from the selected session's state, the
// Displays menu rebuilt from the customer's screens, and the pointer items
// the window keeps up to date.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/foundation/LocalizedText.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSummaryViewController.h"
#include "platform/Format.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QAction>
#include <QMenu>

namespace tessera {

namespace {

// The frontmost advisor window when it is one and not taking a screenshot.
std::shared_ptr<TSSAdvisorWindowController> usableActiveWindow(const AdvisorWindowList& windows) {
    // The cast gives null for no window and for a window of another kind. Callers treat both like
    // a window that is taking a screenshot.
    const auto active = std::dynamic_pointer_cast<TSSAdvisorWindowController>(windows.activeWindow());
    return active && !active->isScreenShotButtonSelected() ? active : nullptr;
}

// Both halves are needed: a session marked as paused whose view has no connection gives false, as
// does a null session or view.
bool isPausedAndConnected(const std::shared_ptr<ScreenSharingSession>& session, platform::screensharing::ScreenSharingView* view) {
    return session && platform::boolValue(session->userInfo().value(SessionInfoKey::sessionPaused)) && view && view->isConnected();
}

} // namespace

WindowMenuFacts TSSAdvisorWindowController::menuFacts() const {
    WindowMenuFacts facts;
    // True as soon as the current style shares a bit with the mask that styleMaskForSession
    // returns for these arguments.
    facts.fullScreen = windowStyleMask() & styleMaskForSession(0, false, true);
    facts.screenShotButtonSelected = isScreenShotButtonSelected();
    const auto tabs = sessionCollection();
    facts.sessionCount = int(tabs.size());
    // Looks through the tabs, not just the selected one, and stops at the first connected view. A
    // null tab, session or view is skipped.
    for (const auto& tab : tabs) {
        const auto session = tab ? tab->session() : nullptr;
        const auto view = session ? session->sessionView() : nullptr;
        if (view && view->isConnected()) {
            facts.anySessionConnected = true;
            break;
        }
    }
    if (const auto session = getActiveSession())
        facts.activeSessionInfo = session->userInfo();
    // Without an active view the four view facts keep the defaults of WindowMenuFacts.
    if (platform::screensharing::ScreenSharingView* view = activeSessionView()) {
        facts.activeViewExists = true;
        facts.activeViewConnected = view->isConnected();
        facts.activeViewSupportsAskToResume = view->supportsViewerAskToResume();
        facts.activeViewSupportsPause = view->supportsViewerPause();
    }
    return facts;
}

// Returns whether the item is enabled, and on the way sets its title or check mark. The item may
// be null: the tag is then 0, nothing is drawn on it, and the result is still worked out.
bool TSSAdvisorWindowController::validateUserInterfaceItem(MenuAction action, QAction* item) {
    const auto session = getActiveSession();
    // Empty exactly when there is no session. The pointer colour and direction case relies on
    // this: it returns early without a session and can then dereference info.
    const std::optional<QVariantMap> info = session ? std::optional<QVariantMap>(session->userInfo()) : std::nullopt;
    platform::screensharing::ScreenSharingView* view = activeSessionView();
    const bool connected = view && view->isConnected();
    const int tag = item ? item->property("tag").toInt() : 0;
    switch (action) {
    case MenuAction::PointerAnnotation: {
        // The headset test looks at the session of the frontmost window, while the connection and
        // pause state below come from this window.
        const auto active = usableActiveWindow(*d_->application.windows);
        const auto frontSession = active ? active->getActiveSession() : nullptr;
        const bool headset =
            frontSession && platform::boolValue(frontSession->userInfo().value(QStringLiteral("visionOSDevice")));
        // Stored even when no item was passed, because isPointerSettingsMenuItemEnabled reads it
        // later.
        d_->toolbarState.pointerSettingsMenuItemEnabled = !headset;
        const AdvisorToolbarState::PointerMenu menu = AdvisorToolbarState::pointerMenu(
            headset, active != nullptr, connected, session && isPausedAndConnected(session, view), d_->toolbarState.pointerSelected);
        // Without a title key the item keeps the title it had.
        if (menu.titleKey && item)
            item->setText(localizedText(*menu.titleKey));
        return menu.enabled;
    }
    case MenuAction::PointerAnnotationDirection:
    case MenuAction::PointerAnnotationColor: {
        if (!session)
            return true;
        const bool colour = action == MenuAction::PointerAnnotationColor;
        // Colour and direction share this case and differ in the capability asked for and the key
        // read. If the view lacks the capability, the check mark stays as it was.
        const bool supported = view && (colour ? view->supportsAssistModeColorChange() : view->supportsAssistModeDirectionChange());
        if (supported && item) {
            // The item's tag is the value it stands for: with a stored 2, the item tagged 2 is
            // checked and its siblings are cleared as each is validated.
            const qint64 stored = platform::integerValue(info->value(colour ? QStringLiteral("arrowPointerColor") : QStringLiteral("arrowPointerDirection")));
            item->setCheckable(true);
            item->setChecked(tag == stored);
        }
        // Blocked while a connected session is paused and while the view is still connecting. A
        // view that is neither connected nor connecting does not block the item.
        return !isPausedAndConnected(session, view) && !(view && view->isConnecting());
    }
    case MenuAction::ShowHideDevices: {
        const auto active = usableActiveWindow(*d_->application.windows);
        // The title names what a click will do, so a visible panel gives the hide text.
        if (active && item)
            item->setText(localizedText(active->summaryViewController()->view()->isVisible() ? QStringLiteral("LOC_HideDevices")
                                                                                              : QStringLiteral("LOC_ShowDevices")));
        return active && d_->application.settings->enableProductIconOnMainWindow();
    }
    case MenuAction::Scaling: {
        // With no usable window the item stays enabled and its title is left alone.
        if (!usableActiveWindow(*d_->application.windows))
            return true;
        if (connected && item) {
            const auto tab = getActiveContentViewController();
            const bool scaled = tab && tab->screenSharingView() && tab->screenSharingView()->shouldScaleScreen();
            // This title also names the next step: a view that is scaled now offers to turn
            // scaling off.
            item->setText(localizedText(scaled ? QStringLiteral("LOC_ScalingOff") : QStringLiteral("LOC_ScalingOn")));
        }
        return connected && !isiOSSession(info);
    }
    case MenuAction::ScreenQuality: {
        const bool handheld = isiOSSession(info);
        if (item) {
            item->setCheckable(true);
            // The check mark is set before the enabled state is decided, so a disabled item gets a
            // current mark too.
            item->setChecked(AdvisorToolbarState::qualityItemChecked(tag, d_->toolbarState.qualityPosition, handheld, connected));
        }
        return !handheld && connected && !isPausedAndConnected(session, view);
    }
    case MenuAction::Other:
        return true;
    }
    // Reached for a value outside the enumeration, which is treated like Other.
    return true;
}

QMenu* TSSAdvisorWindowController::displaysMenu() const {
    Impl& d = ui();
    if (!d.displaysMenu) {
        // The window is the menu's Qt parent and deletes it, so the pointer kept in the Impl does
        // not own it.
        d.displaysMenu = new QMenu(d.window.get());
        d.displaysMenu->setObjectName(QStringLiteral("displaysMenu"));
    }
    return d.displaysMenu;
}

void TSSAdvisorWindowController::updateMenuItem() {
    if (!usableActiveWindow(*d_->application.windows))
        return;
    Impl& d = ui();
    QMenu* menu = displaysMenu();
    // Clearing comes before the next test, so the menu ends up empty, without even the item for
    // all displays, when the displays control is missing, hidden or has no segments. It also
    // deletes the old items along with their shortcuts and connections, so repeated updates do not
    // pile them up.
    menu->clear();
    if (!d.displaysControl || d.displaysControl->isHidden() || d.displaysControl->segmentCount() == 0)
        return;
    const auto tab = getActiveContentViewController();
    platform::screensharing::ScreenSharingView* view = tab ? tab->screenSharingView() : nullptr;
    const QList<Screen> screens = view ? view->screens() : QList<Screen>();
    const Screen selected = view ? view->selectedScreen() : Screen();
    bool anyChecked = false;
    int number = 0;
    for (const Screen& screen : screens) {
        // The global screen takes no number. With a global screen, one of 1920 by 1080 and one of
        // 1280 by 800, the second becomes display 1 with Ctrl+1 and tag 10001, and the third
        // display 2 with Ctrl+2 and tag 10002.
        if (screen.isGlobalScreen)
            continue;
        ++number;
        const QString title = localizedFormat(QStringLiteral("LOC_TSDisplay"), qint64(number), qint64(screen.frame.width()),
                                              qint64(screen.frame.height()));
        QAction* item = menu->addAction(title);
        // Ctrl with the number, as the window's own keys have it.
        item->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::number(number)));
        item->setProperty("tag", 10000 + number);
        item->setCheckable(true);
        // When the global screen is selected its index is ignored, so no single display is
        // checked.
        item->setChecked(screen.index == selected.index && !selected.isGlobalScreen);
        anyChecked = anyChecked || item->isChecked();
        // The number is captured by value, since the counter goes on changing. With the window as
        // context, Qt drops the connection when the window is destroyed.
        QObject::connect(item, &QAction::triggered, d.window.get(), [this, number] { handleMenuDevice(10000 + number); });
    }
    QAction* all = menu->addAction(localizedText(QStringLiteral("LOC_TSSAllDisplaysTitle")));
    all->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    all->setProperty("tag", 10000);
    all->setCheckable(true);
    // Checked when no single display is, which covers the global screen, a selected index that
    // matches no listed screen, and a view without screens. The bare 10000 keeps this item's tag
    // apart from the numbered ones, which begin at 10001.
    all->setChecked(!anyChecked);
    QObject::connect(all, &QAction::triggered, d.window.get(), [this] { handleMenuDevice(10000); });
}

void TSSAdvisorWindowController::updateArrowPointerMenuItem() {
    if (!d_->toolbarState.pointerColorDirectionEnabled())
        return;
    const auto session = getActiveSession();
    const auto tab = session ? getActiveContentViewControllerForSessionObject(session.get()) : nullptr;
    // A missing session, tab or view is noted as not connected.
    d_->toolbarState.notePointerMenuItem(tab && tab->screenSharingView() && tab->screenSharingView()->isConnected());
}

bool TSSAdvisorWindowController::isPointerMenuItemEnabled() const {
    return d_->toolbarState.isPointerMenuItemEnabled();
}

// Gives back the flag that validating the PointerAnnotation item stores; nothing is worked out
// here.
bool TSSAdvisorWindowController::isPointerSettingsMenuItemEnabled() const {
    return d_->toolbarState.pointerSettingsMenuItemEnabled;
}

} // namespace tessera
