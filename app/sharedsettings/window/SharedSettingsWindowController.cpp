/*
 * Runs one shared-settings window from request to close. open() makes the controller, its request
 * and its widget; once the session is ready, updateUI() builds the screens, hands them the same
 * request and starts sign-in. The answers to sign-in, ID validation and connecting then move the
 * right-hand side through showOnRight(), which also records the screen that decides whether
 * closing needs a question. Work that finishes elsewhere returns through the work queue with a
 * weak pointer, so a late answer finds either a live controller or nothing. The screens exist only
 * after initialize(), and several methods use them unchecked.
 */
#include "app/sharedsettings/window/SharedSettingsWindowController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SSTSessionInitiateModel.h"
#include "app/sharedsettings/data/SharedSettingsConfigurationManager.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/data/SharedSettingsUtility.h"
#include "app/sharedsettings/engine/SharedSettingsProgressViewModel.h"
#include "app/sharedsettings/window/SharedSettingsInitiateViewController.h"
#include "app/sharedsettings/window/SharedSettingsProgressScreen.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/shareflows/ProgressViewModel.h"
#include "app/shareflows/SessionInfo.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/AttributedString.h"
#include "platform/Value.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tessera {
namespace {

// Serves both as the log category for this controller and as the object name of its window.
constexpr const char* Window = "SharedSettingsWindowController";
constexpr int LaunchFailedEvent = 3203;

// Reads a session entry as text. A missing key and a value that is not a string both give an empty
// string, so callers can compare or test isEmpty() without telling the cases apart.
QString textIn(const QVariantMap& info, const char* key) {
    const QVariant value = info.value(QLatin1String(key));
    return platform::isString(value) ? value.toString() : QString();
}

// The window: its close button asks the controller first.
class SharedSettingsWindowWidget : public QWidget {
public:
    // Both hooks may be empty: with no shouldClose the close is accepted without a question, and
    // with no willClose nobody is told. The controller relies on this when it clears them.
    std::function<bool()> shouldClose;
    std::function<void()> willClose;

protected:
    // An ignored event keeps the window open and willClose is not called. Otherwise the event is
    // accepted first and willClose runs while the close is still being handled, so the widget must
    // not be deleted from inside that hook.
    void closeEvent(QCloseEvent* event) override {
        if (shouldClose && !shouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        if (willClose)
            willClose();
    }
};

} // namespace

std::shared_ptr<SharedSettingsWindowController> SharedSettingsWindowController::create(
    std::shared_ptr<SharedSettingsWindowApplication> application) {
    // The constructor is called through new because std::make_shared could not reach it if it is
    // not public; the shared_ptr has to exist before weak_from_this() or shared_from_this() is of
    // use.
    return std::shared_ptr<SharedSettingsWindowController>(new SharedSettingsWindowController(std::move(application)));
}

// The view model takes the member application_, because the parameter has already been moved from.
// Members are initialised in the order of their declaration, so application_ has to be declared
// before viewModel_ in the class.
SharedSettingsWindowController::SharedSettingsWindowController(std::shared_ptr<SharedSettingsWindowApplication> application)
    : application_(std::move(application)), viewModel_(std::make_shared<SharedSettingsWindowViewModel>(application_)) {
    mainQueue_.check("a shared-settings window");
    auto* window = new SharedSettingsWindowWidget;
    window->setObjectName(QLatin1String(Window));
    // Closing only hides the widget. The controller still uses it while the close runs through,
    // and deletes it in its own destructor.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(900, 560);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    initial_ = new SharedSettingsInitiateViewController(window);
    layout->addWidget(initial_);
    TS_LOG_INFO_IN(Window, "windowDidLoad()");
    window->setWindowTitle(SharedSettingsLocalizations::SharedSettingsWindowTitle());
    application_->attachMainMenu(window);
    window_ = window;
}

// Both hooks are cleared before anything is torn down, so that a close arriving during destruction
// cannot call into the controller. If the widget has already gone, window_ is null and this block
// is skipped.
SharedSettingsWindowController::~SharedSettingsWindowController() {
    mainQueue_.check("a shared-settings window");
    if (window_) {
        auto* window = static_cast<SharedSettingsWindowWidget*>(window_.data());
        window->shouldClose = nullptr;
        window->willClose = nullptr;
        // The screens go first: their widgets may sit in the window.
        launch_.reset();
        osSelection_.reset();
        left_.reset();
        result_.reset();
        progress_.reset();
        // Deletion waits for the event loop, because the destructor may be running below one of
        // the window's own event handlers.
        window->deleteLater();
    }
}

// The order matters: standalone windows are closed before this controller is registered, so the
// new window cannot be among those the registry closes. The local shared pointer keeps the
// controller alive until addWindowController() is given it.
void SharedSettingsWindowController::open(std::shared_ptr<SharedSettingsWindowApplication> application,
                                          const std::optional<QVariantMap>& request, bool standalone, bool closeStandaloneWindowsFirst) {
    const auto registry = SharedSettingsMainViewController::shared();
    const auto controller = SharedSettingsWindowController::create(std::move(application));
    controller->setIsStandalone(standalone);
    if (closeStandaloneWindowsFirst)
        registry->closeAllStandaloneWindows();
    // The request is made before the window shows, but the screens are not built in this call:
    // both paths reach updateUI() through a queued block.
    controller->createSharedSettingsModel(request);
    controller->showWindow();
    registry->addWindowController(controller);
    controller->window()->raise();
    controller->window()->activateWindow();
}

// The hooks are set here rather than in the constructor, where weak_from_this() would still be
// empty. They hold weak pointers, since a strong one would make the window's callbacks keep their
// own controller alive.
void SharedSettingsWindowController::showWindow() {
    mainQueue_.check("a shared-settings window");
    auto* window = static_cast<SharedSettingsWindowWidget*>(window_.data());
    const std::weak_ptr<SharedSettingsWindowController> weak = weak_from_this();
    window->shouldClose = [weak] {
        const auto self = weak.lock();
        // With the controller gone there is nobody left to ask, so the window may close.
        return !self || self->windowShouldClose();
    };
    window->willClose = [weak] {
        if (const auto self = weak.lock())
            self->windowWillClose();
    };
    window->show();
}

std::shared_ptr<TSBaseShareSessionModel> SharedSettingsWindowController::activeSession() const {
    mainQueue_.check("a shared-settings window");
    return viewModel_->getActiveSession();
}

// --- the request and the screens ---------------------------------------------------------------

void SharedSettingsWindowController::createSharedSettingsModel(const std::optional<QVariantMap>& infoDict) {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "createSharedSettingsModel(infoDict:)");
    // The active session is looked up only after the request is made. Without one the method
    // returns here, updateUI() is not queued and no screens are built.
    viewModel_->createSessionRequest(infoDict);
    const auto session = activeSession();
    if (!session) {
        TS_LOG_INFO_IN(Window, "createSharedSettingsModel(infoDict:)Active session not found.");
        return;
    }
    const QVariantMap info = session->customerSessionInfo();
    const std::weak_ptr<SharedSettingsWindowController> weak = weak_from_this();
    // From here there are two ways to updateUI(). A session with a SELFSURE_TOKEN waits for the
    // device list answer first; one without it goes on as soon as the queue runs the block.
    const auto queue = TSBaseViewModel::workQueue();
    if (!textIn(info, "SELFSURE_TOKEN").isEmpty()) {
        viewModel_->getDeviceList([weak, queue, session](const std::optional<QString>& value, const platform::OptionalError& error) {
            // The answer's thread is not assumed: the block moves to the work queue, because
            // updateUI() checks that it runs on the main queue.
            queue->async([weak, session, value, error] {
                const auto self = weak.lock();
                if (!self)
                    return;
                if (error) {
                    TS_LOG_ERROR_IN(Window, "Get Device List API Status=Failed");
                    TS_LOG_ERROR_IN(Window, "Error=%@", platform::description(*error));
                } else {
                    TS_LOG_INFO_IN(Window, "Get Device List API Status=Success");
                    // The detail is a copy, so the change counts only once it is stored back.
                    // Verified means exactly "YES"; another text or no value at all gives false.
                    // After an error the old flag stays, and the screens are built in either case.
                    CorvanaIDDetail detail = session->corvanaIDDetail();
                    detail.isSelfsureVerified = value == QStringLiteral("YES");
                    session->setCorvanaIDDetail(detail);
                }
                self->updateUI();
            });
        });
        return;
    }
    // Queued rather than called directly, which lets open() finish showing and registering the
    // window before the screens are built.
    queue->async([weak, session] {
        const auto self = weak.lock();
        if (!self)
            return;
        if (session->isSSTConsultTransfer()) {
            TS_LOG_INFO_IN(Window, "createSharedSettingsModel(infoDict:)Consult/Transfer");
            const QVariant customer = session->customerSessionInfo().value(QStringLiteral("CUSTOMER_CORVANA_ID"));
            if (platform::isString(customer)) {
                // The screens do not wait for this count. updateUI() below runs straight after the
                // request is sent, and the answer refreshes the number later.
                TSUtility::getLoggedInMacIOSdevice(customer.toString(), [weak, session](const QList<QByteArray>& macs,
                                                                                        const QList<QByteArray>& mobiles) {
                    // Mobiles go first and Macs second: two Macs and one mobile give Devices{1, 2,
                    // 0}. The callback receives them the other way round.
                    CorvanaIDDetail detail = session->corvanaIDDetail();
                    detail.devices = Devices{mobiles.size(), macs.size(), 0};
                    session->setCorvanaIDDetail(detail);
                    // The count shows when it arrives, not only when the screens were built.
                    TSBaseViewModel::workQueue()->async([weak] {
                        if (const auto self = weak.lock())
                            self->showConsultTransferDeviceCount();
                    });
                });
            }
        }
        self->updateUI();
    });
}

// The three calls at the end depend on their order: initialize() creates left_ and launch_,
// setUpUI() uses left_, and the answer to loginUser() uses launch_ without testing it.
void SharedSettingsWindowController::updateUI() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "updateUI()");
    const auto session = activeSession();
    if (!session) {
        TS_LOG_INFO_IN(Window, "updateUI()Active session not found.");
        return;
    }
    const QVariantMap info = session->customerSessionInfo();
    // For this origin the session's detail is filled from the request before the screens are
    // built, so they can read it from the start. Keys that are missing are stored as empty
    // strings.
    if (textIn(info, "SS_ORIGIN") == QLatin1String("QUILLET")) {
        CorvanaIDDetail detail = session->corvanaIDDetail();
        detail.customerCorvanaId = textIn(info, "CUSTOMER_CORVANA_ID");
        detail.interactionId = textIn(info, "INTERACTION_ID");
        detail.caseId = textIn(info, "CASEID");
        session->setCorvanaIDDetail(detail);
    }
    initialize();
    left_->setUpUI();
    loginUser();
}

// Creates the five screens, gives them the request and this controller, then loads the left and
// launch screens at once. The other three are loaded by showOnRight() when they are first shown.
void SharedSettingsWindowController::initialize() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "initialize()");
    launch_ = std::make_unique<SharedSettingsLaunchViewController>(application_->mode());
    left_ = std::make_unique<SharedSettingsLeftPannelViewController>();
    osSelection_ = std::make_unique<SharedSettingsOSSelectionViewController>(application_->mode());
    auto progressScreen = std::make_unique<SharedSettingsProgressScreen>();
    // The reference is taken before the move, because progressScreen is empty once create() owns
    // the screen. Its actions can be connected only afterwards, when progress_ exists.
    SharedSettingsProgressScreen& shownProgress = *progressScreen;
    progress_ = SharedSettingsProgressViewController::create(std::move(progressScreen), application_);
    // Try Again, Reconnect, End Session and the help link act on the screen.
    shownProgress.connectActions(progress_);
    result_ = SharedSettingsResultViewController::create();

    // The same request goes to all five view models, before any viewDidLoad() below, so that no
    // screen loads without it.
    const auto request = viewModel_->sessionRequest();
    launch_->sharedSettingsLaunchViewModel().configureSessionRequest(request);
    left_->sharedSettingsLeftPannelViewModel().configureSessionRequest(request);
    osSelection_->sharedSettingsOSSelectionViewModel().configureSessionRequest(request);
    progress_->sharedSettingsProgressViewModel()->setSessionRequest(request);
    result_->sharedSettingsResultViewModel().configureSessionRequest(request);

    // shared_from_this() needs a shared pointer that already owns this controller, which is one
    // reason this work is not done in the constructor.
    const auto self = shared_from_this();
    left_->delegate = self;
    left_->windowController = self;
    osSelection_->delegate = self;
    osSelection_->windowController = self;
    progress_->setDelegate(self);
    result_->delegate = self;
    result_->windowController = self;
    launch_->delegate = self;
    launch_->windowController = self;

    initial_->leftContainer()->setMinimumWidth(280);
    initial_->leftContainer()->layout()->addWidget(left_->view());
    left_->viewDidLoad();
    launch_->viewDidLoad();
    left_->customerCorvanaID()->textField()->setFocus();
    left_->element("customerSessionDetailsView")->hide();
    left_->element("customerSessionView")->hide();

    const auto session = activeSession();
    // A consult or transfer skips the launch and system-selection screens and opens on progress;
    // the ordinary flow ends at the Launch call below.
    if (session && session->isSSTConsultTransfer()) {
        TS_LOG_INFO_IN(Window, "initialize()Consult/Transfer");
        // On this first call progressLoaded_ is still false, so only the model gets the number;
        // showProgressView() then loads the screen with the model already filled.
        showConsultTransferDeviceCount();
        showProgressView();
        // The parts are switched after the progress screen has been loaded and shown: steps 3 and
        // 4 and the dotted lines give way to the consulting label and its own two lines.
        auto& screen = progress_->screen();
        for (const char* hidden : {"step3View", "step4View", "dottedView1", "dottedView2", "dottedView3", "dottedView4"})
            screen.setShown(QLatin1String(hidden), false);
        for (const char* shown : {"lblConsultingFlow", "consultFlowDottedView1", "consultFlowDottedView2"})
            screen.setShown(QLatin1String(shown), true);
        return;
    }
    showOnRight(Screen::Launch);
}

// Called while the screens are built and again when the device lists arrive, in either order. The
// number goes to the session's model first, and the screen is refreshed only if it has been
// loaded.
void SharedSettingsWindowController::showConsultTransferDeviceCount() {
    const auto session = activeSession();
    if (!session)
        return;
    const Devices counts = session->corvanaIDDetail().devices.value_or(Devices());
    const bool iOS = textIn(session->customerSessionInfo(), "iOSSession") == QLatin1String("YES");
    // Only "YES" picks the iOS count. With Devices{1, 2, 0} that shows "1"; "NO" or a missing
    // entry shows "2".
    session->progressViewDetailsModel()->setDeviceCount(QString::number(iOS ? counts.iOS : counts.macOS));
    if (progress_ && progressLoaded_)
        progress_->updateDeviceCountUI();
}

// Puts one screen on the right and is the place where shown_ changes with it. windowShouldClose()
// reads shown_, so placing a screen by another way would leave the close question out of step.
void SharedSettingsWindowController::showOnRight(Screen screen) {
    shown_ = screen;
    switch (screen) {
    case Screen::Launch:
        initial_->showOnRight(launch_->view());
        launch_->viewDidAppear();
        break;
    case Screen::OSSelection:
        // std::exchange returns the old flag while setting it, so viewDidLoad() runs the first
        // time this screen is shown and is skipped on later visits. Progress and Result use the
        // same pattern.
        if (!std::exchange(osSelectionLoaded_, true))
            osSelection_->viewDidLoad();
        osSelection_->viewWillAppear();
        initial_->showOnRight(osSelection_->view());
        osSelection_->viewDidAppear();
        break;
    case Screen::Progress: {
        // The cast holds because initialize() creates progress_ with a
        // SharedSettingsProgressScreen. Unlike the other screens, this one is placed in the
        // container before it is loaded.
        auto* screenWidget = static_cast<SharedSettingsProgressScreen&>(progress_->screen()).widget();
        initial_->showOnRight(screenWidget);
        if (!std::exchange(progressLoaded_, true))
            progress_->viewDidLoad();
        progress_->viewDidAppear();
        break;
    }
    case Screen::Result:
        if (!std::exchange(resultLoaded_, true))
            result_->viewDidLoad();
        result_->viewWillAppear();
        initial_->showOnRight(result_->view());
        result_->viewDidAppear();
        break;
    case Screen::None:
        initial_->showOnRight(nullptr);
        break;
    }
}

// --- the view model's screen switches --------------------------------------------------------------

void SharedSettingsWindowController::showLaunchView() {
    // Resets the left side as well; showLaunchViewInRightContainer() changes only the right.
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "showLaunchView(initialViewControler:launchViewController:leftViewController:)");
    showOnRight(Screen::Launch);
    left_->showUnValidatedView();
}

void SharedSettingsWindowController::showProgressView() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "showProgressView(initialViewControler:sharedSettingsProgressViewController:leftViewController:)");
    showOnRight(Screen::Progress);
    initial_->rightContainer()->setAccessibleName(SSTAccessiblities::ProgressScreen());
    left_->showProgressUI();
    // A missing session does not stop the first half: info is then an empty map, the case ID is
    // set to an empty string and the customer's label keeps its text.
    const auto session = viewModel_->currentSession();
    const QVariantMap info = session ? session->customerSessionInfo() : QVariantMap();
    left_->setCaseId(textIn(info, "CASEID"));
    const QVariant customer = info.value(QStringLiteral("CUSTOMER_CORVANA_ID"));
    // The label gets the masked ID, not the full one.
    if (platform::isString(customer))
        left_->label("lblCustomerCorvanaId")->setText(QuarkUtil::maskCustomerCorvanaIDWithCustomerID(customer.toString()));
    else
        TS_LOG_INFO_IN(Window, "Failed to get Customer Corvana Id for Shared Settings Progress View Controller");
    if (!session) {
        TS_LOG_INFO_IN(Window, "showProgressView(initialViewControler:sharedSettingsProgressViewController:leftViewController:)Active session not found.");
        return;
    }
    const QVariant iOSSession = info.value(QStringLiteral("iOSSession"));
    // Only "NO" picks the macOS text, and any other string picks the iOS one. If the entry is not
    // a string, the label is left as it was.
    if (platform::isString(iOSSession))
        left_->label("lblCustomerOS")->setText(iOSSession.toString() == QLatin1String("NO") ? SharedSettingsLocalizations::SharedSettingsmacOSDeviceValidVersion()
                                                                                         : SharedSettingsLocalizations::SharedSettingsiOSDeviceValidVersion());
}

void SharedSettingsWindowController::showOSSelectionView() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "showOSSelectionView(initialViewControler:osSelectionViewController:leftViewController:)");
    // Sign-in and ID validation may finish in either order. Each sets its own flag and then calls
    // this method, so the first call returns here and the second one shows the screen.
    if (!viewModel_->isUserLoggedIn() || !viewModel_->isCorvanaIDVerified())
        return;
    showOnRight(Screen::OSSelection);
    initial_->rightContainer()->setAccessibleName(SSTAccessiblities::OSSelectionScreen());
}

void SharedSettingsWindowController::showResultScreen() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "showResultScreen(initialViewControler:sharedSettingsResultViewController:leftViewController:)");
    showOnRight(Screen::Result);
    initial_->rightContainer()->setAccessibleName(SSTAccessiblities::ResultScreen());
    // The left side keeps its progress layout while the result is on the right.
    left_->showProgressUI();
}

// --- sign-in --------------------------------------------------------------------------------------

void SharedSettingsWindowController::loginUser() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "loginUser()");
    const auto session = activeSession();
    if (!session) {
        TS_LOG_INFO_IN(Window, "loginUser()Active session not found.");
        return;
    }
    const std::weak_ptr<SharedSettingsWindowController> weak = weak_from_this();
    const auto queue = TSBaseViewModel::workQueue();
    // The session is captured with the request, so the answer is judged against the session that
    // asked, even if another is active by then.
    viewModel_->executeSharedSettingsAuthLoginAPI([weak, queue, session](const platform::OptionalError& error) {
        queue->async([weak, session, error] {
            if (const auto self = weak.lock())
                self->handleSignInAnswer(session, error);
        });
    });
}

// Ends in one of four ways: a sign-in error, refused access, an unsupported advisor system, or
// success. The first shows an error and stops; the two refusals show theirs where they have text
// and still start long polling, as the success path normally does.
void SharedSettingsWindowController::handleSignInAnswer(const std::shared_ptr<TSBaseShareSessionModel>& session,
                                                        const platform::OptionalError& error) {
    auto& launchModel = launch_->sharedSettingsLaunchViewModel();
    // The launch screen's progress display is left alone for a verified customer and for a consult
    // or transfer.
    if (!session->corvanaIDDetail().isSelfsureVerified && !session->isSSTConsultTransfer())
        launchModel.hideProgressView(true, launch_->view());
    const auto request = viewModel_->sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    // Captures advisor by reference, so it may be used only within this call. It does nothing when
    // the request has no advisor information.
    const auto markFailed = [&advisor] {
        if (advisor)
            advisor->updateFields([](AdvisorInfoFields& fields) { fields.isSSTLoginFailed = true; });
    };
    if (error) {
        viewModel_->setIsUserLoggedIn(false);
        TS_LOG_ERROR_IN(Window, "SSTLoginError=%@", error->localizedDescription());
        // Set before the lookup below, which chooses its error text by share type. If the lookup
        // finds no text, no error is shown, but the failure is still marked and logged.
        viewModel_->setShareType(QStringLiteral("SST"));
        const Hyperlink feedback{SharedSettingsLocalizations::SubmitFeedback(), TSBaseViewModel::diagnosticsCompanionLink()};
        const QString unknown = SharedSettingsLocalizations::SharedSettingsUnknownError();
        if (const auto text = viewModel_->getErrorStringUsingShareType({unknown, feedback, std::nullopt, unknown, feedback, std::nullopt}))
            launchModel.showError(*launch_, std::nullopt, *text);
        markFailed();
        SharedSettingsEventManager::shared()->logUserEvent(
            viewModel_->getEventPayload(LaunchFailedEvent, QStringLiteral("Shared Settings Launch Failed"), EventType::user),
            [](const QVariant&, const platform::OptionalError& failure) {
                if (failure)
                    TS_LOG_INFO_IN(Window, "Error in 3209 Log Event=%@", platform::description(*failure));
            });
        return;
    }
    if (advisor) {
        const AdvisorInfoFields fields = advisor->fields();
        // Refused access stops only sessions that came from QUILLET; for another origin the flow
        // goes on to the system check.
        if (fields.sstSharedSettingsAccess == false && textIn(session->customerSessionInfo(), "SS_ORIGIN") == QLatin1String("QUILLET")) {
            viewModel_->setIsUserLoggedIn(false);
            TS_LOG_INFO_IN(Window, "SSTLogin_Status=Failed");
            TS_LOG_ERROR_IN(Window, "SSTLogin_Error=NO_SST_Access");
            markFailed();
            displayLaunchError(SharedSettingsLocalizations::TSAccessDenied(), SharedSettingsLocalizations::SharedSettingsStandaloneModeTesseraPermissionMessage());
            viewModel_->startLongPolingAPI();
            return;
        }
        if (fields.sstAdvisorOSSupported == false) {
            viewModel_->setIsUserLoggedIn(false);
            TS_LOG_INFO_IN(Window, "SSTLogin_Status=Failed");
            TS_LOG_ERROR_IN(Window, "SSTLogin_Error=Advisor's_OS_Not_Supported");
            markFailed();
            const QString version = TSUtility::getOSVersionAsStringOtherFormat();
            if (!version.isEmpty())
                displayLaunchError(SharedSettingsLocalizations::SSTAdvisorOSNotSupportedAlertTitle(),
                                   formattedText(SharedSettingsLocalizations::SharedSettingsOSNotSupported(), version));
            viewModel_->startLongPolingAPI();
            return;
        }
        // Sign-in does not wait for the configuration. When no reply comes, the settings already
        // held stay in place.
        SharedSettingsConfigurationManager::shared()->fetchConfiguration(
            [](const std::optional<ConfigurationResponses>& reply, const platform::OptionalError&) {
                if (reply)
                    SharedSettingsConfigurationManager::shared()->setSettingsConfig(reply->returnParams.settingsConfiguration);
            });
        // Must come before showOSSelectionView(), which returns without showing anything while
        // this flag is false.
        viewModel_->setIsUserLoggedIn(true);
        if (!session->isSSTConsultTransfer()) {
            showOSSelectionView();
        } else {
            const auto active = activeSession();
            if (!active) {
                TS_LOG_INFO_IN(Window, "loginUser()Active session not found.");
                return;
            }
            // The system is given to both view models before the session is started. If iOSSession
            // is not a string, both keep their earlier choice and the session is started all the
            // same.
            const QVariant iOSSession = active->customerSessionInfo().value(QStringLiteral("iOSSession"));
            if (platform::isString(iOSSession)) {
                const OS os = iOSSession.toString() == QLatin1String("YES") ? OS::iOS : OS::macOS;
                progress_->sharedSettingsProgressViewModel()->setSelectedOS(os);
                viewModel_->setSelectedOS(os);
            }
            const std::weak_ptr<SharedSettingsWindowController> weak = weak_from_this();
            const auto queue = TSBaseViewModel::workQueue();
            viewModel_->executeInitiateSessionNewAPI(
                [weak, queue](const std::optional<QVariantMap>& reply, const platform::OptionalError& startError) {
                    queue->async([weak, reply, startError] {
                        if (const auto self = weak.lock())
                            self->handleConsultTransferStart(reply, startError);
                    });
                });
        }
    }
    // Polling starts without waiting for the consult or transfer session to answer. This line is
    // also reached when there is no advisor information, in which case the signed-in flag has not
    // been touched.
    viewModel_->startLongPolingAPI();
}

// Takes the answer to the consult or transfer start. An error goes to the progress screen, while
// an empty reply or one that cannot be decoded ends here without changing any screen.
void SharedSettingsWindowController::handleConsultTransferStart(const std::optional<QVariantMap>& reply,
                                                                const platform::OptionalError& error) {
    if (error) {
        TS_LOG_ERROR_IN(Window, "Shared Settings New Initiation API Failed with error=%@", platform::description(*error));
        progress_->showSessionError(*error);
        return;
    }
    if (!reply)
        return;
    const auto decoded = platform::decodeThroughJson<SSTSessionInitiateModel>(QVariant(*reply));
    if (!decoded) {
        TS_LOG_ERROR_IN(Window, "Could not load New SST Initiate Session Details with error: %@", decoded.error().localizedDescription());
        return;
    }
    // The same reply is decoded a second time, into the form the session stores. If only this
    // decoding fails, the issues, link and customer settings below are still taken over.
    if (const auto info = SharedSettingsUtility::shared()->decode<SessionInfo>(*reply)) {
        if (const auto session = activeSession())
            session->setSessionInitiationDetails(info);
        TS_LOG_INFO_IN(Window, "sessionInit()");
        left_->sharedSettingsLeftPannelViewModel().updateSessionId();
    }
    const auto& details = decoded->returnParams;
    // Called in both cases: a reply without case settings passes nullopt rather than skipping the
    // call.
    result_->issueManagerClass().setIssuesConfig(details && details->caseSettings ? std::optional(details->caseSettings->caseDetails)
                                                                                  : std::nullopt);
    if (details && details->visualizerLink) {
        // Strict parsing rejects a malformed link instead of repairing it, for example one with a
        // bare space in its path. The result screen then keeps the link it had.
        const QUrl link(*details->visualizerLink, QUrl::StrictMode);
        if (link.isValid() && !link.isEmpty())
            result_->setUpdatedVisualizerLink(link);
    }
    if (details && details->customerSettings) {
        QVariantMap settings;
        for (auto it = details->customerSettings->cbegin(); it != details->customerSettings->cend(); ++it)
            settings.insert(it.key(), it.value());
        progress_->sharedSettingsProgressViewModel()->updateCustomerSettings(settings);
    }
}

void SharedSettingsWindowController::displayLaunchError(const std::optional<QString>& title, const std::optional<QString>& message) {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "displayLaunchError(with:message:)");
    if (!activeSession()) {
        TS_LOG_INFO_IN(Window, "displayLaunchError(with:message:)Active session not found.");
        return;
    }
    auto& launchModel = launch_->sharedSettingsLaunchViewModel();
    // launch_ is used untested, so initialize() must have run. The titles are set before
    // showError() brings up the message, and a missing message becomes an empty text.
    launchModel.updateButtonsTitles(std::nullopt, localizedText("LOC_TSQuitTitle"));
    launchModel.showError(*launch_, title, platform::AttributedString(message.value_or(QString()), platform::TextAttributes{}));
}

// --- the screens' calls ----------------------------------------------------------------------------

void SharedSettingsWindowController::singingSuccess() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "singingSuccess()");
    left_->sharedSettingsLeftPannelViewModel().enableUserActions(true, *left_);
}

void SharedSettingsWindowController::corvanaIDValidatedSuccessfully(const CorvanaIDDetail& detail) {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "corvanaIDValidatedSuccessfully(_:)");
    // The flag is set before the session test, so the validation counts even when this call
    // returns early. showOSSelectionView() below depends on it.
    viewModel_->setIsCorvanaIDVerified(true);
    const auto session = activeSession();
    if (!session) {
        TS_LOG_INFO_IN(Window, "corvanaIDValidatedSuccessfully(_:)Active session not found.");
        return;
    }
    // Stored before any screen changes, because showProgressView() later reads the customer's ID
    // from this entry.
    session->setCustomerSessionInfoValue(QStringLiteral("CUSTOMER_CORVANA_ID"), detail.customerCorvanaId);
    showOSSelectionView();
    TS_LOG_INFO_IN(Window, "email address is=%@", QuarkUtil::maskCustomerCorvanaIDWithCustomerID(detail.customerCorvanaId));
}

void SharedSettingsWindowController::showLaunchViewInRightContainer() {
    mainQueue_.check("a shared-settings window");
    showOnRight(Screen::Launch);
}

void SharedSettingsWindowController::backClicked() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "backClicked()");
    showLaunchView();
}

void SharedSettingsWindowController::connectClicked() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "connectClicked()");
    // The progress screen is shown first and the system is passed on afterwards. Only "YES"
    // selects iOS, another string selects macOS, and an entry that is not a string leaves the
    // selection unchanged.
    showProgressView();
    const auto session = activeSession();
    if (!session) {
        TS_LOG_INFO_IN(Window, "connectClicked()Active session not found.");
        return;
    }
    const QVariant iOSSession = session->customerSessionInfo().value(QStringLiteral("iOSSession"));
    if (platform::isString(iOSSession))
        progress_->sharedSettingsProgressViewModel()->setSelectedOS(iOSSession.toString() == QLatin1String("YES") ? OS::iOS : OS::macOS);
}

void SharedSettingsWindowController::sessionInit() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "sessionInit()");
    left_->sharedSettingsLeftPannelViewModel().updateSessionId();
}

void SharedSettingsWindowController::customerDeviceInfo(const QVariantMap& info) {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "customerDeviceInfo(_:)");
    left_->sharedSettingsLeftPannelViewModel().updateCustomerDeviceInfo(info);
}

void SharedSettingsWindowController::sessionStatusSucceed(const QVariantMap& settings) {
    mainQueue_.check("a shared-settings window");
    TS_LOG_DEBUG_IN(Window, "sessionStatusSucceed(settingDict:)");
    // A missing version or serial number is only logged; the result screen is shown regardless.
    if (!platform::isString(settings.value(QStringLiteral("OSVersion"))))
        TS_LOG_INFO_IN(Window, "OS Version not found");
    if (!platform::isString(settings.value(QStringLiteral("SerialNumber"))))
        TS_LOG_INFO_IN(Window, "serialNumber not found not found");
    // The customer's system, serial number and the lists the marks compare.
    viewModel_->recordCustomerSettings(settings);
    // The settings are recorded before this point because customerSystem() is read from the same
    // view model. A session that is null or of another type makes the cast null, and the result
    // model is then left as it was.
    const auto resultSession = std::dynamic_pointer_cast<SharedSettingsSessionModel>(result_->sharedSettingsResultViewModel().getActiveSession());
    if (resultSession)
        resultSession->updateResultScreenModel(settings, viewModel_->customerSystem());
    // Logs the names of the settings but not their values, which include the serial number.
    TS_LOG_INFO_IN(Window, "Device Info Dictionary: %@", settings.keys().join(QStringLiteral(", ")));
    showResultScreen();
}

void SharedSettingsWindowController::resendRequestClicked() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "resendRequestClicked()");
    // What the left side shows of the old session is cleared before the new attempt. The progress
    // screen is then shown, and so loaded if need be, before the reconnect reports to it.
    left_->sharedSettingsLeftPannelViewModel().clearInfo();
    for (const char* name : {"btnOpenVisualizer", "imgViewArrow", "lblOpenVisualizer"})
        left_->element(name)->hide();
    showProgressView();
    progress_->executeReconnectSession();
}

// --- closing ------------------------------------------------------------------------------------------

bool SharedSettingsWindowController::windowShouldClose() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "windowShouldClose(_:)");
    // Set by handleCloseRequestFromQuillet(): a close the host asked for goes through without the
    // question.
    if (isHandleCloseFromBastion_)
        return true;
    // Only these two screens ask first. The answer comes later, so this close is refused now, and
    // confirming it starts a new one through close().
    if (shown_ == Screen::Progress || shown_ == Screen::Result) {
        showConfirmAlert();
        return false;
    }
    return true;
}

void SharedSettingsWindowController::showConfirmAlert() {
    TS_LOG_DEBUG_IN(Window, "showConfirmAlert()");
    if (!window_)
        return;
    platform::Alert alert;
    alert.addButtonWithTitle(SharedSettingsLocalizations::TSClose());
    alert.addButtonWithTitle(SharedSettingsLocalizations::TSSCancelLabelTitle());
    alert.messageText = SharedSettingsLocalizations::StopSharing();
    alert.informativeText = SharedSettingsLocalizations::TSSCloseAllSharedSettingSessions();
    alert.alertStyle = platform::AlertStyle::Critical;
    const std::weak_ptr<SharedSettingsWindowController> weak = weak_from_this();
    // The sheet returns at once and the answer arrives in the callback, by which time the
    // controller may be gone. The first button added is Close; any other response leaves the
    // window open.
    platform::AlertPresenter::shared()->beginSheetModal(alert, window_, [weak](int response) {
        const auto self = weak.lock();
        if (!self || response != platform::AlertFirstButtonReturn)
            return;
        const auto session = self->activeSession();
        if (!session) {
            TS_LOG_INFO_IN(Window, "showConfirmAlert()Active session not found.");
            return;
        }
        const QVariant standalone = session->customerSessionInfo().value(QStringLiteral("isStandAloneSesionFromQuillet"));
        // Runs only when the entry is a real boolean and false. A missing entry or one of another
        // type skips the call, and the window is closed in either case.
        if (platform::isBool(standalone) && !standalone.toBool())
            self->progress_->sharedSettingsProgressViewModel()->handleCloseRequestFromQuillet(nullptr);
        // Not from inside the close that asked: the window closes once it has ended.
        TSBaseViewModel::workQueue()->async([weak] {
            if (const auto later = weak.lock())
                later->close();
        });
    });
}

void SharedSettingsWindowController::handleCloseRequestFromQuillet(CloseCompletion completion) {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "handleCloseRequestFromQuillet(_:)");
    // Set before the request is passed on, so that a close arising from it already finds the flag.
    // Nothing here resets it.
    isHandleCloseFromBastion_ = true;
    if (progress_)
        progress_->sharedSettingsProgressViewModel()->handleCloseRequestFromQuillet(std::move(completion));
    else if (completion)
        // No session was started in this window: nothing to close, and the host hears so.
        completion(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))}});
}

void SharedSettingsWindowController::performClose() {
    // Takes the ordinary route, so windowShouldClose() may still refuse; close() is the one that
    // does not ask.
    mainQueue_.check("a shared-settings window");
    if (window_)
        window_->close();
}

void SharedSettingsWindowController::close() {
    mainQueue_.check("a shared-settings window");
    if (!window_)
        return;
    // Closing without the question: the window goes at once.
    auto* window = static_cast<SharedSettingsWindowWidget*>(window_.data());
    // With the hook empty, closeEvent() accepts at once. willClose stays in place, so
    // windowWillClose() still does its work.
    window->shouldClose = nullptr;
    window->close();
}

void SharedSettingsWindowController::windowWillClose() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "windowWillClose(_:)");
    // The widget outlives its close and could receive another one, so the steps below are allowed
    // to run once only.
    if (std::exchange(closed_, true))
        return;
    // The registry may hold the last reference: this controller lives until
    // the close has run through.
    TSBaseViewModel::workQueue()->async([keep = shared_from_this()] {});
    // The session is stopped while the screens are still there, then the registry lets go of the
    // controller, and the logout goes last. After the removal, the queued reference above may be
    // what keeps this object alive.
    closeSession();
    SharedSettingsMainViewController::shared()->removeSharedSharedSettingsWindowController(shared_from_this());
    viewModel_->executeSharedSettingLogoutAPI();
}

void SharedSettingsWindowController::closeSession() {
    mainQueue_.check("a shared-settings window");
    TS_LOG_INFO_IN(Window, "closeSession(withHandler:)START");
    // progress_ is null when the window closes before initialize() has run, and then there is
    // nothing to stop.
    if (progress_) {
        // Closing does not wait for the stop to finish. The callback captures nothing and only
        // logs a failure, so it may arrive after the controller has gone.
        progress_->sharedSettingsProgressViewModel()->stopWithError(std::nullopt, [](const platform::OptionalError& error) {
            if (error)
                TS_LOG_ERROR_IN(Window, "Shared Settings Failed in stop with error=%@", platform::description(*error));
        });
    }
    TS_LOG_INFO_IN(Window, "closeSession(withHandler:)END");
}

} // namespace tessera
