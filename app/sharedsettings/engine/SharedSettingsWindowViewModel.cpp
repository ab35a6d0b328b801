#include "app/sharedsettings/engine/SharedSettingsWindowViewModel.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SSTLintelChannel.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/shareflows/SessionDetailKeys.h"
#include "app/shareflows/ShareFlowText.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "platform/Bundle.h"
#include "platform/Value.h"

namespace tessera {

namespace {

const char* const SignIn = "executeSharedSettingsAuthLoginAPI(completion:)";
const char* const SignOut = "executeSharedSettingLogoutAPI()";

std::optional<QString> textOf(const QVariantMap& map, const QString& key) {
    const QVariant value = map.value(key);
    return platform::isString(value) ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

platform::Error SharedSettingsWindowViewModel::signInRefusedError() {
    return platform::Error(QString(), SignInRefusedCode,
                           {{QStringLiteral("description"), QStringLiteral("Shared Settings Authentication Failed.")}});
}

SharedSettingsWindowViewModel::SharedSettingsWindowViewModel(std::shared_ptr<const SharedSettingsApplication> application)
    : longPoling_(std::make_shared<SSTLintelChannel>(application->channelNeighbours(),
                                                     [application] { return application->appEnvironment(); })) {}

SharedSettingsWindowViewModel::~SharedSettingsWindowViewModel() = default;

// --- sign-in and sign-out ----------------------------------------------------------

std::optional<QVariantMap> SharedSettingsWindowViewModel::signInPayload() const {
    const QVariantMap info = TSUserSession::currentSession()->info();
    const std::optional<QString> tesseraId = textOf(info, QStringLiteral("tesseraId"));
    const std::optional<QString> zuid = textOf(info, QStringLiteral("advisorZuid"));
    const std::optional<QString> fromId = textOf(info, QStringLiteral("fromId"));
    const auto active = getActiveSession();
    if (!tesseraId || !zuid || !fromId || !active)
        return std::nullopt;
    QVariantMap payload;
    if (const auto unit = textOf(info, QStringLiteral("advisorBusinessUnit")))
        payload.insert(QStringLiteral("businessUnit"), *unit);
    if (const auto site = textOf(info, QStringLiteral("advisorSiteName")))
        payload.insert(QStringLiteral("advisorSiteName"), *site);
    payload.insert(QStringLiteral("tesseraId"), *tesseraId);
    payload.insert(QStringLiteral("apiVersion"), QStringLiteral("1.0"));
    payload.insert(QStringLiteral("tesseraVersion"),
                   platform::stringValue(platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"))));
    // Only an empty "fromId" of the session is replaced by the profile's e-mail id.
    if (fromId->isEmpty())
        payload.insert(QStringLiteral("fromId"), QuarkUtil::getTesseraEmailId());
    payload.insert(QStringLiteral("osVersion"), TSUtility::getOSVersionAsString());
    payload.insert(QStringLiteral("advisorZuid"), *zuid);
    const bool fromHost = active->customerSessionInfo().value(BastionSessionDetailsKeys::ssOrigin) == QLatin1String("QUILLET");
    payload.insert(QStringLiteral("source"), fromHost ? QStringLiteral("Bastion") : QStringLiteral("STANDALONE"));
    return payload;
}

void SharedSettingsWindowViewModel::executeSharedSettingsAuthLoginAPI(std::function<void(const platform::OptionalError&)> completion) {
    TS_LOG_INFO_IN(SignIn, "%s", SignIn);
    TS_LOG_INFO_IN(SignIn, "info: %@", payloadForLog(QVariant(TSUserSession::currentSession()->info())));
    const auto finish = [completion](const platform::OptionalError& error) {
        if (completion)
            completion(error);
    };
    const std::optional<QVariantMap> payload = signInPayload();
    if (!payload) {
        TS_LOG_INFO_IN(SignIn, "%sError on params", SignIn);
        finish(signInRefusedError());
        return;
    }
    TS_LOG_INFO_IN(SignIn, "%smessage[SST_FromId] %@", SignIn,
                   payload->contains(QStringLiteral("fromId")) ? QStringLiteral("(present)") : QStringLiteral("nil"));
    const QVariantMap request{{QStringLiteral("api"), QStringLiteral("5001")}, {QStringLiteral("inputParams"), *payload}};
    TS_LOG_INFO_IN(SignIn, "SST_Login_API_Request=%@", payloadForLog(QVariant(request)));
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel) {
        finish(signInRefusedError());
        return;
    }
    const std::shared_ptr<SharedSettingsWindowViewModel> self =
        std::static_pointer_cast<SharedSettingsWindowViewModel>(shared_from_this());
    channel->sendData(request, [self, finish](const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            TS_LOG_ERROR_IN(SignIn, "Shared Settings Login Failure=%@", platform::description(*error));
            finish(error);
            return;
        }
        const QVariantMap map = reply.toMap();
        const QVariant params = map.value(QStringLiteral("returnParams"));
        if (!platform::isDictionary(reply) || !platform::isDictionary(params) || operations::responseCode(reply) != 0) {
            TS_LOG_INFO_IN(SignIn, "Shared Settings Login Response=%@", QStringLiteral("responseCode %1").arg(
                                                                         platform::stringValue(map.value(QStringLiteral("responseCode")))));
            finish(signInRefusedError());
            return;
        }
        const auto request = self->sessionRequest();
        const auto advisor = request ? request->advisorInfo() : nullptr;
        if (!advisor || !advisor->applySignInReply(params.toMap())) {
            TS_LOG_INFO_IN(SignIn, "Shared Settings Login Response=%@", QStringLiteral("no usable sstId"));
            finish(signInRefusedError());
            return;
        }
        // Only now is it one.
        TS_LOG_INFO_IN(SignIn, "Shared Settings Login Sucess=%@", payloadForLog(params));
        finish(std::nullopt);
    });
}

void SharedSettingsWindowViewModel::executeSharedSettingLogoutAPI() {
    TS_LOG_INFO_IN(SignOut, "%s", SignOut);
    const auto request = sessionRequest();
    const auto advisor = request ? request->advisorInfo() : nullptr;
    if (!advisor)
        return;
    const AdvisorInfoFields fields = advisor->fields();
    if (!fields.sstID)
        return;
    const std::optional<QString> zuid = textOf(TSUserSession::currentSession()->info(), QStringLiteral("advisorZuid"));
    if (!zuid) {
        TS_LOG_INFO_IN(SignOut, "%sZUID is not present.", SignOut);
        return;
    }
    QVariantMap payload{{QStringLiteral("advisorZuid"), *zuid}, {QStringLiteral("sstId"), *fields.sstID}};
    if (fields.advisorSiteName)
        payload.insert(QStringLiteral("advisorSiteName"), *fields.advisorSiteName);
    if (fields.businessUnit)
        payload.insert(QStringLiteral("businessUnit"), *fields.businessUnit);
    const QVariantMap message{{QStringLiteral("api"), QStringLiteral("5002")}, {QStringLiteral("inputParams"), payload}};
    TS_LOG_INFO_IN(SignOut, "Shared Settings Logout API Request=%@", payloadForLog(QVariant(message)));
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    const std::shared_ptr<SharedSettingsWindowViewModel> self =
        std::static_pointer_cast<SharedSettingsWindowViewModel>(shared_from_this());
    channel->sendData(message, [self](const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            TS_LOG_ERROR_IN(SignOut, "Shared Settings Logout API error=%@", platform::description(*error));
            return;
        }
        self->stopLongPoling();
        TS_LOG_DEBUG_IN(SignOut, "Shared Settings Logout API Response=%@", payloadForLog(reply.isValid() ? reply : QVariant(QVariantMap())));
    });
}

// --- the request model and the long poll --------------------------------------------------

void SharedSettingsWindowViewModel::createSessionRequest(const std::optional<QVariantMap>& infoDict) {
    namespace Keys = BastionSessionDetailsKeys;
    QVariantMap details;
    if (infoDict) {
        details = *infoDict;
        details.insert(QStringLiteral("isStandAloneSesionFromQuillet"), false);
        details.insert(Keys::ssOrigin, QStringLiteral("QUILLET"));
        const QVariant iOS = details.value(Keys::iOSSession);
        details.insert(Keys::iOSSession,
                       platform::isString(iOS) && iOS.toString() == QLatin1String("YES") ? QStringLiteral("YES") : QStringLiteral("NO"));
    } else {
        details = standaloneSessionDetails();
        details.insert(QStringLiteral("isStandAloneSesionFromQuillet"), true);
    }
    details.insert(QStringLiteral("SS_TYPE"), QStringLiteral("SST"));
    const auto request = SharedSettingsModel::createShareModel(details);
    request->setAdvisorInfo(std::make_shared<AdvisorInfo>());
    setSessionRequest(request);
    request->addSession(details);
}

void SharedSettingsWindowViewModel::setSelectedModelIndex(qsizetype index) {
    if (const auto request = sessionRequest())
        request->setSelectedModelIndex(index);
}

void SharedSettingsWindowViewModel::startLongPolingAPI() {
    TS_LOG_INFO_IN("startLongPolingAPI()", "startLongPolingAPI()");
    const auto request = sessionRequest();
    if (!request)
        return;
    longPoling_->setSessionRequest(request);
    longPoling_->startWithBlock([](const platform::OptionalError& error) {
        if (error)
            TS_LOG_ERROR_IN("startLongPolingAPI()", "Longpolling API failed with error=%@", platform::description(*error));
    });
}

void SharedSettingsWindowViewModel::stopLongPoling() {
    TS_LOG_INFO_IN("stopLongPoling()", "stopLongPoling()");
    longPoling_->stopWithBlock([](const platform::OptionalError& error) {
        if (error)
            TS_LOG_INFO_IN("stopLongPoling()", "Shared Settings Long Poling Stop Failed with=%@", platform::description(*error));
    });
}

void SharedSettingsWindowViewModel::updateFromId() {
    TS_LOG_DEBUG_IN("updateFromId()", "updateFromId()");
    const auto session = TSUserSession::currentSession();
    const std::optional<QString> fromId = textOf(session->info(), QStringLiteral("fromId"));
    if (!fromId || !isBlank(*fromId))
        return;
    const QString loggedIn = getLoggedinNimbraID().value_or(QString());
    session->setInfoValue(QStringLiteral("fromId"), loggedIn);
    TS_LOG_INFO_IN("updateFromId()", "loggedinNimbraID: %@", loggedIn.isEmpty() ? QString() : QStringLiteral("(set)"));
}

// --- the window's customer values --------------------------------------------------------

void SharedSettingsWindowViewModel::recordCustomerSettings(const QVariantMap& settings) {
    if (const auto version = textOf(settings, QStringLiteral("OSVersion")))
        values_.customerOSVersion = *version;
    if (const auto active = getActiveSession()) {
        const QVariant iOS = active->customerSessionInfo().value(BastionSessionDetailsKeys::iOSSession);
        if (platform::isString(iOS))
            values_.isMacOSCustomer = iOS.toString() != QLatin1String("YES");
    }
    const QString serial = textOf(settings, QStringLiteral("SerialNumber")).value_or(QString());
    if (!values_.customerSerialNumber.isEmpty() && serial != values_.customerSerialNumber) {
        values_.isResendRequested = false;
        values_.previousSettingItems.clear();
        values_.currentSettingItems.clear();
    }
    values_.customerSerialNumber = serial;
}

} // namespace tessera
