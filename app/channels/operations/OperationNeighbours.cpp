#include "app/channels/operations/OperationNeighbours.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/TSUserSession.h"
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QtGlobal>

namespace tessera {

// --- OperationNeighbours -----------------------------------------------------

OperationNeighbours::OperationNeighbours(std::shared_ptr<ApplicationMode> mode,
                                         std::shared_ptr<ApplicationEnvironment> environment,
                                         std::shared_ptr<SessionWindows> windows,
                                         std::shared_ptr<ApplicationActions> application,
                                         std::shared_ptr<JoinBookkeeping> joins,
                                         std::shared_ptr<TrainingCoordinator> training,
                                         std::shared_ptr<SharedSettingsWindows> sharedSettings)
    : mode(std::move(mode)),
      environment(std::move(environment)),
      windows(std::move(windows)),
      application(std::move(application)),
      joins(std::move(joins)),
      training(std::move(training)),
      sharedSettings(std::move(sharedSettings)) {
    if (!this->mode || !this->environment || !this->windows || !this->application || !this->joins || !this->training
        || !this->sharedSettings)
        qFatal("The operations were composed without one of their neighbours");
}

// --- SessionWindow -----------------------------------------------------------

SessionWindow::~SessionWindow() = default;

std::shared_ptr<ScreenSharingSession> SessionWindow::getActiveSession() const {
    return nullptr;
}

void SessionWindow::handleCloseActiveSessionView() {}

void SessionWindow::startScreenSharingInActiveContentView() {}

void SessionWindow::updateSessionStatusInWindowList(const QString&, const QString&) {}

void SessionWindow::showUpdateQuilletSheetForCustomerSerialNumberMismatch() {}

QWidget* SessionWindow::windowWidget() const {
    return nullptr;
}

// --- SessionWindows ----------------------------------------------------------

SessionWindows::~SessionWindows() = default;

std::vector<std::shared_ptr<TSScreenSharingRequest>> SessionWindows::advisorWindowRequests() {
    return {};
}

std::shared_ptr<TSScreenSharingRequest> SessionWindows::screenSharingRequestWithID(const QString&) {
    return nullptr;
}

bool SessionWindows::isAnyActiveScreenSharingSessionGoingOn() {
    return false;
}

int SessionWindows::getActiveAdvisorWindowControllersCount() {
    return 0;
}

std::shared_ptr<SessionWindow> SessionWindows::activeWindow() {
    return nullptr;
}

std::shared_ptr<SessionWindow> SessionWindows::windowOfSession(const std::shared_ptr<ScreenSharingSession>&) {
    return nullptr;
}

void SessionWindows::updateMenuItemNewWindow() {}

platform::ObserverToken SessionWindows::addWindowCountObserver(std::function<void(std::size_t)>) {
    return 0;
}

void SessionWindows::removeWindowCountObserver(platform::ObserverToken) {}

bool SessionWindows::closeAllTSScreenSharingRequestWindowControllerForLiveMonitoring() {
    return false;
}

bool SessionWindows::showRestrictedWindow(const QString&) {
    return false;
}

void SessionWindows::addScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>&) {}

void SessionWindows::addScreenSharingRequestDictionary(const QVariantMap&) {}
void SessionWindows::createNewAdvisorWindow(const QVariantMap&) {}

void SessionWindows::showMaxSessionAlert(const std::shared_ptr<TSScreenSharingRequest>&) {}

bool SessionWindows::removeScreenSharingRequest(const std::shared_ptr<TSScreenSharingRequest>&, std::function<void()>) {
    return false;
}

void SessionWindows::stopSessionFromQuillet(const QString&, StopHandler) {}

bool SessionWindows::closeAllAdvisorWindowsAndQuitApp(bool) {
    return false;
}

// --- ApplicationActions ------------------------------------------------------

ApplicationActions::~ApplicationActions() = default;

void ApplicationActions::startInitialization() {}

std::optional<QString> ApplicationActions::environmentName() {
    return std::nullopt;
}

void ApplicationActions::startDiagnostics(const NBRequestPtr&) {}

void ApplicationActions::closeDiagnosticsRow(const QString&, const QString&) {}

bool ApplicationActions::delimiter() {
    return platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("delimiter"));
}

QVariant ApplicationActions::preferenceValue(int) {
    return {};
}

void ApplicationActions::openAgentDownloadPage() {}

void ApplicationActions::terminate() {
    platform::Application::terminate();
}

void ApplicationActions::updateInterfaceWithUploadHostReachability() {}

void ApplicationActions::showOSNotification(const QString&, const QString&) {}

// --- JoinBookkeeping ---------------------------------------------------------

JoinBookkeeping::~JoinBookkeeping() = default;

bool JoinBookkeeping::isPendingScreenSharingAvailableForInteractionId(const QString&) {
    return false;
}

void JoinBookkeeping::removePendingScreenSharingDictWithInteractionId(const QString&) {}

void JoinBookkeeping::removeJoinScreenSharingWithInteractionId(const QString&) {}

void JoinBookkeeping::updatePendingInteractionIdDictForPushNotificationFlow(const QVariantMap&) {}

bool JoinBookkeeping::isLsIdPresentInJoinInfoDictionary(const QString&) {
    return false;
}

void JoinBookkeeping::initiateJoinScreenSharingWithInfo(const QVariantMap&) {}

bool JoinBookkeeping::isJoinScreenSharingAvailableForInteractionId(const QString&) {
    return false;
}

void JoinBookkeeping::joinScreenSharingWithDictionary(const QVariantMap&) {}

bool JoinBookkeeping::isJoinScreenSharingAvailableForSSType(const QString&) {
    return false;
}

void JoinBookkeeping::joinScreenSharingWithSSType(const QString&) {}

// --- TrainingCoordinator -----------------------------------------------------

TrainingCoordinator::~TrainingCoordinator() = default;

bool TrainingCoordinator::isAdvisorHasTrainingAccess() {
    const QVariantMap profile =
        TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile")).toMap();
    return platform::boolValue(profile.value(QStringLiteral("trainingModeAccess")));
}

QVariantMap TrainingCoordinator::populateDefaultValuesForTraining(const QVariantMap& request) {
    QVariantMap training = request;
    if (request.isEmpty()) {
        training.insert(QStringLiteral("AUX_CODE"), QStringLiteral("training"));
        training.insert(QStringLiteral("INTERACTION_ID"), QStringLiteral("DEAF"));
    }
    training.insert(QStringLiteral("isTrainingSession"), true);
    training.insert(QStringLiteral("PLACE_STATION_ID"), QString(""));
    training.insert(QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("VOICE"));
    training.insert(QStringLiteral("SWITCH_MODE"), QStringLiteral("NORMAL"));
    return training;
}

void TrainingCoordinator::showOnGoingTrainingSessionErrorAlert() {}

void TrainingCoordinator::showTrainingAccessErrorAlert() {}

void TrainingCoordinator::initiateTrainingScreenSharingWithInfo(const QVariantMap&) {}

void TrainingCoordinator::stopTrainingSession() {}

bool TrainingCoordinator::isTrainingSession() {
    return false;
}

bool TrainingCoordinator::isTrainingSessionRunning() {
    return false;
}

// --- SharedSettingsWindows ---------------------------------------------------

SharedSettingsWindows::~SharedSettingsWindows() = default;

SharedSettingsWindows::Lookup SharedSettingsWindows::windowsForID(const QString&) {
    return {};
}

void SharedSettingsWindows::stopSessionFromQuillet(const QString&, std::function<void(const QVariant&)>) {}

} // namespace tessera
