#include "app/requestflow/screens/TSInitiatedVC.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/ApplicationMode.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/signin/CompanionLaunchLink.h"
#include "app/signin/TSUserSession.h"
#include "app/views/AppKitExtensions.h"
#include "app/views/SessionViewImages.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/ui/Legibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tessera {

namespace {

const char* const Screen = "TSInitiatedVC";
const QString HalyardDomain = QStringLiteral("com.corvana.Halyard");
const QString ProfileKey = QStringLiteral("tesseraProfile");
const QString ProfileErrorKey = QStringLiteral("profileErrorKey");

std::optional<qint64> integerOf(const QVariant& value) {
    if (!platform::isInteger(value))
        return std::nullopt;
    return platform::integerValue(value);
}

bool isErrorValue(const QVariant& value) {
    return value.canConvert<platform::Error>() && value.metaType() == QMetaType::fromType<platform::Error>();
}

// "NimbraIds" as a list of strings; none when it is anything else.
std::optional<QStringList> nimbraIds(const QVariantMap& profile) {
    return platform::stringList(profile.value(QStringLiteral("NimbraIds")));
}

} // namespace

std::optional<TSInitiatedVC::IXSAcountType> TSInitiatedVC::accountTypeOf(const QVariant& autoLogin) {
    const auto value = integerOf(autoLogin);
    if (!value)
        return std::nullopt;
    switch (*value) {
    case 0:
        return IXSAcountType::manualRegistered;
    case 1:
        return IXSAcountType::autoRegistered;
    case -1:
        return IXSAcountType::error;
    default:
        return std::nullopt;
    }
}

TSInitiatedVC::TSInitiatedVC(std::shared_ptr<const ApplicationMode> mode, std::shared_ptr<JoinBookkeeping> joins, QWidget* parent)
    : QWidget(parent), mode_(std::move(mode)), joins_(std::move(joins)) {
    setObjectName(Identifier);
    buildInterface();
    TS_LOG_INFO_IN(Screen, "TSInitiatedVC.cpp viewDidLoad()");
    const auto alive = weak_.weakPtr();
    alerts_.window = [this, alive]() -> QWidget* { return alive.get() ? window() : nullptr; };
}

TSInitiatedVC::~TSInitiatedVC() {
    TS_LOG_INFO_IN(Screen, "AutoRegistrationStatus Observer Removed");
    if (observing_)
        platform::NotificationCenter::defaultCenter().removeObserver(registrationObserver_);
}

void TSInitiatedVC::buildInterface() {
    auto* layout = new QVBoxLayout(this);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("tesseraIcon"));
    // The same picture of a computer in either palette, in a grey that stands
    // out of the window (the desktop's icon theme has it at 16 points in one).
    if (const auto picture = sessionViewImageNamed(QStringLiteral("computerPicture_large")))
        icon_->setPixmap(QPixmap::fromImage(
            imageTintWithColor(*picture, platform::ui::legibleOn(palette().color(QPalette::Window), QColor(Qt::gray)), 1.0)));
    icon_->setAlignment(Qt::AlignCenter);
    notInitiated_ = new QLabel(this);
    notInitiated_->setObjectName(QStringLiteral("lblTesseraNotInitiated"));
    notInitiated_->setAccessibleName(localizedText(QStringLiteral("LOC_TesseraNotInitiated")));
    notInitiated_->setAlignment(Qt::AlignCenter);
    successLabel_ = new QLabel(this);
    successLabel_->setObjectName(QStringLiteral("successLabel"));
    successLabel_->setAccessibleName(localizedText(QStringLiteral("LOC_VerifyCustomer")));
    successLabel_->setAlignment(Qt::AlignCenter);
    successLabel_->setWordWrap(true);

    progressView_ = new QWidget(this);
    progressView_->setObjectName(QStringLiteral("signingProgressView"));
    auto* progressRow = new QHBoxLayout(progressView_);
    progressBar_ = new QProgressBar(progressView_);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 0);
    progressBar_->setTextVisible(false);
    progressRow->addWidget(progressBar_);
    progressView_->hide();

    buttonView_ = new QWidget(this);
    buttonView_->setObjectName(QStringLiteral("buttonView"));
    auto* buttons = new QHBoxLayout(buttonView_);
    cancel_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")), buttonView_);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("tag", CancelTag);
    tryAgain_ = new QPushButton(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), buttonView_);
    tryAgain_->setObjectName(QStringLiteral("tryAgainButton"));
    tryAgain_->setProperty("tag", TryAgainTag);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(tryAgain_);
    buttons->addStretch();
    buttonView_->hide();

    layout->addStretch();
    layout->addWidget(icon_);
    layout->addWidget(notInitiated_);
    layout->addWidget(successLabel_);
    layout->addWidget(progressView_);
    layout->addWidget(buttonView_);
    layout->addStretch();
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelButtonPressed(cancel_->property("tag").toInt()); });
    connect(tryAgain_, &QPushButton::clicked, this, [this] { tryAgainButtonPressed(tryAgain_->property("tag").toInt()); });
}

void TSInitiatedVC::onMain(std::function<void()> work) {
    platform::Queue::main()->async([alive = weak_.weakPtr(), work = std::move(work)] {
        if (alive.get())
            work();
    });
}

void TSInitiatedVC::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    appear();
}

void TSInitiatedVC::appear() {
    ++showing_;
    getAdvisorProfile();
    beginSignInCheck();
}

QVariantMap TSInitiatedVC::getAdvisorProfile() {
    TS_LOG_INFO_IN(Screen, "getAdvisorProfile()");
    const QVariant profile = TSUserSession::currentSession()->info().value(ProfileKey);
    advisorProfile_ = platform::isDictionary(profile) ? profile.toMap() : QVariantMap();
    setLoggedinNimbraID();
    checkAutoLogin(advisorProfile_);
    return advisorProfile_;
}

void TSInitiatedVC::setLoggedinNimbraID() {
    TS_LOG_INFO_IN(Screen, "setLoggedinNimbraID()");
    platform::OptionalError error;
    const auto session = TSUserSession::currentSession();
    if (const std::optional<QString> id = session->loggedInNimbraID(&error)) {
        loggedInNimbraID_ = id;
        session->setInfoValue(QStringLiteral("fromId"), *id);
    } else {
        TS_LOG_INFO_IN(Screen, "Error in parsing Nimbra ID: %@", error ? platform::description(*error) : QString());
    }
}

std::optional<TSInitiatedVC::IXSAcountType> TSInitiatedVC::checkAutoLogin(const QVariantMap& profile) {
    TS_LOG_INFO_IN(Screen, "checkAutoLogin(_:)");
    const auto type = accountTypeOf(profile.value(QStringLiteral("autoLogin")));
    if (!integerOf(profile.value(QStringLiteral("autoLogin"))))
        return std::nullopt;
    if (type == IXSAcountType::manualRegistered) {
        const int showing = showing_;
        onMain([this, showing] {
            // A failure found in this showing stands.
            if (failedShowing_ == showing)
                return;
            TS_LOG_INFO_IN(Screen, "Signing Status=Success");
            signingSuccess();
        });
    }
    return type;
}

void TSInitiatedVC::setLabels() {
    // How the window was started: by the host's request, or by the advisor.
    const QString started = readRequestWindowFacts(requestWindow).hostRequest.isEmpty()
                                ? localizedText(QStringLiteral("LOC_TesseraNotInitiated"))
                                : localizedFormat(QStringLiteral("LOC_TesseraInitiatedByHost"), mode_->hostApp());
    notInitiated_->setText(started);
    notInitiated_->setAccessibleName(started);
    successLabel_->setText(localizedText(QStringLiteral("LOC_VerifyCustomer")));
}

void TSInitiatedVC::beginSignInCheck() {
    TS_LOG_INFO_IN(Screen, "beginSignInCheck()");
    const auto autoLogin = integerOf(advisorProfile_.value(QStringLiteral("autoLogin")));
    if (autoLogin == 1) {
        TS_LOG_INFO_IN(Screen, "Auto Login Status= %lld", *autoLogin);
        if (TSUserSession::currentSession()->autoRegistrationState() != 2 && !observing_) {
            observing_ = true;
            registrationObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
                TSUserSession::AutoRegistrationStatusNotification, nullptr,
                [this, alive = weak_.weakPtr()](const platform::Notification&) {
                    if (alive.get())
                        autoRegistrationStatus();
                });
        }
        autoRegistrationStatus();
        setLabels();
    } else if (autoLogin) {
        evaluateSignIn(accountTypeOf(*autoLogin));
        setLabels();
    } else {
        setLabels();
        evaluateSignIn(std::nullopt);
    }
}

void TSInitiatedVC::evaluateSignIn(std::optional<IXSAcountType> type) {
    TS_LOG_INFO_IN(Screen, "evaluateSignIn(_:)");
    if (advisorProfile_.contains(ProfileErrorKey)) {
        const QVariant value = advisorProfile_.value(ProfileErrorKey);
        TS_LOG_ERROR_IN(Screen, "Signing Status=Failed");
        TS_LOG_ERROR_IN(Screen, "Advisor Profile Error=%@", platform::description(value));
        tesseraError_ = isErrorValue(value) ? platform::OptionalError(value.value<platform::Error>()) : std::nullopt;
        failedShowing_ = showing_;
        displayError(tesseraError_);
        checkForJoinSessionError();
        return;
    }
    const qint32 state = TSUserSession::currentSession()->autoRegistrationState();
    const bool registrationFailed = type == IXSAcountType::autoRegistered && (state == 3 || state == 4 || state == 5);
    std::optional<qint64> code;
    if (loggedInNimbraID_) {
        if (registrationFailed)
            code = 1077;
        else if (type == IXSAcountType::error)
            code = 11111;
    } else if (!type || type == IXSAcountType::manualRegistered || registrationFailed) {
        code = 1015;
    }
    if (code) {
        const platform::Error error(HalyardDomain, *code);
        TS_LOG_ERROR_IN(Screen, "Signing Status=Failed");
        TS_LOG_ERROR_IN(Screen, "LoggedInNimbraID Error=%@", platform::description(error));
        // Kept, so that Try again acts on it.
        tesseraError_ = error;
        failedShowing_ = showing_;
        displayError(error);
    }
    if (!loggedInNimbraID_)
        TS_LOG_INFO_IN(Screen, "No nimbraID Loggeed in the system preferences");
    checkForJoinSessionError();
}

void TSInitiatedVC::autoRegistrationStatus() {
    onMain([this] {
        TS_LOG_INFO_IN(Screen, "autoRegistrationStatus()");
        const qint32 state = TSUserSession::currentSession()->autoRegistrationState();
        const auto report = [](const char* id, const char* value) {
            TracewellReporterHelper::reportEventWithUniqueID(QLatin1String(id), Identifier, QLatin1String(value));
            TS_LOG_ERROR_IN(Screen, "Signing Status=Failure");
            TS_LOG_ERROR_IN(Screen, "TracewellReporterHelper reportEvent: %s", id);
            TS_LOG_ERROR_IN(Screen, "TracewellReporterHelper reportEvent: %s", value);
        };
        switch (state) {
        case 1:
            signingInProgress();
            break;
        case 2:
            TS_LOG_INFO_IN(Screen, "Signing in Success");
            signingSuccess();
            setLoggedinNimbraID();
            break;
        case 3:
            signingFailure();
            reevaluateAutoRegistration();
            TS_LOG_ERROR_IN(Screen, "Signing Status=Failure");
            report("TSScreenSharingRequestViewController.AutoRegistrationFailure", "AutoRegistration Failure");
            break;
        case 4:
            signingInProgress();
            report("TSScreenSharingRequestViewController.AutoRegistrationLogout", "AutoRegistration Logout");
            break;
        case 5:
            signingFailure();
            reevaluateAutoRegistration();
            report("TSScreenSharingRequestViewController.AutoRegistrationError", "AutoRegistration Error");
            break;
        default:
            signingFailure();
            reevaluateAutoRegistration();
            break;
        }
    });
}

void TSInitiatedVC::reevaluateAutoRegistration() {
    onMain([this] {
        TS_LOG_INFO_IN(Screen, "reevaluateAutoRegistration()");
        if (checkAutoLogin(getAdvisorProfile()) == IXSAcountType::autoRegistered)
            evaluateSignIn(IXSAcountType::autoRegistered);
    });
}

void TSInitiatedVC::signingSuccess() {
    TS_LOG_INFO_IN(Screen, "signingSuccess()");
    result_ = Result::success;
    setSigningProgressHidden(true);
    onMain([this] { buttonView_->hide(); });
    if (delegate)
        delegate->authSuccessful();
}

void TSInitiatedVC::signingInProgress() {
    TS_LOG_INFO_IN(Screen, "signingInProgress()");
    result_ = Result::inProgress;
    setSigningProgressHidden(false);
    onMain([this] { buttonView_->hide(); });
    if (delegate)
        delegate->authInProgress();
}

void TSInitiatedVC::signingFailure() {
    TS_LOG_INFO_IN(Screen, "signingFailure()");
    result_ = Result::failure;
    setSigningProgressHidden(true);
    onMain([this] {
        buttonView_->show();
        cancel_->setProperty("tag", CancelTag);
        tryAgain_->setProperty("tag", TryAgainTag);
    });
    if (delegate)
        delegate->authFailed();
}

void TSInitiatedVC::setSigningProgressHidden(bool hidden) {
    onMain([this, hidden] {
        progressView_->setHidden(hidden);
        notInitiated_->setHidden(!hidden);
        successLabel_->setHidden(!hidden);
    });
}

void TSInitiatedVC::setCancelTryAgainButton(const std::optional<QString>& cancel, const std::optional<QString>& tryAgain) {
    onMain([this, cancel, tryAgain] {
        cancel_->setHidden(!cancel);
        tryAgain_->setHidden(!tryAgain);
        cancel_->setText(cancel.value_or(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle"))));
        tryAgain_->setText(tryAgain.value_or(localizedText(QStringLiteral("LOC_TSSRetryAppTitle"))));
        tryAgain_->setAccessibleName(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")));
        cancel_->setAccessibleName(localizedText(QStringLiteral("LOC_TSSCancelLabelTitle")));
    });
}

QString TSInitiatedVC::configuredAccountText() const {
    QString text = QStringLiteral("\n\n");
    const auto ids = nimbraIds(advisorProfile_);
    if (ids && !ids->isEmpty())
        text += localizedText(QStringLiteral("LOC_NimbraIdConfiguredMessage")) + QLatin1Char('\n') + ids->first();
    return text;
}

void TSInitiatedVC::displayError(const platform::OptionalError& error) {
    TS_LOG_INFO_IN(Screen, "displayError(_:)");
    signingFailure();
    if (!error)
        return;
    TS_LOG_ERROR_IN(Screen, "Tessera Error=%@", platform::description(*error));
    const QString cancel = localizedText(QStringLiteral("LOC_TSSCancelLabelTitle"));
    const QString retry = localizedText(QStringLiteral("LOC_TSSRetryAppTitle"));
    const bool automatic = integerOf(advisorProfile_.value(QStringLiteral("autoLogin"))) == 1;
    const bool retail = TSUserSession::currentSession()->isRetailUnit();
    const auto sheet = [this](const char* title, const char* message) {
        onMain([this, title = localizedText(QLatin1String(title)), message = localizedText(QLatin1String(message))] {
            platform::Alert alert;
            alert.messageText = title;
            alert.informativeText = message;
            alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
            if (window())
                platform::AlertPresenter::shared()->beginSheetModal(alert, window(), nullptr);
        });
    };
    switch (error->code()) {
    case 701:
        setCancelTryAgainButton(cancel, retry);
        TS_LOG_ERROR_IN(Screen, "Session creation status=Failed");
        break;
    case 1007:
    case 1008: {
        setCancelTryAgainButton(std::nullopt, localizedText(QStringLiteral("LOC_TSQuitTitle")));
        const QString title = error->code() == 1007
                                  ? localizedFormat(QStringLiteral("LOC_TSQuilletModePermissionMessage"), mode_->hostApp())
                                  : localizedText(QStringLiteral("LOC_TSStandaloneModeTesseraPermissionMessage"));
        alerts_.showErrorAlert(title, QString(), QString(), QString(), QString());
        break;
    }
    case 1015:
        if (automatic) {
            setCancelTryAgainButton(cancel, retry);
            if (retail)
                sheet("LOC_LumenorAutoRegistrationFailureErrorMsgTitle", "LOC_LumenorAutoRegistrationFailureErrorMessage");
            else
                alerts_.defaultError(localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsgTitle")), localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMessage")),
                                     localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg1")), QStringLiteral("TICKET_SUBMIT_URL"),
                                     localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg2")));
            TS_LOG_ERROR_IN(Screen, "Tessera sign in status=failed");
        } else if (loggedInNimbraID_) {
            revalidateNimbraId();
        } else {
            setCancelTryAgainButton(cancel, retry);
            alerts_.showErrorAlert(localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage1")), localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInSystemPreferenceMessage")),
                                   localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage3")), RequestFlowErrorPresenter::accountSettingsAddress(),
                                   configuredAccountText());
            TS_LOG_INFO_IN(Screen, "No Logged In Nimbra Id Found");
        }
        break;
    case 1077: {
        const auto ids = nimbraIds(advisorProfile_);
        if (automatic) {
            setCancelTryAgainButton(cancel, retry);
            alerts_.defaultError(localizedText(QStringLiteral("LOC_TSNimbraLoggedInWrongNimbraIdMessage1")), localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")),
                                 localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg1")), QStringLiteral("TICKET_SUBMIT_URL"),
                                 localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg2")));
        } else if (ids && !ids->isEmpty()) {
            setCancelTryAgainButton(cancel, retry);
            alerts_.showErrorAlert(localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage1")), localizedText(QStringLiteral("LOC_TSNimbraLoggedInWrongNimbraIdMessage1")),
                                   localizedText(QStringLiteral("LOC_TSNimbraLoggedInWrongNimbraIdMessage2")), RequestFlowErrorPresenter::accountSettingsAddress(),
                                   localizedText(QStringLiteral("LOC_TSNimbraLoggedInWrongNimbraIdMessage3")) + configuredAccountText());
            TS_LOG_ERROR_IN(Screen, "You are not signed into Nimbra with the ID configured for use with Tessera.");
        } else if (ids) {
            setCancelTryAgainButton(std::nullopt, cancel);
            if (retail)
                sheet("LOC_LumenorAutoRegistrationFailureErrorMsgTitle", "LOC_LumenorAutoRegistrationFailureErrorMessage");
            else
                alerts_.defaultError(localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsgTitle")),
                                     localizedText(QStringLiteral("LOC_NimbraNotMappedMessage")) + u' ' + localizedText(QStringLiteral("LOC_NimbraNotMappedMessageStep1")),
                                     localizedText(QStringLiteral("LOC_NimbraNotMappedMessageStep2")), QStringLiteral("NIMBRA_SETUP_HELP_URL"),
                                     localizedText(QStringLiteral("LOC_NimbraNotMappedMessageStep3")));
            TS_LOG_ERROR_IN(Screen, "Your Corvana ID is not configured with Nimbra for use with Tessera.");
        }
        break;
    }
    case 11111:
        setCancelTryAgainButton(cancel, retry);
        alerts_.showErrorAlert(localizedText(QStringLiteral("LOC_SessionCreationFailedTitle")), localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg")),
                               localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg1")), companionLaunchLink(),
                               localizedText(QStringLiteral("LOC_AutoRegistrationFailureErrorMsg2")));
        TS_LOG_ERROR_IN(Screen, "Tessera sign in status=failed");
        break;
    default:
        alerts_.defaultError(error->localizedDescription(), QString(), QString(), QString(), QString());
        break;
    }
}

void TSInitiatedVC::revalidateNimbraId() {
    TS_LOG_INFO_IN(Screen, "revalidateNimbraId()");
    setSigningProgressHidden(false);
    const auto alive = weak_.weakPtr();
    platform::Queue::global()->async([this, alive] {
        const QVariant tesseraId = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"));
        std::optional<QString> id;
        bool gone = true;
        platform::Queue::main()->sync([this, alive, &id, &gone] {
            if (!alive.get())
                return;
            gone = false;
            setLoggedinNimbraID();
            id = loggedInNimbraID_;
        });
        // (Only the main queue can tell whether the window is still there.)
        if (gone)
            return;
        // This runs on the pool, where the window may go at any moment: only
        // the main queue, where it lives, touches it.
        if (!id) {
            const platform::Error error(HalyardDomain, 1015);
            platform::Queue::main()->async([this, alive, error] {
                if (alive.get())
                    displayError(error);
            });
            TS_LOG_ERROR_IN(Screen, "Nimbra Id revalidtion Status=Failure");
            TS_LOG_ERROR_IN(Screen, "No Nimbra Id is found for validation=%@", platform::description(error));
            return;
        }
        const QVariantMap request{{QStringLiteral("api"), platform::number(qint64(502))},
                                  {QStringLiteral("inputParams"),
                                   QVariantMap{{QStringLiteral("tesseraId"), platform::isString(tesseraId) ? tesseraId.toString() : QString()},
                                               {QStringLiteral("fromId"), *id}}}};
        TS_LOG_INFO_IN(Screen, "revalidateApi(withPayload:NimbraId:)");
        const auto channel = std::dynamic_pointer_cast<TSTWSChannel>(TSCommunicationChannel::channelWithIdentifier(0));
        if (!channel)
            return;
        channel->sendData(request, [this, alive, nimbraId = *id](const QVariant& reply, const platform::OptionalError& error) {
            platform::Queue::main()->async([this, alive, reply, error, nimbraId] {
                if (alive.get())
                    handleRevalidationReply(reply, error, nimbraId);
            });
        });
    });
}

void TSInitiatedVC::handleRevalidationReply(const QVariant& reply, const platform::OptionalError& error, const QString& nimbraId) {
    setSigningProgressHidden(true);
    if (error) {
        displayError(error);
        TS_LOG_ERROR_IN(Screen, "Revalidating Session API Status=Failed Error=%@", platform::description(*error));
        return;
    }
    const QVariantMap map = reply.toMap();
    const QVariantMap returned = map.value(QStringLiteral("returnParams")).toMap();
    if (!platform::isDictionary(reply) || integerOf(map.value(QStringLiteral("code"))) != 0 ||
        !platform::isDictionary(map.value(QStringLiteral("returnParams"))) || !platform::isDictionary(returned.value(ProfileKey)) ||
        !platform::isDictionary(returned.value(QStringLiteral("screenSharingProfile"))) ||
        !platform::isDictionary(returned.value(QStringLiteral("sharedSettingsProfile"))))
        return;
    const QVariantMap replyProfile = returned.value(ProfileKey).toMap();
    const QVariantMap screenSharing = returned.value(QStringLiteral("screenSharingProfile")).toMap();
    const qint64 code = integerOf(replyProfile.value(QStringLiteral("responseCode"))).value_or(-1);
    const auto session = TSUserSession::currentSession();
    QVariantMap profile = advisorProfile_;
    if (code != 0) {
        const QVariant message = replyProfile.value(QStringLiteral("responseMessage"));
        const platform::Error refused(TSUserSession::ServerResponseErrorDomain, code,
                                      platform::isString(message) ? message.toString() : QString());
        profile.insert(ProfileErrorKey, QVariant::fromValue(refused));
        session->setInfoValue(ProfileKey, profile);
        getAdvisorProfile();
        displayError(refused);
        TS_LOG_ERROR_IN(Screen, "Revalidating Session API Status=Failed Error=%@", platform::description(refused));
        return;
    }
    tesseraError_.reset();
    profile.remove(ProfileErrorKey);
    const QVariant ids = screenSharing.value(QStringLiteral("NimbraIds"));
    profile.insert(QStringLiteral("NimbraIds"), ids.toList().isEmpty() ? QVariant(QString()) : ids);
    session->setInfoValue(QStringLiteral("fromId"), nimbraId);
    if (integerOf(screenSharing.value(QStringLiteral("iOSSupport"))) == 0) {
        const platform::Error iOSError(QStringLiteral("iOSResponseErrorDomain"), 2001, localizedText(QStringLiteral("LOC_iOSSupportErrorMessage")));
        profile.insert(QStringLiteral("iOSProfileErrorKey"), QVariant::fromValue(iOSError));
        TS_LOG_ERROR_IN(Screen, "iOS Screen Sharing permission issue=%@", platform::description(iOSError));
    } else if (replyProfile.contains(QStringLiteral("iOSSupport"))) {
        profile.insert(QStringLiteral("iOSSupport"), replyProfile.value(QStringLiteral("iOSSupport")));
    } else {
        profile.remove(QStringLiteral("iOSSupport"));
    }
    if (screenSharing.contains(QStringLiteral("messageAccess")))
        profile.insert(QStringLiteral("messageAccess"), screenSharing.value(QStringLiteral("messageAccess")));
    session->setInfoValue(ProfileKey, profile);
    session->setInfoValue(QStringLiteral("screenSharingProfile"), screenSharing);
    SharedSettingsUserSession::shared()->initializeWith(returned.value(QStringLiteral("sharedSettingsProfile")));
    if (isJoinRequest()) {
        joins_->joinScreenSharingWithDictionary(readRequestWindowFacts(requestWindow).hostRequest);
        closeWindow();
        return;
    }
    if (ssrRequestViewControllerDelegate)
        ssrRequestViewControllerDelegate->refreshAccessControls();
    // The refreshed profile is checked again, so that a sign-in that now
    // holds is announced rather than leaving the failure on screen.
    appear();
}

bool TSInitiatedVC::isJoinRequest() {
    const QVariantMap host = readRequestWindowFacts(requestWindow).hostRequest;
    return platform::stringValue(host.value(QStringLiteral("JOIN_SS_FLAG"))) == QLatin1String("YES") &&
           platform::stringValue(host.value(QStringLiteral("SS_TYPE"))) == QLatin1String("TS");
}

void TSInitiatedVC::checkForJoinSessionError() {
    if (!isJoinRequest())
        return;
    const QVariant joinError =
        TSUserSession::currentSession()->info().value(ProfileKey).toMap().value(QStringLiteral("joinSessionErrorKey"));
    if (!isErrorValue(joinError) || joinError.value<platform::Error>().code() != 701)
        return;
    const platform::Error error = joinError.value<platform::Error>();
    displayError(error);
    TS_LOG_ERROR_IN(Screen, "Display Error=%@", platform::description(error));
}

void TSInitiatedVC::tryAgainButtonPressed(int tag) {
    TS_LOG_INFO_IN(Screen, "tryAgainButtonPressed(_:)");
    if (integerOf(advisorProfile_.value(QStringLiteral("autoLogin"))) == 1) {
        const auto session = TSUserSession::currentSession();
        session->setAutoRegistrationTryAgainClick(true);
        session->initiateGetNewToken();
        return;
    }
    if (!tesseraError_)
        return;
    TS_LOG_ERROR_IN(Screen, "Advisor Login Status=Failed, Error=%@ %lld %d", platform::description(*tesseraError_), tesseraError_->code(), tag);
    switch (tesseraError_->code()) {
    case 1015:
    case 11111:
        revalidateNimbraId();
        break;
    case 1077: {
        const auto ids = nimbraIds(advisorProfile_);
        if (ids && ids->isEmpty()) {
            if (tag == TryAgainTag)
                showClosingSheet();
        } else if (tag == TryAgainTag) {
            revalidateNimbraId();
        } else if (tag == CancelTag) {
            cancelButtonPressed(std::nullopt);
        }
        break;
    }
    case 1007:
    case 1008:
        TS_LOG_INFO_IN(Screen, "terminateApp()");
        platform::Application::terminate();
        break;
    case 701:
        if (tag == CancelTag)
            cancelButtonPressed(std::nullopt);
        else if (tag == TryAgainTag)
            tesseraError_.reset();
        break;
    default:
        TS_LOG_ERROR_IN(Screen, "Uknonwn Error!");
        break;
    }
}

void TSInitiatedVC::cancelButtonPressed(std::optional<int> tag) {
    TS_LOG_INFO_IN(Screen, "cancelButtonPressed(_:)");
    if (tag == CancelTag)
        showClosingSheet();
    else
        closeWindow();
}

void TSInitiatedVC::closeWindow() {
    TS_LOG_INFO_IN(Screen, "closeWindow()");
    onMain([this] {
        if (window() && window() != this)
            window()->close();
    });
}

void TSInitiatedVC::showClosingSheet() {
    TS_LOG_INFO_IN(Screen, "showClosingSheet()");
    if (!window())
        return;
    platform::Alert alert;
    alert.alertStyle = platform::AlertStyle::Critical;
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSClose")));
    alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_Continue")));
    // Return keeps the window and its session: closing is a click, not a slip.
    alert.defaultButton = 1;
    alert.messageText = localizedText(QStringLiteral("LOC_ClosewindowTitle"));
    alert.informativeText = localizedText(QStringLiteral("LOC_TSSCloseAllSessions"));
    platform::AlertPresenter::shared()->beginSheetModal(alert, window(), [this, alive = weak_.weakPtr()](int response) {
        if (alive.get() && response == platform::AlertFirstButtonReturn)
            closeWindow();
    });
}

} // namespace tessera
