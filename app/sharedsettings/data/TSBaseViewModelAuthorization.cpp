// The advisor's authorization for a share flow (the sign-in's verdict in the
// advisor profile turned into an error, texts, buttons and hooks) and the
// revalidation of the cloud account signed in on this machine (api 502).

#include "app/sharedsettings/data/TSBaseViewModel.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "app/logging/TSLogger.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/sharedsettings/data/SharedSettingsEventManager.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/signin/TSUserSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <QPointer>
#include <QWidget>

namespace tessera {

namespace {

const QString HalyardDomain = QStringLiteral("com.corvana.Halyard");
const QString RevalidateNotification = QStringLiteral("HandleReValidateAPIAndUpdateUI");
const QString ProfileKey = QStringLiteral("tesseraProfile");
const QString ProfileErrorName = QStringLiteral("profileErrorKey");

constexpr qint64 NoCloudAccount = 1015;
constexpr qint64 RegistrationFailed = 1077;
constexpr qint64 AutoLoginRefused = 11111;
constexpr int NimbraIdNotLoggedInEvent = 3214;

bool isMissing(const std::optional<QString>& account) {
    return !account || account->trimmed().isEmpty();
}

// "autoLogin" when it is an integer; text or anything else counts as absent.
std::optional<qint64> autoLoginOf(const QVariant& value) {
    return platform::isInteger(value) ? std::optional(value.toLongLong()) : std::nullopt;
}

// A non-empty list of texts; none for anything else.
std::optional<QStringList> textList(const QVariant& value) {
    const auto list = platform::stringList(value);
    return list && !list->isEmpty() ? list : std::nullopt;
}

void logProfileFailure(const platform::Error& error) {
    TSLogger::logError(QStringLiteral("Signing Status=Failed"));
    TSLogger::logError(QStringLiteral("LoggedInNimbraID Error=") + platform::description(error));
}

void postRevalidated(bool success) {
    platform::Notification notification;
    notification.name = RevalidateNotification;
    notification.object = QVariantMap{{QStringLiteral("status"), success ? QStringLiteral("success") : QStringLiteral("failure")}};
    platform::NotificationCenter::defaultCenter().post(notification);
}

} // namespace

std::optional<platform::Error> TSBaseViewModel::getAdvisorProfile() {
    TSLogger::logInfo(QStringLiteral("getAdvisorProfile()"));
    const std::optional<qint64> autoLogin = autoLoginOf(advisorProfileValue(QStringLiteral("autoLogin")));
    const QVariant profileError = advisorProfileValue(ProfileErrorName);
    if (profileError.metaType() == QMetaType::fromType<platform::Error>()) {
        const platform::Error error = profileError.value<platform::Error>();
        TSLogger::logError(QStringLiteral("Signing Status=Failed"));
        TSLogger::logError(QStringLiteral("Advisor Profile Error=") + error.localizedDescription());
        return platform::Error(QStringLiteral(""), error.code(),
                               QVariantMap{{QStringLiteral("description"), error.localizedDescription()}});
    }
    if (isMissing(getLoggedinNimbraID())) {
        const platform::Error error(HalyardDomain, NoCloudAccount);
        logProfileFailure(error);
        TSLogger::logInfo(QStringLiteral("No nimbraID Loggeed in the system preferences"));
        SharedSettingsEventManager::shared()->logUserEvent(
            getEventPayload(NimbraIdNotLoggedInEvent, QStringLiteral("Shared Settings Nimbra Id Not Logged In"), EventType::user),
            [](const QVariant&, const platform::OptionalError& failure) {
                if (failure)
                    TSLogger::logError(QStringLiteral("Error in 3214 Log Event=") + platform::description(*failure));
            });
        return error;
    }
    if (!autoLogin)
        return std::nullopt;
    switch (*autoLogin) {
    case -1: {
        const platform::Error error(HalyardDomain, AutoLoginRefused);
        logProfileFailure(error);
        return error;
    }
    case 0:
        TSLogger::logInfo(QStringLiteral("Signing Status=Success"));
        signingSuccess();
        return std::nullopt;
    case 1: {
        const qint32 state = TSUserSession::currentSession()->autoRegistrationState();
        if (state < 3 || state > 5)
            return std::nullopt;
        const platform::Error error(HalyardDomain, RegistrationFailed);
        logProfileFailure(error);
        return error;
    }
    default:
        return std::nullopt;
    }
}

std::optional<platform::AttributedString>
TSBaseViewModel::checkAdvisorAuthorizationStatus(const std::optional<platform::Error>& error, QWidget* controller) {
    TSLogger::logInfo(QStringLiteral("checkAdvisorAuthorizationStatus(_:controller:)"));
    signingFailure();
    const std::optional<qint64> autoLogin = autoLoginOf(advisorProfileValue(QStringLiteral("autoLogin")));
    if (!error)
        return std::nullopt;
    switch (error->code()) {
    case 701:
        updateButtonsTitles(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), SharedSettingsLocalizations::TSSCancelLabelTitle());
        TSLogger::logError(QStringLiteral("Session creation status=Failed"));
        return std::nullopt;
    case 1007:
        updateButtonsTitles(std::nullopt, localizedText(QStringLiteral("LOC_TSQuitTitle")));
        return authorizationErrorText(1007, std::nullopt, std::nullopt);
    case 1008:
        return authorizationErrorText(1008, std::nullopt, std::nullopt);
    case NoCloudAccount: {
        if (autoLogin == 1) {
            updateButtonsTitles(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), SharedSettingsLocalizations::TSSCancelLabelTitle());
            auto text = authorizationErrorText(NoCloudAccount, 1, std::nullopt);
            TSLogger::logError(QStringLiteral("Tessera sign in status=Failed"));
            return text;
        }
        if (isMissing(getLoggedinNimbraID())) {
            updateButtonsTitles(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), SharedSettingsLocalizations::TSSCancelLabelTitle());
            auto text = authorizationErrorText(NoCloudAccount, std::nullopt, std::nullopt);
            handleMissingNimbraAccount(controller);
            TSLogger::logInfo(QStringLiteral("No Logged In Nimbra ID Found"));
            return text;
        }
        revalidateNimbraId(controller);
        return std::nullopt;
    }
    case RegistrationFailed: {
        if (autoLogin == 1) {
            updateButtonsTitles(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), SharedSettingsLocalizations::TSSCancelLabelTitle());
            return authorizationErrorText(RegistrationFailed, 1, std::nullopt);
        }
        if (const std::optional<QStringList> configured = textList(advisorProfileValue(QStringLiteral("NimbraIds")))) {
            updateButtonsTitles(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), SharedSettingsLocalizations::TSSCancelLabelTitle());
            auto text = authorizationErrorText(RegistrationFailed, std::nullopt, configured);
            TSLogger::logError(QStringLiteral("You are not signed into Nimbra with the ID configured for use with Tessera."));
            return text;
        }
        updateButtonsTitles(SharedSettingsLocalizations::TSSCancelLabelTitle(), std::nullopt);
        auto text = authorizationErrorText(RegistrationFailed, std::nullopt, QStringList());
        TSLogger::logError(QStringLiteral("Your Corvana ID is not configured with Nimbra for use with Tessera."));
        return text;
    }
    case AutoLoginRefused: {
        updateButtonsTitles(localizedText(QStringLiteral("LOC_TSSRetryAppTitle")), SharedSettingsLocalizations::TSSCancelLabelTitle());
        auto text = authorizationErrorText(AutoLoginRefused, std::nullopt, std::nullopt);
        TSLogger::logError(QStringLiteral("Tessera sign in status=Failed"));
        return text;
    }
    default:
        return getErrorStringUsingShareType(unknownErrorData());
    }
}

void TSBaseViewModel::revalidateNimbraId(QWidget* controller) {
    TSLogger::logInfo(QStringLiteral("revalidateNimbraId(controller:)"));
    const QPointer<QWidget> screen(controller);
    const std::weak_ptr<TSBaseViewModel> weak = weak_from_this();
    mainQueue()->async([weak, screen] {
        if (const auto self = weak.lock())
            self->hideProgressView(false, screen);
    });
    QVariantMap envelope{{QStringLiteral("api"), platform::number(qint64(502))}};
    if (const std::optional<QString> account = getLoggedinNimbraID()) {
        platform::DictionaryBuilder input;
        const std::optional<QString> type = shareType();
        if (type == QStringLiteral("SST") || type == QStringLiteral("SSR")) {
            const QVariant tesseraId = TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId"));
            input.set(QStringLiteral("tesseraId"), tesseraId.isValid() ? tesseraId : QVariant(QStringLiteral("")));
        }
        input.set(QStringLiteral("fromId"), *account);
        envelope.insert(QStringLiteral("inputParams"), input.map());
        executeRevalidateApi(envelope, *account, controller);
        return;
    }
    mainQueue()->async([weak, screen] {
        if (const auto self = weak.lock())
            self->hideProgressView(true, screen);
    });
    const platform::Error error(HalyardDomain, NoCloudAccount);
    const std::optional<platform::AttributedString> text = checkAdvisorAuthorizationStatus(error, controller);
    showErrorInSheet(localizedText(QStringLiteral("LOC_TSNimbraNotLoggedInMessage1")), text, controller);
    TSLogger::logError(QStringLiteral("Nimbra Id revalidtion Status=Failure"));
    TSLogger::logError(QStringLiteral("No Nimbra Id is found for validation=") + platform::description(error));
}

void TSBaseViewModel::executeRevalidateApi(const QVariantMap& payload, const QString& nimbraId, QWidget* controller) {
    const QString name = QStringLiteral("executeRevalidateApi(withPayload:nimbraId:controller:)");
    TSLogger::logInfo(name);
    TSLogger::logDebug(name + QStringLiteral("Payload=") + payloadForLog(payload) + QStringLiteral(", NimbraID=") + nimbraId);
    const QPointer<QWidget> screen(controller);
    const std::weak_ptr<TSBaseViewModel> weak = weak_from_this();
    const auto channel = std::dynamic_pointer_cast<TSTWSChannel>(TSCommunicationChannel::channelWithIdentifier(0));
    if (!channel) {
        // Nothing is sent: the screen does not wait for a reply.
        mainQueue()->async([weak, screen] {
            if (const auto self = weak.lock())
                self->hideProgressView(true, screen);
        });
        return;
    }
    channel->sendData(payload, [weak, screen, nimbraId](const QVariant& reply, const platform::OptionalError& error) {
        if (const auto self = weak.lock())
            self->handleRevalidateReply(reply, error, nimbraId, screen);
    });
}

void TSBaseViewModel::handleRevalidateReply(const QVariant& reply, const platform::OptionalError& error,
                                            const QString& nimbraId, QWidget* controller) {
    const QString name = QStringLiteral("executeRevalidateApi(withPayload:nimbraId:controller:)");
    const QPointer<QWidget> screen(controller);
    const std::weak_ptr<TSBaseViewModel> weak = weak_from_this();
    mainQueue()->async([weak, screen] {
        if (const auto self = weak.lock())
            self->hideProgressView(true, screen);
    });
    if (error) {
        TSLogger::logError(QStringLiteral("Revalidting Session API Status=Failed Error=") + platform::description(*error));
        checkAdvisorAuthorizationStatus(error, controller);
        return;
    }
    const QVariantMap map = platform::isDictionary(reply) ? reply.toMap() : QVariantMap();
    const QVariant returnParams = map.value(QStringLiteral("returnParams"));
    if (!platform::isDictionary(returnParams))
        return;
    const QVariantMap params = returnParams.toMap();
    const QVariant screenSharing = params.value(QStringLiteral("screenSharingProfile"));
    const QVariant sharedSettings = params.value(QStringLiteral("sharedSettingsProfile"));
    if (!platform::isDictionary(params.value(ProfileKey)) || !platform::isDictionary(screenSharing) ||
        !platform::isDictionary(sharedSettings))
        return;
    TSLogger::logDebug(name + QStringLiteral("ReValidation:API:Response=") + payloadForLog(reply));
    const QVariant code = map.value(QStringLiteral("code"));
    if (!platform::isInteger(code) || code.toLongLong() != 0) {
        getAdvisorProfile();
        TSLogger::logError(QStringLiteral("Revalidting Session API Status=Failed ResponseCode=") + platform::description(code));
        return;
    }

    // The profile and the session info are replaced as whole values on the
    // main queue, where the screens read them.
    mainQueue()->async([params, screenSharing = screenSharing.toMap(), sharedSettings, nimbraId] {
        const auto session = TSUserSession::currentSession();
        const QVariant responseCode = params.value(QStringLiteral("responseCode"));
        const bool accepted = platform::isInteger(responseCode) && responseCode.toLongLong() == 0;
        std::optional<platform::Error> refusal;
        if (!accepted) {
            const QVariant message = params.value(QStringLiteral("responseMessage"));
            refusal = platform::Error(QStringLiteral("serverResponseErrorDomain"),
                                      platform::isInteger(responseCode) ? responseCode.toLongLong() : -1,
                                      QVariantMap{{platform::Error::LocalizedDescriptionKey,
                                                   platform::isString(message) ? message.toString() : QStringLiteral("")}});
        }
        const std::optional<QStringList> ids = textList(screenSharing.value(QStringLiteral("NimbraIds")));
        const QVariant iOSSupport = screenSharing.value(QStringLiteral("iOSSupport"));
        std::optional<platform::Error> noIOS;
        if (!refusal && platform::isInteger(iOSSupport) && iOSSupport.toLongLong() == 0)
            noIOS = platform::Error(QStringLiteral("iOSResponseErrorDomain"), 2001,
                                    localizedText(QStringLiteral("LOC_iOSSupportErrorMessage")));
        // Read and replaced in one step, so that no other writer's change is lost.
        session->changeInfoValue(ProfileKey, [&](const QVariant& current) -> std::optional<QVariant> {
            QVariantMap profile = platform::isDictionary(current) ? current.toMap() : QVariantMap();
            profile.insert(QStringLiteral("NimbraIds"), ids ? QVariant(*ids) : QVariant(QStringLiteral("")));
            if (refusal) {
                profile.insert(ProfileErrorName, QVariant::fromValue(*refusal));
                return QVariant(profile);
            }
            profile.remove(ProfileErrorName);
            if (noIOS)
                profile.insert(QStringLiteral("iOSProfileErrorKey"), QVariant::fromValue(*noIOS));
            else if (iOSSupport.isValid())
                profile.insert(QStringLiteral("iOSSupport"), iOSSupport);
            else
                profile.remove(QStringLiteral("iOSSupport"));
            if (screenSharing.contains(QStringLiteral("messageAccess")))
                profile.insert(QStringLiteral("messageAccess"), screenSharing.value(QStringLiteral("messageAccess")));
            return QVariant(profile);
        });
        if (noIOS)
            TSLogger::logError(QStringLiteral("iOS Screen Sharing permission issue=") + platform::description(*noIOS));
        if (refusal) {
            postRevalidated(false);
            TSLogger::logError(QStringLiteral("Revalidating Session API: Status=Failed Error=") + platform::description(*refusal));
            return;
        }
        session->setInfoValue(QStringLiteral("fromId"), nimbraId);
        SharedSettingsUserSession::shared()->initializeWith(sharedSettings);
        postRevalidated(true);
    });
}

} // namespace tessera
