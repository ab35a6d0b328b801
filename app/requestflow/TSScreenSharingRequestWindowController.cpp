#include "app/requestflow/TSScreenSharingRequestWindowController.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/ApplicationNotifications.h"
#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "app/requestflow/DeviceListRetrieval.h"
#include "app/requestflow/TSTrainingRequestViewController.h"
#include "app/requestflow/TSTrainingScreenSharing.h"
#include "app/signin/TSUserSession.h"
#include "app/views/SmallWindowsAndFields.h"
#include "platform/AlertPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/SegmentedControl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>

namespace tessera {

namespace {

const char* const WindowFunction = "TSScreenSharingRequestWindowController";

bool isTextEntry(const QVariantMap& map, const char* key) {
    return platform::isString(map.value(QLatin1String(key)));
}

QString textEntryOrEmpty(const QVariantMap& map, const char* key) {
    return isTextEntry(map, key) ? map.value(QLatin1String(key)).toString() : QString();
}

} // namespace

// --- the content ------------------------------------------------------------

TSInitialViewController::TSInitialViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TSInitialViewController"));
    auto* layout = new QHBoxLayout(this);
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("leftContainer"));
    platform::Accessibility::setRole(left_, QAccessible::Grouping);
    left_->setAccessibleName(localizedText(QStringLiteral("LOC_CustomerDetailsGroup")));
    left_->setFixedWidth(300);
    new QVBoxLayout(left_);
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("rightContainer"));
    platform::Accessibility::setRole(right_, QAccessible::Grouping);
    right_->setAccessibleName(localizedText(QStringLiteral("LOC_RequestDetailsGroup")));
    new QVBoxLayout(right_);
    layout->addWidget(left_);
    layout->addWidget(right_, 1);
}

void TSInitialViewController::showOnRight(QWidget* view) {
    // Every subview goes; the views themselves belong to their screens.
    for (QWidget* shown : right_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        right_->layout()->removeWidget(shown);
        shown->hide();
        shown->setParent(nullptr);
    }
    if (!view)
        return;
    view->setParent(right_);
    right_->layout()->addWidget(view);
    view->show();
}

QWidget* TSInitialViewController::firstRightContainerSubview() const {
    const auto shown = right_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return shown.isEmpty() ? nullptr : shown.first();
}

// --- the window ---------------------------------------------------------------

// The window's showing and its key releases, for the controller.
class TSScreenSharingRequestWindowController::WindowEvents : public QObject {
public:
    WindowEvents(TSScreenSharingRequestWindowController* controller, QObject* parent) : QObject(parent), controller_(controller) {}
    TSScreenSharingRequestWindowController* controller_;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!controller_ || watched != controller_->window_.get())
            return false;
        if (event->type() == QEvent::Show)
            controller_->keptWhileOpen_ = controller_->shared_from_this();
        if (event->type() == QEvent::KeyRelease)
            return controller_->keyUp(static_cast<QKeyEvent*>(event));
        return false;
    }
};

TSScreenSharingRequestWindowController::TSScreenSharingRequestWindowController(std::shared_ptr<RequestFlowApplication> application)
    : application_(std::move(application)), window_(std::make_unique<TSScreenSharingRequestWindow>()) {
    window_->setObjectName(Identifier);
    events_ = new WindowEvents(this, window_.get());
    window_->installEventFilter(events_);
    window_->windowShouldCloseDelegate = [this] { return windowShouldClose(); };
}

TSScreenSharingRequestWindowController::~TSScreenSharingRequestWindowController() {
    if (consultTransferObserver_)
        platform::NotificationCenter::defaultCenter().removeObserver(consultTransferObserver_);
    events_->controller_ = nullptr;
    window_->windowShouldCloseDelegate = nullptr;
    // The screens that are not in the window now go here; the others go
    // with the window.
    for (QWidget* child : std::initializer_list<QWidget*>{osSelection_, initiated_, training_})
        if (child && !child->parent())
            delete child;
}

QWidget* TSScreenSharingRequestWindowController::windowWidget() const {
    return window_.get();
}

void TSScreenSharingRequestWindowController::windowDidLoad() {
    TS_LOG_INFO_IN(WindowFunction, "windowDidLoad()");
    QWidget* window = window_.get();
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar_ = new QToolBar(window);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    layout->addWidget(toolBar_);
    initial_ = new TSInitialViewController;
    content_ = new QStackedWidget(window);
    content_->addWidget(initial_);
    layout->addWidget(content_, 1);
    window->setWindowTitle(localizedText(QStringLiteral("LOC_ScreenSharingRequest")));
    window->resize(860, 520);
    application_->attachMainMenu(window);

    osSelection_ = new TSOSSelectionViewController(application_);
    initiated_ = new TSInitiatedVC(application_->mode(), application_->joins());
    left_ = new TSLeftPanelViewController;
    training_ = new TSTrainingRequestViewController(application_);
    console_ = ConsoleContainer::make();
    content_->addWidget(console_->view());
    console_->setRequestWindow(std::static_pointer_cast<TSBaseAdvisorWindowController>(shared_from_this()), this);
    // A consult or transfer of a console session: the console's steps come
    // once the web service has linked the session the host's details name.
    const std::weak_ptr<TSScreenSharingRequestWindowController> weak = std::static_pointer_cast<TSScreenSharingRequestWindowController>(shared_from_this());
    consultTransferObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        ApplicationNotifications::ConsultTransferOutpostViewUpdate, nullptr,
        [weak](const platform::Notification& notification) {
            const auto self = weak.lock();
            if (!self)
                return;
            const QVariantMap host = self->quilletSessionInfo();
            const QString sessionId = platform::stringValue(notification.userInfo.value(QStringLiteral("sessionId")));
            if (sessionId.isEmpty() || platform::stringValue(host.value(QStringLiteral("sessionId"))) != sessionId
                || platform::stringValue(host.value(QStringLiteral("ssType"))) != QLatin1String("RA")
                || !platform::boolValue(host.value(QStringLiteral("isJoinOutpostSessionSuccesful"))))
                return;
            self->console_->showOutpostProgressViewForConsultTransferScenario();
        },
        platform::Queue::main());

    osSelection_->delegate = this;
    osSelection_->requestWindow = this;
    left_->delegate = this;
    initiated_->delegate = this;
    initiated_->ssrRequestViewControllerDelegate = this;
    initiated_->requestWindow = this;
    training_->requestWindow = this;
    getAdvisorProfile();
    initial_->leftContainer()->layout()->addWidget(left_);

    toolBar_->setMovable(false);
    auto* spacerLeft = new QWidget(toolBar_);
    spacerLeft->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* spacerRight = new QWidget(toolBar_);
    spacerRight->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    segments_ = new platform::ui::SegmentedControl(toolBar_);
    segments_->setObjectName(QStringLiteral("segmentControl"));
    segments_->setAccessibleName(localizedText(QStringLiteral("LOC_ProductChoiceName")));
    segments_->setSegmentCount(2);
    segments_->setLabel(QStringLiteral("Tessera"), 0);
    segments_->setLabel(QStringLiteral("Outpost"), 1);
    segments_->setSelected(true, 0);
    segments_->onAction = [this](int segment) { switchTesseraOrOutpost(segment); };
    specialTag_ = new QLabel(QStringLiteral("PRD2"), toolBar_);
    specialTag_->setObjectName(QStringLiteral("specialTagView"));
    toolBar_->addWidget(spacerLeft);
    toolBar_->addWidget(segments_)->setObjectName(SegmentToolbar);
    toolBar_->addWidget(spacerRight);
    toolBar_->addWidget(specialTag_)->setVisible(false);
    specialTag_->hide();

    if (TSTrainingScreenSharing::sharedTrainingScreenSharing()->isTrainingSession()) {
        window->setWindowTitle(localizedText(QStringLiteral("LOC_TrainingModeTitle")));
        initial_->showOnRight(training_);
        toolBar_->hide();
        left_->hideLeftView();
    } else {
        left_->unhideLeftView();
        refreshAccessControls();
        showInitialView();
        toolBar_->show();
    }
    const QVariant autoLogin = advisorProfile_.value(QStringLiteral("autoLogin"));
    TS_LOG_INFO_IN(WindowFunction, "Auto Login Status=%lld", platform::isNumber(autoLogin) ? platform::integerValue(autoLogin) : -1);
    windowIdentifier_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

void TSScreenSharingRequestWindowController::getAdvisorProfile() {
    TS_LOG_INFO_IN(WindowFunction, "getAdvisorProfile()");
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    advisorProfile_ = platform::isDictionary(profile) ? profile.toMap() : QVariantMap();
}

void TSScreenSharingRequestWindowController::refreshAccessControls() {
    TS_LOG_INFO_IN(WindowFunction, "refreshAccessControls()");
    getAdvisorProfile();
    const QVariantMap console = TSUserSession::currentSession()->info().value(QStringLiteral("outpostProfile")).toMap();
    std::optional<platform::Error> consoleError;
    const QVariant errorValue = console.value(QStringLiteral("profileErrorKey"));
    if (!console.isEmpty() && errorValue.metaType() == QMetaType::fromType<platform::Error>())
        consoleError = errorValue.value<platform::Error>();
    const QVariant iOSSupport = advisorProfile_.value(QStringLiteral("iOSSupport"));
    customerDetail_.iOSAccess = platform::isNumber(iOSSupport) && platform::integerValue(iOSSupport) > 0;
    const QVariant tamarack = advisorProfile_.value(QStringLiteral("tamarackAccess"));
    if (platform::isNumber(tamarack) && platform::integerValue(tamarack) == 1)
        customerDetail_.selfsureAccess = true;
    const auto environment = application_->environment();
    if (environment && environment->enableBrisaneEnv())
        specialTag_->show();
    if (consoleError && (consoleError->code() == 1014 || consoleError->code() == 1082 || consoleError->code() == 1089)) {
        TS_LOG_ERROR_IN(WindowFunction, "Outpost Access Status=Failed");
        TS_LOG_ERROR_IN(WindowFunction, "Outpost Access Error=%@", platform::description(*consoleError));
        segments_->hide();
    } else {
        segments_->show();
    }
    application_->hideUnsupportedMenuItems();
}

void TSScreenSharingRequestWindowController::switchTesseraOrOutpost(int segment) {
    TS_LOG_INFO_IN(WindowFunction, "switchTesseraOrOutpost(_:)");
    if (segment == 0) {
        TS_LOG_INFO_IN(WindowFunction, "Switched to Tessera");
        content_->setCurrentWidget(initial_);
        return;
    }
    TS_LOG_INFO_IN(WindowFunction, "Switched to Outpost");
    content_->setCurrentWidget(console_->view());
    const QVariantMap host = quilletSessionInfo();
    QString caseId;
    if (!host.isEmpty()) {
        console_->setQuilletInfoDictionary(host);
        caseId = textEntryOrEmpty(host, "CASEID");
    }
    console_->showOutpostScreenSharingRequestView(caseId);
}

void TSScreenSharingRequestWindowController::createSessionForCustomerFromQuilletWithInfo(const QVariantMap& request) {
    TS_LOG_INFO_IN(WindowFunction, "createSessionForCustomerFromQuillet(_:)");
    // The host's request carries tokens, session ids and the customer: only
    // its keys reach the log.
    TS_LOG_INFO_IN(WindowFunction, "Session_Info=%@", request.keys().join(QStringLiteral(", ")));
    joinScreenSharingFlag_ = isTextEntry(request, "JOIN_SS_FLAG") ? std::optional(request.value(QStringLiteral("JOIN_SS_FLAG")).toString()) : std::nullopt;
    joinSSType_ = isTextEntry(request, "SS_TYPE") ? std::optional(request.value(QStringLiteral("SS_TYPE")).toString()) : std::nullopt;
    if (request.isEmpty()) {
        quilletSessionInfoDictionary_ = request;
        return;
    }
    // A host request must name its interaction: without one nothing starts.
    if (textEntryOrEmpty(request, "INTERACTION_ID").isEmpty()) {
        TS_LOG_ERROR_IN(WindowFunction, "Session_Info Error=No INTERACTION_ID");
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.messageText = localizedText(QStringLiteral("LOC_ApplicationErrorTitle"));
        alert.informativeText = localizedText(QStringLiteral("LOC_TSSInteractionIdEmpty"));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
        platform::AlertPresenter::shared()->runModal(alert, nullptr);
        platform::Queue::main()->async([window = QPointer<QWidget>(window_.get())] {
            if (window)
                window->close();
        });
        return;
    }
    quilletSessionInfoDictionary_ = request;
    TS_LOG_INFO_IN(WindowFunction, "updateCustomerDetailModel()");
    customerDetail_.caseId = textEntryOrEmpty(request, "CASEID");
    customerDetail_.customerCorvanaId = textEntryOrEmpty(request, "CUSTOMER_CORVANA_ID");
    customerDetail_.interactionId = textEntryOrEmpty(request, "INTERACTION_ID");
    customerDetail_.isSelfsureVerified = false;
    if (textEntryOrEmpty(request, "SELFSURE_TOKEN").isEmpty()) {
        updateUI();
        return;
    }
    TS_LOG_INFO_IN(WindowFunction, "Get Device List");
    const auto alive = weak_.weakPtr();
    DeviceListRetrieval::getDeviceList(
        request,
        [this, alive](const std::vector<Device>& devices) {
            if (alive.get())
                devices_.insert(devices_.end(), devices.begin(), devices.end());
        },
        [this, alive](const std::optional<QString>& consentStatus, const platform::OptionalError& error) {
            if (!alive.get())
                return;
            customerDetail_.isSelfsureVerified = consentStatus == QStringLiteral("YES");
            TS_LOG_ERROR_IN(WindowFunction, "Device_List_API_Status=%@", error ? QStringLiteral("Failed") : QStringLiteral("Success"));
            if (error)
                TS_LOG_INFO_IN(WindowFunction, "Error=%@", platform::description(*error));
            updateUI();
        });
}

void TSScreenSharingRequestWindowController::updateUI() {
    TS_LOG_INFO_IN(WindowFunction, "updateUI()");
    left_->corvanaIDDetail = customerDetail_;
    left_->makeUIEnable(true);
    left_->applySelfsureState();
}

QVariantMap TSScreenSharingRequestWindowController::quilletSessionInfo() const {
    TS_LOG_INFO_IN(WindowFunction, "QuilletSessionInfo()");
    return quilletSessionInfoDictionary_;
}

bool TSScreenSharingRequestWindowController::isStandaloneSessionFromQuillet() const {
    TS_LOG_INFO_IN(WindowFunction, "isStandaloneSessionFromQuillet()");
    const bool standalone = quilletSessionInfoDictionary_.isEmpty();
    TS_LOG_INFO_IN(WindowFunction, "Standalone User status=%@", standalone ? QStringLiteral("true") : QStringLiteral("false"));
    return standalone;
}

bool TSScreenSharingRequestWindowController::isTrainingSessionInitiated() const {
    TS_LOG_INFO_IN(WindowFunction, "isTrainingSessionInitiated()");
    const auto training = TSTrainingScreenSharing::sharedTrainingScreenSharing()->trainingSessionInfo();
    if (training && !training->isEmpty())
        trainingSessionInfoDictionary_ = *training;
    return !trainingSessionInfoDictionary_.isEmpty();
}

RequestWindowFacts TSScreenSharingRequestWindowController::requestWindowFacts() {
    RequestWindowFacts facts;
    facts.hostRequest = quilletSessionInfoDictionary_;
    facts.trainingSessionInitiated = isTrainingSessionInitiated();
    facts.trainingSessionInfo = trainingSessionInfoDictionary_;
    facts.standaloneSessionFromQuillet = isStandaloneSessionFromQuillet();
    facts.windowIdentifier = windowIdentifier_;
    return facts;
}

// --- the right side ---------------------------------------------------------------

void TSScreenSharingRequestWindowController::showInitialView() {
    platform::Queue::main()->async([this, alive = weak_.weakPtr()] {
        if (!alive.get())
            return;
        TS_LOG_INFO_IN(WindowFunction, "showInitialView()");
        initial_->showOnRight(initiated_);
    });
}

void TSScreenSharingRequestWindowController::moveToOSSelectionView(const CorvanaIDDetail& detail) {
    platform::Queue::main()->async([this, alive = weak_.weakPtr(), detail] {
        if (!alive.get())
            return;
        TS_LOG_INFO_IN(WindowFunction, "moveToOSSelectionView(_:)");
        initial_->showOnRight(osSelection_);
        osSelection_->corvanaIDDetail = detail;
        osSelection_->devices = devices_;
        if (detail.isSelfsureVerified && detail.devices) {
            // A verified customer's counts are those of the device list.
            const auto count = [this](std::initializer_list<const char*> types) {
                return qint64(std::count_if(devices_.begin(), devices_.end(), [&](const Device& device) {
                    return std::any_of(types.begin(), types.end(), [&](const char* type) { return device.osType == QLatin1String(type); });
                }));
            };
            osSelection_->corvanaIDDetail->devices->iOS = count({"iOS", "iPadOS", "visionOS"});
            osSelection_->corvanaIDDetail->devices->macOS = count({"macOS"});
        }
        osSelection_->setUpUI();
    });
}

QWidget* TSScreenSharingRequestWindowController::firstRightContainerSubview() const {
    return initial_->firstRightContainerSubview();
}

bool TSScreenSharingRequestWindowController::keyUp(QKeyEvent* event) {
    if (firstRightContainerSubview() != osSelection_ || !(event->modifiers() & Qt::ControlModifier))
        return true;
    window_->setFocus();
    if (event->key() == Qt::Key_1)
        osSelection_->selectOS(OS::iOS);
    else if (event->key() == Qt::Key_2)
        osSelection_->selectOS(OS::macOS);
    return true;
}

// --- the children's events ----------------------------------------------------------

void TSScreenSharingRequestWindowController::corvanaIDValidated(const CorvanaIDDetail& detail) {
    TS_LOG_INFO_IN(WindowFunction, "corvanaIDValidated(_:)");
    moveToOSSelectionView(detail);
}

void TSScreenSharingRequestWindowController::didPressBack() {
    if (isMenuOpen_)
        return;
    showInitialView();
    left_->showUnValidatedView();
}

void TSScreenSharingRequestWindowController::startScreenSharingSession(OS) {
    TS_LOG_INFO_IN(WindowFunction, "startScreenSharingSession(_:)");
}

void TSScreenSharingRequestWindowController::authSuccessful() {
    TS_LOG_INFO_IN(WindowFunction, "authSuccessful()");
    updateUI();
    left_->unhideLeftView();
}

void TSScreenSharingRequestWindowController::authInProgress() {
    left_->hideLeftView();
}

void TSScreenSharingRequestWindowController::authFailed() {
    left_->unhideLeftView();
}

// --- closing ------------------------------------------------------------------------

bool TSScreenSharingRequestWindowController::windowShouldClose() {
    if (closing_)
        return true;
    // The window's close may let the last hold of the controller go: it stays
    // until the answer is given.
    const auto self = shared_from_this();
    windowWillClose();
    return closing_;
}

void TSScreenSharingRequestWindowController::windowWillClose() {
    TS_LOG_INFO_IN(WindowFunction, "windowWillClose(_:)");
    if (endingConsoleSession_)
        return;
    const auto leave = [this] {
        closing_ = true;
        application_->removeWindowController(shared_from_this());
        releaseAfterClose();
    };
    const auto session = console_->requestSession();
    if (!session) {
        leave();
        return;
    }
    TS_LOG_DEBUG_IN(WindowFunction, "Outpost session exist, removing it.");
    application_->windows()->removeScreenSharingRequest(session, [] {});
    if (session->userInfo().contains(QStringLiteral("isOutpostEndSessionApiCalled"))) {
        leave();
        return;
    }
    // The window waits, disabled, for the web service's answer to the end
    // of the console session; the main thread goes on meanwhile.
    TS_LOG_INFO_IN(WindowFunction, "Executing Outpost End Session Api");
    endingConsoleSession_ = true;
    window_->setEnabled(false);
    console_->executeOutpostEndSessionApiWithResponseHandler([self = shared_from_this()] {
        platform::Queue::main()->async([self] {
            self->closing_ = true;
            self->application_->removeWindowController(self);
            self->window_->close();
            self->releaseAfterClose();
        });
    });
}

void TSScreenSharingRequestWindowController::releaseAfterClose() {
    // The window is still closing (its close event is on the stack): the
    // controller, which owns it, goes once that is over.
    platform::Queue::main()->async([kept = std::exchange(keptWhileOpen_, nullptr)] {});
}

} // namespace tessera
