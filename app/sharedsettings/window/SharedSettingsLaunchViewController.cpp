#include "app/sharedsettings/window/SharedSettingsLaunchViewController.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSTAccessiblities.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/window/SharedSettingsErrorTexts.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/foundation/ApplicationMode.h"
#include "app/signin/TSUserSession.h"
#include "platform/Error.h"
#include "platform/Value.h"
#include "platform/ui/NamedWidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessera {
namespace {

constexpr const char* LaunchModel = "SharedSettingsLaunchViewModel";
constexpr const char* Launch = "SharedSettingsLaunchViewController";

} // namespace

// --- the view model --------------------------------------------------------------------------

void SharedSettingsLaunchViewModel::configureSessionRequest(const std::shared_ptr<TSBaseShareModel>& sessionRequest) {
    TS_LOG_INFO_IN(LaunchModel, "configureSessionRequest(sessionRequest:)");
    setSessionRequest(sessionRequest);
}

void SharedSettingsLaunchViewModel::validateMandatoryParametersAndInitializeView(SharedSettingsLaunchViewController& controller) {
    TS_LOG_INFO_IN(LaunchModel, "validateMandatoryParametersAndInitializeView(controller:)");
    setShareType(QStringLiteral("SST"));
    if (const auto error = getAdvisorProfile()) {
        TS_LOG_ERROR_IN(LaunchModel, "Error in Shared Setings launch ViewController=%@", platform::description(*error));
        const auto text = checkAdvisorAuthorizationStatus(error, controller.view());
        if (!text)
            return;
        showErrorInSheet(sharedsettings_errors::sheetTitle(error->code()), text, controller.view());
        return;
    }
    const QVariant autoLogin = advisorProfileValue(QStringLiteral("autoLogin"));
    if (platform::isInteger(autoLogin) && autoLogin.toLongLong() == 1) {
        observeAutoRegistrationStatus();
        if (const auto text = getErrorFromAutoRegistration())
            showErrorInSheet(QStringLiteral("title"), text, controller.view());
    }
}

void SharedSettingsLaunchViewModel::handleSigningInStatus(const QString& status, SharedSettingsLaunchViewController& controller) {
    TS_LOG_INFO_IN(LaunchModel, "handleSigningInStatus(notification:controller:)");
    if (status == rawValue(SigningInStatus::Progress))
        signingInProgress(controller);
    else if (status == rawValue(SigningInStatus::Success))
        signingSuccess(controller);
    else if (status == rawValue(SigningInStatus::Failure))
        signingFailure(controller);
}

void SharedSettingsLaunchViewModel::signingInProgress(SharedSettingsLaunchViewController& controller) {
    TS_LOG_INFO_IN(LaunchModel, "signingInProgress(controller:)");
    hideProgressView(false, controller.view());
    controller.buttonView()->hide();
}

void SharedSettingsLaunchViewModel::signingSuccess(SharedSettingsLaunchViewController& controller) {
    TS_LOG_INFO_IN(LaunchModel, "signingSuccess(controller:)");
    hideProgressView(true, controller.view());
    controller.successLabel()->show();
    controller.lblSharedSettingsNotInitiated()->show();
    if (const auto delegate = controller.delegate.lock())
        delegate->singingSuccess();
}

void SharedSettingsLaunchViewModel::signingFailure(SharedSettingsLaunchViewController& controller) {
    TS_LOG_INFO_IN(LaunchModel, "signingFailure(controller:)");
    hideProgressView(true, controller.view());
    controller.buttonView()->show();
    controller.cancelButton()->setProperty("tag", CancelTag);
    controller.tryAgainButton()->setProperty("tag", TryAgainTag);
}

void SharedSettingsLaunchViewModel::showError(SharedSettingsLaunchViewController& controller, const std::optional<QString>& title,
                                              const platform::AttributedString& attributedString) {
    TS_LOG_INFO_IN(LaunchModel, "showError(in:title:attributedString:)");
    TSBaseViewModel::signingFailure();
    showErrorInSheet(title, attributedString, controller.view());
}

void SharedSettingsLaunchViewModel::hideProgressView(bool hide, QWidget* controller) {
    TS_LOG_INFO_IN(LaunchModel, "hideProgressView(_:controller:)");
    if (!screen_ || !controller || controller != screen_->view())
        return;
    screen_->signingProgressView()->setHidden(hide);
    screen_->setAnimating(!hide);
    screen_->successLabel()->setVisible(hide);
    screen_->lblSharedSettingsNotInitiated()->setVisible(hide);
}

std::optional<platform::AttributedString>
SharedSettingsLaunchViewModel::authorizationErrorText(qint64 code, std::optional<qint64> autoLogin,
                                                      const std::optional<QStringList>& configuredIds) {
    const auto data = sharedsettings_errors::authorizationErrorData(
        sharedsettings_errors::ErrorTable::Launch, code,
        {autoLogin, configuredIds, advisorProfileValue(QStringLiteral("NimbraIds")), getLoggedinNimbraID(), diagnosticsCompanionLink(),
         mode_->hostApp()});
    if (!data)
        return std::nullopt;
    return getErrorStringUsingShareType(*data);
}

// --- the screen -----------------------------------------------------------------------------------

SharedSettingsLaunchViewController::SharedSettingsLaunchViewController(std::shared_ptr<const ApplicationMode> mode)
    : viewModel_(std::make_shared<SharedSettingsLaunchViewModel>(std::move(mode))), root_(new QWidget) {
    viewModel_->setScreen(this);
    setView(root_);
    root_->setObjectName(QLatin1String(Launch));
    auto* column = new QVBoxLayout(root_);
    sstIcon_ = platform::ui::namedWidget<QLabel>(root_, "sstIcon", column);
    signingProgressView_ = platform::ui::namedWidget(root_, "signingProgressView", column);
    auto* progressRow = new QHBoxLayout(signingProgressView_);
    progressBar_ = platform::ui::namedWidget<QProgressBar>(signingProgressView_, "progressBar", progressRow);
    progressBar_->setTextVisible(false);
    setAnimating(false);
    successLabel_ = platform::ui::namedWidget<QLabel>(root_, "successLabel", column);
    successLabel_->setText(localizedText("LOC_VerifyCustomer"));
    successLabel_->setWordWrap(true);
    lblSharedSettingsNotInitiated_ = platform::ui::namedWidget<QLabel>(root_, "lblSharedSettingsNotInitiated", column);
    lblSharedSettingsNotInitiated_->setText(SSTAccessiblities::SharedSettingsNotInitiated());
    lblSharedSettingsNotInitiated_->setWordWrap(true);
    buttonView_ = platform::ui::namedWidget(root_, "buttonView", column);
    auto* buttons = new QHBoxLayout(buttonView_);
    cancelButton_ = platform::ui::namedWidget<QPushButton>(buttonView_, "cancelButton", buttons);
    cancelButton_->setText(SharedSettingsLocalizations::TSSCancelLabelTitle());
    tryAgainButton_ = platform::ui::namedWidget<QPushButton>(buttonView_, "tryAgainButton", buttons);
    tryAgainButton_->setText(localizedText("LOC_TSSRetryAppTitle"));
    column->addStretch(1);
    successLabel_->hide();
    lblSharedSettingsNotInitiated_->hide();
    buttonView_->hide();

    const auto tagOf = [](QPushButton* button) -> std::optional<int> {
        const QVariant tag = button->property("tag");
        return tag.isValid() ? std::optional<int>(tag.toInt()) : std::optional<int>(0);
    };
    QObject::connect(cancelButton_, &QPushButton::clicked, cancelButton_,
                     [this, tagOf] { cancelButtonPressed(tagOf(cancelButton_)); });
    QObject::connect(tryAgainButton_, &QPushButton::clicked, tryAgainButton_,
                     [this, tagOf] { tryAgainButtonPressed(tagOf(tryAgainButton_)); });
}

SharedSettingsLaunchViewController::~SharedSettingsLaunchViewController() {
    TS_LOG_INFO_IN(Launch, "AutoRegistrationStatus Observer Removed");
    auto& center = platform::NotificationCenter::defaultCenter();
    if (titlesObserver_)
        center.removeObserver(titlesObserver_);
    if (revalidationObserver_)
        center.removeObserver(revalidationObserver_);
    statusObservation_.stop();
    viewModel_->setScreen(nullptr);
    if (root_) {
        // The buttons' actions reach this controller: none after it is gone.
        QObject::disconnect(cancelButton_, nullptr, nullptr, nullptr);
        QObject::disconnect(tryAgainButton_, nullptr, nullptr, nullptr);
        if (!root_->parent())
            delete root_.data();
    }
}

bool SharedSettingsLaunchViewController::isAnimating() const {
    return progressBar_->maximum() == 0;
}

void SharedSettingsLaunchViewController::setAnimating(bool animating) {
    progressBar_->setRange(0, animating ? 0 : 1);
}

void SharedSettingsLaunchViewController::viewDidLoad() {
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Launch, "viewDidLoad()Active session not found.");
        return;
    }
    // The host's dictionary by its key names only: it may carry a token.
    TS_LOG_INFO_IN(Launch, "SharedSettingsLaunchViewController \n%@viewDidLoad()", session->customerSessionInfo().keys().join(QStringLiteral(", ")));

    statusObservation_.observe(viewModel_->sessionRequest(), SharedSettingsLaunchViewModel::workQueue(),
                               [this](const QString& status) { viewModel_->handleSigningInStatus(status, *this); });

    lblSharedSettingsNotInitiated_->setAccessibleName(SSTAccessiblities::SharedSettingsNotInitiated());
    successLabel_->setAccessibleName(localizedText("LOC_VerifyCustomer"));
    sstIcon_->setAccessibleName(QString());
    cancelButton_->setAccessibleName(SSTAccessiblities::CloseWindowAction());
    cancelButton_->setToolTip(SSTAccessiblities::CloseWindow());
    tryAgainButton_->setAccessibleName(SSTAccessiblities::TryAgainButtonAction());
    tryAgainButton_->setToolTip(SSTAccessiblities::TryAgain());

    auto& center = platform::NotificationCenter::defaultCenter();
    const auto alive = weak_.weakPtr();
    const auto queue = SharedSettingsLaunchViewModel::workQueue();
    titlesObserver_ = center.addObserver(QStringLiteral("UpdateCancelAndTryAgainButtonTitle"), nullptr,
                                         [this, alive](const platform::Notification& notification) {
                                             if (alive.get())
                                                 setCancelTryAgainButton(notification);
                                         });
    revalidationObserver_ = center.addObserver(
        QStringLiteral("HandleReValidateAPIAndUpdateUI"), nullptr,
        [this, alive](const platform::Notification& notification) {
            if (alive.get())
                revelidateAPI(notification);
        },
        queue);
}

void SharedSettingsLaunchViewController::viewDidAppear() {
    viewModel_->validateMandatoryParametersAndInitializeView(*this);
    const auto window = windowController.lock();
    if (window && !window->isBackButtonClickedOnOSSelectionScreen())
        viewModel_->hideProgressView(false, view());
}

void SharedSettingsLaunchViewController::revelidateAPI(const platform::Notification& notification) {
    TS_LOG_DEBUG_IN(Launch, "revelidateAPI(notification:)");
    const QVariant status = notification.object.toMap().value(QStringLiteral("status"));
    if (platform::isDictionary(notification.object) && platform::isString(status) && status.toString() == QLatin1String("success"))
        successLabel_->show();
}

void SharedSettingsLaunchViewController::setCancelTryAgainButton(const platform::Notification& notification) {
    TS_LOG_DEBUG_IN(Launch, "setCancelTryAgainButton(notification:)");
    if (!platform::isDictionary(notification.object))
        return;
    const QVariantMap titles = notification.object.toMap();
    const auto textOf = [&titles](const char* key) -> std::optional<QString> {
        const QVariant value = titles.value(QLatin1String(key));
        return platform::isString(value) ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    const std::optional<QString> cancel = textOf("cancel");
    const std::optional<QString> tryAgain = textOf("tryAgain");
    SharedSettingsLaunchViewModel::workQueue()->async([this, alive = weak_.weakPtr(), cancel, tryAgain] {
        if (!alive.get())
            return;
        cancelButton_->setHidden(!cancel);
        tryAgainButton_->setHidden(!tryAgain);
        cancelButton_->setText(cancel.value_or(SharedSettingsLocalizations::TSSCancelLabelTitle()));
        tryAgainButton_->setText(tryAgain.value_or(localizedText("LOC_TSSRetryAppTitle")));
    });
}

void SharedSettingsLaunchViewController::cancelButtonPressed(std::optional<int> senderTag) {
    TS_LOG_DEBUG_IN(Launch, "cancelButtonPressed(_:)");
    if (senderTag == SharedSettingsLaunchViewModel::CancelTag)
        showClosingSheet();
    else
        closeWindow();
}

void SharedSettingsLaunchViewController::tryAgainButtonPressed(std::optional<int> senderTag) {
    TS_LOG_DEBUG_IN(Launch, "tryAgainButtonPressed(_:)");
    const auto session = viewModel_->getActiveSession();
    if (!session) {
        TS_LOG_INFO_IN(Launch, "tryAgainButtonPressed(_:)Active session not found.");
        return;
    }
    const auto request = session->parentRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    if (advisor && advisor->fields().isSSTLoginFailed) {
        viewModel_->hideProgressView(false, view());
        advisor->updateFields([](AdvisorInfoFields& fields) { fields.isSSTLoginFailed = false; });
        if (const auto window = windowController.lock())
            window->loginUser();
        return;
    }
    const QVariant autoLogin = viewModel_->advisorProfileValue(QStringLiteral("autoLogin"));
    if (platform::isInteger(autoLogin) && autoLogin.toLongLong() == 1) {
        const auto user = TSUserSession::currentSession();
        user->setAutoRegistrationTryAgainClick(true);
        user->initiateGetNewToken();
        return;
    }
    const QVariant profileError = viewModel_->advisorProfileValue(QStringLiteral("profileErrorKey"));
    if (profileError.metaType() != QMetaType::fromType<platform::Error>())
        return;
    const platform::Error error = profileError.value<platform::Error>();
    TS_LOG_ERROR_IN(Launch, "Advisor Login Status=Failure");
    TS_LOG_ERROR_IN(Launch, "Advisor Login Failed with Error=%@", platform::description(error));
    switch (error.code()) {
    case 701:
        if (senderTag == SharedSettingsLaunchViewModel::TryAgainTag)
            cancelButtonPressed(std::nullopt);
        break;
    case 1007:
    case 1008:
        viewModel_->terminateApp();
        break;
    case 1015:
        viewModel_->revalidateNimbraId(view());
        break;
    case 1077: {
        const auto ids = platform::stringList(viewModel_->advisorProfileValue(QStringLiteral("NimbraIds")));
        if (!ids)
            break;
        if (!ids->isEmpty()) {
            if (senderTag == SharedSettingsLaunchViewModel::TryAgainTag)
                viewModel_->revalidateNimbraId(view());
            else if (senderTag == SharedSettingsLaunchViewModel::CancelTag)
                cancelButtonPressed(std::nullopt);
        } else if (senderTag == SharedSettingsLaunchViewModel::TryAgainTag) {
            showClosingSheet();
        }
        break;
    }
    default:
        TS_LOG_INFO_IN(Launch, "Shared Settings Revalidate Error Code Not Matched.");
        break;
    }
}

} // namespace tessera
