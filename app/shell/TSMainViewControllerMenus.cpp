// The main view controller's menu rules over the state taken now, the
// helpers that show and hide main-menu items, and the sweep of windows that
// supervisor live monitoring runs before it starts.
#include "app/shell/TSMainViewController.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/ScreenSharingSession.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/shell/MainMenu.h"
#include "app/shell/MenuRules.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/TSLiveMonitoringHandler.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSMessagesListWC.h"
#include "app/views/TSRestrictedAccess.h"
#include "platform/Value.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tessera {

menu::State TSMainViewController::menuState() const {
    menu::State state;
    state.appState = applicationState();
    state.standalone = isStandalone();
    state.maxRequestConstraint = isMaxRequestConstraint();
    state.samlUser = isSAMLUser();
    const WindowList windows = advisorWindowControllerArray();
    state.listedWindows = int(windows.size());
    state.advisorAndRequestWindows = int(std::count_if(windows.cbegin(), windows.cend(), [](const auto& window) {
        return window && (window->windowKind() == AdvisorWindowKind::Classic || window->windowKind() == AdvisorWindowKind::Request);
    }));
    if (const auto front = getActiveWindowController()) {
        menu::FrontWindow window;
        window.kind = front->windowKind();
        window.exactClass = front->isExactlyOfKind();
        window.facts = front->menuFacts();
        if (const auto request = front->requestSession())
            window.request = request->userInfo();
        state.front = window;
    }
    const auto session = TSUserSession::currentSession();
    state.advisorInfo = session->info();
    state.retailUnit = session->isRetailUnit();
    const TSRestrictedAccess& restricted = TSRestrictedAccess::sharedRestrictedAccess();
    state.userRestricted = restricted.isUserRestricted();
    state.screenSharingRestricted = restricted.isSharedScreenUserRestricted();
    state.sharedSettingsRestricted = restricted.isSharedSettingsUserRestricted();
    state.liveMonitoring = TSLiveMonitoringHandler::getInstance()->isLiveMonitoringInProgress();
    if (const auto training = this->training()) {
        state.trainingRunning = training->isTrainingSessionRunning();
        state.trainingAccess = training->isAdvisorHasTrainingAccess();
    }
    const auto sharedSettings = SharedSettingsUserSession::shared();
    state.sharedSettingsStandaloneAccess = sharedSettings->getStandaloneAccessForSharedSettings();
    state.sharedSettingsAccess = sharedSettings->getSharedSettingsAccess();
    state.sharedSettingsRestrictedFlag = sharedSettings->getSharedSettingsRestrictedAccessFlag();
    state.sharedSettingsDisplayMenu = sharedSettings->isDisplayMenu();
    if (const auto joins = this->joins()) {
        state.joinTessera = joins->isJoinScreenSharingAvailableForSSType(QStringLiteral("TS"));
        state.joinOutpost = joins->isJoinScreenSharingAvailableForSSType(QStringLiteral("RA"));
    }
    state.messagesWindowOpen = TSMessagesListWC::shared()->isWindowOpen();
    if (const auto delegate = appDelegate()) {
        state.debugProfileInstalled = delegate->isTesseraDebugProfileInstalled();
        state.shareType = delegate->shareType();
    }
    state.configuration = [](const QString& name) { return TSConfigurationManager::loadedValueForName(name); };
    return state;
}

bool TSMainViewController::enableDisableNewScreenSharingWindowMenuItem() {
    const menu::StandaloneRule rule = menu::newScreenSharingWindowRule(menuState());
    if (rule.standaloneAccess)
        setIsAdvisorHasStandaloneAccess(*rule.standaloneAccess);
    return rule.enabled;
}

bool TSMainViewController::enableDisableNewSharedSettingsWindowMenuItem() const {
    return menu::enableDisableNewSharedSettingsWindowMenuItem(menuState());
}

bool TSMainViewController::enableDisableMenuItemForWindowFullScreen() const {
    return menu::enableDisableMenuItemForWindowFullScreen(menuState());
}

bool TSMainViewController::enableDisableNewProductMenuItem() const {
    return menu::enableDisableNewProductMenuItem(menuState());
}

bool TSMainViewController::enableDisableCaptureScreenShotMenuItem() const {
    return menu::enableDisableCaptureScreenShotMenuItem(menuState());
}

bool TSMainViewController::enableDisableJoinTesseraSessionMenuItem() const {
    return menu::enableDisableJoinTesseraSessionMenuItem(menuState());
}

bool TSMainViewController::enableDisableJoinOutpostSessionMenuItem() const {
    return menu::enableDisableJoinOutpostSessionMenuItem(menuState());
}

bool TSMainViewController::enableDisableTrainingModeMenuItem() const {
    return menu::enableDisableTrainingModeMenuItem(menuState());
}

bool TSMainViewController::enableDisablePauseResumeMenuItem() const {
    return menu::enableDisablePauseResumeMenuItem(menuState());
}

bool TSMainViewController::enableDisablePauseResumeMenuItemBasedOnTWSResponse() const {
    return menu::enableDisablePauseResumeMenuItemBasedOnTWSResponse(menuState());
}

bool TSMainViewController::enableDisableEndCurrentSessionMenuItem() const {
    return menu::enableDisableEndCurrentSessionMenuItem(menuState());
}

bool TSMainViewController::enableDisableCloseWindowMenuItem() const {
    return menu::enableDisableCloseWindowMenuItem(menuState());
}

bool TSMainViewController::enableDisableMessagesMenuItemBasedOnTWSResponse() const {
    return menu::enableDisableMessagesMenuItemBasedOnTWSResponse(menuState());
}

void TSMainViewController::hideAddiOSDeviceMenuItemIfNotSupported() {
    QMenuBar* bar = MainMenu::current();
    if (!bar)
        return;
    menu::State state = menuState();
    // Only this rule reads the system's version: it is not taken for every
    // item the menus validate.
    state.osVersion = int(TSUtility::getOSVersion());
    // The entry of the new sessions: File, first on this desktop (second on
    // one whose first entry is the application's own).
    if (QMenu* second = MainMenu::submenuHoldingItemTagged(bar, menu::Tag::NewiOSSession)) {
        const bool supported = menu::isAddiOSDeviceSupported(state);
        for (QAction* item : second->actions()) {
            if (MainMenu::tag(item) == menu::Tag::NewiOSSession && !supported) {
                item->setVisible(false);
                break;
            }
            item->setVisible(true);
        }
    }
    if (QMenu* account = MainMenu::submenuOfEntryTagged(bar, menu::Tag::AccountMenu)) {
        const bool hide = menu::hideOutpostAccountItems(state);
        if (QAction* reset = MainMenu::itemTagged(account, menu::Tag::ResetOutpostPassword)) {
            reset->setText(localizedText(QStringLiteral("LOC_ResetOutpostPassword")));
            reset->setVisible(!hide);
        }
        if (QAction* item = MainMenu::itemTagged(account, menu::Tag::OutpostAccount))
            item->setVisible(!hide);
    }
}

void TSMainViewController::hideFeedbackIfNotSupported() {
    QMenuBar* bar = MainMenu::current();
    QMenu* help = bar ? MainMenu::submenuOfEntryTagged(bar, menu::Tag::HelpMenu) : nullptr;
    if (QAction* feedback = help ? MainMenu::itemTagged(help, menu::Tag::Feedback) : nullptr)
        feedback->setVisible(!TSUserSession::currentSession()->isRetailUnit());
}

bool TSMainViewController::closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring() {
    TS_LOG_FUNCTION("-[TSMainViewController closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring]");
    for (const auto& window : advisorWindowControllerArray()) {
        if (!window)
            continue;
        switch (window->windowKind()) {
        case AdvisorWindowKind::Request: {
            const auto request = window->requestSession();
            if (request && platform::stringValue(request->userInfo().value(QStringLiteral("ssType"))) == QLatin1String("RA"))
                return false;
            window->close();
            break;
        }
        case AdvisorWindowKind::Console:
            return false;
        case AdvisorWindowKind::Classic: {
            const auto session = window->getActiveSession();
            const QVariantMap info = session ? session->userInfo() : QVariantMap();
            const auto code = info.constFind(QStringLiteral("AUX_CODE"));
            if (code == info.constEnd() || platform::stringValue(*code).toLower() != QLatin1String("training"))
                return false;
            window->close();
            break;
        }
        }
    }
    return true;
}

} // namespace tessera
