// The advisor window's state, its set-up, and its window list.

#include "app/window/TSSAdvisorWindowController.h"

#include "app/foundation/ActiveWindowCustomers.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/window/AdvisorWindowUi.h"
#include "app/views/TSNewSessionMenu.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "app/window/TSSummaryViewController.h"
#include "app/window/TSWindowListStore.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/Icons.h"

#include <QLineEdit>
#include <QToolButton>
#include <QWindow>

#include <utility>

namespace tessera {

namespace {

void applyBadge(QWidget* badge, TSWindowListStore::Badge decision) {
    if (!badge || decision == TSWindowListStore::Badge::LeaveAsItIs)
        return;
    badge->setVisible(decision == TSWindowListStore::Badge::Show);
}

// The bundle's session limit, the window's until the server's arrives.
int bundleMaxSessionCount() {
    const auto table = platform::Bundle::main().dictionaryForResource(QStringLiteral("SystemSetting"));
    return table ? int(platform::integerValue(table->value(QStringLiteral("TSSMaxSessionCount")))) : 0;
}

} // namespace

TSSAdvisorWindowController::TSSAdvisorWindowController(QString windowID, AdvisorWindowApplication application)
    : d_(std::make_unique<Impl>()), windowID_(std::move(windowID)) {
    d_->mainQueue.check("the advisor window");
    application.requireAll("TSSAdvisorWindowController");
    d_->application = std::move(application);
    d_->recording = std::make_shared<AdvisorRecording>(d_->application.settings, AdvisorRecording::Window{[this] {
        const auto active = getActiveSession();
        return active ? active->userInfo().value(SessionInfoKey::sessionId) : QVariant();
    }});
    d_->close = std::make_unique<AdvisorClose>(AdvisorClose::Window{[this] { return windowShouldClose(); }, [this] { cleanUp(); }});
    d_->attention = makeAttention();
    d_->tabState.setMaxSessions(bundleMaxSessionCount());
    setUpMasking();
}

namespace {

class AdvisorWindowCustomers : public ActiveWindowCustomers {
public:
    explicit AdvisorWindowCustomers(std::shared_ptr<AdvisorWindowList> windows) : windows_(std::move(windows)) {}
    std::optional<QString> maskedCustomer(const QString& sessionKey, const std::optional<QString>& clear) override {
        const auto window = windows_ ? std::dynamic_pointer_cast<TSSAdvisorWindowController>(windows_->activeWindow()) : nullptr;
        return window ? TSWindowListStore::maskedIdentifier(window->windowID(), sessionKey, clear) : clear;
    }

private:
    const std::shared_ptr<AdvisorWindowList> windows_;
};

} // namespace

std::shared_ptr<ActiveWindowCustomers> TSSAdvisorWindowController::makeActiveWindowCustomers(
    std::shared_ptr<AdvisorWindowList> windows) {
    return std::make_shared<AdvisorWindowCustomers>(std::move(windows));
}

const AdvisorWindowApplication& TSSAdvisorWindowController::application() const {
    return d_->application;
}

TSSAdvisorWindowController::~TSSAdvisorWindowController() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController dealloc]");
    d_->mainQueue.check("the advisor window");
    d_->recording->windowGone();
    d_->masking->detachHost();
    tearDownKeyboard();
    if (d_->autoRegistrationObservation)
        platform::NotificationCenter::defaultCenter().removeObserver(d_->autoRegistrationObservation);
    for (const platform::ObserverToken token : d_->notificationObservations)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
    d_->tabState.removeAllObservations();
    d_->tabs.clear();
    // The side panel's view lives in the window; the panel goes first.
    d_->summaryViewController.reset();
    // A window whose close released its controller is still in its close
    // event; it goes when the event is over.
    d_->close->releaseInCloseEvent(d_->window);
    TS_LOG_INFO("TSS Advisor Window Controller dealloc");
}

TSSAdvisorWindowController::Impl& TSSAdvisorWindowController::ui() const {
    d_->mainQueue.check("the advisor window");
    if (d_->window)
        return *d_;
    // The window is made when it is first needed, as its interface file is
    // loaded by the platform.
    d_->summaryViewController = std::make_unique<TSSummaryViewController>(d_->application);
    d_->summaryViewController->maxSessions = quint64(std::max(0, d_->tabState.maxSessions()));
    class SummaryDelegate : public TSProductsViewControllerDelegate {
    public:
        explicit SummaryDelegate(TSSAdvisorWindowController& window) : window_(window) {}
        void didClickRemoveProductButton() override { window_.didClickRemoveProductButton(); }
        void didSelectProductAt(qint64 row) override { window_.didSelectProductAt(quint64(row)); }
        void didClickAddProduct(const QVariantMap& kinds) override { window_.didClickAddProduct(kinds); }

    private:
        TSSAdvisorWindowController& window_;
    };
    d_->summaryDelegate = std::make_unique<SummaryDelegate>(const_cast<TSSAdvisorWindowController&>(*this));
    d_->summaryViewController->setDelegate(d_->summaryDelegate.get());
    AdvisorWindowUi built = buildAdvisorWindow(d_->summaryViewController->view());
    d_->window = std::move(built.window);
    d_->contentView = built.contentView;
    d_->titlebarAccessories = built.titlebarAccessories;
    d_->toolbarArea = built.toolbarArea;
    d_->addButtonPopup = built.addButtonPopup;
    d_->customerCorvanaIdTextField = built.customerCorvanaIdTextField;
    d_->customerCaseId = built.customerCaseId;
    d_->selfsureBadge = built.selfsureBadge;
    d_->connectionSheet = built.connectionSheet;
    d_->formHeader = built.formHeader;
    d_->connectButton = built.connectButton;
    d_->cancelButton = built.cancelButton;
    d_->errorCorvanaIdButton = built.errorCorvanaIdButton;
    d_->errorCaseIdButton = built.errorCaseIdButton;
    d_->corvanaIdProgressIndicator = built.corvanaIdProgressIndicator;
    d_->connectionSheetStatusLabel = built.connectionSheetStatusLabel;
    d_->customerCorvanaIdLabel = built.customerCorvanaIdLabel;
    d_->customerCaseIdLabel = built.customerCaseIdLabel;
    // The sheet's controls; the controller outlives the window it made.
    TSSAdvisorWindowController* self = const_cast<TSSAdvisorWindowController*>(this);
    for (QLineEdit* field : {built.customerCorvanaIdTextField, built.customerCaseId})
        QObject::connect(field, &QLineEdit::textEdited, d_->window.get(), [self, field] { self->controlTextDidChange(field); });
    for (QPushButton* button : {built.connectButton, built.cancelButton})
        QObject::connect(button, &QPushButton::clicked, d_->window.get(),
                         [self, button] { self->connectScreenSharingWithCustomer(buttonTag(button)); });
    QObject::connect(built.connectionSheet, &QDialog::finished, d_->window.get(), [self](int code) { self->sheetDidEnd(code); });
    d_->close->install(d_->window.get());
    return *d_;
}

QString TSSAdvisorWindowController::windowID() const {
    platform::MutexLock lock(windowIDMutex_);
    return windowID_;
}

// --- the window ---------------------------------------------------------------------------------

void TSSAdvisorWindowController::windowDidLoad() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController windowDidLoad]");
    ui().window->setWindowTitle(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingTitle")));
    d_->windowTitlePlaceholder = ui().window->windowTitle();
    ui().selfsureBadge->hide();
    d_->tabState.setSessionId(-1);
    ui().customerCorvanaIdTextField->setPlaceholderText(localizedText(QStringLiteral("LOC_CorvanaIDPlaceHolderTitle")));
    setUpToolbars();
    setUpAnnotation();
    d_->application.menu->attachTo(ui().window.get());
    d_->windowNumber = quint32(ui().window->winId());
    // The window's own add button opens the new-session menu as the panel's does.
    auto* newSession = new TSNewSessionMenu(QString(), ui().addButtonPopup);
    newSession->setSessionMenuDelegate(ui().summaryViewController.get());
    newSession->setImage(platform::ui::icon(QStringLiteral("plus.rectangle.on.rectangle")));
    ui().addButtonPopup->setMenu(newSession);
    ui().addButtonPopup->setPopupMode(QToolButton::InstantPopup);
    ui().addButtonPopup->setToolTip(localizedText(QStringLiteral("LOC_NewProductTitle")));
    ui().summaryViewController->addButtonPopup()->setToolTip(localizedText(QStringLiteral("LOC_NewProductTitle")));
    d_->tabs.clear();
    // The sheet's texts; its spinner and status line hidden.
    d_->customerCaseIdLabel->setText(localizedText(QStringLiteral("LOC_TSSCaseIDLabelTitle")));
    d_->cancelButton->setText(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    d_->corvanaIdProgressIndicator->hide();
    d_->connectionSheetStatusLabel->hide();
    d_->connectButton->setText(localizedText(QStringLiteral("LOC_TSSConnectTitle")));
    d_->customerCorvanaIdLabel->setText(localizedText(QStringLiteral("LOC_TSSEnterCorvanaCustomerId")));
    // Each field is heard by its label's words.
    d_->customerCorvanaIdLabel->setBuddy(d_->customerCorvanaIdTextField);
    d_->customerCaseIdLabel->setBuddy(d_->customerCaseId);
    d_->errorCorvanaIdButton->hide();
    d_->errorCaseIdButton->hide();
    enableDisablingToolBarItems();
    updateDefaultState();
    eraseLeftoverHostScreenshots();
    setUpKeyboardAndSwitcher();
    observeTheme();
    observeDetectionResults();
    d_->autoRegistrationObservation = platform::NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("AutoRegistrationStatus"), nullptr, [weak = weak_from_this()](const platform::Notification&) {
            platform::Queue::main()->async([weak] {
                if (const auto self = weak.lock())
                    self->autoRegistrationStatus();
            });
        });

    // A session posts its quality when its view is set up; every advisor
    // window moves its slider to it.
    const QStringList qualities{QStringLiteral("TSChangeScreenQualityBlackAndWhiteNotification"),
                                QStringLiteral("TSChangeScreenQualityGrayscaleNotification"),
                                QStringLiteral("TSChangeScreenQualityAdaptiveNotification"),
                                QStringLiteral("TSChangeScreenQualityFullNotification")};
    for (int position = 0; position < qualities.size(); ++position)
        d_->notificationObservations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            qualities[position], nullptr, [weak = weak_from_this(), position](const platform::Notification&) {
                platform::Queue::main()->async([weak, position] {
                    if (const auto self = weak.lock())
                        self->setScreenQualitySliderPosition(position);
                });
            }));

    // A tab that cannot be zoomed says so; the window's zoom button follows.
    for (const bool enable : {true, false})
        d_->notificationObservations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            enable ? QStringLiteral("EnableZoomButton") : QStringLiteral("DisableZoomButton"), nullptr,
            [weak = weak_from_this(), enable](const platform::Notification&) {
                platform::Queue::main()->async([weak, enable] {
                    if (const auto self = weak.lock())
                        self->setZoomButtonEnabled(enable);
                });
            }));

    // The feature switches hold until the server says otherwise.
    std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    using ServerFeature = AdvisorToolbarState::ServerFeature;
    const struct {
        const char* name;
        ServerFeature feature;
    } switches[] = {{"TS_ENABLE_MESSAGES", ServerFeature::Messages},
                    {"TS_ENABLE_POINTER_COLOR_DIRECTION", ServerFeature::PointerColorDirection},
                    {"TS_ENABLE_PAUSE_RESUME_ADVISOR", ServerFeature::PauseResume}};
    for (const auto& entry : switches) {
        d_->toolbarState.setServerFeature(entry.feature, true);
        TSConfigurationManager::configurationForName(
            QString::fromLatin1(entry.name), [weak, feature = entry.feature](const QVariant& value, const platform::OptionalError&) {
                platform::Queue::main()->async([weak, feature, enabled = platform::boolValue(value)] {
                    const auto self = weak.lock();
                    if (!self)
                        return;
                    self->d_->toolbarState.setServerFeature(feature, enabled);
                    // A feature the server turned off says why on its control.
                    const QString unsupported = localizedText(QStringLiteral("LOC_AdvisorOSVersionNotSupportedMessage"));
                    const auto explained = AdvisorToolbarState::explainedOn(feature, enabled);
                    if (explained == AdvisorToolbarState::Explained::MessageToolTip)
                        self->setMessageToolTip(unsupported);
                    if (explained == AdvisorToolbarState::Explained::PauseResumeToolTip && self->d_->pauseResumeButton)
                        self->d_->pauseResumeButton->setToolTip(unsupported);
                });
            });
    }

    // One request serves the window and its side panel, so that neither
    // handler replaces the other; until it answers, the bundle's limit holds.
    TSConfigurationManager::configurationForName(
        QStringLiteral("MAX_SESSION_COUNT"), [weak](const QVariant& value, const platform::OptionalError& error) {
            platform::Queue::main()->async([weak, value, error] {
                const auto self = weak.lock();
                if (!self)
                    return;
                const qint64 limit = platform::integerValue(value);
                const bool readable = platform::isNumber(value) || platform::isString(value);
                if (!error && readable && limit > 0 && limit <= INT32_MAX)
                    self->d_->tabState.setMaxSessions(int(limit));
                self->ui().summaryViewController->maxSessions = error ? 3 : quint64(std::max<qint64>(0, limit));
                self->validateMaxSession();
            });
        });
    validateMaxSession();
}

QWidget* TSSAdvisorWindowController::window() const {
    return ui().window.get();
}

bool TSSAdvisorWindowController::isZoomButtonEnabled() const {
    return ui().window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}

void TSSAdvisorWindowController::setZoomButtonEnabled(bool enabled) {
    QWidget* window = ui().window.get();
    if (isZoomButtonEnabled() == enabled)
        return;
    Qt::WindowFlags flags = window->windowFlags() | Qt::CustomizeWindowHint;
    flags.setFlag(Qt::WindowMaximizeButtonHint, enabled);
    // The widget's flags would hide a shown window, which then is no longer
    // the active one and takes no keys; its native window changes its buttons
    // in place.
    if (QWindow* native = window->windowHandle()) {
        window->overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

QWidget* TSSAdvisorWindowController::contentView() const {
    return ui().contentView;
}

QToolButton* TSSAdvisorWindowController::addButtonPopup() const {
    return ui().addButtonPopup;
}

TSSummaryViewController* TSSAdvisorWindowController::summaryViewController() const {
    return ui().summaryViewController.get();
}

QLineEdit* TSSAdvisorWindowController::customerCorvanaIdTextField() const {
    return ui().customerCorvanaIdTextField;
}

QWidget* TSSAdvisorWindowController::selfsureBadge() const {
    return ui().selfsureBadge;
}

int TSSAdvisorWindowController::maxSessions() const {
    return d_->tabState.maxSessions();
}

// --- flags ----------------------------------------------------------------------------------------

bool TSSAdvisorWindowController::isSessionCreatedFromQuillet() const {
    return d_->isSessionCreatedFromQuillet;
}

void TSSAdvisorWindowController::setIsSessionCreatedFromQuillet(bool value) {
    d_->isSessionCreatedFromQuillet = value;
}

bool TSSAdvisorWindowController::isIOSSession() const {
    return d_->tabState.isIOSSession();
}

void TSSAdvisorWindowController::setIsIOSSession(bool value) {
    d_->tabState.setIOSSession(value);
}

bool TSSAdvisorWindowController::isVisionOSSession() const {
    return d_->tabState.isVisionOSSession();
}

bool TSSAdvisorWindowController::isOCREnabled() const {
    return d_->masking->isOCREnabled();
}

void TSSAdvisorWindowController::setIsOCREnabled(bool enabled) {
    d_->masking->setIsOCREnabled(enabled);
}

bool TSSAdvisorWindowController::isDrawingAnnotationSupported() const {
    return d_->isDrawingAnnotationSupported;
}

void TSSAdvisorWindowController::setIsDrawingAnnotationSupported(bool supported) {
    d_->isDrawingAnnotationSupported = supported;
}

bool TSSAdvisorWindowController::isManualMaskingButtonSelected() const {
    return d_->masking->isManualMaskingButtonSelected();
}

bool TSSAdvisorWindowController::screenCaptureInProgress() const {
    return d_->recording->inProgress();
}

void TSSAdvisorWindowController::setScreenCaptureInProgress(bool value) {
    d_->recording->setInProgress(value);
}

QString TSSAdvisorWindowController::formHeaderText() const {
    return d_->tabState.formHeaderText();
}

int TSSAdvisorWindowController::screenQualitySliderPosition() const {
    return d_->toolbarState.qualityPosition;
}

void TSSAdvisorWindowController::setScreenQualitySliderPosition(int position) {
    d_->toolbarState.qualityPosition = position;
    if (d_->screenQualityModeSlidebar)
        d_->toolbarState.moveSliderByCode([&] { d_->screenQualityModeSlidebar->setValue(position); });
}

bool TSSAdvisorWindowController::isEnableMessageBasedOnTWSResponse() const {
    return d_->toolbarState.messagesEnabled();
}

void TSSAdvisorWindowController::setAnnotationButtonToolTip(const QString& toolTip) {
    d_->toolbarState.annotationButtonToolTip = toolTip;
    if (d_->annotationButton)
        d_->annotationButton->setToolTip(toolTip);
}

QString TSSAdvisorWindowController::annotationButtonToolTip() const {
    return d_->toolbarState.annotationButtonToolTip;
}

void TSSAdvisorWindowController::setMessageToolTip(const QString& toolTip) {
    d_->toolbarState.messageToolTip = toolTip;
    if (d_->toolBarItemMessageView)
        d_->toolBarItemMessageView->setToolTip(toolTip);
}

QString TSSAdvisorWindowController::messageToolTip() const {
    return d_->toolbarState.messageToolTip;
}

std::size_t TSSAdvisorWindowController::observationCount() const {
    return d_->tabState.observationCount();
}

QStringList TSSAdvisorWindowController::observedKeyPaths() const {
    return d_->tabState.keyPaths();
}

// --- the window list ------------------------------------------------------------------------------

QString TSSAdvisorWindowController::activeSessionIdentifier() const {
    const std::shared_ptr<ScreenSharingSession> session = getActiveSession();
    return session ? platform::stringValue(session->userInfo().value(QStringLiteral("sessionId"))) : QString();
}

QString TSSAdvisorWindowController::customerIdText() const {
    return d_->window ? d_->customerCorvanaIdTextField->text() : QString();
}

void TSSAdvisorWindowController::assignWindowIDForSession(const QString& sessionId) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController assignWindowIDForSession:]");
    TS_LOG_INFO("START");
    if (const std::optional<QString> found = TSWindowListStore::windowIDForSession(sessionId)) {
        platform::MutexLock lock(windowIDMutex_);
        windowID_ = *found;
    }
    TS_LOG_INFO("END");
}

void TSSAdvisorWindowController::addCustomerIdInWindowList(const std::optional<QString>& sessionId) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController addCustomerIdInWindowList:]");
    const QString identifier = sessionId.value_or(activeSessionIdentifier());
    TS_LOG_INFO("START:SessionID=%@", identifier);
    assignWindowIDForSession(identifier);
    if (TSWindowListStore::addCustomer(windowID(), identifier, customerIdText()))
        TS_LOG_INFO("START");
    TS_LOG_INFO("END");
}

void TSSAdvisorWindowController::updateSessionStatusInWindowList(const QString& sessionId, const QString& status) {
    TSWindowListStore::updateSessionStatus(windowID(), sessionId, status);
}

std::optional<QString> TSSAdvisorWindowController::getMaskCorvanaID() const {
    const std::shared_ptr<ScreenSharingSession> session = getActiveSession();
    const QVariant clear = session ? session->userInfo().value(QStringLiteral("customerCorvanaId")) : QVariant();
    return TSWindowListStore::maskedIdentifier(
        windowID(), activeSessionIdentifier(),
        platform::isString(clear) ? std::optional<QString>(clear.toString()) : std::nullopt);
}

QString TSSAdvisorWindowController::getOriginalCorvanaID() {
    const TSWindowListStore::Lookup lookup =
        TSWindowListStore::originalIdentifier(windowID(), activeSessionIdentifier(), customerIdText());
    applyBadge(d_->selfsureBadge, lookup.badge);
    return lookup.identifier;
}

QString TSSAdvisorWindowController::verifiedCustometIdForQuillet() {
    const TSWindowListStore::Lookup lookup =
        TSWindowListStore::identifierForHost(windowID(), activeSessionIdentifier(), customerIdText());
    applyBadge(d_->selfsureBadge, lookup.badge);
    return lookup.identifier;
}

void TSSAdvisorWindowController::setMaskCorvanaID() {
    assignWindowIDForSession(activeSessionIdentifier());
    const QString shown = verifiedCustometIdForQuillet();
    if (ui().customerCorvanaIdTextField)
        ui().customerCorvanaIdTextField->setText(shown);
    ui().summaryViewController->reload();
}

} // namespace tessera
