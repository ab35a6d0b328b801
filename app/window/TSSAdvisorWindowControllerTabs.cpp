// The advisor window's tabs: adding, selecting and removing them, the
// look-ups of the active session, the session switcher's items, the session
// limit, the title and the side panel's requests.

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSMessagesListWC.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/views/TSMessagesListWC.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Queue.h"
#include "platform/RectString.h"
#include "platform/Value.h"

#include <QLayout>
#include <QLineEdit>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(advisorWindowLog, "com.corvana.tessera.advisorwindow", QtInfoMsg)

namespace tessera {

namespace {

QString text(const QVariantMap& info, const QString& key) {
    const QVariant value = info.value(key);
    return platform::isString(value) ? value.toString() : QString();
}

bool isYes(const QVariant& value) {
    return platform::isString(value) && value.toString() == QLatin1String("YES");
}


bool requestFlag(const std::shared_ptr<TSScreenSharingRequest>& request, const QString& key) {
    return request && platform::boolValue(request->userInfo().value(key));
}

} // namespace

// --- look-ups -----------------------------------------------------------------------------------

std::shared_ptr<TSSAdvisorViewController> TSSAdvisorWindowController::getActiveContentViewController() const {
    const auto tab = d_->tabs.selectedTab();
    d_->tabState.setShownView(tab ? tab->screenSharingView() : nullptr);
    return tab;
}

std::shared_ptr<ScreenSharingSession> TSSAdvisorWindowController::getActiveSession() const {
    const auto tab = getActiveContentViewController();
    const std::shared_ptr<TSScreenSharingSession> session = tab ? tab->session() : nullptr;
    const_cast<TSSAdvisorWindowController*>(this)->setActiveScreenSharingSession(session);
    return session;
}

std::shared_ptr<TSSAdvisorViewController> TSSAdvisorWindowController::getActiveContentViewControllerForSessionObject(
    const ScreenSharingSession* session) const {
    return d_->tabs.tabForSession(session);
}

std::shared_ptr<TSScreenSharingSession> TSSAdvisorWindowController::findSessionWithSessionID(qint64 sessionId) const {
    return d_->tabs.findSessionWithSessionID(sessionId);
}

std::vector<std::shared_ptr<TSSAdvisorViewController>> TSSAdvisorWindowController::sessionCollection() const {
    return d_->tabs.tabs();
}

bool TSSAdvisorWindowController::showsSession(const std::shared_ptr<ScreenSharingSession>& session) const {
    if (!session)
        return false;
    for (const auto& tab : sessionCollection())
        if (tab && tab->session() == session)
            return true;
    return false;
}

std::vector<std::shared_ptr<ScreenSharingSession>> TSSAdvisorWindowController::tabSessions() const {
    std::vector<std::shared_ptr<ScreenSharingSession>> sessions;
    for (const auto& tab : sessionCollection())
        if (tab)
            sessions.push_back(tab->session());
    return sessions;
}

void TSSAdvisorWindowController::updateDeviceReceivedInvitationUI(const std::shared_ptr<ScreenSharingSession>& session) {
    for (const auto& tab : sessionCollection())
        if (tab && session && tab->session() == session)
            tab->updateDeviceReceivedInvitationUI();
}

quint64 TSSAdvisorWindowController::selectedSession() const {
    return d_->tabs.selectedSession();
}

platform::screensharing::ScreenSharingView* TSSAdvisorWindowController::activeSessionView() const {
    return d_->tabState.shownView();
}

std::shared_ptr<TSScreenSharingSession> TSSAdvisorWindowController::activeScreenSharingSession() const {
    return d_->tabState.activeSession();
}

void TSSAdvisorWindowController::setActiveScreenSharingSession(const std::shared_ptr<TSScreenSharingSession>& session) {
    if (!d_->tabState.changesActiveSession(session))
        return;
    // Stored and announced on the next turn of the main queue, also when
    // called there.
    platform::Queue::main()->async([weak = weak_from_this(), session] {
        const auto self = weak.lock();
        if (self)
            self->d_->tabState.adoptActiveSession(session);
    });
}

platform::ObserverToken TSSAdvisorWindowController::addActiveScreenSharingSessionObserver(std::function<void()> observer) {
    return d_->tabState.addActiveSessionObserver(std::move(observer));
}

qint64 TSSAdvisorWindowController::curSessionID() const {
    return d_->tabState.sessionId();
}

// --- adding, selecting and removing tabs --------------------------------------------------------------

void TSSAdvisorWindowController::addActiveSessionView(const std::shared_ptr<TSSAdvisorViewController>& tab) {
    if (!tab)
        return;
    const std::shared_ptr<TSSAdvisorViewController> replaced = d_->tabs.add(tab);
    if (replaced)
        d_->tabState.removeObservationsOf(replaced.get());
    d_->tabState.setShownView(tab->screenSharingView());
}

void TSSAdvisorWindowController::removeAllContentView() {
    if (!ui().contentView)
        return;
    for (QWidget* child : ui().contentView->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
    }
}

namespace {

// Puts a tab's view into the content area, filling it.
void showInContentView(QWidget* contentView, QWidget* view) {
    if (!contentView || !view)
        return;
    view->setParent(contentView);
    if (QLayout* layout = contentView->layout())
        layout->addWidget(view);
    else
        view->setGeometry(contentView->rect());
    view->show();
}

} // namespace

void TSSAdvisorWindowController::selectTabWithIndex(quint64 index) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController selectTabWithIndex:]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController selectTabWithIndex:]");
    if (d_->tabs.selectedSession() == index)
        return;
    const std::shared_ptr<TSScreenSharingSession> leaving = d_->tabs.selectedSessionObject();
    if (leaving) {
        // A session in the background is not analysed. Its mask stays up
        // until the tab brought to the front has its own.
        stopOverlayTimerForSession(leaving);
        leaving->stopOCR();
        TS_LOG_INFO("[%s : Stopping OCR for session-> %@]", "-[TSSAdvisorWindowController selectTabWithIndex:]",
                    leaving->userInfo().value(SessionInfoKey::sessionId));
    }
    // The hidden tab's recording pauses; the shown one's resumes.
    if (const auto leavingTab = getActiveContentViewController())
        leavingTab->viewWillDisappear();
    removeAllContentView();
    d_->tabs.setSelectedSession(index);
    const auto tab = getActiveContentViewController();
    const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(getActiveSession());
    if (session) {
        const QVariantMap info = session->userInfo();
        d_->tabState.setSessionId(platform::integerValue(info.value(SessionInfoKey::sessionId)));
        updateWindowTitle();
        d_->tabState.setIOSSession(isYes(info.value(SessionInfoKey::iOSSession)));
        d_->masking->setIsOCREnabled(advisorHasOcrAccess());
        handleCurrentSession(session, text(info, SessionInfoKey::systemInfoOSVersion),
                             d_->tabState.isIOSSession() ? QStringLiteral("iOS") : QStringLiteral("macOS"));
        // The messages window follows the active tab.
        TSMessagesListWC::shared()->setSession(session);
    }
    resetToolbarToMaintainState();
    updateToolbarForMacOSDeviceSession();
    enableDisableToolBarText();
    updateArrowPointerButtonForToolBar();
    if (!tab) {
        d_->masking->sessionBroughtToFront(nullptr);
        return;
    }
    // The window takes the customer's screen size, or the default one.
    if (const auto session = tab->session()) {
        const QVariantMap info = session->userInfo();
        std::optional<QRectF> size = platform::rectFromString(platform::stringValue(info.value(SessionInfoKey::customerScreenSize)));
        if (!size)
            size = platform::rectFromString(platform::stringValue(info.value(SessionInfoKey::defaultScreenSize)));
        if (size && size->width() >= 1 && size->height() >= 1)
            maskPresenter()->resizeWindow(size->size().toSize());
    }
    // Its mask is up before the tab is drawn, at the window's new size.
    d_->masking->sessionBroughtToFront(tab->session());
    showInContentView(ui().contentView, tab->view());
    tab->viewDidAppear();
    tabChangedForDisplay(0);
    d_->tabs.setOverlaySelection(index < d_->tabs.overlayItems().size() ? std::optional<std::size_t>(index) : std::nullopt);
    updateDisplaysControlsForView(tab->screenSharingView());
    if (const auto view = tab->screenSharingView())
        view->update();
    ui().window->update();
    if (session) {
        tab->hidePergolaFlow();
        tab->stopProgressView();
        if (const auto view = tab->screenSharingView())
            view->fullScreenUsableRectChanged();
    }
}

void TSSAdvisorWindowController::startScreenSharingInActiveContentView() {
    if (const auto tab = getActiveContentViewController()) {
        tab->setIsScreenSharingStarted(true);
        tab->startScreenRecording();
    }
}

void TSSAdvisorWindowController::removeActiveSessionViewController() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController removeActiveSessionViewController]");
    TS_LOG_INFO("%s", "-[TSSAdvisorWindowController removeActiveSessionViewController]");
    const QVariant businessUnit = TSUserSession::currentSession()->info().value(QStringLiteral("advisorBusinessUnit"));
    const auto tab = d_->tabs.selectedTab();
    if (!tab)
        return;
    TSMessagesListWC::shared()->closeWindowForSession(tab->session());
    const bool last = d_->tabs.count() == 1;
    if (!platform::isString(businessUnit) || businessUnit.toString() != QLatin1String("PW")) {
        updateQuilletWithPayloadWhileClosingTheSession();
    } else if (last && d_->isSessionCreatedFromQuillet
               && !requestFlag(requestSession(), QStringLiteral("session_ended_update"))) {
        updateQuilletWithPayloadWhileClosingTheSession();
        d_->isSessionCreatedFromQuillet = false;
    }

    const std::shared_ptr<TSScreenSharingSession> session = tab->session();
    resetOCRMaskForSession(session);
    // The customer's frames are analysed no more once the tab goes.
    if (session)
        session->stopOCR();
    d_->masking->forgetSession(session);
    // Everything observed for this tab goes with it.
    d_->tabState.removeObservationsOf(tab.get());
    d_->tabState.removeObservationsOf(tab->screenSharingView());
    if (session)
        d_->tabState.removeObservationsOf(session.get());
    tab->stopSession();
    if (session)
        eraseHostScreenshots(platform::stringValue(session->userInfo().value(SessionInfoKey::sessionId)));
    if (d_->recording->inProgress() && session)
        TSEventManager::logEventWithIdentifier(2040, platform::number(platform::integerValue(
                                                         session->userInfo().value(SessionInfoKey::sessionId))),
                                               QStringLiteral("Screen recording ended"));
    if (const auto request = requestSession(); request && session)
        request->removeSession(session, nullptr);
    ui().summaryViewController->removeSessionView();
    if (QWidget* view = tab->view()) {
        view->hide();
        view->setParent(nullptr);
    }
    qCInfo(advisorWindowLog, "self.sessionCollection count %ld", long(d_->tabs.count()));
    d_->tabs.removeSelected();
    qCInfo(advisorWindowLog, "self.sessionCollection count %ld", long(d_->tabs.count()));

    if (d_->tabs.count() > 0) {
        showSelectedTabAfterRemoval(d_->tabs.selectedTab());
    } else {
        d_->tabs.clear();
        updateUIToIntialState();
        platform::Queue::main()->after(std::chrono::seconds(1), [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->updateMenuItemNewWindowLater(false);
        });
        closeWindow();
    }
    enableDisableToolBarText();
}

void TSSAdvisorWindowController::showSelectedTabAfterRemoval(const std::shared_ptr<TSSAdvisorViewController>& tab) {
    const std::shared_ptr<TSScreenSharingSession> session = tab ? tab->session() : nullptr;
    d_->tabState.setShownView(tab ? tab->screenSharingView() : nullptr);
    if (!tab)
        return;
    const QVariantMap info = session ? session->userInfo() : QVariantMap();
    const bool iOS = platform::boolValue(info.value(SessionInfoKey::iOSSession));
    d_->masking->setIsOCREnabled(advisorHasOcrAccess());
    if (session && d_->masking->isOCREnabled()) {
        if (session->isMaskOverride()) {
            d_->masking->showKelvaneReenableBar();
            d_->masking->setIsManualMaskingButtonSelected(false);
        } else if (session->isManualMasked()) {
            d_->masking->setIsManualMaskingButtonSelected(true);
            stopOverlayTimerForSession(session);
            d_->masking->addOCROverlayMask(MaskTypeManual, session);
            session->stopOCR();
        } else if (session->isKelvaneOCRDisabled()) {
            stopOverlayTimerForSession(session);
            session->stopOCR();
        } else {
            startOverlayTimer();
            if (iOS)
                session->startOCRForiOS();
            else
                session->startOCRForMac();
        }
    }
    d_->isDrawingAnnotationSupported = TSUtility::isCustomerOSLaterThanTenmileAndCatilina(
        text(info, SessionInfoKey::systemInfoOSVersion), iOS ? QStringLiteral("iOS") : QStringLiteral("macOS"));
    d_->masking->sessionBroughtToFront(session);
    showInContentView(ui().contentView, tab->view());
    tab->viewDidAppear();
    updateDisplaysControlsForView(tab->screenSharingView());
    updateWindowTitle();
    ui().window->update();
}

void TSSAdvisorWindowController::updateDisplaysControlsForView(platform::screensharing::ScreenSharingView* view) {
    if (!view)
        return;
    const QList<Screen> screens = view->screens();
    const Screen selected = view->selectedScreen();
    qint64 position = -1;
    for (qsizetype i = 0; i < screens.size(); ++i)
        if (screens[i].index == selected.index && screens[i].isGlobalScreen == selected.isGlobalScreen)
            position = i;
    updateDisplaysControls(screens, position);
}

// --- the session switcher ---------------------------------------------------------------------------

QList<TSSAdvisorWindowController::OverlayItem> TSSAdvisorWindowController::overlayItems() const {
    QList<OverlayItem> items;
    for (const AdvisorTabModel::OverlayItem& item : d_->tabs.overlayItems())
        items.append({item.sessionTitle, item.sessionIcon, item.session.lock()});
    return items;
}

void TSSAdvisorWindowController::replaceToCollectionArraycontroller(const std::shared_ptr<TSScreenSharingSession>& session) {
    d_->tabs.replaceOverlayItem(session, requestSession());
}

std::optional<std::size_t> TSSAdvisorWindowController::overlaySelection() const {
    return d_->tabs.overlaySelection();
}

void TSSAdvisorWindowController::setOverlayHidden(bool hidden) {
    d_->tabState.setOverlayHidden(hidden);
}

void TSSAdvisorWindowController::selectionDidChange(bool commit) {
    if (!platform::Queue::main()->isCurrent()) {
        platform::Queue::main()->async([weak = weak_from_this(), commit] {
            if (const auto self = weak.lock())
                self->selectionDidChange(commit);
        });
        return;
    }
    if (commit) {
        if (const auto selected = d_->tabs.overlaySelection())
            didSelectProductAt(*selected);
        return;
    }
    const std::size_t next = d_->tabs.nextOverlayIndex();
    d_->tabs.setOverlaySelection(d_->tabs.overlayItems().empty() ? std::nullopt : std::optional<std::size_t>(next));
    if (d_->tabState.selectsAtOnce(!d_->tabs.overlayItems().empty()))
        didSelectProductAt(next);
}

// --- limit, add buttons and title -------------------------------------------------------------------

void TSSAdvisorWindowController::validateMaxSession() {
    if (d_->tabState.hasRoom(d_->tabs.count())) {
        enableDisableSummaryViewPanelAddButtonOnlyForEnableState();
        return;
    }
    ui().addButtonPopup->setEnabled(false);
    ui().summaryViewController->addButtonPopup()->setEnabled(false);
}

void TSSAdvisorWindowController::enableDisableSummaryViewPanelAddButtonOnlyForEnableState() {
    const auto request = requestSession();
    const bool enabled = !requestFlag(request, QStringLiteral("isClickedOnContinueSessionForTimerAlert"))
                         && !requestFlag(request, QStringLiteral("isTrainingSession"));
    ui().addButtonPopup->setEnabled(enabled);
    ui().summaryViewController->addButtonPopup()->setEnabled(enabled);
}

void TSSAdvisorWindowController::updateWindowTitle() {
    if (d_->application.liveMonitoring->isLiveMonitoringInProgress()) {
        const auto session = getActiveSession();
        const QVariantMap info = session ? session->userInfo() : QVariantMap();
        const QString advisor = platform::stringValue(info.value(QStringLiteral("LMAdvisorZUID")));
        updateTitletoWindow(advisor.isEmpty()
                                ? QStringLiteral("Live Monitoring")
                                : QStringLiteral("%1 - %2").arg(platform::stringValue(info.value(QStringLiteral("LMAdvisorName"))),
                                                                advisor));
        return;
    }
    // The title shows on the desktop's task bar too: where the window list
    // keeps no masked copy (a host's session), the clear identifier that
    // stands in for it is masked here.
    QString title = getMaskCorvanaID().value_or(QString());
    const auto session = getActiveSession();
    const QVariant clear = session ? session->userInfo().value(SessionInfoKey::customerCorvanaId) : QVariant();
    if (!title.isEmpty() && platform::isString(clear) && title == clear.toString())
        title = QuarkUtil::maskCustomerCorvanaIDWithCustomerID(title);
    updateTitletoWindow(title);
}

void TSSAdvisorWindowController::updateTitletoWindow(const QString& title) {
    // A training session's title shows its count-down.
    if (requestFlag(requestSession(), QStringLiteral("isTrainingSession")))
        return;
    ui().window->setWindowTitle(title);
}

void TSSAdvisorWindowController::updateUIToIntialState() {
    updateTitletoWindow(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingTitle")));
    closeAllSession();
    ui().customerCorvanaIdTextField->clear();
    ui().customerCaseId->clear();
}

void TSSAdvisorWindowController::closeAllSession() {
    if (const auto request = requestSession())
        request->finishWithHandler([](const QVariant&, const platform::OptionalError&) {});
}

void TSSAdvisorWindowController::handleMenuDevice(int tag) {
    const auto tab = d_->tabs.selectedTab();
    const auto session = tab ? tab->session() : nullptr;
    if (tag < 10000 || !session || !tab->screenSharingView())
        return;
    const qint64 index = qint64(tag) - 10000;
    const QList<Screen> screens = tab->screenSharingView()->screens();
    if (index >= screens.size())
        return;
    session->setDefaultSelectedScreen(quint64(index));
    updateDisplaysControls(tab->screenSharingView()->screens(), index);
}

// --- the side panel's requests --------------------------------------------------------------------------

void TSSAdvisorWindowController::didSelectProductAt(quint64 index) {
    selectTabWithIndex(index);
}

void TSSAdvisorWindowController::didClickRemoveProductButton() {
    closeCustomerSession();
}

void TSSAdvisorWindowController::didClickAddProduct(const std::optional<QVariantMap>& kinds) {
    if (kinds && kinds->contains(QStringLiteral("iOS")) && kinds->contains(QStringLiteral("visionOS"))) {
        const bool visionOS = platform::boolValue(kinds->value(QStringLiteral("visionOS")));
        d_->tabState.setDeviceKind(platform::boolValue(kinds->value(QStringLiteral("iOS"))) || visionOS, visionOS);
        d_->application.settings->setConnectingToVisionPro(visionOS);
    }
    d_->tabState.setFormHeaderText(localizedText(d_->tabState.formHeaderKey()));
    validateCorvanaCustomer(std::nullopt);
}

// The session's device model rewrites its item in the switcher at once.
ObservationEnd observed::deviceModelChanged(TSSAdvisorWindowController& window, const ObservedChange& change) {
    window.replaceToCollectionArraycontroller(change.session.lock());
    return ObservationEnd::Logged;
}

// The customer's computer name is the window's title and the side panel's, at once.
ObservationEnd observed::computerNameChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    window.updateWindowTitle();
    window.summaryViewController()->reload();
    return ObservationEnd::Logged;
}

ObservationEnd observed::productNameChanged(TSSAdvisorWindowController& window, const ObservedChange&) {
    window.summaryViewController()->reload();
    return ObservationEnd::Logged;
}

} // namespace tessera
