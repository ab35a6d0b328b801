// The main menu's validation and commands: which entries are enabled, what
// changes when a menu opens, and what each command does with the window in
// front.
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/TSSAppDelegateImpl.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/shell/MainMenu.h"
#include "app/shell/MenuRules.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesWindowController.h"
#include "app/views/TSAboutWindowController.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSMessagesListWC.h"
#include "app/views/TSSKeyboardShortcutMenu.h"
#include "platform/Value.h"
#include "platform/ui/CloseShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace tessera {

namespace {

bool isOfKind(const std::shared_ptr<TSBaseAdvisorWindowController>& window, AdvisorWindowKind kind, bool exactly = false) {
    return window && window->windowKind() == kind && (!exactly || window->isExactlyOfKind());
}

QString requestType(const std::shared_ptr<TSBaseAdvisorWindowController>& window) {
    const auto request = window->requestSession();
    return request ? platform::stringValue(request->userInfo().value(QStringLiteral("ssType"))) : QString();
}

} // namespace

// Shown, in front and given the keyboard: a desktop without a window manager
// gives a new window no focus, and the keys would go to the window behind.
void bringWindowForward(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

void centreWindow(QWidget* window) {
    if (const QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

bool TSSAppDelegate::validateUserInterfaceItem(menu::Action action) {
    const auto controller = coordinator();
    if (action == menu::Action::LaunchPlexaOrWindlass)
        controller->hideFeedbackIfNotSupported();
    const menu::StandaloneRule rule = menu::validate(action, controller->menuState());
    if (rule.standaloneAccess)
        controller->setIsAdvisorHasStandaloneAccess(*rule.standaloneAccess);
    return rule.enabled;
}

bool TSSAppDelegate::enableDisableViewMenuItems() {
    return menu::enableDisableViewMenuItems(coordinator()->menuState());
}

void TSSAppDelegate::menuWillOpen(QMenu* opening) {
    if (!opening)
        return;
    const auto controller = coordinator();
    const menu::State state = controller->menuState();
    const menu::MenuWillOpen effects = menu::menuWillOpen(state);
    if (QAction* item = MainMenu::itemTagged(opening, menu::Tag::NewSharedSettingsWindow))
        item->setVisible(effects.show201);
    if (QAction* item = MainMenu::itemTagged(opening, menu::Tag::NewVisionOSSession))
        item->setVisible(effects.show901);
    if (QAction* item = MainMenu::itemTagged(opening, menu::Tag::DebugLogging)) {
        item->setCheckable(true);
        item->setChecked(effects.check613);
    }
    if (!effects.restricted)
        return;
    QMenuBar* bar = MainMenu::current();
    QMenu* account = bar ? MainMenu::submenuOfEntryTagged(bar, menu::Tag::AccountMenu) : nullptr;
    if (QAction* reset = account ? MainMenu::itemTagged(account, menu::Tag::ResetOutpostPassword) : nullptr) {
        reset->setText(localizedText(QStringLiteral("LOC_ResetOutpostPassword")));
        reset->setVisible(!effects.restricted->hide904);
    }
    if (QAction* end = account ? MainMenu::itemTagged(account, menu::Tag::EndSession) : nullptr; end && effects.restricted->enable300)
        end->setEnabled(*effects.restricted->enable300);
    QMenu* view = bar ? MainMenu::submenuOfEntryTagged(bar, menu::Tag::ViewMenu) : nullptr;
    if (view)
        MainMenu::setAutoenablesItems(view, false);
    QAction* devices = view ? MainMenu::itemTagged(view, menu::Tag::ShowDevices) : nullptr;
    using DevicesItem = menu::MenuWillOpen::Restricted::DevicesItem;
    switch (effects.restricted->devicesItem) {
    case DevicesItem::Retitle:
        if (devices)
            devices->setText(localizedText(QStringLiteral("LOC_ShowDevices")));
        controller->updateMenuItemNewWindow(false);
        break;
    case DevicesItem::ValidateByWindow:
        if (const auto front = controller->getActiveWindowController(); front && devices)
            devices->setEnabled(front->validateDevicesMenuItem(devices));
        controller->updateMenuItemNewWindow(false);
        break;
    case DevicesItem::Leave:
        break;
    }
}

// --- the commands --------------------------------------------------------------------------------------------------

void TSSAppDelegate::createNewWindowController() {
    createWindowController(QStringLiteral("SSR"));
}

void TSSAppDelegate::createNewSharedSettingsWindowController() {
    createWindowController(QStringLiteral("SST"));
}

void TSSAppDelegate::createNewSession(const QString& sessionType) {
    const auto controller = coordinator();
    controller->setAppMenuState(1);
    controller->addScreenSharingRequest(nullptr, QVariantMap{{QStringLiteral("sessionType"), sessionType}});
}

void TSSAppDelegate::joinScreenSharingSession(int tag) {
    TS_LOG_INFO_IN("-[TSSAppDelegate joinScreenSharingSession:]", "%s", "-[TSSAppDelegate joinScreenSharingSession:]");
    const auto joins = coordinator()->joins();
    if (tag == menu::Tag::JoinTessera) {
        if (joins)
            joins->joinScreenSharingWithSSType(QStringLiteral("TS"));
        updateTWSJoinScreenSharingUserEvent(QStringLiteral("Advisor clicked on Join Tessera Session menu item."));
    } else if (tag == menu::Tag::JoinOutpost) {
        if (joins)
            joins->joinScreenSharingWithSSType(QStringLiteral("RA"));
        updateTWSJoinScreenSharingUserEvent(QStringLiteral("Advisor clicked on Join Farsupport menu item."));
    }
}

void TSSAppDelegate::showTrainingWindow() {
    const auto controller = coordinator();
    const auto training = controller->training();
    if (!training)
        return;
    if (controller->isAnyActiveScreenSharingSessionGoingOn()) {
        training->showOnGoingTrainingSessionErrorAlert();
        return;
    }
    controller->addScreenSharingRequestDictionary(training->populateDefaultValuesForTraining(QVariantMap()));
}

void TSSAppDelegate::pauseResumeSession() {
    if (const auto front = coordinator()->getActiveWindowController(); isOfKind(front, AdvisorWindowKind::Classic))
        front->pauseResumeAction();
}

void TSSAppDelegate::captureScreenShotMenu() {
    if (const auto front = coordinator()->getActiveWindowController(); isOfKind(front, AdvisorWindowKind::Classic))
        front->captureScreenShot();
}

void TSSAppDelegate::closeTheRequestWindow() {
    const auto front = coordinator()->getActiveWindowController();
    if (isOfKind(front, AdvisorWindowKind::Classic, true) && requestType(front) == QLatin1String("TS"))
        front->closeCustomerSession();
    else if (isOfKind(front, AdvisorWindowKind::Request, true) && requestType(front) == QLatin1String("RA"))
        front->performClose();
}

void TSSAppDelegate::closeAllActiveSeesionsAndWindow() {
    if (const auto front = coordinator()->getActiveWindowController())
        front->performClose();
}

void TSSAppDelegate::toggleMessageWindow() {
    const auto messages = TSMessagesListWC::shared();
    QWidget* window = messages->window();
    if (window && window->isActiveWindow()) {
        window->close();
        return;
    }
    const auto controller = coordinator();
    const auto front = controller->getActiveWindowController();
    if (isOfKind(front, AdvisorWindowKind::Classic)) {
        messages->setSession(std::dynamic_pointer_cast<TSScreenSharingSession>(front->getActiveSession()));
        messages->setCustomerCorvanaID(front->getMaskCorvanaID());
    } else if (controller->getActiveAdvisorWindowControllersCount() == 0) {
        messages->setSession(nullptr);
    }
    messages->setIsWindowOpen(true);
    if (window)
        bringWindowForward(window);
}

void TSSAppDelegate::quitTheApp() {
    TS_LOG_INFO_IN("-[TSSAppDelegate quitTheApp:]", "%s", "quitTheApp");
    const auto controller = coordinator();
    controller->closeAllAdvisorWindowsAndQuitApp(controller->isRequestSessionObjectExistsForAdvisorWindowController());
    removeAllSPXFiles();
    removeAllNotificationBeforeClose();
}

void TSSAppDelegate::copyToClipboard(const QString& kind) {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // The tokens are credentials: they never go to the clipboard, where any
    // program could read them.
    QString value;
    if (kind == QLatin1String("ZUID"))
        value = personID();
    else if (kind == QLatin1String("Email"))
        value = IXSemaiid();
    if (!value.isEmpty())
        clipboard->setText(value);
}

// --- the auxiliary windows -----------------------------------------------------------------------------------------

void TSSAppDelegate::showPreferences() {
    if (d_->preferencesWindow) {
        bringWindowForward(d_->preferencesWindow.get());
        return;
    }
    auto window = TSPreferencesWindowController::instantiate(preferencesManager());
    TSPreferencesWindowController* shown = window.get();
    // The manager marks the open window when a preference changes; the
    // window forgets the delegate's hook and the delegate the window when
    // it closes, so the next opening builds a new one.
    setPreferencesModifiedHandler([shown] { shown->setIsModified(true); });
    shown->setWillClose([this, alive = weakPtr()] {
        if (!alive.get())
            return;
        setPreferencesModifiedHandler(nullptr);
        if (d_->preferencesWindow)
            d_->preferencesWindow.release()->deleteLater();
    });
    d_->preferencesWindow = std::move(window);
    platform::ui::closeOnEscapeAndCloseKey(d_->preferencesWindow.get());
    bringWindowForward(d_->preferencesWindow.get());
    centreWindow(d_->preferencesWindow.get());
}

void TSSAppDelegate::about() {
    if (d_->aboutWindow) {
        bringWindowForward(d_->aboutWindow.get());
        return;
    }
    d_->aboutWindow = TSAboutWindowController::instantiate();
    platform::ui::closeOnEscapeAndCloseKey(d_->aboutWindow.get());
    bringWindowForward(d_->aboutWindow.get());
}

void TSSAppDelegate::keyboardShortcutList() {
    if (d_->keyboardShortcutWindow) {
        bringWindowForward(d_->keyboardShortcutWindow.get());
        return;
    }
    d_->keyboardShortcutWindow = TSSKeyboardShortcutMenu::instantiate();
    platform::ui::closeOnEscapeAndCloseKey(d_->keyboardShortcutWindow.get());
    bringWindowForward(d_->keyboardShortcutWindow.get());
    centreWindow(d_->keyboardShortcutWindow.get());
}

QWidget* TSSAppDelegate::preferencesWindow() const {
    return d_->preferencesWindow.get();
}

QWidget* TSSAppDelegate::aboutWindow() const {
    return d_->aboutWindow.get();
}

QWidget* TSSAppDelegate::keyboardShortcutWindow() const {
    return d_->keyboardShortcutWindow.get();
}

} // namespace tessera
