#include "app/sharedsettings/data/TSBaseViewModel.h"

#include "app/foundation/FoundationSupport.h"
#include "app/foundation/Localization.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSLogger.h"
#include "app/shareflows/CustomTextFieldView.h"
#include "app/shareflows/Hyperlink.h"
#include "app/shareflows/TSBaseShareSessionModel.h"

#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>


namespace tessera {

namespace {

platform::Mutex queueMutex;
platform::QueuePtr testMainQueue TESSERA_GUARDED_BY(queueMutex);

const QString AutoRegistrationStatusNotification = QStringLiteral("AutoRegistrationStatus");
const QString UpdateButtonsTitleNotification = QStringLiteral("UpdateCancelAndTryAgainButtonTitle");

} // namespace

void TSBaseViewModel::setMainQueueForTesting(platform::QueuePtr queue) {
    platform::MutexLock lock(queueMutex);
    testMainQueue = std::move(queue);
}

platform::QueuePtr TSBaseViewModel::mainQueue() {
    platform::MutexLock lock(queueMutex);
    return testMainQueue ? testMainQueue : platform::Queue::main();
}

TSBaseViewModel::TSBaseViewModel() = default;

TSBaseViewModel::~TSBaseViewModel() {
    for (platform::ObserverToken token : autoRegistrationObservers_)
        platform::NotificationCenter::defaultCenter().removeObserver(token);
}

OS TSBaseViewModel::selectedOS() const {
    platform::MutexLock lock(mutex_);
    return selectedOS_;
}

void TSBaseViewModel::setSelectedOS(OS os) {
    platform::MutexLock lock(mutex_);
    selectedOS_ = os;
}

std::optional<QString> TSBaseViewModel::shareType() const {
    platform::MutexLock lock(mutex_);
    return shareType_;
}

void TSBaseViewModel::setShareType(const std::optional<QString>& shareType) {
    platform::MutexLock lock(mutex_);
    shareType_ = shareType;
}

std::shared_ptr<TSBaseShareModel> TSBaseViewModel::sessionRequest() const {
    platform::MutexLock lock(mutex_);
    return sessionRequest_;
}

void TSBaseViewModel::setSessionRequest(std::shared_ptr<TSBaseShareModel> request) {
    platform::MutexLock lock(mutex_);
    sessionRequest_ = std::move(request);
}

std::shared_ptr<TSBaseShareSessionModel> TSBaseViewModel::getActiveSession() const {
    const auto request = sessionRequest();
    if (!request)
        return nullptr;
    const auto sessions = request->internalSessions();
    const qsizetype index = request->selectedModelIndex();
    return index >= 0 && index < sessions.size() ? sessions.at(index) : nullptr;
}

QVariant TSBaseViewModel::advisorProfileValue(const QString& key) const {
    const QVariant profile = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraProfile"));
    return platform::isDictionary(profile) ? profile.toMap().value(key) : QVariant();
}

QVariantMap TSBaseViewModel::standaloneSessionDetails() {
    namespace Keys = BastionSessionDetailsKeys;
    return {{Keys::type, StandaloneDetails::email},
            {Keys::customerCorvanaId, QStringLiteral("")},
            {Keys::caseId, QStringLiteral("")},
            {Keys::switchMode, StandaloneDetails::normal},
            {Keys::interactionId, StandaloneDetails::dead},
            {Keys::placeStationId, StandaloneDetails::na},
            {Keys::communicationType, StandaloneDetails::voice},
            {Keys::ssOrigin, StandaloneDetails::standalone},
            {Keys::iOSSession, QStringLiteral("NO")}};
}

// --- the cloud account --------------------------------------------------------

std::optional<QString> TSBaseViewModel::getLoggedinNimbraID() const {
    TSLogger::logInfo(QStringLiteral("getLoggedinNimbraID()"));
    platform::OptionalError error;
    std::optional<QString> identifier = TSUserSession::currentSession()->loggedInNimbraID(&error);
    if (error) {
        TSLogger::logInfo(QStringLiteral("Error in parsing Nimbra ID: ") + platform::description(*error));
        return std::nullopt;
    }
    return identifier;
}

void TSBaseViewModel::setLoggedinNimbraID() {
    TSLogger::logInfo(QStringLiteral("setLoggedinNimbraID()"));
    if (const std::optional<QString> identifier = getLoggedinNimbraID())
        TSUserSession::currentSession()->setInfoValue(QStringLiteral("fromId"), *identifier);
}

// --- sign-in status -----------------------------------------------------------

void TSBaseViewModel::setSigningStatus(SigningInStatus status) {
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    if (!advisor)
        return;
    if (status == SigningInStatus::Failure)
        TSLogger::logError(QStringLiteral("SST_Signin_Status=Failed"));
    advisor->setSigningStatus(rawValue(status));
}

void TSBaseViewModel::signingInProgress() {
    TSLogger::logInfo(QStringLiteral("signingInProgress()"));
    setSigningStatus(SigningInStatus::Progress);
}

void TSBaseViewModel::signingSuccess() {
    TSLogger::logInfo(QStringLiteral("signingSuccess()"));
    setSigningStatus(SigningInStatus::Success);
}

void TSBaseViewModel::signingFailure() {
    TSLogger::logInfo(QStringLiteral("signingFailure()"));
    setSigningStatus(SigningInStatus::Failure);
}

// --- automatic registration ---------------------------------------------------

void TSBaseViewModel::observeAutoRegistrationStatus() {
    const QVariant autoLogin = advisorProfileValue(QStringLiteral("autoLogin"));
    if (!platform::isInteger(autoLogin) || autoLogin.toLongLong() != 1)
        return;
    TSLogger::logInfo(QStringLiteral("TSBaseViewModel Auto Login Status= ") + platform::description(autoLogin));
    const std::weak_ptr<TSBaseViewModel> weak = weak_from_this();
    const platform::ObserverToken token = platform::NotificationCenter::defaultCenter().addObserver(
        AutoRegistrationStatusNotification, nullptr, [weak](const platform::Notification&) {
            if (const auto self = weak.lock())
                self->autoRegistrationStatus();
        });
    platform::MutexLock lock(mutex_);
    autoRegistrationObservers_.push_back(token);
}

void TSBaseViewModel::autoRegistrationStatus() {
    mainQueue()->async([weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->handleAutoRegistrationState();
    });
}

void TSBaseViewModel::handleAutoRegistrationState() {
    TSLogger::logInfo(QStringLiteral("autoRegistrationStatus()"));
    const QString origin = QStringLiteral("TSBaseViewModel");
    const auto report = [&origin](const char* event, const char* value) {
        TracewellReporterHelper::reportEventWithUniqueID(QString::fromLatin1(event), origin, QString::fromLatin1(value));
    };
    switch (TSUserSession::currentSession()->autoRegistrationState()) {
    case 1:
        signingInProgress();
        detail::consoleLog(QStringLiteral("progress"));
        break;
    case 2:
        TSLogger::logInfo(QStringLiteral("Signing in Success"));
        signingSuccess();
        setLoggedinNimbraID();
        break;
    case 3:
        signingFailure();
        TSLogger::logError(QStringLiteral("Signing Status=Failure"));
        report("TSScreenSharingRequestViewController.AutoRegistrationFailure", "AutoRegistration Failure");
        TSLogger::logError(QStringLiteral("Signing Status=Failure"));
        TSLogger::logError(QStringLiteral("TracewellReporterHelper reportEvent: TSScreenSharingRequestViewController.AutoRegistrationFailure"));
        TSLogger::logError(QStringLiteral("TracewellReporterHelper reportEvent: AutoRegistration Failure"));
        break;
    case 4:
        signingInProgress();
        report("TSScreenSharingRequestViewController.AutoRegistrationLogout", "AutoRegistration Logout");
        TSLogger::logError(QStringLiteral("Signing Status=Logged out"));
        TSLogger::logError(QStringLiteral("TracewellReporterHelper reportEvent: TSScreenSharingRequestViewController.AutoRegistrationLogout"));
        TSLogger::logError(QStringLiteral("TracewellReporterHelper reportEvent: AutoRegistration Logout"));
        break;
    case 5:
        signingFailure();
        report("TSScreenSharingRequestViewController.AutoRegistrationError", "AutoRegistration Error");
        TSLogger::logError(QStringLiteral("Signing Status=Auto registration Error"));
        TSLogger::logError(QStringLiteral("TracewellReporterHelper reportEvent: TSScreenSharingRequestViewController.AutoRegistrationError"));
        TSLogger::logError(QStringLiteral("TracewellReporterHelper reportEvent: AutoRegistration Error"));
        break;
    default:
        detail::consoleLog(QStringLiteral("failure"));
        signingFailure();
        break;
    }
}

std::optional<platform::AttributedString> TSBaseViewModel::getErrorFromAutoRegistration() {
    TSLogger::logInfo(QStringLiteral("getErrorFromAutoRegistration()"));
    switch (TSUserSession::currentSession()->autoRegistrationState()) {
    case 5:
        return getErrorAttributedString(QStringLiteral("Auto Registration Error."), std::nullopt, std::nullopt);
    case 4:
        return getErrorAttributedString(QStringLiteral("Auto Registration Logout."), std::nullopt, std::nullopt);
    case 3:
        return getErrorStringUsingShareType(autoRegistrationFailureErrorData());
    default:
        return std::nullopt;
    }
}

// --- error texts and sheets ------------------------------------------------------

platform::AttributedString TSBaseViewModel::getErrorAttributedString(const std::optional<QString>& prefix,
                                                                     const std::optional<Hyperlink>& hyperlink,
                                                                     const std::optional<QString>& suffix) {
    TSLogger::logError(QStringLiteral(
        "getErrorAttributedString(constantAttributedStringPrefix:hyperlink:constantAttributedStringSuffix:)"));
    return composeLinkedText(prefix.value_or(QString()), hyperlink ? hyperlink->string : QString(),
                             hyperlink ? hyperlink->url : QString(), suffix.value_or(QString()));
}

std::optional<platform::AttributedString>
TSBaseViewModel::getErrorStringUsingShareType(const ErrorStringBasedOnShareType& errorData) {
    TSLogger::logInfo(QStringLiteral("getErrorStringUsingShareType(errorData:)"));
    const std::optional<QString> type = shareType();
    if (type == QStringLiteral("SST"))
        return getErrorAttributedString(errorData.sharedSettingsPrefix, errorData.sharedSettingsHyperlink,
                                        errorData.sharedSettingsSuffix);
    if (type == QStringLiteral("SSR"))
        return getErrorAttributedString(errorData.screenSharingPrefix, errorData.screenSharingHyperlink,
                                        errorData.screenSharingSuffix);
    return std::nullopt;
}

void TSBaseViewModel::showErrorInSheet(const std::optional<QString>& title,
                                       const std::optional<platform::AttributedString>& attributedString,
                                       QWidget* controller) {
    TSLogger::logInfo(QStringLiteral("showErrorInSheet(title:attributedString:controller:)"));
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.messageText = title.value_or(QString());
    alert.accessoryText = attributedString;
    // Sheets belong to the main thread, wherever the reply that asks for one
    // was handled.
    mainQueue()->async([alert, controller = QPointer<QWidget>(controller)] {
        QWidget* window = controller ? controller->window() : nullptr;
        if (!window || !window->isVisible())
            return;
        platform::AlertPresenter::shared()->beginSheetModal(alert, window, nullptr);
    });
}

void TSBaseViewModel::updateButtonsTitles(const std::optional<QString>& retryTitle,
                                          const std::optional<QString>& cancelTitle) {
    TSLogger::logInfo(QStringLiteral("updateButtonsTitles(retryTitle:cancelTitle:)"));
    platform::Notification notification;
    notification.name = UpdateButtonsTitleNotification;
    notification.object = QVariantMap{{QStringLiteral("cancel"), cancelTitle ? QVariant(*cancelTitle) : platform::null()},
                                      {QStringLiteral("tryAgain"), retryTitle ? QVariant(*retryTitle) : platform::null()}};
    platform::NotificationCenter::defaultCenter().post(notification);
}

QString TSBaseViewModel::diagnosticsCompanionLink() {
    const QVariant role = TSUserSession::currentSession()->info().value(QStringLiteral("advisorRoleDesc"));
    const QByteArray linkTemplate = TSEnvironmentTable::current().windlassLaunchURL.toUtf8();
    return platform::format(std::string_view(linkTemplate.constData(), std::size_t(linkTemplate.size())),
                            TSUtility::getTesseraVersion(), platform::isString(role) ? role.toString() : QString());
}

ErrorStringBasedOnShareType TSBaseViewModel::autoRegistrationFailureErrorData() {
    const QString link = diagnosticsCompanionLink();
    return {Localization::AutoRegistrationFailureErrorMsg(),
            Hyperlink{Localization::AutoRegistrationFailureErrorMsg1(), link},
            Localization::AutoRegistrationFailureErrorMsg2(),
            Localization::AutoRegistrationFailureErrorMessage(),
            Hyperlink{SharedSettingsLocalizations::SubmitFeedback(), link},
            std::nullopt};
}

ErrorStringBasedOnShareType TSBaseViewModel::unknownErrorData() {
    const QString link = diagnosticsCompanionLink();
    const Hyperlink feedback{SharedSettingsLocalizations::SubmitFeedback(), link};
    const QString& unknown = SharedSettingsLocalizations::SharedSettingsUnknownError();
    return {unknown, feedback, std::nullopt, unknown, feedback, std::nullopt};
}

// --- hooks ----------------------------------------------------------------------------

std::optional<platform::AttributedString> TSBaseViewModel::authorizationErrorText(qint64, std::optional<qint64>,
                                                                                  const std::optional<QStringList>&) {
    return std::nullopt;
}

void TSBaseViewModel::handleMissingNimbraAccount(QWidget*) {}

void TSBaseViewModel::hideProgressView(bool, QWidget*) {}

// --- other ---------------------------------------------------------------------------------

void TSBaseViewModel::terminateApp() {
    TSLogger::logInfo(QStringLiteral("terminateApp()"));
    platform::Application::terminate();
}

void TSBaseViewModel::validateEmail(CustomTextFieldView* customerCorvanaIdTextField) {
    TSLogger::logInfo(QStringLiteral("validateEmail(customerCorvanaIdTextField:)"));
    if (!customerCorvanaIdTextField)
        return;
    const QString identifier = customerCorvanaIdTextField->textField()->text().trimmed().toLower();
    if (TSUtility::validateCorvanaId(identifier))
        customerCorvanaIdTextField->enableVerifyButton();
    else
        customerCorvanaIdTextField->disableVerifyButton();
}

} // namespace tessera
